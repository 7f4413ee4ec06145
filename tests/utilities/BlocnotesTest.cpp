// The notepad window: loading and saving the notes file, printing, and the place of "Fermer".
#include "UtilityScopes.h"
#include "platform/Errors.h"
#include "platform/gui/DialogService.h"
#include "utilities/Bnotes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Returns the file's bytes, or a marker text when the file cannot be opened, so a comparison with
// expected contents fails visibly instead of matching an empty file.
QByteArray Contents(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE in a void helper returns from this helper only, not from the calling test, so a
// failed open leaves the test running with nothing written.
void Write(const QString& Path, const QByteArray& Data) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

// Reads the inode number through POSIX stat, with 0 for a failed stat; comparing it before and
// after a save tells whether the same file was rewritten or a new one took its place.
ino_t Inode(const QString& Path) {
    struct stat Info {};
    return ::stat(QFile::encodeName(Path).constData(), &Info) == 0 ? Info.st_ino : 0;
}

class BlocnotesTest : public testing::Test {
protected:
    // The notes path lies inside a fresh temporary directory that QTemporaryDir removes with the
    // fixture, so each test starts with no notes file present.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Notes = Dir.filePath("RovovAvi.nte");
    }

    QTemporaryDir Dir;
    QString Notes;
    // Records in Asked each message the window shows; tests that expect no error check that it
    // stays empty. Members are built in declaration order, so Dir and Script exist before Window
    // and are destroyed after it.
    TScriptedDialogService Script;
    TBlocnotes Window;
};

TEST_F(BlocnotesTest, LooksAsDescribed) {
    EXPECT_EQ(Window.windowTitle(), "Bloc-notes");
    EXPECT_EQ(Window.size(), QSize(533, 334));
    EXPECT_EQ(Window.font().pixelSize(), 17);
    EXPECT_EQ(Window.Panel1->height(), 33);
    EXPECT_EQ(Window.PrintButton->toolTip(), "Imprimer");
    EXPECT_TRUE(Window.PrintButton->autoRaise());
    EXPECT_LT(Window.PrintButton->x(), Window.FermerButton->x());
    EXPECT_EQ(Window.FermerButton->text(), "Fermer");
    // Fermer sits 125 pixels left of the right edge: 533 - 125 = 408.
    EXPECT_EQ(Window.FermerButton->geometry(), QRect(533 - 125, 2, 89, 28));
    EXPECT_EQ(Window.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(Window.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Window.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Window.focusWidget(), Window.Memo1);
}

TEST_F(BlocnotesTest, FermerKeepsItsDistanceFromTheRightSideOnEveryResize) {
    Window.show();
    // Widths above, at and below the designed 533 check the anchoring: 600 gives x = 475 and 400
    // gives x = 275.
    for (const int Width : {600, 533, 400}) {
        Window.setFixedSize(Width, 334);
        EXPECT_EQ(Window.FermerButton->x(), Width - 125) << Width;
    }
    QTest::mouseClick(Window.FermerButton, Qt::LeftButton);
    EXPECT_FALSE(Window.isVisible());
}

TEST_F(BlocnotesTest, LoadsTheLinesOfTheNotesFile) {
    // The trailing CR LF ends the third line rather than adding an empty fourth, while the blank
    // middle line is kept.
    Write(Notes, "première\r\n\r\ntroisième\r\n");
    Window.Charge(Notes);
    EXPECT_EQ(Window.Lines(), QStringList({"première", "", "troisième"}));
    // The text area joins the lines with a plain LF and has no trailing line end.
    EXPECT_EQ(Window.Memo1->toPlainText(), "première\n\ntroisième");
    EXPECT_FALSE(Window.Modified());
}

TEST_F(BlocnotesTest, AMissingNotesFileLeavesTheTextEmptyWithoutError) {
    Window.Charge(Notes);
    EXPECT_EQ(Window.Memo1->toPlainText(), "");
    // With no file and nothing typed, saving creates no file and shows no message.
    Window.Sauve(Notes);
    EXPECT_FALSE(QFileInfo::exists(Notes));
    EXPECT_TRUE(Script.Asked.empty());
}

TEST_F(BlocnotesTest, ClosingWithoutTypingLeavesTheFileUntouched) {
    Write(Notes, "un\ndeux");
    // The old modification time is set through a handle that the block closes before the window
    // reads the file, so the check compares against a known time rather than the one the write
    // just left.
    const QDateTime Old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile File(Notes);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.setFileTime(Old, QFileDevice::FileModificationTime));
    }
    // An unchanged text must not be written at all: the modification time, the inode and the bare
    // LF line ends all have to survive the save, whereas a written save puts CR LF after each
    // line.
    const ino_t Before = Inode(Notes);
    Window.Charge(Notes);
    Window.Sauve(Notes);
    EXPECT_EQ(QFileInfo(Notes).lastModified(), Old);
    EXPECT_EQ(Inode(Notes), Before);
    EXPECT_EQ(Contents(Notes), "un\ndeux");
}

