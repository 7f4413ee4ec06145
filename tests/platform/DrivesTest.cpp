/*
 * Checks how the mount list from /proc/self/mountinfo becomes lettered drives, and how paths and
 * letters are looked up against those drives. ParseMountInfo turns the text into one entry per
 * line. DrivesFromMounts picks the entries that get letters and lays them out from C, and
 * GetDrives does both steps for the running machine. The lookup tests set their own drive list
 * through TDriveScope, and their expectations still need C to stand for /.
 */
#include "platform/Drives.h"
#include "Scopes.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A machine's mounts as /proc/self/mountinfo gives them; FILE is a file bound over another file.
const char* const RecordedMountInfo =
    "22 28 0:21 / /proc rw,relatime shared:12 - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime shared:2 - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12334164k,mode=755\n"
    "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "27 24 0:25 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
    "28 1 0:30 / / rw,relatime shared:1 - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"
    "40 28 8:1 / /home rw,relatime shared:20 - ext4 /dev/sda1 rw\n"
    "41 28 8:17 / /media/u/MY\\040USB rw,nosuid,nodev shared:30 - vfat /dev/sdb1 rw,fmask=0022\n"
    "42 28 0:50 / /mnt/share rw,relatime shared:40 - nfs4 server:/export rw,vers=4.2\n"
    "43 28 8:1 /etc/hostname FILE rw,relatime - ext4 /dev/sda1 rw\n"
    "44 28 11:0 / /media/cdrom ro,relatime - iso9660 /dev/sr0 ro\n"
    "45 28 8:2 / /data rw,relatime - ext4 /dev/sda2 rw\n"
    "46 45 8:3 / /data rw,relatime - xfs /dev/sda3 rw\n"
    "47 28 7:0 / /snap/core/1 ro,relatime - squashfs /dev/loop0 ro\n"
    "48 28 0:60 / /run/user/1000 rw,relatime - tmpfs tmpfs rw\n"
    "49 28 0:61 / /proc/sys/fs/binfmt_misc rw,relatime - binfmt_misc binfmt_misc rw\n"
    "50 28 0:62 / /srv/guest rw,relatime - 9p hostshare rw\n";

// Fixture that turns the recorded mount text into one whose bound-file entry points at a real
// file.
class DrivesTest : public testing::Test {
protected:
    // The FILE placeholder is replaced by the path of a file created here, so the bound mount
    // point exists and is a regular file rather than a folder.
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        BoundFile = Temp.filePath("hostname");
        QFile File(BoundFile);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        // QFile::encodeName gives the path in local 8-bit form, which is the form the parser reads
        // from mount text.
        Text = QByteArray(RecordedMountInfo).replace("FILE", QFile::encodeName(BoundFile));
    }
    QTemporaryDir Temp;
    QString BoundFile;
    QByteArray Text;
};

// Parsing keeps every one of the 18 lines, pseudo file systems included, so entry indexes match
// line order; choosing drives comes later.
TEST_F(DrivesTest, ParsesMountPointTypeAndSource) {
    const auto Mounts = ParseMountInfo(Text);
    ASSERT_EQ(Mounts.size(), 18u);
    EXPECT_EQ(Mounts[0].MountPoint, "/proc");
    EXPECT_EQ(Mounts[0].FsType, "proc");
    EXPECT_EQ(Mounts[5].MountPoint, "/");
    EXPECT_EQ(Mounts[5].FsType, "overlay");
    // The kernel writes a space in a mount point as the octal escape \040, and the parser turns it
    // back into a space.
    EXPECT_EQ(Mounts[8].MountPoint, "/media/u/MY USB");
    EXPECT_EQ(Mounts[8].FsType, "vfat");
    EXPECT_EQ(Mounts[8].Device, "/dev/sdb1");
    EXPECT_EQ(Mounts[9].Device, "server:/export");
    EXPECT_EQ(Mounts[10].MountPoint, BoundFile);
}

