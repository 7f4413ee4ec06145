/*
 * A fixed-size notepad dialog: a raised panel with a print button and a close button sits above a
 * sunken frame that holds a plain text editor. Charge fills the editor from the notes file and
 * clears the document's modified flag. Sauve writes the file only while that flag is set and then
 * clears it, so a Sauve right after Charge writes nothing. Lines splits the editor's text on
 * newlines and feeds both saving and printing. A resize lays the panel, the frame and the close
 * button out again against the new width.
 */
#include "utilities/Bnotes.h"

#include "platform/WholeFile.h"
#include "platform/gui/DialogService.h"
#include "platform/gui/Printing.h"
#include "utilities/NotesFile.h"

#include <QFontDatabase>
#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The panel's height is also the top of Border1, so the text area starts right under the panel.
constexpr int PanelHeight = 33;
constexpr int FermerFromRight = 125; // "Fermer" keeps this distance from the window's right side

// A printer drawn for desktops whose icon theme has none: a sheet coming out of the machine.
QIcon PrinterGlyph() {
    // 20 by 20 pixels, matching the icon size the print button is given.
    QPixmap Picture(20, 20);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setPen(Qt::black);
    Painter.setBrush(Qt::white);
    // The shapes are drawn in this order: a paper sheet at the top, the grey body over its lower
    // edge, a sheet coming out in front, and a green point as a light.
    Painter.drawRect(5, 1, 10, 8);
    Painter.setBrush(QColor(128, 128, 128));
    Painter.drawRect(1, 8, 18, 7);
    Painter.setBrush(Qt::white);
    Painter.drawRect(4, 13, 12, 6);
    Painter.setPen(QColor(0, 160, 0));
    Painter.drawPoint(16, 10);
    return QIcon(Picture);
}

} // namespace

TBlocnotes::TBlocnotes(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Bloc-notes"));
    setFixedSize(533, 334);
    // The system font at the notepad's size: no "System" family exists here.
    QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPixelSize(17);
    setFont(Font);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, width(), PanelHeight);

    PrintButton = new QToolButton(Panel1);
    PrintButton->setAutoRaise(true);
    // The theme's printer icon comes first; the drawn glyph is used only when the theme has none.
    PrintButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), PrinterGlyph()));
    PrintButton->setIconSize(QSize(20, 20));
    PrintButton->setToolTip(QStringLiteral("Imprimer"));
    PrintButton->setStatusTip(QStringLiteral("Imprimer"));
    PrintButton->setGeometry(4, 3, 27, 27);
    connect(PrintButton, &QToolButton::clicked, this, [this] { Imprimer(); });

    FermerButton = new QPushButton(QStringLiteral("Fermer"), Panel1);
    // With the starting width of 533, the button spans x 408 to 497, which leaves 36 pixels on its
    // right.
    FermerButton->setGeometry(width() - FermerFromRight, 2, 89, 28);
    FermerButton->setAutoDefault(false);
    // accept only closes the window; nothing here saves the text.
    connect(FermerButton, &QPushButton::clicked, this, &QDialog::accept);

    Border1 = new QFrame(this);
    Border1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The frame takes the height below the panel: 334 - 33 = 301 pixels at the start.
    Border1->setGeometry(0, PanelHeight, width(), height() - PanelHeight);
    Memo1 = new QPlainTextEdit(Border1);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines wrap at the widget's width, so no horizontal overflow occurs; text beyond the bottom
    // is reached only by moving the caret.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* Inside = new QVBoxLayout(Border1);
    Inside->setContentsMargins(2, 2, 2, 2);
    Inside->addWidget(Memo1);
    Memo1->setFocus();
}

void TBlocnotes::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // The base handler runs first, and then the children are fitted to the new width() and
    // height().
    FormResize();
}

void TBlocnotes::FormResize() {
    Panel1->resize(width(), PanelHeight);
    Border1->setGeometry(0, PanelHeight, width(), height() - PanelHeight);
    // Only x follows the width; the button keeps its y.
    FermerButton->move(width() - FermerFromRight, FermerButton->y());
}

QStringList TBlocnotes::Lines() const {
    const QString Text = Memo1->toPlainText();
    // Empty text gives no lines rather than one empty line. "a\nb" gives ["a", "b"], and "a\n"
    // gives ["a", ""].
    return Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('\n'));
}

bool TBlocnotes::Modified() const {
    return Memo1->document()->isModified();
}

void TBlocnotes::Charge(const QString& Path) {
    QByteArray Contents;
    // Both Charge and Sauve pass the path through RepairNotesPath, so they reach the same file.
    const bool Found = ReadWholeFile(RepairNotesPath(Path), Contents);
    Memo1->setPlainText(Found ? NotesLines(Contents).join(QLatin1Char('\n')) : QString());
    // A load is not a user change, so the flag is cleared after setPlainText.
    Memo1->document()->setModified(false);
}

void TBlocnotes::Sauve(const QString& Path) {
    if (!Modified()) return;
    WriteWholeFile(RepairNotesPath(Path), NotesContents(Lines()));
    // This line is reached only when the write did not throw, so a failed save keeps the flag set.
    Memo1->document()->setModified(false);
}

void TBlocnotes::Imprimer() {
    // The editor's own font is passed to printing, so the printed lines use the text area's font.
    Guarded([this] { Printing().Print(Lines(), Memo1->font()); });
}
