// The local file of a transfer, with the sharing mode honoured as an advisory lock (flock): other
// programs that lock are kept out the way the original sharing modes kept them out.
#pragma once

#include <cstdint>
#include <string>

enum TFtpShareMode {
    ftpShareCompat,
    ftpShareExclusive,
    ftpShareDenyWrite,
    ftpShareDenyRead,
    ftpShareDenyNone
};

class TLocalFile {
public:
    TLocalFile() = default;
    ~TLocalFile() { Close(); }
    TLocalFile(const TLocalFile&) = delete;
    TLocalFile& operator=(const TLocalFile&) = delete;

    // Creates (or empties) a file for writing.
    bool Create(const std::string& Path, TFtpShareMode Mode);
    // Opens a file for writing, creating it when missing, and leaves what it holds until Truncate.
    bool OpenWrite(const std::string& Path, TFtpShareMode Mode);
    // Empties the open file (a device, which has no length, is left as it is).
    bool Truncate();
    // Opens an existing file for writing at Offset; bytes beyond are overwritten, not cut off.
    bool OpenWriteAt(const std::string& Path, TFtpShareMode Mode, int64_t Offset);
    // Opens a file for reading from Offset.
    bool OpenRead(const std::string& Path, TFtpShareMode Mode, int64_t Offset);
    // Writes everything or fails.
    bool Write(const char* Data, int64_t Len);
    // The count read (0 at the end), or -1 on failure.
    int64_t Read(char* Buffer, int64_t Len);
    void Close(); // safe when none is open
    bool IsOpen() const { return Fd >= 0; }

    // Size of a file, -1 when it does not exist.
    static int64_t FileSize(const std::string& Path);

private:
    bool Lock(TFtpShareMode Mode, bool Writing);
    int Fd = -1;
};
