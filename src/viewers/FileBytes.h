// Reading a local file whole for the viewers, and turning its bytes into text without losing any.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

// A descriptor open for reading on a regular file, with its size; throws EInOutError (with the errno
// value) when it cannot be opened. Folders, devices, pipes and sockets are refused without waiting on
// them: a pipe with no writer or an endless device would hold the viewer for ever.
int OpenRegularFile(const QString& Path, int64_t& Size);

// The whole content of a regular file; throws EInOutError when it cannot be read.
QByteArray FileBytes(const QString& Path);

// Text of the Windows code page 1252 (Latin-1 with typographic signs in 0x80 to 0x9F); every byte
// gives one character, so none is lost.
QString AnsiText(QByteArrayView Bytes);

// UTF-8 when the bytes are valid UTF-8, otherwise the Windows code page (AnsiText): files written on
// either system show as written.
QString BytesToText(QByteArrayView Bytes);
