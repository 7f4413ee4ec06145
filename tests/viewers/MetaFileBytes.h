// Metafiles built record by record for the tests: WMF with the placeable header, and EMF.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <initializer_list>

// The two 16-bit words of a COLORREF.
uint16_t ColorLow(const QColor& Color);
uint16_t ColorHigh(const QColor& Color);
uint32_t ColorRefOf(const QColor& Color);
// A 2 x 2 bitmap of 24 bits per pixel stored bottom row first: its header, then its bits.
QByteArray DibHeader2x2();
QByteArray DibBits2x2(const QColor& TopLeft, const QColor& TopRight, const QColor& BottomLeft,
                      const QColor& BottomRight);

class TWmfBytes {
public:
    // A record of 16-bit parameters, in the order they are stored.
    TWmfBytes& Record(uint16_t Function, std::initializer_list<int> Words);
    TWmfBytes& Record(uint16_t Function, const QByteArray& Parameters);
    // Placeable header with the box in logical units and the units per inch, the metafile header,
    // the records and the end record.
    QByteArray File(const QRect& Box, int Inch, int Objects) const;

private:
    QByteArray Records;
    uint32_t Largest = 3;
};

class TEmfBytes {
public:
    // A record of 32-bit values.
    TEmfBytes& Record(uint32_t Type, std::initializer_list<int64_t> Values);
    TEmfBytes& Record(uint32_t Type, const QByteArray& Parameters);
    // The header record (frame in hundredths of a millimetre; the reference device's size in pixels
    // and millimetres), the records and the end record.
    QByteArray File(const QRect& Frame, QSize DevicePixels, QSize DeviceMillimetres, int Handles) const;

private:
    QByteArray Records;
    int Count = 0;
};
