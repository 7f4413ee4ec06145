/*
 * Exercises the file layer: attribute bits and their letters, folder listing with masks and
 * attribute filters, the current folder, path joining, and per-drive memory of the last folder.
 * FilesTest builds a temporary tree with one entry of each kind: plain, read-only, hidden, folder,
 * read-only folder, FIFO and the three sorts of symlink. ChangeDriveTest gives two temporary
 * folders that the tests install as drives D and E. Tests that move the current folder hold a
 * TCurrentDirScope while they do so.
 */
#include "platform/Files.h"
#include "Scopes.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FilesTest : public testing::Test {
protected:
    // Root is later compared with what GetCurrentDir returns, so it is passed through Physical
    // first instead of being used as the raw temporary path.
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        Root = Physical(Temp.path());
        WriteFile("file", "12345");
        WriteFile("ro", "x");
        // The read-only and FIFO entries are made with POSIX calls because QFile has no way to
        // create a FIFO; chmod is used alongside it for the mode bits.
        ASSERT_EQ(chmod(QFile::encodeName(Path("ro")).constData(), 0444), 0);
        WriteFile(".x", "");
        WriteFile("notes.TXT", "abc");
        ASSERT_TRUE(QDir(Root).mkdir("dir"));
        ASSERT_TRUE(QDir(Root).mkdir(".hdir"));
        ASSERT_TRUE(QDir(Root).mkdir("rodir"));
        ASSERT_EQ(chmod(QFile::encodeName(Path("rodir")).constData(), 0555), 0);
        ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo")).constData(), 0644), 0);
        ASSERT_TRUE(QFile::link(Path("dir"), Path("linkdir")));
        ASSERT_TRUE(QFile::link(Path("file"), Path("linkfile")));
        // The link target is never created, so the link stays dangling.
        ASSERT_TRUE(QFile::link(Path("nowhere"), Path("dangling")));
    }

    QString Path(const QString& Name) const { return Root + "/" + Name; }

    void WriteFile(const QString& Name, const QByteArray& Data) {
        QFile File(Path(Name));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Data);
    }

    // Keeps the order FindFiles returned, so comparisons against a fixed list also check the
    // sorting.
    static QStringList Names(const std::vector<TSearchRec>& Found) {
        QStringList List;
        for (const TSearchRec& Rec : Found)
            List << Rec.Name;
        return List;
    }

    static const TSearchRec* Find(const std::vector<TSearchRec>& Found, const QString& Name) {
        const auto It =
            std::find_if(Found.begin(), Found.end(), [&](const TSearchRec& R) { return R.Name == Name; });
        return It == Found.end() ? nullptr : &*It;
    }

    QTemporaryDir Temp;
    QString Root;
};

