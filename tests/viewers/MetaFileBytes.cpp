/*
 * Builds metafile bytes for the viewer tests. TWmfBytes and TEmfBytes each add records through
 * Record, which pads the parameters and writes the record's size. File then puts a header in front
 * and an end record behind, with sizes and counts taken from the records gathered so far, so every
 * Record call must come before File. The colour and 2 by 2 bitmap helpers make parameter bytes for
 * such records.
 */
#include "MetaFileBytes.h"

#include "ZipBytes.h"

#include <algorithm>

uint16_t ColorLow(const QColor& Color) {
    // Red goes in the low byte and green in the high one. ColorRefOf adds blue above them, so
    // QColor(255, 128, 0) gives 0x000080FF.
    return static_cast<uint16_t>(Color.red() | Color.green() << 8);
}

uint16_t ColorHigh(const QColor& Color) {
    return static_cast<uint16_t>(Color.blue());
}

uint32_t ColorRefOf(const QColor& Color) {
    return ColorLow(Color) | static_cast<uint32_t>(ColorHigh(Color)) << 16;
}

QByteArray DibHeader2x2() {
    // A 40-byte header for a 2 by 2 picture with one plane and 24 bits per pixel. Its image size
    // of 16 is two rows of 8 bytes.
    QByteArray Header;
    Put32(Header, 40);
    Put32(Header, 2); // width
    Put32(Header, 2); // height > 0: bottom row first
    Put16(Header, 1);
    Put16(Header, 24);
    Put32(Header, 0); // BI_RGB
    Put32(Header, 16);
    Put32(Header, 2835);
    Put32(Header, 2835);
    Put32(Header, 0);
    Put32(Header, 0);
    return Header;
}

QByteArray DibBits2x2(const QColor& TopLeft, const QColor& TopRight, const QColor& BottomLeft,
                      const QColor& BottomRight) {
    QByteArray Bits;
    // Each pixel is written blue, green, red.
    const auto Pixel = [&Bits](const QColor& Color) {
        Bits.append(static_cast<char>(Color.blue()));
        Bits.append(static_cast<char>(Color.green()));
        Bits.append(static_cast<char>(Color.red()));
    };
    // The bottom row comes first, as the positive height in the header requires. Each row's 6
    // bytes are padded to 8, making 16 in all.
    Pixel(BottomLeft);
    Pixel(BottomRight);
    Bits.append(2, '\0'); // rows padded to 4 bytes
    Pixel(TopLeft);
    Pixel(TopRight);
    Bits.append(2, '\0');
    return Bits;
}

TWmfBytes& TWmfBytes::Record(uint16_t Function, std::initializer_list<int> Words) {
    QByteArray Parameters;
    // Each value is cut to 16 bits, so -1 becomes 0xFFFF.
    for (const int Word : Words)
        Put16(Parameters, static_cast<uint16_t>(Word));
    return Record(Function, Parameters);
}

TWmfBytes& TWmfBytes::Record(uint16_t Function, const QByteArray& Parameters) {
    QByteArray Padded = Parameters;
    if (Padded.size() % 2) Padded.append('\0');
    // The size counts 16-bit words, three of them for the size and function: 5 parameter bytes pad
    // to 6 and give a size of 6 words.
    const auto Size = static_cast<uint32_t>(3 + Padded.size() / 2);
    Put32(Records, Size);
    Put16(Records, Function);
    Records += Padded;
    // The largest record size goes into the header that File writes.
    Largest = std::max(Largest, Size);
    return *this;
}

