#include "viewers/ZipFile.h"

#include "platform/Errors.h"
#include "viewers/FileBytes.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

constexpr uint32_t LocalHeaderSignature = 0x04034B50;
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndOfCentralDirectorySignature = 0x06054B50;
constexpr uint32_t Zip64EndOfCentralDirectorySignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;

constexpr int LocalHeaderRest = 26;   // local header after its signature
constexpr int CentralHeaderRest = 42; // central header after its signature, before the name
constexpr int EndRecordSize = 22;
constexpr int MaxCommentLength = 65535;
constexpr uint16_t DataDescriptorFlag = 0x0008;
constexpr uint32_t Escape32 = 0xFFFFFFFF; // "look in the zip64 extra field"
constexpr uint16_t Zip64ExtraId = 0x0001;

uint16_t U16(const unsigned char* P) {
    return static_cast<uint16_t>(P[0] | P[1] << 8);
}
uint32_t U32(const unsigned char* P) {
    return static_cast<uint32_t>(U16(P)) | static_cast<uint32_t>(U16(P + 2)) << 16;
}
uint64_t U64(const unsigned char* P) {
    return static_cast<uint64_t>(U32(P)) | static_cast<uint64_t>(U32(P + 4)) << 32;
}

// The archive file, read through a buffer, never past its end: a read that would go beyond the end
// reads nothing and says so.
class TArchive {
public:
    explicit TArchive(const QString& Path) : Fd(OpenRegularFile(Path, FileSize)) {}
    ~TArchive() { close(Fd); }
    TArchive(const TArchive&) = delete;
    TArchive& operator=(const TArchive&) = delete;

    int64_t Size() const { return FileSize; }
    int64_t Pos() const { return Position; }
    int64_t Remaining() const { return FileSize - Position; }
    void Seek(int64_t At) { Position = std::clamp<int64_t>(At, 0, FileSize); }

    // Count bytes from the position on; false, with the position unchanged, when fewer remain.
    bool Read(void* Into, uint64_t Count) {
        if (Count > static_cast<uint64_t>(Remaining())) return false;
        const int64_t Start = Position;
        auto* Out = static_cast<char*>(Into);
        int64_t Left = static_cast<int64_t>(Count);
        while (Left > 0) {
            if (Position < BufferStart || Position >= BufferStart + BufferLength) {
                if (!Fill()) { // the file shrank while being read
                    Position = Start;
                    return false;
                }
            }
            const int64_t Offset = Position - BufferStart;
            const int64_t Take = std::min(Left, BufferLength - Offset);
            std::memcpy(Out, Buffer + Offset, static_cast<size_t>(Take));
            Out += Take;
            Left -= Take;
            Position += Take;
        }
        return true;
    }

    bool Skip(uint64_t Count) {
        if (Count > static_cast<uint64_t>(Remaining())) return false;
        Position += static_cast<int64_t>(Count);
        return true;
    }

private:
    bool Fill() {
        ssize_t Count;
        do
            Count = pread(Fd, Buffer, sizeof Buffer, Position);
        while (Count < 0 && errno == EINTR);
        if (Count < 0) throw EInOutError(errno);
        BufferStart = Position;
        BufferLength = Count;
        return Count > 0;
    }

    int64_t FileSize = 0; // before Fd: opening the file sets it
    const int Fd;
    int64_t Position = 0;
    char Buffer[65536];
    int64_t BufferStart = 0;
    int64_t BufferLength = 0;
};

// The 64-bit values of a zip64 extra field, in their fixed order, for the 32-bit fields that hold the
// escape value; the others stay as they are.
void ReadZip64(const std::string& Extra, std::initializer_list<uint64_t*> Fields) {
    const auto* P = reinterpret_cast<const unsigned char*>(Extra.data());
    size_t At = 0;
    while (At + 4 <= Extra.size()) {
        const uint16_t Id = U16(P + At);
        const size_t Length = std::min<size_t>(U16(P + At + 2), Extra.size() - At - 4);
        if (Id == Zip64ExtraId) {
            size_t Field = At + 4;
            for (uint64_t* Value : Fields) {
                if (*Value != Escape32) continue;
                if (Field + 8 > At + 4 + Length) return;
                *Value = U64(P + Field);
                Field += 8;
            }
            return;
        }
        At += 4 + Length;
    }
}

