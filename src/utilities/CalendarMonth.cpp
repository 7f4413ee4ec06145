#include "utilities/CalendarMonth.h"

QDate MoveMonths(const QDate& Date, int Months) {
    // Qt's month arithmetic already takes the last day of a shorter month.
    const QDate Moved = Date.addMonths(Months);
    if (!Moved.isValid() || Moved.year() < 1 || Moved.year() > 9999) return Date;
    return Moved;
}

int FirstDayCell(const QDate& Date) {
    // Qt numbers the days from Monday (1) to Sunday (7); the grid's weeks start on Sunday.
    return QDate(Date.year(), Date.month(), 1).dayOfWeek() % 7;
}

int DayInCell(const QDate& Date, int Cell) {
    const int Day = Cell - FirstDayCell(Date) + 1;
    return Day >= 1 && Day <= Date.daysInMonth() ? Day : 0;
}

QString CalendarTitle(const QDate& Date, const QLocale& Locale) {
    return Locale.standaloneMonthName(Date.month(), QLocale::LongFormat) + QStringLiteral("  ") +
           QStringLiteral("%1").arg(Date.year(), 4, 10, QLatin1Char('0'));
}

QStringList ShortDayNames(const QLocale& Locale) {
    QStringList Names;
    for (const int Day : {7, 1, 2, 3, 4, 5, 6})
        Names << Locale.standaloneDayName(Day, QLocale::ShortFormat);
    return Names;
}
