/*
 * A fixed-size calendar dialog: a teal panel with a red month title and three buttons sits over a
 * month grid. The grid holds the shown date. The buttons and the Page Up and Page Down keys
 * replace that date with it moved by one month through MoveMonths. The grid's OnChange callback
 * calls CalendarChange, which writes the title again from the grid's date. OnChange is set only
 * after the first SetCalendarDate, so the constructor calls CalendarChange once itself to fill the
 * title.
 */
#include "utilities/Calend.h"

#include "platform/SystemClock.h"
#include "utilities/CalendarMonth.h"
#include "utilities/MonthGrid.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>

TCalendrier::TCalendrier(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Calendrier"));
    setFixedSize(377, 274);

    Panel1 = new QFrame(this);
    // The panel is 96 pixels high; the grid starts at y 96 and takes the remaining 274 - 96 = 178
    // pixels.
    Panel1->setGeometry(0, 0, width(), 96);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QPalette Teal = Panel1->palette();
    Teal.setColor(QPalette::Window, QColor(0, 128, 128));
    Panel1->setPalette(Teal);
    // Without auto-fill the palette's Window colour would not be painted, and the teal would not
    // show.
    Panel1->setAutoFillBackground(true);

    TitleLabel = new QLabel(Panel1);
    TitleLabel->setGeometry(2, 10, 372, 32);
    TitleLabel->setAlignment(Qt::AlignCenter);
    QFont TitleFont(QStringLiteral("Arial"));
    TitleFont.setPixelSize(23);
    TitleFont.setBold(true);
    TitleLabel->setFont(TitleFont);
    QPalette Red = TitleLabel->palette();
    Red.setColor(QPalette::WindowText, Qt::red);
    TitleLabel->setPalette(Red);

    PrevButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("Mois"), Panel1);
    PrevButton->setGeometry(16, 54, 90, 30);
    NextButton =
        new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("Mois"), Panel1);
    NextButton->setGeometry(116, 54, 90, 30);
    // Right-to-left puts the arrow icon after the text.
    NextButton->setLayoutDirection(Qt::RightToLeft); // the glyph on the right, pointing on
    FermerButton = new QPushButton(QStringLiteral("Fermer"), Panel1);
    FermerButton->setGeometry(271, 54, 90, 30);
    connect(PrevButton, &QPushButton::clicked, this, [this] { PrevMonthClick(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextMonthClick(); });
    connect(FermerButton, &QPushButton::clicked, this, &QDialog::reject);
    // No button answers Enter for the whole window: Enter in the grid must not move the month.
    for (QPushButton* Button : {PrevButton, NextButton, FermerButton})
        Button->setAutoDefault(false);

    Calendar1 = new TMonthGrid(this);
    Calendar1->setGeometry(0, 96, width(), height() - 96);
    Calendar1->SetCalendarDate(SystemClock().Now().date());
    // The callback is set after SetCalendarDate, so the title is first filled by the explicit call
    // below.
    Calendar1->OnChange = [this] { CalendarChange(); };
    Calendar1->setFocus();
    CalendarChange();
}

void TCalendrier::CalendarChange() {
    // QLocale() is the default locale, so the month name follows the application's language.
    TitleLabel->setText(CalendarTitle(Calendar1->CalendarDate(), QLocale()));
}

void TCalendrier::PrevMonthClick() {
    // For example, 31 March moves to the last day of February; at the year limits MoveMonths
    // returns the same date, and the click changes nothing.
    Calendar1->SetCalendarDate(MoveMonths(Calendar1->CalendarDate(), -1));
}

void TCalendrier::NextMonthClick() {
    Calendar1->SetCalendarDate(MoveMonths(Calendar1->CalendarDate(), 1));
}

// Page Up and Page Down reach the window from whichever control has the focus; Escape closes it.
void TCalendrier::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_PageUp:
        PrevMonthClick();
        break;
    case Qt::Key_PageDown:
        NextMonthClick();
        break;
    default:
        // Every other key, Escape among them, goes to QDialog, which closes the window on Escape.
        QDialog::keyPressEvent(Event);
    }
}
