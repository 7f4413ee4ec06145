// The system clock service: which local dates and times can be set, and their universal time. The
// machine's clock is never set here: a recording clock stands in for it.
#include "platform/SystemClock.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Replaces the machine clock: Now always returns the same moment, and SetUtc records every
// universal time it is given and answers with Accept instead of changing the system.
class TRecordingClock : public TSystemClock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }
    std::vector<QDateTime> SetTo;
    bool Accept = true;

protected:
    // Reached from SetLocalTime only once the values have passed its checks, so SetTo counts only
    // the calls that got that far.
    bool SetUtc(const QDateTime& Utc) override {
        SetTo.push_back(Utc);
        return Accept;
    }
};

TEST(SystemClock, ImpossibleDatesAndTimesHaveNoUniversalTime) {
    // Fields go Year, Month, Day, Hour, Minute, Second, Milliseconds; each row has one bad field,
    // for example 2023-02-29 in a year that is not a leap year, or hour 24.
    const TSystemTime Impossible[] = {
        {2024, 2, 30, 12, 0, 0, 0},  {2023, 2, 29, 12, 0, 0, 0},  {2024, 1, 0, 12, 0, 0, 0},
        {2024, 0, 15, 12, 0, 0, 0},  {2024, 13, 1, 12, 0, 0, 0},  {2024, 1, 15, 24, 0, 0, 0},
        {2024, 1, 15, 12, 60, 0, 0}, {2024, 1, 15, 12, 0, 60, 0}, {2024, 4, 31, 12, 0, 0, 0},
    };
    for (const TSystemTime& Time : Impossible)
        EXPECT_FALSE(LocalToUtc(Time).isValid()) << Time.Year << "-" << Time.Month << "-" << Time.Day << " "
                                                 << Time.Hour << ":" << Time.Minute << ":" << Time.Second;
}

TEST(SystemClock, LocalTimesBecomeUniversalTimes) {
    // A leap day, the first moment of 1900, and a time with 250 milliseconds, which checks that
    // milliseconds survive the conversion.
    for (const TSystemTime& Time :
         {TSystemTime{2024, 2, 29, 23, 59, 59, 0}, TSystemTime{1900, 1, 1, 0, 0, 0, 0},
          TSystemTime{2099, 12, 31, 12, 30, 15, 250}}) {
        const QDateTime Utc = LocalToUtc(Time);
        ASSERT_TRUE(Utc.isValid());
        EXPECT_EQ(Utc.timeSpec(), Qt::UTC);
        // Converting back to local time and comparing field by field checks the round trip, not a
        // particular offset, so the test holds in any time zone.
        const QDateTime Local = Utc.toLocalTime();
        EXPECT_EQ(Local.date(), QDate(Time.Year, Time.Month, Time.Day));
        EXPECT_EQ(Local.time(), QTime(Time.Hour, Time.Minute, Time.Second, Time.Milliseconds));
    }
}

TEST(SystemClock, SettingChecksTheValuesBeforeTheSystemSeesThem) {
    TRecordingClock Clock;
    // February 30 is refused before SetUtc is reached, so nothing is recorded.
    EXPECT_FALSE(Clock.SetLocalTime({2024, 2, 30, 12, 0, 0, 0}));
    EXPECT_TRUE(Clock.SetTo.empty());
    EXPECT_TRUE(Clock.SetLocalTime({2024, 2, 29, 12, 0, 0, 0}));
    ASSERT_EQ(Clock.SetTo.size(), 1u);
    EXPECT_EQ(Clock.SetTo[0], QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::LocalTime).toUTC());
    // Now the checks pass but SetUtc refuses, and that refusal becomes the result of SetLocalTime.
    Clock.Accept = false;
    EXPECT_FALSE(Clock.SetLocalTime({2024, 2, 29, 12, 0, 0, 0}));
}

TEST(SystemClock, TheInstalledClockIsTheOneInUse) {
    TSystemClock& Machine = SystemClock();
    // By default SystemClock returns a TRealSystemClock, whose Now is within a second of Qt's
    // current time.
    EXPECT_NE(dynamic_cast<TRealSystemClock*>(&Machine), nullptr);
    EXPECT_LE(qAbs(Machine.Now().secsTo(QDateTime::currentDateTime())), 1);
    TRecordingClock Clock;
    // Installing a clock replaces the one SystemClock returns; passing nullptr brings back the
    // very same machine clock object.
    SetSystemClock(&Clock);
    EXPECT_EQ(&SystemClock(), &Clock);
    EXPECT_EQ(SystemClock().Now(), Clock.Now());
    SetSystemClock(nullptr);
    EXPECT_EQ(&SystemClock(), &Machine);
}

} // namespace
