/*
 * Reads whole regular files through POSIX calls and turns bytes into text. OpenRegularFile checks
 * the file type on the open descriptor. FileBytes wraps that descriptor in TDescriptor and reads
 * it to the end. BytesToText tries UTF-8 first and falls back to AnsiText's one character per
 * byte.
 */
#include "viewers/FileBytes.h"

#include "platform/Errors.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out, errors included.
class TDescriptor {
public:
    explicit TDescriptor(int Descriptor) : Fd(Descriptor) {}
    ~TDescriptor() {
        if (Fd >= 0) close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    const int Fd;
};

} // namespace

int OpenRegularFile(const QString& Path, int64_t& Size) {
    // O_NONBLOCK lets a FIFO with no writer open at once instead of waiting. O_CLOEXEC keeps the
    // descriptor out of processes started later.
    const int Fd = open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0) throw EInOutError(errno);
    struct stat Info {};
    int Error = 0;
    if (fstat(Fd, &Info) != 0)
        Error = errno;
    else if (S_ISDIR(Info.st_mode))
        Error = EISDIR;
    else if (!S_ISREG(Info.st_mode))
        Error = EINVAL;
    if (Error) {
        // No TDescriptor owns the descriptor yet, so it is closed here before the throw.
        close(Fd);
        throw EInOutError(Error);
    }
    Size = Info.st_size;
    return Fd;
}

QByteArray FileBytes(const QString& Path) {
    int64_t Size = 0;
    const TDescriptor File(OpenRegularFile(Path, Size));
    QByteArray Bytes;
    // The size is a hint only: the file may grow or shrink while it is read.
    Bytes.reserve(static_cast<qsizetype>(Size));
    char Block[65536];
    for (;;) {
        // Reading until read returns 0, rather than stopping at the size, takes whatever the file
        // holds at that moment. An interrupted read is retried.
        const ssize_t Count = read(File.Fd, Block, sizeof Block);
        if (Count < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(errno);
        }
        if (Count == 0) break;
        Bytes.append(Block, Count);
    }
    return Bytes;
}

QString AnsiText(QByteArrayView Bytes) {
    // Code page 1252 is Latin-1 but for these 32 places.
    static const char16_t High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString Text;
    Text.reserve(Bytes.size());
    for (const char Byte : Bytes) {
        const auto Code = static_cast<unsigned char>(Byte);
        // Bytes 0x80 to 0x9F go through the table, so byte 0x85 takes High[5]. Every other byte
        // keeps its value as the code point, as in Latin-1.
        Text += Code >= 0x80 && Code < 0xA0 ? QChar(High[Code - 0x80]) : QChar(Code);
    }
    return Text;
}

QString BytesToText(QByteArrayView Bytes) {
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString Text = Utf8(Bytes);
    if (!Utf8.hasError()) return Text;
    return AnsiText(Bytes);
}