// Links are described by their targets, so linkdir is a folder and linkfile a plain file. A
// dangling link, like the FIFO, is neither and gets the system letter s. A leading dot gives h,
// and a missing owner write bit gives r.
TEST_F(FilesTest, AttributeLettersOfEachKindOfEntry) {
    const struct {
        const char* Name;
        const char* Letters;
    } Cases[] = {
        {"file", "a"},     {"ro", "ar"},      {".x", "ah"},  {"dir", "d"},
        {".hdir", "hd"},   {"rodir", "rd"},   {"fifo", "s"}, {"linkdir", "d"},
        {"linkfile", "a"}, {"dangling", "s"}, // the link itself: neither file nor folder
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(AttrLetters(FileGetAttr(Path(Case.Name))), QString::fromUtf8(Case.Letters)) << Case.Name;
}

TEST_F(FilesTest, FailedQueryGivesAllBits) {
    // A failed query returns -1, which has every bit set, so a caller that tests only faDirectory
    // sees a folder.
    EXPECT_EQ(FileGetAttr(Path("missing")), -1);
    EXPECT_EQ(FileGetAttr(QString()), -1);
    EXPECT_TRUE(FileGetAttr(Path("missing")) & faDirectory) << "a failed query counts as a folder";
}

TEST_F(FilesTest, DotEntriesAndRootAreNotHidden) {
    // "." and ".." are not hidden despite their leading dot, and a trailing slash does not stop
    // .hdir/ from being hidden.
    EXPECT_EQ(FileGetAttr(Path(".")), faDirectory);
    EXPECT_EQ(FileGetAttr(Path("dir/..")), faDirectory);
    EXPECT_EQ(FileGetAttr("/") & faHidden, 0);
    EXPECT_EQ(FileGetAttr(Path(".hdir/")), faDirectory | faHidden);
}

TEST_F(FilesTest, RelativeNamesAreQueriedInTheCurrentFolder) {
    TCurrentDirScope Back;
    ChDir(Root);
    EXPECT_EQ(FileGetAttr("dir"), faDirectory);
    EXPECT_EQ(FileGetAttr("ro"), faArchive | faReadOnly);
}

// Read-only maps to the owner write bit alone: setting it clears that bit, clearing it restores
// it, and the owner read bit is left as it was.
TEST_F(FilesTest, SettingAttributesChangesTheOwnerWriteBitOnly) {
    ASSERT_TRUE(FileSetAttr(Path("file"), faReadOnly | faArchive));
    EXPECT_EQ(QFileInfo(Path("file")).permissions() & QFile::WriteOwner, 0);
    EXPECT_EQ(FileGetAttr(Path("file")), faArchive | faReadOnly);
    ASSERT_TRUE(FileSetAttr(Path("ro"), 0));
    EXPECT_EQ(FileGetAttr(Path("ro")), faArchive);
    EXPECT_TRUE(QFileInfo(Path("ro")).permissions() & QFile::ReadOwner);
    EXPECT_FALSE(FileSetAttr(Path("missing"), 0));
}

TEST(AttrLettersTest, LettersComeInThePanesOrder) {
    EXPECT_EQ(AttrLetters(0), "");
    // Letters follow the fixed order a, r, h, s, d whatever bits are set, and faVolumeID has no
    // letter.
    EXPECT_EQ(AttrLetters(faDirectory | faHidden | faReadOnly), "rhd");
    EXPECT_EQ(AttrLetters(faAnyFile), "arhsd");
    EXPECT_EQ(AttrLetters(faVolumeID), "");
}

TEST_F(FilesTest, AnyFileListsEverythingWithDotEntries) {
    const auto Found = FindFiles(Root, "*.*", faAnyFile);
    // The listing is sorted by name with . and .. first, and "*.*" matches names without a dot
    // too, such as dir and fifo.
    EXPECT_EQ(Names(Found), QStringList({".", "..", ".hdir", ".x", "dangling", "dir", "fifo", "file",
                                         "linkdir", "linkfile", "notes.TXT", "ro", "rodir"}));
}

TEST_F(FilesTest, HiddenSystemAndFolderEntriesComeOnlyWhenAsked) {
    // Plain files are listed under any filter, and each extra kind needs its own bit. Hidden
    // entries need faHidden, folders and dot entries need faDirectory, and the FIFO and the
    // dangling link need faSysFile; .hdir needs both faHidden and faDirectory, so it appears in
    // none of these lists.
    EXPECT_EQ(Names(FindFiles(Root, "*.*", faArchive | faReadOnly)),
              QStringList({"file", "linkfile", "notes.TXT", "ro"}));
    EXPECT_EQ(Names(FindFiles(Root, "*.*", faArchive | faHidden)),
              QStringList({".x", "file", "linkfile", "notes.TXT", "ro"}));
    EXPECT_EQ(Names(FindFiles(Root, "*.*", faDirectory)),
              QStringList({".", "..", "dir", "file", "linkdir", "linkfile", "notes.TXT", "ro", "rodir"}));
    EXPECT_EQ(Names(FindFiles(Root, "*.*", faSysFile)),
              QStringList({"dangling", "fifo", "file", "linkfile", "notes.TXT", "ro"}));
}

TEST_F(FilesTest, SizesTimesAndAttributesOfEntries) {
    const auto Found = FindFiles(Root, "*", faAnyFile);
    const TSearchRec* File = Find(Found, "file");
    ASSERT_TRUE(File);
    EXPECT_EQ(File->Size, 5);
    EXPECT_EQ(File->Attr, faArchive);
    // Times are compared to the second and must be in local time, matching QFileInfo's
    // modification time.
    EXPECT_EQ(File->Time.toSecsSinceEpoch(), QFileInfo(Path("file")).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(File->Time.timeSpec(), Qt::LocalTime);
    const TSearchRec* Link = Find(Found, "linkfile");
    ASSERT_TRUE(Link);
    EXPECT_EQ(Link->Size, 5) << "a link is described by its target";
    for (const char* Folder : {"dir", "linkdir", ".", ".."}) {
        const TSearchRec* Rec = Find(Found, Folder);
        ASSERT_TRUE(Rec) << Folder;
        EXPECT_EQ(Rec->Size, 0) << Folder;
        EXPECT_TRUE(Rec->Attr & faDirectory) << Folder;
    }
}

TEST_F(FilesTest, MaskSelectsNamesWithoutRegardToCase) {
    EXPECT_EQ(Names(FindFiles(Root, "*.txt")), QStringList({"notes.TXT"}));
    // With no attribute argument, folders and the FIFO are listed, as "?i*" brings dir, linkdir
    // and fifo.
    EXPECT_EQ(Names(FindFiles(Root, "?i*")), QStringList({"dir", "fifo", "file", "linkdir", "linkfile"}));
    EXPECT_EQ(Names(FindFiles(Root, "nothing*")), QStringList());
}

TEST_F(FilesTest, DriveRootHasNoParentEntry) {
    // Once Root is a drive root, its listing loses "..", with or without a trailing slash, while
    // its subfolders still have it; / loses it too.
    TDriveScope Drives({Drive('D', Root)});
    const QStringList AtRoot = Names(FindFiles(Root, "*.*"));
    EXPECT_TRUE(AtRoot.contains("."));
    EXPECT_FALSE(AtRoot.contains(".."));
    EXPECT_FALSE(Names(FindFiles(Root + "/", "*.*")).contains(".."));
    EXPECT_TRUE(Names(FindFiles(Path("dir"), "*.*")).contains(".."));
    EXPECT_FALSE(Names(FindFiles("/", "*.*")).contains(".."));
}

TEST_F(FilesTest, RelativeAndEmptyFolderMeanTheCurrentOne) {
    TCurrentDirScope Back;
    ChDir(Root);
    EXPECT_EQ(Names(FindFiles("", "*.txt")), QStringList({"notes.TXT"}));
    EXPECT_EQ(Names(FindFiles("dir", "*.*")), QStringList({".", ".."}));
}

TEST_F(FilesTest, UnreadableFolderGivesNothing) {
    // A missing path and a path that names a file both give an empty list rather than an error.
    EXPECT_TRUE(FindFiles(Path("missing"), "*.*").empty());
    EXPECT_TRUE(FindFiles(Path("file"), "*.*").empty());
}

TEST_F(FilesTest, CurrentFolderHasNoTrailingSeparatorExceptTheRoot) {
    TCurrentDirScope Back;
    ChDir(Path("dir") + "/");
    // The trailing slash given to ChDir is dropped, and ".." is resolved rather than kept in the
    // path.
    EXPECT_EQ(GetCurrentDir(), Path("dir"));
    ChDir("..");
    EXPECT_EQ(GetCurrentDir(), Root);
    ChDir("/");
    EXPECT_EQ(GetCurrentDir(), "/");
}

TEST_F(FilesTest, FailedChangeThrowsAndLeavesTheCurrentFolder) {
    TCurrentDirScope Back;
    ChDir(Root);
    const struct {
        QString Target;
        int Errno;
        const char* Text;
    } Cases[] = {
        {Path("missing"), ENOENT, "Fichier introuvable"},
        {Path("file"), ENOTDIR, "Fichier introuvable"},
        {QString(), ENOENT, "Fichier introuvable"},
    };
    for (const auto& Case : Cases) {
        try {
            ChDir(Case.Target);
            ADD_FAILURE() << "no error for " << Case.Target.toStdString();
        } catch (const EInOutError& E) {
            EXPECT_EQ(E.ErrorCode, Case.Errno);
            EXPECT_EQ(E.Message(), QString::fromUtf8(Case.Text));
        }
        // The check runs after each failure, so a failed ChDir must leave the current folder where
        // it was.
        EXPECT_EQ(GetCurrentDir(), Root);
    }
}

TEST_F(FilesTest, NamesKeepTheirCase) {
    TCurrentDirScope Back;
    ASSERT_TRUE(QDir(Root).mkdir("MiXeD"));
    ChDir(Path("MiXeD"));
    EXPECT_EQ(GetCurrentDir(), Path("MiXeD"));
    // Lookup is case-sensitive, so the lower-case spelling names no folder.
    EXPECT_THROW(ChDir(Path("mixed")), EInOutError);
}

TEST(PathTest, JoiningUsesOneSeparator) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(JoinPath("/", "x.zip"), "/x.zip");
    EXPECT_EQ(JoinPath("/data", "x.zip"), "/data/x.zip");
    EXPECT_EQ(JoinPath("/data/", "x.zip"), "/data/x.zip");
    // A leading separator on the name is dropped, so the joined path has one separator; an empty
    // folder leaves the name as it is.
    EXPECT_EQ(JoinPath("/data", "/x.zip"), "/data/x.zip");
    EXPECT_EQ(JoinPath("", "x.zip"), "x.zip");
}

class ChangeDriveTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TempD.isValid() && TempE.isValid());
        D = Physical(TempD.path());
        E = Physical(TempE.path());
        ASSERT_TRUE(QDir(D).mkpath("sub/deeper"));
    }
    QTemporaryDir TempD, TempE;
    QString D, E;
    // Back is declared after the temporary folders, so it is destroyed before them.
    TCurrentDirScope Back;
};

