// JPEG pictures for the image viewer, decoded whole into an RGB bitmap by libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>

// The picture of a JPEG file's bytes. A decoding error throws Exception with libjpeg's own message;
// it never ends the program. Warnings (a file cut short) leave what could be decoded.
QImage DecodeJpeg(const QByteArray& Data);
