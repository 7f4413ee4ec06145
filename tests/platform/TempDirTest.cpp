/*
 * Checks PrivateTempDir, which returns a folder with a trailing slash directly under TMPDIR (or
 * /tmp when that is unset). The folder has a fixed name prefix, belongs to the effective user with
 * mode 0700, is the same on every call in one process, and is removed with everything inside it
 * when the program ends. The last test creates the folder in a death-test child and learns its
 * path from a report file.
 */
#include "platform/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PrivateTempDirTest, PrivateFolderUnderTmpdir) {
    const QString Dir = PrivateTempDir();
    ASSERT_TRUE(Dir.endsWith('/'));
    // Both sides are made canonical because TMPDIR or /tmp may be a symbolic link.
    const QString Base = QFileInfo(qEnvironmentVariable("TMPDIR", "/tmp")).canonicalFilePath();
    // The path with and without its slash resolve to the same place, so the slash is the only
    // difference.
    EXPECT_EQ(QFileInfo(Dir).canonicalFilePath(), QFileInfo(Dir.chopped(1)).canonicalFilePath());
    EXPECT_EQ(QFileInfo(Dir.chopped(1)).canonicalPath(), Base);
    EXPECT_TRUE(QFileInfo(Dir.chopped(1)).fileName().startsWith("dodadftp-"));
    struct stat St;
    ASSERT_EQ(stat(QFile::encodeName(Dir).constData(), &St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));
    // Masking with 07777 also checks that no setuid, setgid or sticky bit is set.
    EXPECT_EQ(St.st_mode & 07777, 0700u);
    EXPECT_EQ(St.st_uid, geteuid());
}

TEST(PrivateTempDirTest, SameFolderOnEveryCall) {
    EXPECT_EQ(PrivateTempDir(), PrivateTempDir());
}

// The child of the death test runs this body again in a fresh process; it reports the folder it
// made through a file named by the parent, then ends the program normally.
TEST(PrivateTempDirDeathTest, RemovedWithItsContentsWhenTheProgramEnds) {
    // The "threadsafe" style runs the test binary again from the start to reach this body, which
    // is why the body repeats in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const ReportVariable = "DODAD_TEMPDIR_REPORT";
    // The child inherits the variable, so setting it only when unset keeps the path the parent
    // chose and both processes use the same file.
    if (!qEnvironmentVariableIsSet(ReportVariable))
        qputenv(ReportVariable,
                QFile::encodeName(QDir::tempPath() + "/tempdir-report-" + QString::number(getpid())));
    const QString Report = qEnvironmentVariable(ReportVariable);
    EXPECT_EXIT(
        {
            const QString Dir = PrivateTempDir();
            QDir(Dir).mkpath("sub/deeper");
            QFile Inner(Dir + "sub/deeper/ftpdir.tmp");
            Inner.open(QIODevice::WriteOnly);
            Inner.write("listing");
            Inner.close();
            QFile Out(Report);
            Out.open(QIODevice::WriteOnly);
            Out.write(QFile::encodeName(Dir));
            Out.close();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Reached only in the parent, after the child has exited with code 0.
    QFile In(Report);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QString ChildDir = QFile::decodeName(In.readAll());
    In.close();
    In.remove();
    qunsetenv(ReportVariable);
    ASSERT_FALSE(ChildDir.isEmpty());
    // Each process makes its own folder, so the child's differs from the parent's.
    EXPECT_NE(ChildDir, PrivateTempDir());
    // The child ended through std::exit, and that removed its folder together with the nested
    // file.
    EXPECT_FALSE(QFileInfo::exists(ChildDir));
}

} // namespace