// Each drive remembers the last folder visited on it: leaving D for E and changing back to D
// returns to sub/deeper. A drive not visited yet starts at its root, and changing to the current
// drive does not move.
TEST_F(ChangeDriveTest, ReturnsToTheFolderLastVisitedOnTheDrive) {
    TDriveScope Drives({Drive('D', D), Drive('E', E)});
    ChangeDrive('D');
    EXPECT_EQ(GetCurrentDir(), D) << "a drive not visited yet starts at its root";
    ChDir(D + "/sub/deeper");
    ChDir(E);
    ChangeDrive('D');
    EXPECT_EQ(GetCurrentDir(), D + "/sub/deeper");
    ChangeDrive('e');
    EXPECT_EQ(GetCurrentDir(), E);
    ChangeDrive('E');
    EXPECT_EQ(GetCurrentDir(), E) << "the current drive stays where it is";
}

TEST_F(ChangeDriveTest, RootWhenTheLastFolderIsGone) {
    TDriveScope Drives({Drive('D', D), Drive('E', E)});
    ChDir(D + "/sub/deeper");
    ChDir(E);
    // The remembered folder no longer exists, so changing to D falls back to D's root.
    ASSERT_TRUE(QDir(D + "/sub").removeRecursively());
    ChangeDrive('D');
    EXPECT_EQ(GetCurrentDir(), D);
}

TEST_F(ChangeDriveTest, FolderOfAnotherDriveListIsNotReused) {
    {
        TDriveScope Drives({Drive('D', D), Drive('E', E)});
        ChDir(D + "/sub");
        ChDir(E);
    }
    // The folder remembered under the old drive list lies above the new root of D, so the new root
    // is used instead.
    TDriveScope Drives({Drive('D', D + "/sub/deeper"), Drive('E', E)});
    ChangeDrive('D');
    EXPECT_EQ(GetCurrentDir(), D + "/sub/deeper");
}

TEST_F(ChangeDriveTest, UnknownDriveThrowsAndLeavesTheCurrentFolder) {
    TDriveScope Drives({Drive('D', D)});
    ChDir(D);
    EXPECT_THROW(ChangeDrive('Q'), EInOutError);
    EXPECT_EQ(GetCurrentDir(), D);
}

} // namespace
