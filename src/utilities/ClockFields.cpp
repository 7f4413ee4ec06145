/*
 * Formats the clock's time and date texts and edits them in place at fixed character positions.
 * ClockTimeFormat and ClockDateFormat test a locale's format against two sample date-times and
 * fall back to a fixed pattern when the digits would not sit at those positions. PlaceOf maps each
 * field to its text, start, width and limits. FieldValue reads the digits found there and throws
 * EConvertError otherwise; StepClockField and ReadClockFields both go through it. The positions
 * hold only for texts written with these formats.
 */
#include "utilities/ClockFields.h"

#include "platform/Errors.h"
#include "platform/UserLocale.h"

#include <algorithm>

namespace {

// Where one field lives: in which text, its 1-based start, its width, and the limits of its value.
struct TFieldPlace {
    bool InDate;
    qsizetype Start; // 1-based
    qsizetype Length;
    int Min;
    int Max;
};

TFieldPlace PlaceOf(TClockField Field) {
    switch (Field) {
    case TClockField::Hr:
        return {false, 1, 2, 0, 23};
    case TClockField::Mn:
        return {false, 4, 2, 0, 59};
    case TClockField::Jo:
        return {true, 1, 2, 0, 31};
    case TClockField::Mo:
        return {true, 4, 2, 0, 12};
    case TClockField::An:
    // An and None fall through to the year's place; StepClockField returns for None before this
    // point.
    case TClockField::None:
        break;
    }
    return {true, 7, 4, 1900, 2099};
}

QString Padded(int Value, int Width) {
    // Width is a minimum and never cuts a value: Padded(123, 2) gives "123".
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}

// The digits at a 1-based place as an integer.
int FieldValue(const QString& Text, qsizetype Start, qsizetype Length) {
    const QString Part = Text.mid(Start - 1, Length);
    // An empty part, from a text shorter than the position, fails too, and so does a sign: "-1" is
    // rejected.
    const bool Digits = !Part.isEmpty() && std::all_of(Part.begin(), Part.end(), [](QChar C) {
        return C >= QLatin1Char('0') && C <= QLatin1Char('9');
    });
    if (!Digits) throw EConvertError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(Part));
    return Part.toInt();
}

// Two samples whose fields change width when written without leading zeros or with a two-digit
// year, and whose hours differ between a 12-hour and a 24-hour clock.
const QDateTime Samples[] = {
    QDateTime(QDate(2033, 12, 25), QTime(13, 47, 59)),
    QDateTime(QDate(2009, 2, 5), QTime(3, 4, 6)),
};

bool TimeFits(const QLocale& Locale, const QString& Format) {
    return std::all_of(std::begin(Samples), std::end(Samples), [&](const QDateTime& Sample) {
        const QTime Time = Sample.time();
        const QString Text = Locale.toString(Time, Format);
        // Both samples must give exactly 8 characters with the fields at 0, 3 and 6. A 12-hour
        // format writes "01" for 13:47 and fails; a format without leading zeros writes "3:04:06"
        // in 7 characters and fails.
        return Text.size() == 8 && Text.mid(0, 2) == Padded(Time.hour(), 2) &&
               Text.mid(3, 2) == Padded(Time.minute(), 2) && Text.mid(6, 2) == Padded(Time.second(), 2);
    });
}

bool DateFits(const QLocale& Locale, const QString& Format) {
    return std::all_of(std::begin(Samples), std::end(Samples), [&](const QDateTime& Sample) {
        const QDate Date = Sample.date();
        // The two samples tell the day from the month: a month-first format writes "02/05/2009"
        // for 5 February, whose first two characters "02" differ from the day "05".
        const QString Text = Locale.toString(Date, Format);
        return Text.size() == 10 && Text.mid(0, 2) == Padded(Date.day(), 2) &&
               Text.mid(3, 2) == Padded(Date.month(), 2) && Text.mid(6, 4) == Padded(Date.year(), 4);
    });
}

} // namespace

QString ClockTimeFormat(const QLocale& Locale) {
    // The zone is removed before the check, since it would change the length.
    const QString Format = TimeFormatWithoutZone(Locale.timeFormat(QLocale::LongFormat));
    return TimeFits(Locale, Format) ? Format : QStringLiteral("HH:mm:ss");
}

QString ClockDateFormat(const QLocale& Locale) {
    const QString Format = Locale.dateFormat(QLocale::ShortFormat);
    return DateFits(Locale, Format) ? Format : QStringLiteral("dd/MM/yyyy");
}

QString ClockTimeText(const QDateTime& Now, const QLocale& Locale) {
    return Locale.toString(Now.time(), ClockTimeFormat(Locale));
}

QString ClockDateText(const QDateTime& Now, const QLocale& Locale) {
    return Locale.toString(Now.date(), ClockDateFormat(Locale));
}

void StepClockField(QString& TimeText, QString& DateText, TClockField Field, int Step) {
    if (Field == TClockField::None) return;
    const TFieldPlace Place = PlaceOf(Field);
    QString& Text = Place.InDate ? DateText : TimeText;
    int Value = FieldValue(Text, Place.Start, Place.Length);
    // Four digits are read, so "0099" gives 99, which is read as 1999.
    if (Field == TClockField::An && Value < 100) Value += 1900;
    // Steps clamp and do not wrap: Hr 23 plus 1 stays 23, and Mn 0 minus 1 stays 0.
    Value = std::clamp(Value + Step, Place.Min, Place.Max);
    // The clamp keeps the value within the field's width, so the rewrite never moves the other
    // fields.
    Text.replace(Place.Start - 1, Place.Length, Padded(Value, static_cast<int>(Place.Length)));
}

TSystemTime ReadClockFields(const QString& TimeText, const QString& DateText) {
    TSystemTime Time;
    // No check of the date as a whole: "31/02/2009" passes, each field read on its own.
    Time.Year = FieldValue(DateText, 7, 4);
    Time.Month = FieldValue(DateText, 4, 2);
    Time.Day = FieldValue(DateText, 1, 2);
    Time.Hour = FieldValue(TimeText, 1, 2);
    Time.Minute = FieldValue(TimeText, 4, 2);
    Time.Second = FieldValue(TimeText, 7, 2);
    return Time;
}
