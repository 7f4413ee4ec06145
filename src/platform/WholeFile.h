// Whole files of the program's own (notes, settings): read at once, and replaced at once. A
// replacement is written to a temporary file beside the target and renamed into place, so a failed
// or interrupted write never leaves half a file.
#pragma once

#include <QByteArray>
#include <QString>

// The contents of Path; false when there is no such file (nor a folder where its path needs one).
// Throws EInOutError when the file exists but cannot be read.
bool ReadWholeFile(const QString& Path, QByteArray& Contents);

// Makes Contents the whole of Path, creating it or replacing it; an existing file keeps its
// permissions, and a symbolic link keeps pointing at the file it names. Throws EInOutError and
// leaves Path as it was when the file cannot be written.
void WriteWholeFile(const QString& Path, const QByteArray& Contents);
