/*
 * Presents mounted file systems as lettered drives: the root is always C, and the other listed
 * mount points take D to Z in sorted path order. GetDrives reads /proc/self/mountinfo unless a
 * provider was set; ParseMountInfo splits each line into mount point, type and source, and
 * DrivesFromMounts keeps the topmost mount per point, drops pseudo file systems, non-device
 * sources and file bind mounts, and names each by its volume label or path. The other lookups call
 * GetDrives afresh each time, so letters follow the current mounts.
 */
#include "platform/Drives.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <cctype>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A function-local static, so it exists at first use; while empty, the real mount table is read.
std::function<std::vector<TDriveInfo>()>& Provider() {
    static std::function<std::vector<TDriveInfo>()> Current;
    return Current;
}

// mountinfo escapes blanks, tabs, newlines and backslashes as "\ooo".
QByteArray UnescapeOctal(const QByteArray& Field) {
    QByteArray Out;
    Out.reserve(Field.size());
    for (qsizetype i = 0; i < Field.size(); ++i) {
        // Example: the field my\040disk becomes "my disk"; a backslash not followed by three octal
        // digits is copied as it is.
        if (Field[i] == '\\' && i + 3 < Field.size()) {
            const QByteArray Digits = Field.mid(i + 1, 3);
            bool Ok = Digits.size() == 3;
            for (const char c : Digits)
                Ok = Ok && c >= '0' && c <= '7';
            if (Ok) {
                Out += static_cast<char>(Digits.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        Out += Field[i];
    }
    return Out;
}

// udev writes unsafe characters of labels as "\xHH".
QString UnescapeLabel(const QString& Name) {
    QByteArray Out;
    const QByteArray In = QFile::encodeName(Name);
    for (qsizetype i = 0; i < In.size(); ++i) {
        bool Ok = false;
        // Example: My\x20Disk becomes "My Disk"; the bytes are decoded as UTF-8 only at the end,
        // so a character escaped byte by byte comes back whole.
        if (In[i] == '\\' && i + 3 < In.size() && In[i + 1] == 'x') {
            const int Byte = In.mid(i + 2, 2).toInt(&Ok, 16);
            if (Ok) {
                Out += static_cast<char>(Byte);
                i += 3;
                continue;
            }
        }
        Out += In[i];
    }
    return QString::fromUtf8(Out);
}

const QSet<QString>& PseudoTypes() {
    // Mounts of these types are never listed.
    static const QSet<QString> Types{
        "proc",     "sysfs",     "cgroup",     "cgroup2",         "devpts",      "tmpfs",
        "devtmpfs", "mqueue",    "securityfs", "debugfs",         "tracefs",     "pstore",
        "bpf",      "configfs",  "fusectl",    "hugetlbfs",       "autofs",      "binfmt_misc",
        "overlay",  "squashfs",  "nsfs",       "ramfs",           "efivarfs",    "rpc_pipefs",
        "nfsd",     "selinuxfs", "rootfs",     "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
        "devfs",    "usbfs",     "sockfs",     "pipefs",          "aufs",        "none",
    };
    return Types;
}

const QSet<QString>& NetworkTypes() {
    static const QSet<QString> Types{
        "nfs",    "nfs4",  "cifs",     "smb3",        "smbfs",          "sshfs", "fuse.sshfs",
        "9p",     "afs",   "ceph",     "glusterfs",   "fuse.glusterfs", "davfs", "fuse.davfs",
        "lustre", "ncpfs", "virtiofs", "fuse.rclone", "fuse.s3fs",
    };
    return Types;
}

// File systems of local disks whose source is not a /dev path.
const QSet<QString>& PoolTypes() {
    static const QSet<QString> Types{"zfs"};
    return Types;
}

const QSet<QString>& RemovableTypes() {
    // These count as Removable only when mounted under /media, /run/media or /mnt.
    static const QSet<QString> Types{"vfat",  "exfat",   "msdos", "fat",    "ntfs",
                                     "ntfs3", "fuseblk", "hfs",   "hfsplus"};
    return Types;
}

bool IsUnder(const QString& Path, const QString& Root) {
    // The slash check keeps /mnt/data from counting as under /mnt/d; a root of "/" holds every
    // path.
    return Root == QLatin1String("/") || Path == Root || Path.startsWith(Root + QLatin1Char('/'));
}

TDriveType TypeOf(const TMountEntry& Mount) {
    // Order matters: a network type is Remote wherever it is mounted, and anything not matched
    // below is Fixed.
    if (NetworkTypes().contains(Mount.FsType)) return TDriveType::Remote;
    if (Mount.FsType == QLatin1String("iso9660") || Mount.FsType == QLatin1String("udf"))
        return TDriveType::CDRom;
    const auto Below = [&](const char* Place) { return Mount.MountPoint.startsWith(QLatin1String(Place)); };
    if ((Below("/media/") || Below("/run/media/") || Below("/mnt/")) &&
        RemovableTypes().contains(Mount.FsType))
        return TDriveType::Removable;
    return TDriveType::Fixed;
}

bool Listed(const TMountEntry& Mount) {
    if (!Mount.MountPoint.startsWith(QLatin1Char('/')) || PseudoTypes().contains(Mount.FsType)) return false;
    // Only /dev sources, network types and pool types are listed, so a mount with an empty source
    // is dropped unless its type is one of those.
    if (!Mount.Device.startsWith(QLatin1String("/dev/")) && !NetworkTypes().contains(Mount.FsType) &&
        !PoolTypes().contains(Mount.FsType))
        return false;
    // A file bound over another file (containers do this for /etc/hosts) has no folders to show.
    struct stat St;
    const QByteArray Native = QFile::encodeName(Mount.MountPoint);
    // A mount point that cannot be stat'ed is still listed; only one known to be a non-directory
    // is dropped.
    return stat(Native.constData(), &St) != 0 || S_ISDIR(St.st_mode);
}

// Volume labels by the canonical path of their device.
QHash<QString, QString> VolumeLabels() {
    QHash<QString, QString> Labels;
    const QDir ByLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo& Link : ByLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // The link resolves to the device node, for example /dev/sdb1, which is the key NameOf
        // looks up.
        const QString Device = Link.canonicalFilePath();
        if (!Device.isEmpty()) Labels.insert(Device, UnescapeLabel(Link.fileName()));
    }
    return Labels;
}

QString NameOf(const TMountEntry& Mount, const QHash<QString, QString>& Labels, char Letter) {
    QString Name = Mount.MountPoint;
    if (Mount.Device.startsWith(QLatin1String("/dev/"))) {
        // Resolving the source lets a device given through a link match the label keys; if it
        // cannot be resolved the raw source is tried.
        const QString Device = QFileInfo(Mount.Device).canonicalFilePath();
        const auto Label = Labels.constFind(Device.isEmpty() ? Mount.Device : Device);
        if (Label != Labels.constEnd() && !Label->isEmpty()) Name = *Label;
    }
    // Example: label BACKUP on D gives "BACKUP (D:)", no label gives "/mnt/data (D:)".
    return Name + QStringLiteral(" (%1:)").arg(QLatin1Char(Letter));
}

QString AbsoluteClean(const QString& Path) {
    if (QDir::isAbsolutePath(Path)) return QDir::cleanPath(Path);
    return QDir::cleanPath(GetCurrentDir() + QLatin1Char('/') + Path);
}

char UpperLetter(char Letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
}

} // namespace

std::vector<TMountEntry> ParseMountInfo(const QByteArray& Text) {
    std::vector<TMountEntry> Mounts;
    for (const QByteArray& Line : Text.split('\n')) {
        // Splitting on single spaces is enough because mountinfo escapes blanks inside fields.
        const QList<QByteArray> Fields = Line.split(' ');
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, options
        const qsizetype Separator = Fields.indexOf(QByteArray("-"), 6);
        if (Separator < 0 || Separator + 1 >= Fields.size()) continue;
        TMountEntry Entry;
        Entry.MountPoint = QFile::decodeName(UnescapeOctal(Fields[4]));
        Entry.FsType = QString::fromUtf8(UnescapeOctal(Fields[Separator + 1]));
        // A missing source leaves Device empty, which Listed later rejects unless the type is
        // network or pool.
        if (Separator + 2 < Fields.size())
            Entry.Device = QFile::decodeName(UnescapeOctal(Fields[Separator + 2]));
        Mounts.push_back(Entry);
    }
    return Mounts;
}

std::vector<TDriveInfo> DrivesFromMounts(const std::vector<TMountEntry>& Mounts) {
    // The last mount of a mount point is the one on top, the one that is seen.
    QMap<QString, TMountEntry> ByPoint;
    for (const TMountEntry& Mount : Mounts)
        ByPoint.insert(QDir::cleanPath(Mount.MountPoint), Mount);
    const QHash<QString, QString> Labels = VolumeLabels();

    // With no "/" entry the default entry is used: empty type, so Fixed, and named "/ (C:)".
    TMountEntry Root = ByPoint.value(QStringLiteral("/"));
    Root.MountPoint = QStringLiteral("/");
    std::vector<TDriveInfo> Drives;
    Drives.push_back({'C', Root.MountPoint, NameOf(Root, Labels, 'C'),
                      Root.FsType.isEmpty() ? TDriveType::Fixed : TypeOf(Root), Root.FsType});
    char Letter = 'D';
    // Letters stop at Z: listed mount points after the 23rd get no drive.
    for (auto Mount = ByPoint.cbegin(); Mount != ByPoint.cend() && Letter <= 'Z'; ++Mount) {
        if (Mount.key() == QLatin1String("/") || !Listed(*Mount)) continue;
        TMountEntry Entry = *Mount;
        Entry.MountPoint = Mount.key();
        Drives.push_back(
            {Letter, Entry.MountPoint, NameOf(Entry, Labels, Letter), TypeOf(Entry), Entry.FsType});
        ++Letter;
    }
    return Drives;
}

std::vector<TDriveInfo> GetDrives() {
    if (Provider()) return Provider()();
    QFile MountInfo(QStringLiteral("/proc/self/mountinfo"));
    // An unreadable table still yields the C drive.
    if (!MountInfo.open(QIODevice::ReadOnly)) return DrivesFromMounts({});
    return DrivesFromMounts(ParseMountInfo(MountInfo.readAll()));
}

void SetDriveProvider(std::function<std::vector<TDriveInfo>()> NewProvider) {
    Provider() = std::move(NewProvider);
}

char DriveOfPath(const QString& Path) {
    const QString Absolute = AbsoluteClean(Path);
    char Best = 'C';
    qsizetype BestLength = -1;
    for (const TDriveInfo& Drive : GetDrives()) {
        const QString Root = QDir::cleanPath(Drive.Root);
        // The longest matching root wins, ties keeping the first: /mnt/data/x lies under "/" (C)
        // and "/mnt/data" (D), so D is chosen; with no match the answer stays C.
        if (!Root.isEmpty() && Root.size() > BestLength && IsUnder(Absolute, Root)) {
            Best = Drive.Letter;
            BestLength = Root.size();
        }
    }
    return Best;
}

QString DriveRoot(char Letter) {
    // Lower case is accepted; an unknown letter gives an empty root.
    Letter = UpperLetter(Letter);
    for (const TDriveInfo& Drive : GetDrives())
        if (Drive.Letter == Letter) return Drive.Root;
    return QString();
}

bool IsDriveRoot(const QString& Path) {
    const QString Absolute = AbsoluteClean(Path);
    if (Absolute == QLatin1String("/")) return true;
    for (const TDriveInfo& Drive : GetDrives())
        if (!Drive.Root.isEmpty() && QDir::cleanPath(Drive.Root) == Absolute) return true;
    return false;
}

bool DriveReady(char Letter) {
    Letter = UpperLetter(Letter);
    // A non-letter throws, while a letter without a drive only returns false.
    if (Letter < 'A' || Letter > 'Z') throw EConvertError(QStringLiteral("Not a valid drive ID"));
    const QString Root = DriveRoot(Letter);
    if (Root.isEmpty()) return false;
    struct statvfs Info;
    // Ready means the file system at the root answers statvfs.
    return statvfs(QFile::encodeName(Root).constData(), &Info) == 0;
}
