// The system clock: the local date and time, and setting them. Setting needs privileges; where the
// system refuses, the clock stays as it was and nothing is said. Tests install a clock of their own
// so that they never touch the machine's.
#pragma once

#include <QDateTime>

// A date and time as the clock's fields give it, in local time; nothing is checked yet.
struct TSystemTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;
};

// The universal time of a local date and time; invalid when the date or the time is impossible
// (day 0, 31 February, month 0, 24 hours) or falls in a gap of the local time zone.
QDateTime LocalToUtc(const TSystemTime& Local);

class TSystemClock {
public:
    virtual ~TSystemClock() = default;

    // The current local date and time.
    virtual QDateTime Now() const = 0;

    // Makes Local the system's local date and time; false when the values are impossible or the
    // system refused.
    bool SetLocalTime(const TSystemTime& Local);

protected:
    // Sets the clock to a valid universal time; false when the system refused.
    virtual bool SetUtc(const QDateTime& Utc) = 0;
};

// The machine's clock, set with clock_settime.
class TRealSystemClock : public TSystemClock {
public:
    QDateTime Now() const override;

protected:
    bool SetUtc(const QDateTime& Utc) override;
};

// The clock in use (the machine's unless a test installed another).
TSystemClock& SystemClock();
// Installs a clock (not owned); nullptr restores the machine's.
void SetSystemClock(TSystemClock* Clock);
