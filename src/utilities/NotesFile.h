// The notes file: one line of the notepad per line, each ended by a carriage return and a line feed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Path with a doubled separator made single at its first occurrence: the path a start directory at
// the root gives when it is joined with a separator of its own.
QString RepairNotesPath(const QString& Path);

// The lines of a notes file: ended by CR LF, LF or CR, the last one with or without its end. UTF-8
// text, or Latin-1 for a file in an older 8-bit code page, so no byte is lost on reading.
QStringList NotesLines(const QByteArray& Contents);

// The contents of a notes file: each line in UTF-8 followed by CR LF.
QByteArray NotesContents(const QStringList& Lines);
