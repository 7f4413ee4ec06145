/*
 * A fixed-size clock dialog: two green displays for the time and the date on a black bevel, five
 * radio buttons that choose a field, a spin button that steps it, and the Set and Fermer buttons.
 * A one-second timer refreshes the displays only while the window is active. Set toggles a
 * module-wide editing flag: entering stops the timer so stepped values stay, and leaving reads the
 * displays into the system clock and restarts the timer. Stepping edits the display texts directly
 * through StepClockField, so the texts themselves carry the edited values between steps.
 */
#include "utilities/Horloge1.h"

#include "platform/gui/DialogService.h"
#include "utilities/SpinButton.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// True while the user edits the displays. It belongs to the module and outlives each clock, but every
// activation clears it.
bool EditingMode = false;

// Captions and FieldOrder match index for index; ChosenField maps a checked button through this
// pairing.
const char* const FieldCaptions[] = {"Hr", "Mn", "Jo", "Mo", "An"};
constexpr TClockField FieldOrder[] = {TClockField::Hr, TClockField::Mn, TClockField::Jo, TClockField::Mo,
                                      TClockField::An};

void Colour(QWidget* Widget, QPalette::ColorRole Role, const QColor& Color) {
    QPalette Palette = Widget->palette();
    Palette.setColor(Role, Color);
    Widget->setPalette(Palette);
    // A Window colour shows only with auto-fill, so auto-fill is turned on for that role alone.
    if (Role == QPalette::Window) Widget->setAutoFillBackground(true);
}

QFont ArialBold(int Pixels, bool Italic = false) {
    QFont Font(QStringLiteral("Arial"));
    Font.setPixelSize(Pixels);
    Font.setBold(true);
    Font.setItalic(Italic);
    return Font;
}

// A sunken box at Geometry holding a centred label of the clock's digits.
QLabel* AddDisplay(QWidget* Parent, const QRect& Geometry, QFrame*& Box) {
    Box = new QFrame(Parent);
    Box->setGeometry(Geometry);
    Box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Box->setLineWidth(2);
    auto* Label = new QLabel(Box);
    // The label fills the box's contents rectangle once, at creation; the fixed window size keeps
    // it valid.
    Label->setGeometry(Box->contentsRect());
    Label->setAlignment(Qt::AlignCenter);
    Label->setFont(ArialBold(23));
    Colour(Label, QPalette::WindowText, QColor(0, 255, 0));
    return Label;
}

} // namespace

THorloge::THorloge(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Horloge"));
    setFixedSize(277, 156);

    Bevel1 = new QFrame(this);
    // The bevel covers the whole window and serves as the black background for every control.
    Bevel1->setGeometry(rect());
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setLineWidth(2);
    Colour(Bevel1, QPalette::Window, Qt::black);

    TimeLabel = AddDisplay(Bevel1, QRect(10, 10, 162, 40), TimeBox);
    DateLabel = AddDisplay(Bevel1, QRect(10, 56, 162, 40), DateBox);

    BrandLabel = new QLabel(QStringLiteral("DODAD"), Bevel1);
    BrandLabel->setGeometry(12, 108, 120, 38);
    BrandLabel->setFont(ArialBold(27, true));
    Colour(BrandLabel, QPalette::WindowText, Qt::white);

    RadioGroup1 = new QGroupBox(Bevel1);
    RadioGroup1->setGeometry(184, 6, 84, 104);
    auto* Choices = new QVBoxLayout(RadioGroup1);
    Choices->setContentsMargins(10, 4, 4, 4);
    Choices->setSpacing(0);
    // No button starts checked, so ChosenField gives None and the spin button does nothing until a
    // field is chosen.
    for (int I = 0; I < 5; ++I) {
        FieldButtons[I] = new QRadioButton(QString::fromLatin1(FieldCaptions[I]), RadioGroup1);
        FieldButtons[I]->setFont(ArialBold(13));
        Colour(FieldButtons[I], QPalette::WindowText, Qt::white);
        Choices->addWidget(FieldButtons[I]);
    }

    SpinButton1 = new TSpinButton(Bevel1);
    SpinButton1->setGeometry(134, 110, 22, 36);
    connect(SpinButton1->UpButton, &QToolButton::clicked, this, [this] { SpinButton1UpClick(); });
    connect(SpinButton1->DownButton, &QToolButton::clicked, this, [this] { SpinButton1DownClick(); });

    SetButton = new QPushButton(QStringLiteral("Set"), Bevel1);
    SetButton->setGeometry(162, 116, 40, 28);
    connect(SetButton, &QPushButton::clicked, this, [this] { SetButtonClick(); });
    FermerButton = new QPushButton(QStringLiteral("Fermer"), Bevel1);
    FermerButton->setGeometry(206, 116, 62, 28);
    connect(FermerButton, &QPushButton::clicked, this, &QDialog::reject);
    // No button answers Enter for the whole window: a stray Enter must not toggle the editing mode.
    for (QPushButton* Button : {SetButton, FermerButton})
        Button->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Displays are filled before the first activation; the timer starts only on activation.
    ShowNow();
}

bool THorloge::Editing() {
    // This reads the module-wide flag, so every clock reports the same value.
    return EditingMode;
}

TClockField THorloge::ChosenField() const {
    for (int I = 0; I < 5; ++I)
        if (FieldButtons[I]->isChecked()) return FieldOrder[I];
    return TClockField::None;
}

void THorloge::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    // Only changes of activation matter here; every other change goes only to the base class.
    if (Event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow())
        FormActivate();
    else
        FormDeactivate();
}

void THorloge::FormActivate() {
    Timer1->start();
    ShowNow();
    // Activation drops editing mode without applying the displays, and the restarted timer
    // overwrites them.
    EditingMode = false;
}

void THorloge::FormDeactivate() {
    // Deactivation stops the timer but keeps the editing flag.
    Timer1->stop();
}

void THorloge::Timer1Timer() {
    ShowNow();
}

void THorloge::ShowNow() {
    const QDateTime Now = SystemClock().Now();
    TimeLabel->setText(ClockTimeText(Now, QLocale()));
    DateLabel->setText(ClockDateText(Now, QLocale()));
}

// Entering stops the clock so the displays keep what the user edits; leaving applies them.
void THorloge::SetButtonClick() {
    if (!EditingMode) {
        // The timer is stopped so the next tick does not overwrite the edited displays.
        EditingMode = true;
        Timer1->stop();
        return;
    }
    EditingMode = false;
    // The flag is cleared before Apply, so a failure still ends editing mode.
    Guarded([this] { Apply(); });
    Timer1->start();
    // The displays are refilled from the system clock, so a refused setting shows the unchanged
    // time.
    ShowNow();
}

// An impossible date or a refusal of the system leaves the clock as it was, without a message.
void THorloge::Apply() {
    // ReadClockFields throws EConvertError for a field that is not a number; Guarded in
    // SetButtonClick catches it.
    SystemClock().SetLocalTime(ReadClockFields(TimeLabel->text(), DateLabel->text()));
}

void THorloge::SpinButton1UpClick() {
    Step(1);
}

void THorloge::SpinButton1DownClick() {
    Step(-1);
}

void THorloge::Step(int Direction) {
    Guarded([this, Direction] {
        QString Time = TimeLabel->text();
        QString Date = DateLabel->text();
        // Outside editing mode the timer still runs, so a step shows only until the next tick.
        StepClockField(Time, Date, ChosenField(), Direction);
        TimeLabel->setText(Time);
        DateLabel->setText(Date);
    });
}
