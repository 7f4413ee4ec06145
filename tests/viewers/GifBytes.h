// GIF files written for the tests (Qt reads GIF but does not write it): four colours, coded with
// LZW literals only.
#pragma once

#include <QByteArray>
#include <QImage>

// The picture with each pixel turned into the nearest of red, blue, white and black.
QByteArray GifBytes(const QImage& Image);
