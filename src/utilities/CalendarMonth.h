// The month arithmetic of the perpetual calendar: moving by months, the places of the days in a grid
// whose weeks start on Sunday, and the texts of the title and the header row.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

// Date moved by Months months, keeping the day of the month or taking the new month's last day when
// the day does not exist there; Date itself when the move leaves the years 1 to 9999.
QDate MoveMonths(const QDate& Date, int Months);

// The grid's cell (0-based index, row by row, seven to a row, header row left out) of the first day of
// the month of Date.
int FirstDayCell(const QDate& Date);

// The day of the month shown in a cell of Date's month; 0 for a cell before the first or after the
// last day.
int DayInCell(const QDate& Date, int Cell);

// "mmmmm  yyyy": the month's full name in the locale's language, two blanks, the four-digit year.
QString CalendarTitle(const QDate& Date, const QLocale& Locale);

// The locale's short day names from Sunday to Saturday.
QStringList ShortDayNames(const QLocale& Locale);
