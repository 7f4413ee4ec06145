// The "&Utilitaires" menu: each item opens its window modally; the notepad's text comes from the notes
// file in the start directory and goes back to it.
#include "FrameFixture.h"
#include "platform/Errors.h"
#include "utilities/Bnotes.h"

#include <QPlainTextEdit>
#include <QTest>
#include <cerrno>

namespace {

QByteArray Contents(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

void Write(const QString& Path, const QByteArray& Data) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

TEST_F(FrameTest, EachUtilityItemOpensItsWindowModally) {
    Form->show();
    struct TCase {
        QAction* Item;
        const char* Caption;
        const char* Class;
    };
    const TCase Cases[] = {
        {Form->HorlogeItem, "Horloge", "THorloge"},
        {Form->CalendrierItem, "Calendrier", "TCalendrier"},
        {Form->CalculatriceItem, "Calculatrice", "TPocket"},
        {Form->BlocNotesItem, "Bloc-notes", "TBlocnotes"},
    };
    for (const TCase& Case : Cases) {
        Script.Asked.clear();
        Script.AnswerModal([](QDialog&) { return int(mrCancel); });
        Case.Item->trigger();
        ASSERT_EQ(Script.Asked.size(), 1u) << Case.Caption;
        EXPECT_EQ(Script.Asked[0].What, TAskedDialog::Modal);
        EXPECT_EQ(Script.Asked[0].Caption, Case.Caption);
        EXPECT_EQ(Script.Asked[0].Text, Case.Class);
    }
    EXPECT_EQ(Script.Unanswered, 0);
    // Each window was made for its one use.
    EXPECT_TRUE(Form->findChildren<QDialog*>().isEmpty());
}

TEST_F(FrameTest, TheNotepadEditsTheNotesFileOfTheStartDirectory) {
    Form->show();
    Write(StartPath + "/RovovAvi.nte", "un\r\n");
    QTemporaryDir Elsewhere;
    ChDir(Elsewhere.path());
    Script.AnswerModal([](QDialog& Window) {
        auto& Notes = static_cast<TBlocnotes&>(Window);
        EXPECT_EQ(Notes.Lines(), QStringList({"un"}));
        Notes.Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(Notes.Memo1, "deux");
        return int(mrCancel); // however the window closed, its text is saved
    });
    Form->BlocNotesItem->trigger();
    EXPECT_EQ(Contents(StartPath + "/RovovAvi.nte"), "undeux\r\n");
    EXPECT_FALSE(QFileInfo::exists(Elsewhere.filePath("RovovAvi.nte")));
    EXPECT_EQ(Script.Asked.size(), 1u);
}

TEST_F(FrameTest, TheNotepadLeavesTheNotesFileUntouchedWithoutAnEdit) {
    Form->show();
    const QString Notes = StartPath + "/RovovAvi.nte";
    Write(Notes, "un\r\n");
    const QDateTime Old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile File(Notes);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.setFileTime(Old, QFileDevice::FileModificationTime));
    }
    Form->BlocNotesItem->trigger(); // no answer: the window closes as it opened
    EXPECT_EQ(QFileInfo(Notes).lastModified(), Old);
    ASSERT_TRUE(QFile::remove(Notes));
    Form->BlocNotesItem->trigger();
    EXPECT_FALSE(QFileInfo::exists(Notes)); // nothing typed, nothing made
}

// A start directory at the root gives a single separator before the file's name.
TEST_F(FrameTest, AStartDirectoryAtTheRootGivesASingleSeparator) {
    Form->StartDir = "/";
    EXPECT_EQ(Form->NotesFile(), "/RovovAvi.nte");
}

// A regular file where the start directory should be: no write can succeed, whoever runs the test.
TEST_F(FrameTest, NotesThatCannotBeSavedAreReportedAndShownAgainAtTheNextOpening) {
    Write(StartPath + "/depart", "un fichier");
    Form->StartDir = StartPath + "/depart";
    Script.AnswerModal([](QDialog& Window) {
        QTest::keyClicks(static_cast<TBlocnotes&>(Window).Memo1, "a garder");
        return int(mrCancel);
    });
    Form->BlocNotesItem->trigger();
    ASSERT_EQ(Script.Asked.size(), 2u);
    EXPECT_EQ(Script.Asked[1].What, TAskedDialog::Message);
    EXPECT_EQ(Script.Asked[1].Caption, "Erreur");
    EXPECT_EQ(Script.Asked[1].Text, InOutErrorText(ENOTDIR));

    // The next opening shows the text that could not be saved, and saves it once it can.
    Form->StartDir = StartPath;
    Script.AnswerModal([](QDialog& Window) {
        auto& Notes = static_cast<TBlocnotes&>(Window);
        EXPECT_EQ(Notes.Memo1->toPlainText(), "a garder");
        EXPECT_TRUE(Notes.Modified());
        return int(mrCancel);
    });
    Form->BlocNotesItem->trigger();
    EXPECT_EQ(Script.Asked.size(), 3u);
    EXPECT_EQ(Contents(StartPath + "/RovovAvi.nte"), "a garder\r\n");
    EXPECT_EQ(Contents(StartPath + "/depart"), "un fichier");
}

} // namespace
