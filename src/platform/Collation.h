// Comparison of names as the user reads them: the system's language, or French (the program's own
// language) when the system names none (the C locale would order every capital before "a").
#pragma once

#include <QCollator>

QCollator NameCollator(Qt::CaseSensitivity Case);
