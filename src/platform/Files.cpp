/*
 * Maps POSIX stat results onto the attribute bits the panes use, lists folders by mask and
 * attribute, and manages the process's current folder. FileGetAttr and FindFiles both go through
 * AttrOf, so the type bits and the hidden bit are decided in one place. ChDir and ChangeDrive
 * record the folder they land in within a per-drive table keyed by letter. ChangeDrive reads that
 * table back, together with the drive's root at the time, to return to the last folder visited on
 * that drive. Drive letters and roots come from the Drives functions.
 */
#include "platform/Files.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Masks.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Last path component, trailing separators ignored; "" for the root.
QString BaseName(const QString& Path) {
    // One character is always kept. "/a/b//" stops at End 4 and gives "b", while "/" keeps End 1
    // and gives "".
    qsizetype End = Path.size();
    while (End > 1 && Path[End - 1] == QLatin1Char(PathDelim))
        --End;
    const qsizetype Start = End > 0 ? Path.lastIndexOf(QLatin1Char(PathDelim), End - 1) : -1;
    return Path.mid(Start + 1, End - Start - 1);
}

int AttrOf(const struct stat& St, const QString& Name) {
    int Attr = 0;
    if (S_ISDIR(St.st_mode))
        Attr |= faDirectory;
    else if (S_ISREG(St.st_mode))
        Attr |= faArchive;
    else
        Attr |= faSysFile;
    // Only the owner's write bit counts; group and other write bits do not change the read-only
    // state.
    if ((St.st_mode & S_IWUSR) == 0) Attr |= faReadOnly;
    if (Name.startsWith(QLatin1Char('.')) && Name != QLatin1String(".") && Name != QLatin1String(".."))
        Attr |= faHidden;
    return Attr;
}

// Seconds and nanoseconds are merged into milliseconds, so 12 s and 345678901 ns give 12345 ms.
QDateTime ModificationTime(const struct stat& St) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(St.st_mtim.tv_sec) * 1000 +
                                          St.st_mtim.tv_nsec / 1000000);
}

// The folder last visited on each drive, with the drive's root at that time so that a drive list
// that changed since (another mount at that letter) does not send us to a stranger's folder.
struct TVisit {
    QString Root;
    QString Folder;
};

// This is a function-local static, so the map is built on first use and lasts for the rest of the
// program.
QHash<char, TVisit>& Visits() {
    static QHash<char, TVisit> Map;
    return Map;
}

void RememberCurrentDir() {
    const QString Current = GetCurrentDir();
    if (Current.isEmpty()) return;
    const char Letter = DriveOfPath(Current);
    // The drive's current root is stored with the folder so that ChangeDrive can tell whether the
    // same mount still holds that letter.
    Visits()[Letter] = {DriveRoot(Letter), Current};
}

} // namespace

int FileGetAttr(const QString& Path) {
    const QByteArray Native = QFile::encodeName(Path);
    struct stat St;
    // A dangling link has no target: it is described by the link itself.
    if (Native.isEmpty() || (stat(Native.constData(), &St) != 0 && lstat(Native.constData(), &St) != 0))
        return -1;
    return AttrOf(St, BaseName(Path));
}

bool FileSetAttr(const QString& Path, int Attr) {
    const QByteArray Native = QFile::encodeName(Path);
    struct stat St;
    if (Native.isEmpty() || stat(Native.constData(), &St) != 0) return false;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
    // st_mode; only the owner write bit is changed below.
    mode_t Mode = St.st_mode & 07777;
    if (Attr & faReadOnly)
        Mode &= ~static_cast<mode_t>(S_IWUSR);
    else
        Mode |= S_IWUSR;
    return chmod(Native.constData(), Mode) == 0;
}

QString AttrLetters(int Attr) {
    QString Letters;
    if (Attr & faArchive) Letters += QLatin1Char('a');
    if (Attr & faReadOnly) Letters += QLatin1Char('r');
    if (Attr & faHidden) Letters += QLatin1Char('h');
    if (Attr & faSysFile) Letters += QLatin1Char('s');
    if (Attr & faDirectory) Letters += QLatin1Char('d');
    return Letters;
}

