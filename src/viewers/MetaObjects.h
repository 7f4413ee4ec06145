// The drawing objects of a metafile (pens, brushes, fonts, bitmaps) and their conversion from the
// stored forms of the system's drawing interface.
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QString>
#include <cstdint>

struct TMetaFont {
    QString Face;
    double Height = 0; // logical units: < 0 the character height, > 0 the cell height, 0 default
    int Weight = 0;    // 100 to 900, 0 default
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    double Escapement = 0; // tenths of a degree, counter-clockwise
};

// A drawing object of a metafile's object table.
struct TMetaObject {
    enum TKind { NoObject, PenObject, BrushObject, FontObject, OtherObject } What = NoObject;
    QPen Pen;
    QBrush Brush;
    TMetaFont Font;
};

// The colour of a COLORREF (0x00BBGGRR).
QColor ColorRef(uint32_t Value);
// A pen and a brush of the system's styles.
QPen MetaPen(int Style, double Width, const QColor& Color);
QBrush MetaBrush(int Style, const QColor& Color, int Hatch);
// The picture of a device-independent bitmap: its header and colour table, then its bits. BottomUp,
// when given, tells whether its rows are stored from the bottom (source rectangles count from there).
QImage DibImage(const QByteArray& Header, const QByteArray& Bits, bool* BottomUp = nullptr);
// Size in bytes of a packed bitmap's header and colour table; 0 when the header is not one.
qsizetype DibHeaderSize(const QByteArray& Packed);
// The stock object numbered Index (white brush 0 ... null pen 8, fonts 10 to 17).
TMetaObject StockObject(uint32_t Index);
