/*
 * Builds zip archives in memory, one entry at a time, writing every value little-endian through
 * the Put helpers. Add appends each entry's local header, name, extra field and data to Body. It
 * also appends a matching central directory record to Central, and records where the local header
 * starts in Offsets. Archive then joins Body and Central and adds the end record, so the directory
 * always starts at Body's size. Entries are always stored uncompressed, and Crc32 supplies the
 * checksum that both records carry.
 */
#include "ZipBytes.h"

void Put16(QByteArray& Bytes, uint16_t Value) {
    Bytes.append(static_cast<char>(Value & 0xFF));
    Bytes.append(static_cast<char>(Value >> 8));
}

void Put32(QByteArray& Bytes, uint32_t Value) {
    Put16(Bytes, static_cast<uint16_t>(Value & 0xFFFF));
    Put16(Bytes, static_cast<uint16_t>(Value >> 16));
}

void Put64(QByteArray& Bytes, uint64_t Value) {
    Put32(Bytes, static_cast<uint32_t>(Value & 0xFFFFFFFF));
    Put32(Bytes, static_cast<uint32_t>(Value >> 32));
}

// Overwrites two bytes in place, low byte first; At + 1 must already lie inside Bytes, since
// nothing is appended.
void Patch16(QByteArray& Bytes, qsizetype At, uint16_t Value) {
    Bytes[At] = static_cast<char>(Value & 0xFF);
    Bytes[At + 1] = static_cast<char>(Value >> 8);
}

void Patch32(QByteArray& Bytes, qsizetype At, uint32_t Value) {
    Patch16(Bytes, At, static_cast<uint16_t>(Value & 0xFFFF));
    Patch16(Bytes, At + 2, static_cast<uint16_t>(Value >> 16));
}

// Puts the years since 1980 in bits 9 and up, the month in bits 5 to 8 and the day in bits 0 to 4,
// so 17 January 2003 gives 23 << 9 | 1 << 5 | 17 = 11825; the year must lie between 1980 and 2107
// to fit.
uint16_t DosDate(int Year, int Month, int Day) {
    return static_cast<uint16_t>((Year - 1980) << 9 | Month << 5 | Day);
}

// Seconds are kept in two-second units, so 20:32:34 gives 20 << 11 | 32 << 5 | 17 = 42001, and an
// odd second reads back one lower.
uint16_t DosTime(int Hour, int Minute, int Second) {
    return static_cast<uint16_t>(Hour << 11 | Minute << 5 | Second / 2);
}

// Computes the reflected CRC-32 that zip uses: it starts from all ones, shifts each byte through
// bit by bit with polynomial 0xEDB88320 and inverts the result, so empty data gives 0.
uint32_t Crc32(const QByteArray& Data) {
    uint32_t Crc = 0xFFFFFFFF;
    for (const char Byte : Data) {
        Crc ^= static_cast<uint8_t>(Byte);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = Crc & 1 ? (Crc >> 1) ^ 0xEDB88320 : Crc >> 1;
    }
    return ~Crc;
}

void TZipBytes::Add(const TZipEntry& Entry) {
    const uint32_t Crc = Crc32(Entry.Data);
    const auto Size = static_cast<uint32_t>(Entry.Data.size());
    const uint16_t Flags = Entry.Streamed ? 0x0008 : 0;
    QByteArray Extra;
    // The zip64 extra field holds tag 1, a 16-byte payload length, then two 64-bit sizes, which
    // are equal because the data is stored.
    if (Entry.Zip64) {
        Put16(Extra, 0x0001);
        Put16(Extra, 16);
        Put64(Extra, Size);
        Put64(Extra, Size);
    }
    // In the local header, all ones tells a reader to take the sizes from the zip64 field, and
    // zero tells it they come in the descriptor; Zip64 wins when both are set.
    const uint32_t HeaderSize = Entry.Zip64 ? 0xFFFFFFFF : Entry.Streamed ? 0 : Size;
    // The offset is taken before anything of this entry is written, so it points at the local
    // header's signature.
    Offsets.push_back(Body.size());
    const auto Offset = static_cast<uint32_t>(Body.size());

    Put32(Body, 0x04034B50);
    Put16(Body, Entry.Zip64 ? 45 : 20);
    Put16(Body, Flags);
    Put16(Body, 0); // stored
    Put16(Body, Entry.Time);
    Put16(Body, Entry.Date);
    Put32(Body, Entry.Streamed ? 0 : Crc);
    Put32(Body, HeaderSize);
    Put32(Body, HeaderSize);
    Put16(Body, static_cast<uint16_t>(Entry.Name.size()));
    Put16(Body, static_cast<uint16_t>(Extra.size()));
    Body.append(Entry.Name.data(), static_cast<qsizetype>(Entry.Name.size()));
    Body += Extra;
    Body += Entry.Data;
    // The descriptor repeats the CRC and both sizes after the data: 16 bytes with its signature,
    // 12 without.
    if (Entry.Streamed) {
        if (Entry.DescriptorSignature) Put32(Body, 0x08074B50);
        Put32(Body, Crc);
        Put32(Body, Size);
        Put32(Body, Size);
    }

    Put32(Central, 0x02014B50);
    Put16(Central, 0x031E); // made by: Unix, 3.0
    Put16(Central, Entry.Zip64 ? 45 : 20);
    Put16(Central, Flags);
    Put16(Central, 0);
    Put16(Central, Entry.Time);
    Put16(Central, Entry.Date);
    Put32(Central, Crc);
    Put32(Central, Size);
    Put32(Central, Size);
    Put16(Central, static_cast<uint16_t>(Entry.Name.size()));
    Put16(Central, 0); // extra
    Put16(Central, 0); // comment
    Put16(Central, 0); // disk
    Put16(Central, 0); // internal attributes
    Put32(Central, 0); // external attributes
    // This offset lets a reader jump from the directory record straight to the entry's local
    // header.
    Put32(Central, Offset);
    Central.append(Entry.Name.data(), static_cast<qsizetype>(Entry.Name.size()));
}

QByteArray TZipBytes::Archive() const {
    QByteArray Bytes = Body + Central;
    // The end record holds both disk numbers as 0, the entry count for this disk and in total, the
    // directory's size and its offset, and an empty comment; the offset equals Body's size because
    // the directory directly follows the entries.
    Put32(Bytes, 0x06054B50);
    Put16(Bytes, 0);
    Put16(Bytes, 0);
    Put16(Bytes, static_cast<uint16_t>(Offsets.size()));
    Put16(Bytes, static_cast<uint16_t>(Offsets.size()));
    Put32(Bytes, static_cast<uint32_t>(Central.size()));
    Put32(Bytes, static_cast<uint32_t>(Body.size()));
    Put16(Bytes, 0);
    return Bytes;
}