// What the central directory says of the entries whose sizes follow their data.
struct TCentralEntry {
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
};

struct TCentralDirectory {
    std::map<uint64_t, TCentralEntry> ByOffset; // by the offset of the entry's local header
    std::optional<uint64_t> Start;

    // Where the next local header or the directory itself begins, at From or after it.
    std::optional<uint64_t> NextAfter(uint64_t From) const {
        std::optional<uint64_t> Next;
        if (const auto It = ByOffset.lower_bound(From); It != ByOffset.end()) Next = It->first;
        if (Start && *Start >= From && (!Next || *Start < *Next)) Next = Start;
        return Next;
    }
};

// Where the central directory lies: (offset, size), from the end record (or its zip64 form).
std::optional<std::pair<uint64_t, uint64_t>> LocateCentralDirectory(TArchive& Archive) {
    const int64_t TailSize = std::min<int64_t>(Archive.Size(), EndRecordSize + MaxCommentLength);
    if (TailSize < EndRecordSize) return std::nullopt;
    const int64_t TailStart = Archive.Size() - TailSize;
    std::vector<unsigned char> Tail(static_cast<size_t>(TailSize));
    Archive.Seek(TailStart);
    if (!Archive.Read(Tail.data(), Tail.size())) return std::nullopt;
    for (int64_t I = TailSize - EndRecordSize; I >= 0; --I) {
        const unsigned char* End = Tail.data() + I;
        if (U32(End) != EndOfCentralDirectorySignature) continue;
        uint64_t Size = U32(End + 12);
        uint64_t Offset = U32(End + 16);
        if ((Size == Escape32 || Offset == Escape32 || U16(End + 10) == 0xFFFF) && TailStart + I >= 20) {
            unsigned char Locator[20];
            unsigned char Record[56];
            Archive.Seek(TailStart + I - 20);
            if (Archive.Read(Locator, sizeof Locator) && U32(Locator) == Zip64LocatorSignature) {
                const uint64_t RecordAt = U64(Locator + 8);
                Archive.Seek(static_cast<int64_t>(std::min<uint64_t>(RecordAt, Archive.Size())));
                if (RecordAt <= static_cast<uint64_t>(Archive.Size()) &&
                    Archive.Read(Record, sizeof Record) &&
                    U32(Record) == Zip64EndOfCentralDirectorySignature) {
                    Size = U64(Record + 40);
                    Offset = U64(Record + 48);
                }
            }
        }
        const auto Limit = static_cast<uint64_t>(TailStart + I);
        if (Offset <= Limit && Size <= Limit - Offset) return std::make_pair(Offset, Size);
        // Bytes of a comment that only look like an end record: search on towards the start.
    }
    return std::nullopt;
}

// Reads the central directory; an archive without a readable one gives an empty directory. The
// position of the archive is left where it was.
TCentralDirectory ReadCentralDirectory(TArchive& Archive) {
    const int64_t Back = Archive.Pos();
    TCentralDirectory Directory;
    if (const auto Located = LocateCentralDirectory(Archive)) {
        const auto [Offset, Size] = *Located;
        Directory.Start = Offset;
        const uint64_t End = Offset + Size;
        Archive.Seek(static_cast<int64_t>(Offset));
        unsigned char Header[4 + CentralHeaderRest];
        while (static_cast<uint64_t>(Archive.Pos()) + sizeof Header <= End &&
               Archive.Read(Header, sizeof Header) && U32(Header) == CentralHeaderSignature) {
            TCentralEntry Entry;
            Entry.Crc = U32(Header + 16);
            Entry.CompressedSize = U32(Header + 20);
            Entry.UncompressedSize = U32(Header + 24);
            uint64_t LocalOffset = U32(Header + 42);
            std::string Extra(U16(Header + 30), '\0');
            if (!Archive.Skip(U16(Header + 28)) || !Archive.Read(Extra.data(), Extra.size()) ||
                !Archive.Skip(U16(Header + 32)))
                break;
            ReadZip64(Extra, {&Entry.UncompressedSize, &Entry.CompressedSize, &LocalOffset});
            Directory.ByOffset.emplace(LocalOffset, Entry);
        }
    }
    Archive.Seek(Back);
    return Directory;
}

} // namespace

