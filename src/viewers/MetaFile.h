// Windows metafiles (WMF with the placeable header) and enhanced metafiles (EMF) for the image
// viewer, read by a small decoder of our own and drawn with QPainter: the common drawing records
// are played, the others passed over.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

class TMetaFile {
public:
    // Reads the header and the frame of every record; throws Exception("MetaFichier incorrect")
    // when they are not those of a metafile or the records do not fit in the data.
    explicit TMetaFile(const QByteArray& Data);

    bool Enhanced() const { return Emf; }
    // The picture's size in screen pixels (96 per inch).
    QSize Size() const { return Pixels; }
    // Plays the records into the rectangle (0, 0) to Size() of the painter's device.
    void Draw(QPainter& Painter) const;
    // The picture drawn on white.
    QImage Image() const;

private:
    void ReadWmf();
    void ReadEmf();
    void PlayWmf(QPainter& Painter) const;
    void PlayEmf(QPainter& Painter) const;

    QByteArray Bytes;
    bool Emf = false;
    QSize Pixels;
    // WMF: the placeable header's box in logical units, the object table's size, the first record.
    QRectF Box;
    int Objects = 0;
    qsizetype FirstRecord = 0;
    // EMF: the frame in the reference device's pixels, and that device's pixels per millimetre.
    QRectF Frame;
    double PixelsPerMm = 96 / 25.4;
};
