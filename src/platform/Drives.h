// Drive letters for mounted file systems. C: is "/"; D:, E:, ... go, in mount-point order, to the
// other file systems of real devices, removable media and network shares. Pseudo file systems are
// left out. The drive of a path is the one whose mount point is its longest prefix.
#pragma once

#include <QString>
#include <functional>
#include <vector>

enum class TDriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CDRom, RamDisk };

struct TDriveInfo {
    char Letter = 0;     // 'C' to 'Z'
    QString Root;        // mount point, "/" for C:
    QString DisplayName; // volume label or mount point, then " (X:)"
    TDriveType Type = TDriveType::Fixed;
    QString FsType;
};

struct TMountEntry {
    QString Device;
    QString MountPoint;
    QString FsType;
};

// Parses /proc/self/mountinfo text (mount points unescaped).
std::vector<TMountEntry> ParseMountInfo(const QByteArray& Text);

// Chooses the drives from mount entries: filters, orders, gives letters and types.
std::vector<TDriveInfo> DrivesFromMounts(const std::vector<TMountEntry>& Mounts);

// The machine's drives in letter order (from the provider when one is set).
std::vector<TDriveInfo> GetDrives();

// Tests replace the machine's drive list; an empty function restores it.
void SetDriveProvider(std::function<std::vector<TDriveInfo>()> Provider);

// The drive of a path (its letter), 'C' when nothing else holds it.
char DriveOfPath(const QString& Path);

// Mount point of a drive letter; empty when there is no such drive.
QString DriveRoot(char Letter);

// True when Path is the root of its drive.
bool IsDriveRoot(const QString& Path);

// True when the drive's root answers a size query (statvfs). A lower-case letter counts as its upper
// case; a letter outside A to Z throws EConvertError "Not a valid drive ID".
bool DriveReady(char Letter);