void TZipFile::SetFileName(const QString& Value) {
    if (QFileInfo::exists(Value)) Name = Value;
    Entries.clear();
    TArchive Archive(Value);
    std::optional<TCentralDirectory> Central; // read on the first entry that needs it
    for (;;) {
        const int64_t At = Archive.Pos();
        unsigned char Signature[4];
        if (!Archive.Read(Signature, sizeof Signature)) return;
        switch (U32(Signature)) {
        case LocalHeaderSignature: {
            unsigned char Header[LocalHeaderRest];
            if (!Archive.Read(Header, sizeof Header)) return;
            ZipFile Entry;
            Entry.VersionNeeded = U16(Header);
            Entry.Flags = U16(Header + 2);
            Entry.Method = U16(Header + 4);
            Entry.Time = U16(Header + 6);
            Entry.Date = U16(Header + 8);
            Entry.Crc = U32(Header + 10);
            Entry.CompressedSize = U32(Header + 14);
            Entry.UncompressedSize = U32(Header + 18);
            Entry.NameLength = U16(Header + 22);
            Entry.ExtraLength = U16(Header + 24);
            // A length that runs beyond the end of the file ends the reading: nothing after it can be
            // trusted, and the entry itself is not whole.
            Entry.Name.resize(Entry.NameLength);
            std::string Extra(Entry.ExtraLength, '\0');
            if (!Archive.Read(Entry.Name.data(), Entry.Name.size()) ||
                !Archive.Read(Extra.data(), Extra.size()))
                return;
            ReadZip64(Extra, {&Entry.UncompressedSize, &Entry.CompressedSize});
            // Sizes written after the data: the central directory has them, and knows where the next
            // header starts, so the data is never searched for something that looks like a header.
            std::optional<uint64_t> Next;
            if (Entry.Flags & DataDescriptorFlag) {
                if (!Central) Central = ReadCentralDirectory(Archive);
                if (const auto It = Central->ByOffset.find(static_cast<uint64_t>(At));
                    It != Central->ByOffset.end()) {
                    Entry.Crc = It->second.Crc;
                    Entry.CompressedSize = It->second.CompressedSize;
                    Entry.UncompressedSize = It->second.UncompressedSize;
                    if (Entry.CompressedSize <= static_cast<uint64_t>(Archive.Remaining()))
                        Next =
                            Central->NextAfter(static_cast<uint64_t>(Archive.Pos()) + Entry.CompressedSize);
                }
            }
            if (!Archive.Skip(Entry.CompressedSize)) return;
            Entries.push_back(std::move(Entry));
            if (OnReadFile) OnReadFile(Entries.back());
            if (Next) Archive.Seek(static_cast<int64_t>(*Next));
            break;
        }
        case CentralHeaderSignature: {
            // Passed over whole: its name and comment are not searched for signatures either.
            unsigned char Header[CentralHeaderRest];
            if (!Archive.Read(Header, sizeof Header)) return;
            if (!Archive.Skip(uint64_t{U16(Header + 24)} + U16(Header + 26) + U16(Header + 28))) return;
            break;
        }
        case EndOfCentralDirectorySignature:
        case Zip64EndOfCentralDirectorySignature:
            return;
        default:
            break; // on in steps of 4 bytes
        }
    }
}