std::vector<TSearchRec> FindFiles(const QString& Dir, const QString& Mask, int Attr) {
    const QString Folder = Dir.isEmpty() ? QStringLiteral(".") : Dir;
    std::vector<TSearchRec> Found;
    DIR* Handle = opendir(QFile::encodeName(Folder).constData());
    if (!Handle) return Found;
    const bool AtRoot = IsDriveRoot(Folder);
    // These are the filterable kinds that Attr leaves out. With Attr faDirectory (0x10) this gives
    // 0x0E, so hidden, system and volume entries are skipped. faReadOnly and faArchive never
    // exclude an entry.
    const int Excluded = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    // Entries are stat'ed relative to the open folder, so names need no joining with Dir. A
    // dangling link falls back to the link itself, and an entry that fails both calls is left out.
    const int Fd = dirfd(Handle);
    while (const dirent* Entry = readdir(Handle)) {
        const QString Name = QFile::decodeName(Entry->d_name);
        // At a drive root ".." is dropped before the mask is tried, so it is never listed there,
        // whatever the mask.
        if ((AtRoot && Name == QLatin1String("..")) || !MatchesMask(Name, Mask)) continue;
        struct stat St;
        if (fstatat(Fd, Entry->d_name, &St, 0) != 0 &&
            fstatat(Fd, Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const int EntryAttr = AttrOf(St, Name);
        if (EntryAttr & Excluded) continue;
        Found.push_back({Name, (EntryAttr & faDirectory) ? 0 : static_cast<int64_t>(St.st_size), EntryAttr,
                         ModificationTime(St)});
    }
    closedir(Handle);
    // Directory order is arbitrary on Linux: give a stable one, "." and ".." first.
    const auto Rank = [](const QString& Name) {
        return Name == QLatin1String(".") ? 0 : Name == QLatin1String("..") ? 1 : 2;
    };
    // Names compare with QString's operator<, by UTF-16 code units and with case, so "B" sorts
    // before "a".
    std::sort(Found.begin(), Found.end(), [&](const TSearchRec& A, const TSearchRec& B) {
        const int RankA = Rank(A.Name), RankB = Rank(B.Name);
        return RankA != RankB ? RankA < RankB : A.Name < B.Name;
    });
    return Found;
}

QString GetCurrentDir() {
    // getcwd fails with ERANGE when the buffer is too small. The buffer then doubles (256, 512,
    // ...), and any other error gives an empty string.
    std::string Buffer(256, '\0');
    while (!getcwd(Buffer.data(), Buffer.size())) {
        if (errno != ERANGE) return QString();
        Buffer.resize(Buffer.size() * 2);
    }
    QString Path = QFile::decodeName(Buffer.c_str());
    while (Path.size() > 1 && Path.endsWith(QLatin1Char(PathDelim)))
        Path.chop(1);
    return Path;
}

void ChDir(const QString& Path) {
    // The visit is recorded only after chdir has succeeded.
    if (chdir(QFile::encodeName(Path).constData()) != 0) throw EInOutError(errno);
    RememberCurrentDir();
}

void ChangeDrive(char Letter) {
    // A lower-case letter is accepted: 'd' becomes 'D'.
    Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
    const QString Root = DriveRoot(Letter);
    // A letter with no mounted drive throws with ENODEV.
    if (Root.isEmpty()) throw EInOutError(ENODEV);
    // The current folder is the last one visited on its own drive, whoever changed to it.
    const QString Current = GetCurrentDir();
    QString Target = Root;
    // The order is: the current folder if it is already on this drive, then the remembered folder
    // if its root is unchanged and it still maps to this letter, then the root. A remembered
    // "/mnt/usb/docs" under root "/mnt/usb" is skipped once the letter names "/media/cd".
    if (!Current.isEmpty() && DriveOfPath(Current) == Letter) {
        Target = Current;
    } else if (const auto Visit = Visits().constFind(Letter);
               Visit != Visits().constEnd() && Visit->Root == Root && DriveOfPath(Visit->Folder) == Letter) {
        Target = Visit->Folder;
    }
    if (chdir(QFile::encodeName(Target).constData()) != 0) {
        // The remembered folder is gone: the drive's root is what is left.
        if (Target == Root || chdir(QFile::encodeName(Root).constData()) != 0) throw EInOutError(errno);
    }
    RememberCurrentDir();
}

QString IncludeTrailingPathDelimiter(const QString& Path) {
    // An empty folder stands for the current one; a separator would make it the root.
    if (Path.isEmpty() || Path.endsWith(QLatin1Char(PathDelim))) return Path;
    return Path + QLatin1Char(PathDelim);
}

QString JoinPath(const QString& Dir, const QString& Name) {
    // Leading separators of Name are counted so that "usr" and "/bin" give "usr/bin" and not
    // "usr//bin".
    qsizetype Skip = 0;
    while (Skip < Name.size() && Name[Skip] == QLatin1Char(PathDelim))
        ++Skip;
    // With no Dir, Name comes back unchanged, leading separators included.
    if (Dir.isEmpty()) return Name;
    return IncludeTrailingPathDelimiter(Dir) + Name.mid(Skip);
}
