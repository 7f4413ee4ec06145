#include "platform/Collation.h"

#include <QLocale>

QCollator NameCollator(Qt::CaseSensitivity Case) {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::French, QLocale::France);
    QCollator collator(locale);
    collator.setCaseSensitivity(Case);
    return collator;
}