TEST_F(BlocnotesTest, AnEditIsSavedInPlaceOfTheOldFile) {
    Write(Notes, "un\r\n");
    Window.Charge(Notes);
    Window.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(Window.Memo1, Qt::Key_Return);
    QTest::keyClicks(Window.Memo1, "deux");
    EXPECT_TRUE(Window.Modified());
    Window.Sauve(Notes);
    // Each line, the typed one included, is written back with CR LF.
    EXPECT_EQ(Contents(Notes), "un\r\ndeux\r\n");
    EXPECT_FALSE(Window.Modified());
    // After the save no other file, hidden ones included, is left in the directory.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"RovovAvi.nte"}));
}

TEST_F(BlocnotesTest, ADoubledSeparatorInThePathIsRepaired) {
    Write(Notes, "un\r\n");
    // The path with // must reach the same file: Charge reads its one line, and the x typed at the
    // cursor's starting place goes before it.
    Window.Charge(Dir.path() + "//RovovAvi.nte");
    EXPECT_EQ(Window.Lines(), QStringList({"un"}));
    QTest::keyClicks(Window.Memo1, "x");
    Window.Sauve(Dir.path() + "//RovovAvi.nte");
    EXPECT_EQ(Contents(Notes), "xun\r\n");
}

// A folder where the notes file's folder should be: no write can succeed there, whoever runs it.
TEST_F(BlocnotesTest, ANotesFileThatCannotBeWrittenRaisesTheErrorAndKeepsTheText) {
    // A plain file named depart stands where a directory is needed, so opening any path below it
    // fails with ENOTDIR.
    Write(Dir.filePath("depart"), "un fichier");
    const QString Unwritable = Dir.filePath("depart/RovovAvi.nte");
    Window.Charge(Unwritable);
    QTest::keyClicks(Window.Memo1, "a garder");
    try {
        Window.Sauve(Unwritable);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.Message(), InOutErrorText(ENOTDIR));
    }
    // After the failure the typed text and its modified state remain, and the file in the way
    // keeps its contents.
    EXPECT_EQ(Window.Memo1->toPlainText(), "a garder");
    EXPECT_TRUE(Window.Modified());
    EXPECT_EQ(Contents(Dir.filePath("depart")), "un fichier");
}

TEST_F(BlocnotesTest, AFailedReplacementLeavesNoHalfFileBehind) {
    // A file cannot take the place of a directory, so the save throws; afterwards the directory is
    // still there and no regular file, hidden or not, is left beside it.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("RovovAvi.nte")); // a folder in the file's place
    QTest::keyClicks(Window.Memo1, "texte");
    EXPECT_THROW(Window.Sauve(Notes), EInOutError);
    EXPECT_TRUE(QFileInfo(Notes).isDir());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(Window.Modified());
}

TEST_F(BlocnotesTest, PrintsEachLineInTheTextAreasFont) {
    // Printing goes to the given PDF file, and the scope records each job in Jobs with its lines,
    // font and page count.
    TPdfPrintingScope Pdf(Dir.filePath("notes.pdf"));
    Write(Notes, "première ligne\r\n\r\ntroisième ligne\r\n");
    Window.Charge(Notes);
    QTest::mouseClick(Window.PrintButton, Qt::LeftButton);
    ASSERT_EQ(Pdf.Jobs.size(), 1u);
    EXPECT_EQ(Pdf.Jobs[0].Lines, QStringList({"première ligne", "", "troisième ligne"}));
    EXPECT_EQ(Pdf.Jobs[0].Font, Window.Memo1->font());
    EXPECT_EQ(Pdf.Jobs[0].Pages, 1);
    // The file begins with the PDF header, so a document was actually produced.
    EXPECT_TRUE(Contents(Pdf.FileName).startsWith("%PDF-"));
    EXPECT_TRUE(Script.Asked.empty());
}

TEST_F(BlocnotesTest, APrinterErrorIsReportedAndTheTextStays) {
    // The directory absent is never created, so writing the PDF fails; the window reports this
    // through the dialog service under the caption Erreur, and no exception leaves the click.
    TPdfPrintingScope Pdf(Dir.filePath("absent/notes.pdf"));
    QTest::keyClicks(Window.Memo1, "texte");
    QTest::mouseClick(Window.PrintButton, Qt::LeftButton);
    ASSERT_EQ(Script.Asked.size(), 1u);
    EXPECT_EQ(Script.Asked[0].Caption, "Erreur");
    EXPECT_FALSE(Script.Asked[0].Text.isEmpty());
    EXPECT_EQ(Window.Memo1->toPlainText(), "texte");
    EXPECT_TRUE(Window.Modified());
}

} // namespace
