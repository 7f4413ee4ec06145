// The clock's display texts and their editing. The editing works on character positions, counted
// from 1: hours 1-2, minutes 4-5 and seconds 7-8 of the time text; day 1-2, month 4-5 and year 7-10
// of the date text.
#pragma once

#include "platform/SystemClock.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

enum class TClockField { None, Hr, Mn, Jo, Mo, An };

// The locale's long time format without its time zone, when it writes two-digit hours, minutes and
// seconds at the editing's positions; else "HH:mm:ss". So the editing never reads the wrong digits.
QString ClockTimeFormat(const QLocale& Locale);
// The locale's short date format when it writes a two-digit day, a two-digit month and a four-digit
// year at the editing's positions; else "dd/MM/yyyy".
QString ClockDateFormat(const QLocale& Locale);

// The texts the displays show for Now.
QString ClockTimeText(const QDateTime& Now, const QLocale& Locale);
QString ClockDateText(const QDateTime& Now, const QLocale& Locale);

// One press of the up (Step 1) or down (Step -1) half on Field: the field's value moves by one within
// its limits ("Hr" 0-23, "Mn" 0-59, "Jo" 0-31, "Mo" 0-12, "An" 1900-2099, a two-digit year read as
// 1900 plus it) and is written back in place with leading zeros. Nothing happens for None. Throws
// EConvertError "'%s' n'est pas une valeur entière correcte" when the field is not a number.
void StepClockField(QString& TimeText, QString& DateText, TClockField Field, int Step);

// The date and time the texts show, unchecked; throws EConvertError as StepClockField does.
TSystemTime ReadClockFields(const QString& TimeText, const QString& DateText);
