/*
 * Builds a GIF89a file from a picture: the screen size, a global table of the four colours in
 * Palette, one image covering the whole picture, then the LZW data. Nearest maps each pixel to a
 * table index, which is written as a literal code. TBits packs the codes three bits each, and the
 * packed bytes are cut into length-prefixed blocks before the terminators.
 */
#include "GifBytes.h"

#include "ZipBytes.h"

#include <QColor>

namespace {

const QColor Palette[4] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 255, 255), QColor(0, 0, 0)};

// Sums the absolute channel differences, and the strict comparison keeps the earlier colour on a
// tie. Grey (128, 128, 128) goes to white at 381, against 384 for black.
int Nearest(const QColor& Color) {
    int Best = 0;
    int BestDistance = 1 << 30;
    for (int I = 0; I < 4; ++I) {
        const int Distance = std::abs(Color.red() - Palette[I].red()) +
                             std::abs(Color.green() - Palette[I].green()) +
                             std::abs(Color.blue() - Palette[I].blue());
        if (Distance < BestDistance) {
            Best = I;
            BestDistance = Distance;
        }
    }
    return Best;
}

// Codes of 3 bits, packed from the lowest bit up.
class TBits {
public:
    void Put(int Code) {
        // Codes 4, 1, 2 give 4 | 1 << 3 | 2 << 6 = 140, written out once 9 bits are held, leaving
        // one bit pending.
        Pending |= static_cast<uint32_t>(Code) << Count;
        Count += 3;
        while (Count >= 8) {
            Bytes.append(static_cast<char>(Pending & 0xFF));
            Pending >>= 8;
            Count -= 8;
        }
    }
    QByteArray Finish() {
        // The last partial byte goes out with its unused high bits at zero.
        if (Count > 0) Bytes.append(static_cast<char>(Pending & 0xFF));
        return Bytes;
    }

private:
    QByteArray Bytes;
    uint32_t Pending = 0;
    int Count = 0;
};

} // namespace

QByteArray GifBytes(const QImage& Image) {
    QByteArray Gif("GIF89a");
    Put16(Gif, static_cast<uint16_t>(Image.width()));
    Put16(Gif, static_cast<uint16_t>(Image.height()));
    Gif.append('\x91'); // a global table of 4 colours
    Gif.append('\0');
    Gif.append('\0');
    for (const QColor& Color : Palette) {
        Gif.append(static_cast<char>(Color.red()));
        Gif.append(static_cast<char>(Color.green()));
        Gif.append(static_cast<char>(Color.blue()));
    }
    Gif.append('\x2C');
    Put16(Gif, 0);
    Put16(Gif, 0);
    Put16(Gif, static_cast<uint16_t>(Image.width()));
    Put16(Gif, static_cast<uint16_t>(Image.height()));
    Gif.append('\0');
    Gif.append('\x02'); // minimum code size: clear is 4, end 5

    // A clear code before every two literals keeps the table from growing past 3-bit codes.
    TBits Bits;
    int Literals = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            // Clear comes before the 1st, 3rd and 5th literal, and so on.
            if (Literals++ % 2 == 0) Bits.Put(4);
            Bits.Put(Nearest(Image.pixelColor(X, Y)));
        }
    Bits.Put(5);
    const QByteArray Data = Bits.Finish();
    // Blocks hold at most 255 bytes, each written after its length: 600 bytes become 255, 255 and
    // 90.
    for (qsizetype At = 0; At < Data.size(); At += 255) {
        const QByteArray Block = Data.mid(At, 255);
        Gif.append(static_cast<char>(Block.size()));
        Gif += Block;
    }
    // A zero-length block ends the data.
    Gif.append('\0');
    Gif.append('\x3B');
    return Gif;
}
