// The zip directory reader of the zip viewer: lists the entries of an archive from their local
// headers, in file order, without extracting anything.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry of an archive as its local header describes it. Sizes are 64-bit so that the sizes of
// a large entry (kept in its extra field) fit.
struct ZipFile {
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0; // MS-DOS format
    uint16_t Date = 0; // MS-DOS format
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    std::string Name; // the bytes as stored, folders separated by "/"
};

class TZipFile {
public:
    // The archive's path.
    QString FileName() const { return Name; }
    // Reads the archive of that name (the name is kept only when such a file exists). Raises
    // OnReadFile for each entry as soon as it is read; throws EInOutError when the archive cannot be
    // opened or read. A damaged archive ends the reading with the entries found before the damage.
    void SetFileName(const QString& Value);

    // Entries found by the last read, in file order.
    int FileCount() const { return static_cast<int>(Entries.size()); }
    const std::vector<ZipFile>& Files() const { return Entries; }

    std::function<void(const ZipFile& Entry)> OnReadFile;

private:
    QString Name;
    std::vector<ZipFile> Entries;
};
