#include "ftp/LocalFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool TLocalFile::Lock(TFtpShareMode Mode, bool Writing) {
    int operation = 0;
    switch (Mode) {
    case ftpShareCompat:
    case ftpShareDenyNone:
        return true;
    case ftpShareExclusive:
    case ftpShareDenyRead:
        operation = LOCK_EX;
        break;
    case ftpShareDenyWrite:
        operation = Writing ? LOCK_EX : LOCK_SH;
        break;
    }
    if (flock(Fd, operation | LOCK_NB) == 0) return true;
    Close();
    return false;
}

bool TLocalFile::Create(const std::string& Path, TFtpShareMode Mode) {
    if (OpenWrite(Path, Mode) && Truncate()) return true;
    Close();
    return false;
}

bool TLocalFile::OpenWrite(const std::string& Path, TFtpShareMode Mode) {
    Close();
    // Opened without O_TRUNC so a file another transfer holds locked is never emptied.
    Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    return Fd >= 0 && Lock(Mode, true);
}

bool TLocalFile::Truncate() {
    // Only a regular file has a length to cut: a device (/dev/null, say) is written as it is.
    struct stat st {};
    return fstat(Fd, &st) == 0 &&
           (!S_ISREG(st.st_mode) || (ftruncate(Fd, 0) == 0 && lseek(Fd, 0, SEEK_SET) == 0));
}

bool TLocalFile::OpenWriteAt(const std::string& Path, TFtpShareMode Mode, int64_t Offset) {
    Close();
    Fd = open(Path.c_str(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0 || !Lock(Mode, true)) return false;
    if (lseek(Fd, Offset, SEEK_SET) < 0) {
        Close();
        return false;
    }
    return true;
}

bool TLocalFile::OpenRead(const std::string& Path, TFtpShareMode Mode, int64_t Offset) {
    Close();
    Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0 || !Lock(Mode, false)) return false;
    if (Offset > 0 && lseek(Fd, Offset, SEEK_SET) < 0) {
        Close();
        return false;
    }
    return true;
}

bool TLocalFile::Write(const char* Data, int64_t Len) {
    while (Len > 0) {
        const ssize_t n = write(Fd, Data, static_cast<size_t>(Len));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Data += n;
        Len -= n;
    }
    return true;
}

int64_t TLocalFile::Read(char* Buffer, int64_t Len) {
    for (;;) {
        const ssize_t n = read(Fd, Buffer, static_cast<size_t>(Len));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

void TLocalFile::Close() {
    if (Fd >= 0) close(Fd);
    Fd = -1;
}

int64_t TLocalFile::FileSize(const std::string& Path) {
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0) return -1;
    return st.st_size;
}