QByteArray TWmfBytes::File(const QRect& Box, int Inch, int Objects) const {
    QByteArray Bytes;
    Put32(Bytes, 0x9AC6CDD7);
    Put16(Bytes, 0);
    Put16(Bytes, static_cast<uint16_t>(Box.left()));
    Put16(Bytes, static_cast<uint16_t>(Box.top()));
    Put16(Bytes, static_cast<uint16_t>(Box.left() + Box.width()));
    Put16(Bytes, static_cast<uint16_t>(Box.top() + Box.height()));
    Put16(Bytes, static_cast<uint16_t>(Inch));
    Put32(Bytes, 0);
    uint16_t Sum = 0;
    // The check value is the XOR of the ten 16-bit words in the 20 bytes before it, each read low
    // byte first.
    for (int I = 0; I < 20; I += 2)
        Sum ^=
            static_cast<uint16_t>(static_cast<uint8_t>(Bytes[I]) | static_cast<uint8_t>(Bytes[I + 1]) << 8);
    Put16(Bytes, Sum);
    // The word count covers the 18-byte header written next, the records and the 6-byte end
    // record, but not the 22 bytes above.
    const auto Words = static_cast<uint32_t>((18 + Records.size() + 6) / 2);
    Put16(Bytes, 1); // in memory
    Put16(Bytes, 9);
    Put16(Bytes, 0x0300);
    Put32(Bytes, Words);
    Put16(Bytes, static_cast<uint16_t>(Objects));
    Put32(Bytes, Largest);
    Put16(Bytes, 0);
    Bytes += Records;
    Put32(Bytes, 3);
    Put16(Bytes, 0); // end record
    return Bytes;
}

TEmfBytes& TEmfBytes::Record(uint32_t Type, std::initializer_list<int64_t> Values) {
    QByteArray Parameters;
    for (const int64_t Value : Values)
        Put32(Parameters, static_cast<uint32_t>(Value));
    return Record(Type, Parameters);
}

TEmfBytes& TEmfBytes::Record(uint32_t Type, const QByteArray& Parameters) {
    QByteArray Padded = Parameters;
    // Parameters are padded to a multiple of 4 bytes, and the size is in bytes including the 8 of
    // type and size: 10 bytes become 12 and give a size of 20.
    while (Padded.size() % 4)
        Padded.append('\0');
    Put32(Records, Type);
    Put32(Records, static_cast<uint32_t>(8 + Padded.size()));
    Records += Padded;
    // Count feeds the record total in the header.
    ++Count;
    return *this;
}

QByteArray TEmfBytes::File(const QRect& Frame, QSize DevicePixels, QSize DeviceMillimetres,
                           int Handles) const {
    QByteArray Bytes;
    // The total is the 88-byte header, the records and the 20-byte end record.
    const auto Total = static_cast<uint32_t>(88 + Records.size() + 20);
    Put32(Bytes, 1);
    Put32(Bytes, 88);
    // Bounds in device pixels, taken from the frame.
    const double PerMm = double(DevicePixels.width()) / DeviceMillimetres.width();
    Put32(Bytes, static_cast<uint32_t>(qRound(Frame.left() * PerMm / 100)));
    Put32(Bytes, static_cast<uint32_t>(qRound(Frame.top() * PerMm / 100)));
    Put32(Bytes, static_cast<uint32_t>(qRound((Frame.left() + Frame.width()) * PerMm / 100)));
    Put32(Bytes, static_cast<uint32_t>(qRound((Frame.top() + Frame.height()) * PerMm / 100)));
    Put32(Bytes, static_cast<uint32_t>(Frame.left()));
    Put32(Bytes, static_cast<uint32_t>(Frame.top()));
    Put32(Bytes, static_cast<uint32_t>(Frame.left() + Frame.width()));
    Put32(Bytes, static_cast<uint32_t>(Frame.top() + Frame.height()));
    Put32(Bytes, 0x464D4520);
    Put32(Bytes, 0x10000);
    Put32(Bytes, Total);
    // The header and the end record are counted along with the records.
    Put32(Bytes, static_cast<uint32_t>(Count + 2));
    Put16(Bytes, static_cast<uint16_t>(Handles));
    Put16(Bytes, 0);
    Put32(Bytes, 0); // description
    Put32(Bytes, 0);
    Put32(Bytes, 0); // palette entries
    Put32(Bytes, static_cast<uint32_t>(DevicePixels.width()));
    Put32(Bytes, static_cast<uint32_t>(DevicePixels.height()));
    Put32(Bytes, static_cast<uint32_t>(DeviceMillimetres.width()));
    Put32(Bytes, static_cast<uint32_t>(DeviceMillimetres.height()));
    Bytes += Records;
    // The end record is 20 bytes long, as its second value says.
    Put32(Bytes, 14); // end record
    Put32(Bytes, 20);
    Put32(Bytes, 0);
    Put32(Bytes, 16);
    Put32(Bytes, 20);
    return Bytes;
}
