// The program's private temporary folder (mode 0700, made on first use under $TMPDIR or /tmp with
// an unpredictable name, removed with its contents when the program ends). Ends with "/".
#pragma once

#include <QString>

QString PrivateTempDir();
