#include "platform/SystemClock.h"

#include <ctime>

namespace {

TSystemClock* Installed = nullptr;

} // namespace

QDateTime LocalToUtc(const TSystemTime& Local) {
    const QDate Date(Local.Year, Local.Month, Local.Day);
    const QTime Time(Local.Hour, Local.Minute, Local.Second, Local.Milliseconds);
    if (!Date.isValid() || !Time.isValid()) return QDateTime();
    const QDateTime Result(Date, Time, Qt::LocalTime);
    // A time skipped by a change to summer time comes back moved; it was never a real local time.
    if (!Result.isValid() || Result.date() != Date || Result.time() != Time) return QDateTime();
    return Result.toUTC();
}

bool TSystemClock::SetLocalTime(const TSystemTime& Local) {
    const QDateTime Utc = LocalToUtc(Local);
    return Utc.isValid() && SetUtc(Utc);
}

QDateTime TRealSystemClock::Now() const {
    return QDateTime::currentDateTime();
}

bool TRealSystemClock::SetUtc(const QDateTime& Utc) {
    const qint64 Msecs = Utc.toMSecsSinceEpoch();
    // Rounded down, so that a time before 1970 keeps its milliseconds positive as timespec wants.
    const qint64 Seconds = Msecs >= 0 ? Msecs / 1000 : -((-Msecs + 999) / 1000);
    timespec Value{};
    Value.tv_sec = static_cast<time_t>(Seconds);
    Value.tv_nsec = static_cast<long>(Msecs - Seconds * 1000) * 1000000L;
    return clock_settime(CLOCK_REALTIME, &Value) == 0;
}

TSystemClock& SystemClock() {
    static TRealSystemClock Real;
    return Installed ? *Installed : Real;
}

void SetSystemClock(TSystemClock* Clock) {
    Installed = Clock;
}
