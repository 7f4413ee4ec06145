// Bounded little-endian reading of one metafile record: a field that lies outside the record reads as
// missing, never as bytes that follow it.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>

class TMetaRecord {
public:
    TMetaRecord(const QByteArray& Bytes, qsizetype At, qsizetype Length)
        : Data(Bytes), Start(At), Size(Length) {}

    // Whether the record holds Count bytes from offset At.
    bool Has(qsizetype At, qsizetype Count) const {
        return At >= 0 && Count >= 0 && At <= Size && Count <= Size - At;
    }
    qsizetype Length() const { return Size; }

    uint8_t U8(qsizetype At) const { return Has(At, 1) ? Byte(At) : 0; }
    uint16_t U16(qsizetype At) const {
        return Has(At, 2) ? static_cast<uint16_t>(Byte(At) | Byte(At + 1) << 8) : 0;
    }
    int16_t S16(qsizetype At) const { return static_cast<int16_t>(U16(At)); }
    uint32_t U32(qsizetype At) const {
        return Has(At, 4) ? static_cast<uint32_t>(U16(At)) | static_cast<uint32_t>(U16(At + 2)) << 16 : 0;
    }
    int32_t S32(qsizetype At) const { return static_cast<int32_t>(U32(At)); }
    float F32(qsizetype At) const {
        const uint32_t Bits = U32(At);
        float Value;
        std::memcpy(&Value, &Bits, sizeof Value);
        return Value;
    }
    // Count bytes from At, or nothing when they are not all in the record.
    QByteArray Slice(qsizetype At, qsizetype Count) const {
        return Has(At, Count) ? Data.mid(Start + At, Count) : QByteArray();
    }

private:
    uint8_t Byte(qsizetype At) const { return static_cast<uint8_t>(Data[Start + At]); }
    const QByteArray& Data;
    qsizetype Start;
    qsizetype Size;
};
