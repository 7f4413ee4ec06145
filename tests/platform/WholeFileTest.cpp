// Whole files read at once and replaced at once through a temporary file beside them.
#include "platform/WholeFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Contents(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& Dir) {
    return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class WholeFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Dir;
};

TEST_F(WholeFileTest, ReadsAWholeFileAndTellsAMissingOne) {
    WriteWholeFile(Path("notes"), QByteArray("un\r\ndeux\0trois", 14));
    QByteArray Read;
    ASSERT_TRUE(ReadWholeFile(Path("notes"), Read));
    EXPECT_EQ(Read, QByteArray("un\r\ndeux\0trois", 14));
    EXPECT_FALSE(ReadWholeFile(Path("absent"), Read));
    EXPECT_TRUE(Read.isEmpty());
    EXPECT_FALSE(ReadWholeFile(Path("notes/under-a-file"), Read));
    EXPECT_THROW(ReadWholeFile(Dir.path(), Read), EInOutError); // a folder cannot be read as a file
}

// A hard link to the old file keeps the old contents: the new ones went to a new file renamed into
// place, never over the old one, so an interrupted write cannot leave half a file.
TEST_F(WholeFileTest, ReplacesByRenamingANewFileIntoPlace) {
    WriteWholeFile(Path("notes"), "ancien");
    ASSERT_EQ(
        ::link(QFile::encodeName(Path("notes")).constData(), QFile::encodeName(Path("copie")).constData()),
        0);
    WriteWholeFile(Path("notes"), "nouveau");
    EXPECT_EQ(Contents(Path("notes")), "nouveau");
    EXPECT_EQ(Contents(Path("copie")), "ancien");
    EXPECT_EQ(Entries(Dir.path()), QStringList({"copie", "notes"}));
}

TEST_F(WholeFileTest, KeepsPermissionsAndSymbolicLinks) {
    WriteWholeFile(Path("notes"), "un");
    ASSERT_TRUE(
        QFile::setPermissions(Path("notes"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(Path("notes"), Path("lien")));
    WriteWholeFile(Path("lien"), "deux");
    EXPECT_TRUE(QFileInfo(Path("lien")).isSymLink());
    EXPECT_EQ(Contents(Path("notes")), "deux");
    struct stat Info {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("notes")).constData(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, 0640u);

    const mode_t Mask = ::umask(022);
    WriteWholeFile(Path("neuf"), "");
    ::umask(Mask);
    ASSERT_EQ(::stat(QFile::encodeName(Path("neuf")).constData(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, 0644u);
}

// Failures that no privilege gets round: a regular file where a folder should be, and a folder where
// the file should be. Nothing is left behind and what was there stays.
TEST_F(WholeFileTest, AFailedWriteRaisesTheErrorAndLeavesNothingBehind) {
    WriteWholeFile(Path("fichier"), "reste");
    try {
        WriteWholeFile(Path("fichier/notes"), "texte");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.ErrorCode, ENOTDIR);
    }
    ASSERT_TRUE(QDir(Dir.path()).mkdir("dossier"));
    try {
        WriteWholeFile(Path("dossier"), "texte");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.ErrorCode, EISDIR);
    }
    EXPECT_EQ(Entries(Dir.path()), QStringList({"dossier", "fichier"}));
    EXPECT_EQ(Contents(Path("fichier")), "reste");
    EXPECT_TRUE(Entries(Path("dossier")).isEmpty());
}

} // namespace
