// Files and attributes with the letters and bits the panes show, enumeration by mask and
// attributes, and the process's current folder with a remembered folder per drive.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

// The path separator used wherever a folder and a name are joined.
inline constexpr char PathDelim = '/';

// Attribute bits. On Linux: faDirectory for folders; faReadOnly when the owner write bit is clear;
// faHidden for names that begin with "." (not "." or ".."); faSysFile for entries that are neither
// regular files nor folders (devices, fifos, sockets); faArchive for regular files.
enum : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// Attributes of a path (symbolic links count as their targets); -1 (all bits set) when the query fails.
int FileGetAttr(const QString& Path);

// Sets the read-only state only: faReadOnly clear gives the owner write permission. Returns false on failure.
bool FileSetAttr(const QString& Path, int Attr);

// Letters of the set bits in the panes' order: "a" archive, "r" read-only, "h" hidden, "s" system, "d"
// folder.
QString AttrLetters(int Attr);

struct TSearchRec {
    QString Name;
    int64_t Size = 0; // 0 for folders
    int Attr = 0;
    QDateTime Time; // modification time, local
};

// Entries of Dir whose names match Mask (see MatchesMask). Hidden, system and folder entries come only
// when their bits are in Attr, as the original enumeration did. "." and ".." are returned like other
// folders, except that a drive root has no "..". An unreadable folder gives an empty list.
std::vector<TSearchRec> FindFiles(const QString& Dir, const QString& Mask, int Attr = faAnyFile);

// The process's current folder, without a trailing separator except for the root "/".
QString GetCurrentDir();

// Changes the current folder; throws EInOutError and leaves it unchanged on failure.
void ChDir(const QString& Path);

// Changes to the folder last visited on a drive ("X:"), its root at first; throws EInOutError.
void ChangeDrive(char Letter);

// Folder and name joined with one separator.
QString IncludeTrailingPathDelimiter(const QString& Path);
QString JoinPath(const QString& Dir, const QString& Name);