TEST_F(DrivesTest, IgnoresMalformedLines) {
    EXPECT_TRUE(ParseMountInfo("").empty());
    // Lines that are empty or have too few fields are dropped instead of producing partly filled
    // entries.
    EXPECT_TRUE(ParseMountInfo("garbage\n1 2 3 4\n\n").empty());
    // Octal escapes are decoded for any character, here \134 for a backslash and \011 for a tab;
    // the escaped device field does not stop the line from parsing.
    EXPECT_EQ(ParseMountInfo("1 2 0:1 / /x\\134y\\011z rw - ext4 /dev/a\\040b rw").front().MountPoint,
              "/x\\y\tz");
}

TEST_F(DrivesTest, LettersGoToRealDevicesAndSharesInMountPointOrder) {
    // Of the 18 entries only 7 get letters: proc, sysfs, devtmpfs, tmpfs, devpts, cgroup2,
    // squashfs and binfmt_misc mounts get none, and neither does the bound file. Of the two /data
    // mounts, the xfs one stacked on the ext4 one wins. The survivors get letters in byte order of
    // mount point, so "/" < "/data" < "/home" < "/media/cdrom" < "/media/u/MY USB" < "/mnt/share"
    // < "/srv/guest" gives C through I.
    const auto Drives = DrivesFromMounts(ParseMountInfo(Text));
    const struct {
        char Letter;
        const char* Root;
        TDriveType Type;
        const char* FsType;
    } Expected[] = {
        {'C', "/", TDriveType::Fixed, "overlay"},
        {'D', "/data", TDriveType::Fixed, "xfs"}, // the mount on top
        {'E', "/home", TDriveType::Fixed, "ext4"},
        {'F', "/media/cdrom", TDriveType::CDRom, "iso9660"},
        {'G', "/media/u/MY USB", TDriveType::Removable, "vfat"},
        {'H', "/mnt/share", TDriveType::Remote, "nfs4"},
        {'I', "/srv/guest", TDriveType::Remote, "9p"},
    };
    ASSERT_EQ(Drives.size(), std::size(Expected));
    for (size_t i = 0; i < Drives.size(); ++i) {
        EXPECT_EQ(Drives[i].Letter, Expected[i].Letter);
        EXPECT_EQ(Drives[i].Root, Expected[i].Root);
        EXPECT_EQ(Drives[i].Type, Expected[i].Type) << Expected[i].Root;
        EXPECT_EQ(Drives[i].FsType, Expected[i].FsType);
    }
    // Shares have no volume label: the mount point names them.
    EXPECT_EQ(Drives[5].DisplayName, "/mnt/share (H:)");
    // A local drive's name comes from a label that varies, so only the letter suffix is checked.
    EXPECT_TRUE(Drives[0].DisplayName.endsWith(" (C:)"));
}

TEST_F(DrivesTest, AtMostTwentyFourLetters) {
    // One root plus 40 mounts /m/10 to /m/49: letters C to Z cover 24 drives, so the root takes C
    // and the first 23 mounts in sort order, /m/10 to /m/32, take D to Z. The rest get no letter.
    std::vector<TMountEntry> Mounts{{"/dev/vda", "/", "ext4"}};
    for (int i = 10; i < 50; ++i)
        Mounts.push_back({QStringLiteral("/dev/vd%1").arg(i), QStringLiteral("/m/%1").arg(i), "ext4"});
    const auto Drives = DrivesFromMounts(Mounts);
    ASSERT_EQ(Drives.size(), 24u);
    EXPECT_EQ(Drives.front().Letter, 'C');
    EXPECT_EQ(Drives.back().Letter, 'Z');
    EXPECT_EQ(Drives.back().Root, "/m/32");
}

TEST_F(DrivesTest, RootIsDriveCEvenWithoutMounts) {
    // With no mounts at all, the root still becomes drive C and is named after its path.
    const auto Drives = DrivesFromMounts({});
    ASSERT_EQ(Drives.size(), 1u);
    EXPECT_EQ(Drives[0].Letter, 'C');
    EXPECT_EQ(Drives[0].Root, "/");
    EXPECT_EQ(Drives[0].DisplayName, "/ (C:)");
}

