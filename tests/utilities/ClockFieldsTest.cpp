// The clock's display texts and their editing by character positions.
#include "utilities/ClockFields.h"
#include "UtilityScopes.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockFields, StepsMoveOneFieldWithinItsLimitsWithLeadingZeros) {
    struct TCase {
        TClockField Field;
        int Step;
        const char* Time;
        const char* Date;
        const char* ExpectedTime;
        const char* ExpectedDate;
    };
    // StepClockField moves only the chosen field by Step and refuses any move that would leave its
    // range: hours 0 to 23, minutes 0 to 59, day 0 to 31, month 0 to 12, year 1900 to 2099. The
    // number is written back with two digits, or four for the year, so an impossible day or month
    // such as 00 is allowed here and left to whatever reads the date later.
    const TCase Cases[] = {
        {TClockField::Hr, 1, "23:10:00", "31/01/2024", "23:10:00", "31/01/2024"},
        {TClockField::Hr, 1, "08:10:00", "31/01/2024", "09:10:00", "31/01/2024"},
        {TClockField::Hr, -1, "10:10:00", "31/01/2024", "09:10:00", "31/01/2024"},
        {TClockField::Hr, -1, "00:10:00", "31/01/2024", "00:10:00", "31/01/2024"},
        {TClockField::Mn, 1, "12:59:30", "31/01/2024", "12:59:30", "31/01/2024"},
        {TClockField::Mn, -1, "12:00:30", "31/01/2024", "12:00:30", "31/01/2024"},
        {TClockField::Mn, 1, "12:05:30", "31/01/2024", "12:06:30", "31/01/2024"},
        {TClockField::Jo, 1, "12:00:00", "31/01/2024", "12:00:00", "31/01/2024"},
        {TClockField::Jo, -1, "12:00:00", "01/01/2024", "12:00:00", "00/01/2024"},
        {TClockField::Jo, -1, "12:00:00", "00/01/2024", "12:00:00", "00/01/2024"},
        {TClockField::Mo, 1, "12:00:00", "15/12/2024", "12:00:00", "15/12/2024"},
        {TClockField::Mo, -1, "12:00:00", "15/01/2024", "12:00:00", "15/00/2024"},
        {TClockField::An, -1, "12:00:00", "15/06/1900", "12:00:00", "15/06/1900"},
        {TClockField::An, 1, "12:00:00", "15/06/2099", "12:00:00", "15/06/2099"},
        {TClockField::An, 1, "12:00:00", "15/06/2024", "12:00:00", "15/06/2025"},
        {TClockField::An, 1, "12:00:00", "15/06/99", "12:00:00", "15/06/2000"}, // a two-digit year is 19xx
        {TClockField::None, 1, "12:00:00", "15/06/2024", "12:00:00", "15/06/2024"},
    };
    // None leaves both texts unchanged.
    for (const TCase& Case : Cases) {
        QString Time = Case.Time;
        QString Date = Case.Date;
        StepClockField(Time, Date, Case.Field, Case.Step);
        EXPECT_EQ(Time, Case.ExpectedTime) << Case.Time << " " << Case.Date << " " << Case.Step;
        EXPECT_EQ(Date, Case.ExpectedDate) << Case.Time << " " << Case.Date << " " << Case.Step;
    }
}

// The conversion fails before anything is written back, so the time text stays as it was.
TEST(ClockFields, AFieldThatIsNotANumberIsAnIntegerConversionError) {
    QString Time = "xx:10:00";
    QString Date = "31/01/2024";
    try {
        StepClockField(Time, Date, TClockField::Hr, 1);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), "'xx' n'est pas une valeur entière correcte");
    }
    EXPECT_EQ(Time, "xx:10:00");
    // ReadClockFields reads numbers at fixed character positions, so a date written with a month
    // name cannot be read.
    EXPECT_THROW(ReadClockFields("12:00:00", "1 févr. 2024"), EConvertError);
}

TEST(ClockFields, ReadsTheDateAndTimeAtTheirPositions) {
    // The time is read as HH:mm:ss and the date as dd/MM/yyyy, and the milliseconds are set to 0.
    const TSystemTime Read = ReadClockFields("13:47:59", "25/12/2033");
    EXPECT_EQ(Read.Year, 2033);
    EXPECT_EQ(Read.Month, 12);
    EXPECT_EQ(Read.Day, 25);
    EXPECT_EQ(Read.Hour, 13);
    EXPECT_EQ(Read.Minute, 47);
    EXPECT_EQ(Read.Second, 59);
    EXPECT_EQ(Read.Milliseconds, 0);
}

TEST(ClockFields, FrenchFormatsAreTheSystemsOwn) {
    const QLocale French(QLocale::French, QLocale::France);
    EXPECT_EQ(ClockTimeFormat(French), "HH:mm:ss");
    EXPECT_EQ(ClockDateFormat(French), "dd/MM/yyyy");
    const QDateTime Now(QDate(2024, 1, 31), QTime(9, 5, 7));
    // The hour and the minute both get a leading zero, 9 becoming 09 and 5 becoming 05.
    EXPECT_EQ(ClockTimeText(Now, French), "09:05:07");
    EXPECT_EQ(ClockDateText(Now, French), "31/01/2024");
}

// Whatever the locale writes, the displays put the fields where the editing reads them.
TEST(ClockFields, EveryLocaleGivesTextsTheEditingCanRead) {
    const QDateTime Now(QDate(2009, 2, 5), QTime(15, 4, 6));
    // Locales differ in field order, separators and digit counts, yet each must yield texts that
    // read back to the same six fields.
    for (const QLocale& Locale :
         {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Russian, QLocale::Russia),
          QLocale(QLocale::Finnish, QLocale::Finland), QLocale(QLocale::Japanese, QLocale::Japan),
          QLocale::c()}) {
        const TSystemTime Read = ReadClockFields(ClockTimeText(Now, Locale), ClockDateText(Now, Locale));
        EXPECT_EQ(Read.Year, 2009) << Locale.name().toStdString();
        EXPECT_EQ(Read.Month, 2) << Locale.name().toStdString();
        EXPECT_EQ(Read.Day, 5) << Locale.name().toStdString();
        EXPECT_EQ(Read.Hour, 15) << Locale.name().toStdString();
        EXPECT_EQ(Read.Minute, 4) << Locale.name().toStdString();
        EXPECT_EQ(Read.Second, 6) << Locale.name().toStdString();
    }
    // A locale whose short date has the layout keeps its own separator.
    EXPECT_EQ(ClockDateText(Now, QLocale(QLocale::Russian, QLocale::Russia)), "05.02.2009");
}

} // namespace
