#include "app/ClockFormat.h"

QString ClockFormat(const QString& LongTimeFormat) {
    QString Result;
    bool Quoted = false;
    for (qsizetype I = 0; I < LongTimeFormat.size(); ++I) {
        const QChar C = LongTimeFormat[I];
        if (C == '\'') Quoted = !Quoted;
        if (Quoted || C != 't') {
            Result += C;
            continue;
        }
        while (I + 1 < LongTimeFormat.size() && LongTimeFormat[I + 1] == 't')
            ++I;
        // The zone's separator goes with it: the space before it, or after it when it leads.
        if (Result.endsWith(' '))
            Result.chop(1);
        else if (I + 1 < LongTimeFormat.size() && LongTimeFormat[I + 1] == ' ')
            ++I;
    }
    return Result.trimmed();
}
