/*
 * Converts the stored forms of metafile drawing objects into Qt colours, pens, brushes and images,
 * and supplies stock objects by index. The players call ColorRef, MetaPen and MetaBrush as records
 * create objects. DibHeaderSize finds where a packed bitmap's bits start, and DibImage turns
 * header and bits into a QImage by putting a bitmap file header in front for Qt's BMP decoder.
 * Le32 and Le16 do no bounds checks, so their callers check sizes first.
 */
#include "viewers/MetaObjects.h"

namespace {

uint32_t Le32(const QByteArray& Bytes, qsizetype At) {
    const auto* P = reinterpret_cast<const unsigned char*>(Bytes.constData() + At);
    // The top byte is shifted as uint32_t, since shifting it as int could overflow when its high
    // bit is set.
    return static_cast<uint32_t>(P[0] | P[1] << 8 | P[2] << 16) | static_cast<uint32_t>(P[3]) << 24;
}
uint16_t Le16(const QByteArray& Bytes, qsizetype At) {
    const auto* P = reinterpret_cast<const unsigned char*>(Bytes.constData() + At);
    return static_cast<uint16_t>(P[0] | P[1] << 8);
}

} // namespace

QColor ColorRef(uint32_t Value) {
    // Red is the low byte and the top byte is ignored: 0x0000FF00 gives pure green.
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

QPen MetaPen(int Style, double Width, const QColor& Color) {
    QPen Pen(Color);
    Pen.setWidthF(std::abs(Width)); // 0: one pixel whatever the scale, as the system draws it
    // The low nibble is the line style and anything else is solid. For example, 0x2201 gives a
    // dashed pen with flat caps and mitred joins.
    switch (Style & 0x0F) {
    case 1:
        Pen.setStyle(Qt::DashLine);
        break;
    case 2:
        Pen.setStyle(Qt::DotLine);
        break;
    case 3:
        Pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        Pen.setStyle(Qt::DashDotDotLine);
        break;
    case 5:
        Pen.setStyle(Qt::NoPen);
        break;
    default:
        Pen.setStyle(Qt::SolidLine);
        break;
    }
    switch (Style & 0x0F00) {
    case 0x0100:
        Pen.setCapStyle(Qt::SquareCap);
        break;
    case 0x0200:
        Pen.setCapStyle(Qt::FlatCap);
        break;
    default:
        Pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (Style & 0xF000) {
    case 0x1000:
        Pen.setJoinStyle(Qt::BevelJoin);
        break;
    case 0x2000:
        Pen.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        Pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return Pen;
}

QBrush MetaBrush(int Style, const QColor& Color, int Hatch) {
    // Style 0 is solid, 1 is none and 2 is hatched by Hatch 0 to 5; an out-of-range hatch gives a
    // solid fill.
    switch (Style) {
    case 0:
        return QBrush(Color);
    case 1:
        return QBrush(Qt::NoBrush);
    case 2: {
        static const Qt::BrushStyle Hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(Color, Hatch >= 0 && Hatch < 6 ? Hatches[Hatch] : Qt::SolidPattern);
    }
    default:
        // Brushes made from a bitmap pattern are not decoded: a mid grey stands for them.
        return QBrush(QColor(128, 128, 128));
    }
}

TMetaObject StockObject(uint32_t Index) {
    TMetaObject Object;
    static const int BrushGreys[] = {255, 192, 128, 64, 0};
    // Indices 0 to 4 are brushes from white to black; 5 is the null brush.
    if (Index <= 4) {
        Object.What = TMetaObject::BrushObject;
        Object.Brush = QBrush(QColor(BrushGreys[Index], BrushGreys[Index], BrushGreys[Index]));
    } else if (Index == 5) {
        Object.What = TMetaObject::BrushObject;
        Object.Brush = QBrush(Qt::NoBrush);
    } else if (Index >= 6 && Index <= 8) {
        Object.What = TMetaObject::PenObject;
        // 6 is a white pen, 7 a black pen and 8 the null pen (style 5); all have width 0.
        Object.Pen = MetaPen(Index == 8 ? 5 : 0, 0, Index == 6 ? Qt::white : Qt::black);
    } else if (Index >= 10 && Index <= 17 && Index != 15) {
        Object.What = TMetaObject::FontObject;
        const bool Fixed = Index == 10 || Index == 11 || Index == 16;
        Object.Font.Face = Fixed ? QStringLiteral("Courier New") : QStringLiteral("MS Sans Serif");
    } else {
        Object.What = TMetaObject::OtherObject;
    }
    return Object;
}

qsizetype DibHeaderSize(const QByteArray& Packed) {
    // Fewer than 12 bytes cannot hold even the smallest header.
    if (Packed.size() < 12) return 0;
    const uint32_t Header = Le32(Packed, 0);
    uint64_t Colors = 0;
    uint64_t Entry = 4;
    uint64_t Masks = 0;
    // The 12-byte header has the bit count at 10 and 3-byte colour entries: 8 bits gives 256 × 3 +
    // 12 = 780 bytes.
    if (Header == 12) {
        const uint16_t Bits = Le16(Packed, 10);
        Colors = Bits <= 8 ? 1u << Bits : 0;
        Entry = 3;
    } else if (Header >= 40 && Packed.size() >= 40) {
        const uint16_t Bits = Le16(Packed, 14);
        const uint32_t Compression = Le32(Packed, 16);
        const uint32_t Used = Le32(Packed, 32);
        // A used-colour count of 0 means the full table: 4 bits with 40-byte entries gives 40 + 16
        // × 4 = 104 bytes.
        Colors = Used ? Used : (Bits <= 8 ? 1u << Bits : 0);
        if (Header == 40 && Compression == 3) Masks = 12; // BI_BITFIELDS: three masks after the header
        if (Header == 40 && Compression == 6) Masks = 16; // BI_ALPHABITFIELDS
    } else {
        return 0;
    }
    // The 64-bit sum cannot overflow even for a huge count; a size beyond the data gives 0.
    const uint64_t Size = Header + Colors * Entry + Masks;
    return Size <= static_cast<uint64_t>(Packed.size()) ? static_cast<qsizetype>(Size) : 0;
}

QImage DibImage(const QByteArray& Header, const QByteArray& Bits, bool* BottomUp) {
    if (Header.size() < 12) return QImage();
    const uint32_t Size = Le32(Header, 0);
    if (Size < 12 || Size > static_cast<uint32_t>(Header.size())) return QImage();
    const int32_t Height =
        Size == 12 ? static_cast<int16_t>(Le16(Header, 6)) : static_cast<int32_t>(Le32(Header, 8));
    if (BottomUp) *BottomUp = Height > 0;
    // The bitmap file header the picture decoder expects in front of the same bytes.
    QByteArray File("BM");
    const auto Put32 = [&File](uint32_t Value) {
        for (int Shift = 0; Shift < 32; Shift += 8)
            File.append(static_cast<char>((Value >> Shift) & 0xFF));
    };
    // The file header gives the total size, a zero reserved field and the bits' offset: a 104-byte
    // header puts the bits at 118.
    Put32(static_cast<uint32_t>(14 + Header.size() + Bits.size()));
    Put32(0);
    Put32(static_cast<uint32_t>(14 + Header.size()));
    File += Header;
    File += Bits;
    QImage Picture;
    // A failed decode leaves a null image.
    Picture.loadFromData(File, "BMP");
    return Picture;
}
