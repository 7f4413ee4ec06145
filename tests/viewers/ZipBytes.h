// Zip archives built byte by byte for the tests: stored entries, written as a plain writer or as a
// streaming writer (sizes in a descriptor after the data) writes them, then the central directory
// and its end record.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

struct TZipEntry {
    std::string Name;
    QByteArray Data;
    uint16_t Date = 0; // MS-DOS format
    uint16_t Time = 0;
    bool Streamed = false; // flag bit 3: zero sizes in the local header, a descriptor after the data
    bool DescriptorSignature = true; // the descriptor's optional signature
    bool Zip64 = false;              // 32-bit sizes escaped, the real ones in a zip64 extra field
};

class TZipBytes {
public:
    void Add(const TZipEntry& Entry);
    // The entries, the central directory and the end record.
    QByteArray Archive() const;
    // Where entry Index's local header starts, and where the central directory starts.
    qsizetype EntryOffset(size_t Index) const { return Offsets.at(Index); }
    qsizetype CentralOffset() const { return Body.size(); }

private:
    QByteArray Body;
    QByteArray Central;
    std::vector<qsizetype> Offsets;
};

uint16_t DosDate(int Year, int Month, int Day);
uint16_t DosTime(int Hour, int Minute, int Second);
uint32_t Crc32(const QByteArray& Data);

// Little-endian writing and patching.
void Put16(QByteArray& Bytes, uint16_t Value);
void Put32(QByteArray& Bytes, uint32_t Value);
void Put64(QByteArray& Bytes, uint64_t Value);
void Patch16(QByteArray& Bytes, qsizetype At, uint16_t Value);
void Patch32(QByteArray& Bytes, qsizetype At, uint32_t Value);
