#include "platform/WholeFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor at the end of a scope.
class TDescriptor {
public:
    explicit TDescriptor(int Descriptor) : Fd(Descriptor) {}
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return Fd; }
    // Closes now, so that a failure of the close is seen; the errno of the failure, or 0.
    int Close() {
        const int Result = ::close(Fd);
        Fd = -1;
        return Result == 0 ? 0 : errno;
    }

private:
    int Fd;
};

// Writes all of Data; the errno of the failure, or 0.
int WriteAll(int Fd, const char* Data, qsizetype Size) {
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, static_cast<size_t>(Size));
        if (Written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        Data += Written;
        Size -= Written;
    }
    return 0;
}

// The file a path stands for: the target of a symbolic link, so the link itself stays.
QByteArray TargetOf(const QString& Path) {
    const QFileInfo Info(Path);
    if (Info.isSymLink()) {
        const QString Target = Info.canonicalFilePath();
        if (!Target.isEmpty()) return QFile::encodeName(Target);
    }
    return QFile::encodeName(Path);
}

} // namespace

bool ReadWholeFile(const QString& Path, QByteArray& Contents) {
    Contents.clear();
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw EInOutError(errno);
    }
    TDescriptor File(Fd);
    char Block[65536];
    for (;;) {
        const ssize_t Read = ::read(File.Get(), Block, sizeof Block);
        if (Read < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(errno);
        }
        if (Read == 0) break;
        Contents.append(Block, Read);
    }
    return true;
}

void WriteWholeFile(const QString& Path, const QByteArray& Contents) {
    const QByteArray Target = TargetOf(Path);
    QByteArray Temporary = Target + ".XXXXXX";
    const int Fd = ::mkostemp(Temporary.data(), O_CLOEXEC);
    if (Fd < 0) throw EInOutError(errno);
    TDescriptor File(Fd);

    // The new file takes the old one's permissions, or those a newly created file would have.
    struct stat Old {};
    mode_t Mode = 0;
    if (::stat(Target.constData(), &Old) == 0) {
        Mode = Old.st_mode & 07777;
    } else {
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }

    int Error = ::fchmod(File.Get(), Mode) == 0 ? 0 : errno;
    if (Error == 0) Error = WriteAll(File.Get(), Contents.constData(), Contents.size());
    if (Error == 0 && ::fsync(File.Get()) != 0) Error = errno;
    if (const int CloseError = File.Close(); Error == 0) Error = CloseError;
    if (Error == 0 && ::rename(Temporary.constData(), Target.constData()) != 0) Error = errno;
    if (Error != 0) {
        ::unlink(Temporary.constData());
        throw EInOutError(Error);
    }
}