// Runs against the machine's real mounts, so it checks only shape: C at the root, letters without
// gaps, and every other root an existing folder.
TEST(MachineDrivesTest, StartWithTheRootAndHaveFolders) {
    const auto Drives = GetDrives();
    ASSERT_FALSE(Drives.empty());
    EXPECT_EQ(Drives[0].Letter, 'C');
    EXPECT_EQ(Drives[0].Root, "/");
    for (size_t i = 1; i < Drives.size(); ++i) {
        EXPECT_EQ(Drives[i].Letter, Drives[i - 1].Letter + 1);
        EXPECT_TRUE(QFileInfo(Drives[i].Root).isDir()) << Drives[i].Root.toStdString();
    }
}

TEST(DriveOfPathTest, LongestMountPointPrefixComponentWise) {
    // Matching is per path component, so /mnt/ab falls back to C even though it starts with
    // /mnt/a. The deepest matching root wins, so /mnt/a/b/c/d is E. Paths are normalised first, so
    // /mnt/a/b/../c is D, and a root given with a trailing slash, like /media/x/, still matches
    // /media/x.
    TDriveScope Drives({Drive('D', "/mnt/a"), Drive('E', "/mnt/a/b"), Drive('F', "/media/x/")});
    const struct {
        const char* Path;
        char Letter;
    } Cases[] = {
        {"/usr/bin", 'C'},  {"/", 'C'},
        {"/mnt/a", 'D'},    {"/mnt/a/", 'D'},
        {"/mnt/a/c", 'D'},  {"/mnt/ab", 'C'},
        {"/mnt/a/b", 'E'},  {"/mnt/a/b/c/d", 'E'},
        {"/mnt/a/bc", 'D'}, {"/mnt/a/b/../c", 'D'},
        {"/media/x", 'F'},  {"/media/x/y", 'F'},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(DriveOfPath(Case.Path), Case.Letter) << Case.Path;
}

TEST(DriveOfPathTest, RootsOfDrives) {
    TDriveScope Drives({Drive('D', "/mnt/a")});
    EXPECT_TRUE(IsDriveRoot("/"));
    EXPECT_TRUE(IsDriveRoot("/mnt/a"));
    EXPECT_TRUE(IsDriveRoot("/mnt/a/"));
    // The path is normalised before it is compared, so /mnt/a/b/.. counts as the root of D.
    EXPECT_TRUE(IsDriveRoot("/mnt/a/b/.."));
    EXPECT_FALSE(IsDriveRoot("/mnt"));
    EXPECT_FALSE(IsDriveRoot("/mnt/a/b"));
    EXPECT_EQ(DriveRoot('D'), "/mnt/a");
    // Letters are accepted in either case, and a letter without a drive gives an empty root.
    EXPECT_EQ(DriveRoot('d'), "/mnt/a");
    EXPECT_EQ(DriveRoot('Q'), "");
}

TEST(DriveReadyTest, AsksTheRootOfTheDrive) {
    QTemporaryDir Temp;
    ASSERT_TRUE(Temp.isValid());
    // E's root is never created, so it exists in the drive list but not on disk.
    TDriveScope Drives({Drive('D', Temp.path()), Drive('E', Temp.filePath("gone"))});
    EXPECT_TRUE(DriveReady('C'));
    EXPECT_TRUE(DriveReady('c'));
    EXPECT_TRUE(DriveReady('d'));
    EXPECT_FALSE(DriveReady('E')) << "its root does not exist";
    EXPECT_FALSE(DriveReady('Q')) << "no drive has that letter";
    // A has no drive here, since the lettering starts at C.
    EXPECT_FALSE(DriveReady('A'));
}

TEST(DriveReadyTest, LetterOutsideAToZIsAConversionError) {
    // '@' and '[' sit just before 'A' and just after 'Z' in ASCII, so they test both edges of the
    // letter range; digits, space and NUL lie further out.
    for (const char Letter : {'1', '@', '[', ' ', '\0'}) {
        try {
            DriveReady(Letter);
            ADD_FAILURE() << "no error for " << int(Letter);
        } catch (const EConvertError& E) {
            EXPECT_EQ(E.Message(), "Not a valid drive ID");
        }
    }
}

TEST(DriveReadyTest, MachineRootIsReady) {
    EXPECT_TRUE(DriveReady('C'));
}

} // namespace
