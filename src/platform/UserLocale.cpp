#include "platform/UserLocale.h"

QLocale UserLocale() {
    const QLocale locale = QLocale::system();
    return locale.language() == QLocale::C ? QLocale(QLocale::French, QLocale::France) : locale;
}

QString TimeFormatWithoutZone(const QString& Format) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar c = Format[i];
        if (c == '\'') quoted = !quoted;
        if (quoted || c != 't') {
            result += c;
            continue;
        }
        while (i + 1 < Format.size() && Format[i + 1] == 't')
            ++i;
        // The zone's separator goes with it: the space before it, or after it when it leads.
        if (result.endsWith(' '))
            result.chop(1);
        else if (i + 1 < Format.size() && Format[i + 1] == ' ')
            ++i;
    }
    return result.trimmed();
}
