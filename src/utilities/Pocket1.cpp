/*
 * Builds the fixed-size calculator window and sends every key, clicked or typed, to the
 * TPocketCalc it owns. Buttons made by AddButton run their key through Press, which then shows
 * Calc.Display. C and Fermer are wired directly. Typed characters are caught by an event filter on
 * the keyed buttons and turned into a click on the matching button, so the keyboard takes the same
 * path as the mouse.
 */
#include "utilities/Pocket1.h"

#include "platform/gui/DialogService.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Set after a result is shown, so the next digit starts a new number; it belongs to the module and
// keeps its value from one calculator to the next.
bool FreshEntry = false;

// Columns and Rows hold the left and top pixel edges that AddButton indexes. Fermer is wider and
// starts further left, so it fits the bottom row.
constexpr int ButtonWidth = 34;
constexpr int ButtonHeight = 33;
constexpr int FermerWidth = 74;
constexpr int Columns[] = {31, 73, 115, 169, 257};
constexpr int FermerLeft = 237;
constexpr int Rows[] = {72, 108, 144, 180};

// Setting the Window colour alone shows nothing on a child widget; auto-fill makes it paint that
// colour behind its contents.
void Fill(QWidget* Widget, const QColor& Color) {
    QPalette Palette = Widget->palette();
    Palette.setColor(QPalette::Window, Color);
    Widget->setPalette(Palette);
    Widget->setAutoFillBackground(true);
}

} // namespace

// Calc holds a reference to the module flag, so a new window starts in whatever entry state the
// last one left.
TPocket::TPocket(QWidget* Parent) : QDialog(Parent), Calc(FreshEntry) {
    setWindowTitle(QStringLiteral("Calculatrice"));
    setFixedSize(342, 219);
    Fill(this, QColor(0, 128, 128));

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 326, 54);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Fill(Panel1, Qt::white);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setGeometry(10, 8, 250, 38);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setLineWidth(3);
    Fill(Bevel1, QColor(0, 0, 128));

    Display = new QLabel(Bevel1);
    Display->setGeometry(5, 5, 240, 28);
    Display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Display->setIndent(6);
    Fill(Display, QColor(192, 192, 192));
    QFont DisplayFont = Display->font();
    DisplayFont.setPixelSize(20);
    DisplayFont.setBold(true);
    Display->setFont(DisplayFont);

    RedBar = new QFrame(Panel1);
    RedBar->setGeometry(272, 16, 42, 22);
    RedBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Fill(RedBar, Qt::red);

    for (int Digit = 0; Digit < 10; ++Digit) {
        const QChar Caption = QLatin1Char(static_cast<char>('0' + Digit));
        // The digits sit as on a keypad: 7 8 9 on top, 0 beside the comma.
        const int Column = Digit == 0 ? 1 : (Digit - 1) % 3;
        // For 7, the column is (7-1)%3 = 0 and the row is 2-(6/3) = 0, the top left. For 1, the
        // column is 0 and the row is 2. 0 goes to column 1 of the bottom row.
        const int Row = Digit == 0 ? 3 : 2 - (Digit - 1) / 3;
        DigitButtons[Digit] = AddButton(Caption, Column, Row, [this, Caption] { Calc.Digit(Caption); });
    }
    CommaButton = AddButton(TPocketCalc::DecimalSeparator(), 0, 3, [this] { Calc.Comma(); });
    EqualsButton = AddButton(QStringLiteral("="), 2, 3, [this] { Calc.Equals(); });
    PlusButton = AddButton(QStringLiteral("+"), 3, 0, [this] { Calc.Operator(QLatin1Char('+')); });
    MinusButton = AddButton(QStringLiteral("-"), 3, 1, [this] { Calc.Operator(QLatin1Char('-')); });
    TimesButton = AddButton(QStringLiteral("*"), 3, 2, [this] { Calc.Operator(QLatin1Char('*')); });
    DivideButton = AddButton(QStringLiteral("/"), 3, 3, [this] { Calc.Operator(QLatin1Char('/')); });
    InverseButton = AddButton(QStringLiteral("1/x"), 4, 0, [this] { Calc.Reciprocal(); });
    SqrButton = AddButton(QStringLiteral("sqr"), 4, 1, [this] { Calc.SquareRoot(); });
    // C goes to ClearClick rather than through Press, so it also moves the focus back to =.
    ClearButton = new QPushButton(QStringLiteral("C"), this);
    ClearButton->setGeometry(Columns[4], Rows[2], ButtonWidth, ButtonHeight);
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearClick(); });
    FermerButton = new QPushButton(QStringLiteral("Fermer"), this);
    FermerButton->setGeometry(FermerLeft, Rows[3], FermerWidth, ButtonHeight);
    connect(FermerButton, &QPushButton::clicked, this, &QDialog::reject);

    // Keys reach the calculator through the focused button; "1/x" and "sqr" let only Escape through.
    for (QPushButton* Button : findChildren<QPushButton*>())
        if (Button != InverseButton && Button != SqrButton) {
            KeyedButtons << Button;
            Button->installEventFilter(this);
        }

    // Calc's constructor has already cleared the state; this call shows the empty display and puts
    // the focus on =, where typed keys are first caught.
    ClearClick();
}

QPushButton* TPocket::AddButton(const QString& Caption, int Column, int Row, std::function<void()> OnClick) {
    auto* Button = new QPushButton(Caption, this);
    Button->setGeometry(Columns[Column], Rows[Row], ButtonWidth, ButtonHeight);
    // The callback is moved into the lambda, so each button keeps its own copy for as long as the
    // connection lasts.
    connect(Button, &QPushButton::clicked, this, [this, Key = std::move(OnClick)] { Press(Key); });
    return Button;
}

// A key that fails reports the runtime's error; the display and the state stay as they were.
void TPocket::Press(const std::function<void()>& Key) {
    Guarded(Key);
    Display->setText(Calc.Display);
}

void TPocket::ClearClick() {
    Calc.Clear();
    Display->setText(Calc.Display);
    EqualsButton->setFocus();
}

QPushButton* TPocket::ButtonForKey(const QString& Text) const {
    // Text of any length but one matches nothing. A character outside Latin-1 becomes 0, and like
    // Escape or any unlisted character it falls to the null default.
    if (Text.size() != 1) return nullptr;
    const char Key = Text.front().toLatin1();
    if (Key >= '0' && Key <= '9') return DigitButtons[Key - '0'];
    switch (Key) {
    case '+':
        return PlusButton;
    case '-':
        return MinusButton;
    case '*':
        return TimesButton;
    case '/':
        return DivideButton;
    case '=':
        return EqualsButton;
    case ',':
    case '.':
        return CommaButton;
    case 'C':
    case 'c':
        return ClearButton;
    case 'S':
    case 's':
        return SqrButton;
    case 'X':
    case 'x':
        return InverseButton;
    default:
        return nullptr;
    }
}

bool TPocket::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && KeyedButtons.contains(Watched))
        if (QPushButton* Target = ButtonForKey(static_cast<QKeyEvent*>(Event)->text())) {
            // click() emits clicked, so a typed key runs the same Press path as the mouse.
            // Returning true keeps the key from reaching the focused button.
            Target->click();
            return true;
        }
    // Unmatched keys pass on as usual; Escape reaches QDialog, which rejects.
    return QDialog::eventFilter(Watched, Event);
}
