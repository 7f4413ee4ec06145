// The calendar's month arithmetic and texts.
#include "utilities/CalendarMonth.h"
#include "UtilityScopes.h"

#include <gtest/gtest.h>

namespace {

TEST(CalendarMonth, MovesKeepTheDayOrTakeTheMonthsLastDay) {
    struct TCase {
        QDate From;
        int Months;
        QDate Expected;
    };
    const TCase Cases[] = {
        {QDate(2024, 1, 31), 1, QDate(2024, 2, 29)},
        {QDate(2023, 1, 31), 1, QDate(2023, 2, 28)},
        {QDate(2024, 3, 31), -1, QDate(2024, 2, 29)},
        {QDate(2024, 3, 15), -1, QDate(2024, 2, 15)},
        {QDate(2024, 12, 15), 1, QDate(2025, 1, 15)},
        {QDate(2024, 1, 15), -1, QDate(2023, 12, 15)},
        {QDate(2024, 5, 31), 1, QDate(2024, 6, 30)},
        {QDate(9999, 12, 15), 1, QDate(9999, 12, 15)}, // the calendar ends there
        {QDate(1, 1, 15), -1, QDate(1, 1, 15)},
    };
    // MoveMonths keeps the day when the target month has it and otherwise takes that month's last
    // day: a 31st plus one month gives 29 in a leap February and 28 in any other. A move past the
    // last month or before the first month of the range leaves the date unchanged.
    for (const TCase& Case : Cases)
        EXPECT_EQ(MoveMonths(Case.From, Case.Months), Case.Expected) << Case.From.toString().toStdString();
}

TEST(CalendarMonth, WeeksStartOnSunday) {
    // Columns count from 0 on Sunday, and FirstDayCell gives the column of the month's first day
    // whichever day of the month is passed.
    EXPECT_EQ(FirstDayCell(QDate(2024, 9, 10)), 0); // 1 September 2024 was a Sunday
    EXPECT_EQ(FirstDayCell(QDate(2024, 2, 29)), 4); // 1 February 2024 was a Thursday
    EXPECT_EQ(FirstDayCell(QDate(2024, 6, 1)), 6);  // a Saturday
    // DayInCell maps a cell index to its day number, or 0 outside the month: with the first at
    // cell 4, cell 3 gives 0, cell 4 gives day 1, cell 32 gives day 4 + 28 - 3 = 29, and cell 33
    // gives 0.
    EXPECT_EQ(DayInCell(QDate(2024, 2, 10), 3), 0);
    EXPECT_EQ(DayInCell(QDate(2024, 2, 10), 4), 1);
    EXPECT_EQ(DayInCell(QDate(2024, 2, 10), 32), 29);
    EXPECT_EQ(DayInCell(QDate(2024, 2, 10), 33), 0);
    EXPECT_EQ(DayInCell(QDate(2024, 6, 1), 6 + 29), 30); // a month reaching the sixth week
}

TEST(CalendarMonth, TitleAndDayNamesAreInTheLocalesLanguage) {
    const QLocale French(QLocale::French, QLocale::France);
    // The title puts two spaces between the month name and the year and pads the year to four
    // digits, as 987 becomes 0987.
    EXPECT_EQ(CalendarTitle(QDate(2024, 2, 29), French), "février  2024");
    EXPECT_EQ(CalendarTitle(QDate(987, 8, 1), French), "août  0987");
    const QStringList Names = ShortDayNames(French);
    ASSERT_EQ(Names.size(), 7);
    EXPECT_EQ(Names.front(), "dim.");
    EXPECT_EQ(Names.back(), "sam.");
    EXPECT_EQ(CalendarTitle(QDate(2024, 2, 29), QLocale(QLocale::English)), "February  2024");
}

} // namespace
