// The locale texts are shown in: the system's, or French (the program's own language) when the
// system names none, since the C locale would order every capital before "a" and drop separators.
#pragma once

#include <QLocale>
#include <QString>

QLocale UserLocale();

// A time format without its time-zone fields ("t" runs outside quotes) and the space that set them
// apart: the program shows times of day only.
QString TimeFormatWithoutZone(const QString& Format);
