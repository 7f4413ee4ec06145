// The calendar window: its title, the month moves by button and key, the grid and Escape.
#include "UtilityScopes.h"
#include "utilities/Calend.h"
#include "utilities/MonthGrid.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CalendrierTest : public testing::Test {
protected:
    // Members are built in order, so the French locale and the fake clock are in place before the
    // calendar reads today's date and writes its title.
    TLocaleScope French{QLocale(QLocale::French, QLocale::France)};
    TFakeClock Fake{QDateTime(QDate(2024, 1, 31), QTime(12, 0, 0))};
    TCalendrier Calendar;
};

TEST_F(CalendrierTest, OpensOnTodayUnderItsTitle) {
    EXPECT_EQ(Calendar.windowTitle(), "Calendrier");
    EXPECT_EQ(Calendar.size(), QSize(377, 274));
    EXPECT_EQ(Calendar.Calendar1->CalendarDate(), QDate(2024, 1, 31));
    EXPECT_EQ(Calendar.TitleLabel->text(), "janvier  2024");
    EXPECT_EQ(Calendar.TitleLabel->width(), 372);
    EXPECT_EQ(Calendar.TitleLabel->font().pixelSize(), 23);
    EXPECT_EQ(Calendar.Panel1->height(), 96);
    EXPECT_EQ(Calendar.PrevButton->text(), "Mois");
    EXPECT_EQ(Calendar.NextButton->text(), "Mois");
    EXPECT_EQ(Calendar.FermerButton->text(), "Fermer");
}

// From the 31st, Next takes the last day of the shorter month, 29; Prev then keeps 29 because
// January has it, so the day does not come back to 31, since each move starts from the date shown.
TEST_F(CalendrierTest, NextMonthFromTheThirtyFirstOfJanuaryShowsTheLastDayOfFebruary) {
    QTest::mouseClick(Calendar.NextButton, Qt::LeftButton);
    EXPECT_EQ(Calendar.Calendar1->CalendarDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Calendar.TitleLabel->text(), "février  2024");
    QTest::mouseClick(Calendar.PrevButton, Qt::LeftButton);
    EXPECT_EQ(Calendar.Calendar1->CalendarDate(), QDate(2024, 1, 29));
    EXPECT_EQ(Calendar.TitleLabel->text(), "janvier  2024");
}

// PageUp goes to the previous month and PageDown to the next whichever control has the focus, the
// buttons included.
TEST_F(CalendrierTest, PageUpAndPageDownMoveByAMonthFromAnyControl) {
    Calendar.Calendar1->SetCalendarDate(QDate(2024, 3, 15));
    QTest::keyClick(Calendar.Calendar1, Qt::Key_PageUp);
    EXPECT_EQ(Calendar.Calendar1->CalendarDate(), QDate(2024, 2, 15));
    EXPECT_EQ(Calendar.TitleLabel->text(), "février  2024");
    QTest::keyClick(Calendar.FermerButton, Qt::Key_PageDown);
    EXPECT_EQ(Calendar.Calendar1->CalendarDate(), QDate(2024, 3, 15));
    QTest::keyClick(Calendar.NextButton, Qt::Key_PageUp);
    EXPECT_EQ(Calendar.Calendar1->CalendarDate(), QDate(2024, 2, 15));
}

TEST_F(CalendrierTest, EscapeClosesFromEveryControl) {
    for (QWidget* Focused : std::initializer_list<QWidget*>{Calendar.Calendar1, Calendar.PrevButton,
                                                            Calendar.NextButton, Calendar.FermerButton}) {
        // The window is shown again before each key, since the previous Escape hid it.
        Calendar.show();
        QTest::keyClick(Focused, Qt::Key_Escape);
        EXPECT_FALSE(Calendar.isVisible()) << Focused->metaObject()->className();
    }
    Calendar.show();
    QTest::mouseClick(Calendar.FermerButton, Qt::LeftButton);
    EXPECT_FALSE(Calendar.isVisible());
}

// February 2024 starts on a Thursday (the fifth column) and ends on a Thursday of the fifth week.
TEST_F(CalendrierTest, ClicksAndArrowsSelectADayOfTheShownMonth) {
    TMonthGrid& Grid = *Calendar.Calendar1;
    Grid.SetCalendarDate(QDate(2024, 2, 1));
    // The move is refused, so the date stays on the 1st.
    QTest::keyClick(&Grid, Qt::Key_Left); // Wednesday 31 January is not in the grid's month
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 1));
    QTest::keyClick(&Grid, Qt::Key_Right);
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 2));
    // Down moves one week, 2 + 7 = 9.
    QTest::keyClick(&Grid, Qt::Key_Down);
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 9));
    QTest::keyClick(&Grid, Qt::Key_Up);
    QTest::keyClick(&Grid, Qt::Key_Up); // above the first week: the header row
    // The first Up returns to the 2nd; the second would leave the grid for the header row and is
    // ignored.
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 2));
    QTest::keyClick(&Grid, Qt::Key_Right); // Saturday 3: the last column, no wrapping
    QTest::keyClick(&Grid, Qt::Key_Right);
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 3));

    // CellRect takes the row and then the column, with row 0 for the header: day 29 is cell 4 + 28
    // = 32 from the first week's start, 32 / 7 = 4 remainder 4, so row 4 + 1 and column 4.
    QTest::mouseClick(&Grid, Qt::LeftButton, {}, Grid.CellRect(5, 4).center()); // fifth week, Thursday
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Calendar.TitleLabel->text(), "février  2024");
    // Neither an empty cell nor the header row changes the selected date.
    QTest::mouseClick(&Grid, Qt::LeftButton, {}, Grid.CellRect(5, 5).center()); // empty cell
    QTest::mouseClick(&Grid, Qt::LeftButton, {}, Grid.CellRect(0, 1).center()); // header row
    EXPECT_EQ(Grid.CalendarDate(), QDate(2024, 2, 29));
}

} // namespace
