// The text viewer, and what every viewer does with a file it cannot read.
#include "ViewerFixture.h"
#include "ZipBytes.h"

#include "viewers/Html.h"
#include "viewers/Photo.h"
#include "viewers/ShowViewer.h"
#include "viewers/Texte.h"
#include "viewers/Zip.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <functional>
#include <sys/stat.h>

namespace {

using TexteTest = ViewerTest;

TEST_F(TexteTest, LoadsTheLinesOfAFile) {
    const struct {
        const char* What;
        QByteArray Bytes;
        QString Text;
    } Cases[] = {
        {"CR LF lines in UTF-8", "premi\xC3\xA8re ligne\r\nseconde\r\n", "première ligne\nseconde"},
        {"LF lines", "a\nb\n\nc", "a\nb\n\nc"},
        {"CR lines", "a\rb\r", "a\nb"},
        {"a Windows code page", "caf\xE9 cr\xE8me \x80 \x9C\x92\r\n", "café crème € œ’"},
        {"an empty file", "", ""},
    };
    // CR LF, LF and CR all become line feeds, and a final line break is dropped while a blank line
    // inside is kept. Bytes that are not UTF-8 are read as the Windows code page, so 0x80, 0x9C
    // and 0x92 become €, œ and ’.
    for (const auto& Case : Cases) {
        TTexte Viewer;
        Viewer.Init(Write("notes.txt", Case.Bytes));
        EXPECT_EQ(Viewer.Memo1->toPlainText(), Case.Text) << Case.What;
        EXPECT_EQ(Viewer.FileName, Path("notes.txt"));
    }
}

TEST_F(TexteTest, WindowIsSizeableWithAReadOnlyText) {
    TTexte Viewer;
    EXPECT_EQ(Viewer.windowTitle(), "Voir fichier texte");
    EXPECT_EQ(Viewer.size(), QSize(544, 375));
    EXPECT_TRUE(Viewer.Memo1->isReadOnly());
    EXPECT_EQ(Viewer.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Viewer.Button1->text(), "Fermer");
    EXPECT_EQ(Viewer.Button1->geometry(), QRect(444, 4, 75, 25));
    EXPECT_EQ(Viewer.font().pixelSize(), 13);
    // "Fermer" keeps its place from the right edge as the window changes size.
    Viewer.resize(700, 420);
    Viewer.show();
    // The button keeps 100 pixels from the right edge, 700 - 100 = 600. The memo runs from y 33 to
    // the bottom, 420 - 33 = 387.
    EXPECT_EQ(Viewer.Button1->x(), 600);
    EXPECT_EQ(Viewer.Memo1->geometry(), QRect(0, 33, 700, 387));
}

TEST_F(TexteTest, ShownModallyOnceLoaded) {
    QString Seen;
    // The callback sees the loaded window before it is closed with mrCancel. ShowViewer still
    // returns true, since the file was read and the window shown.
    Script.AnswerModal([&Seen](QDialog& Window) {
        Seen = static_cast<TTexte&>(Window).Memo1->toPlainText();
        EXPECT_EQ(Window.size(), QSize(544, 375));
        return int(mrCancel);
    });
    EXPECT_TRUE(ShowViewer<TTexte>(Write("lisez.txt", "Bonjour")));
    EXPECT_EQ(Seen, "Bonjour");
    EXPECT_EQ(WindowsShown(), 1);
}

// A file that cannot be read is reported in an error box, and the viewer is not shown.
TEST_F(TexteTest, EveryViewerReportsAFileItCannotReadAndStaysHidden) {
    const QString Folder = Dir.path();
    // A pipe with no writer: opening it to read would wait for one for ever.
    const QString Pipe = Path("pipe.txt");
    // Mode 0600 lets the test read and write the pipe. The expected code 22 shows that the viewers
    // refuse it without waiting for a writer.
    ASSERT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    const struct {
        const char* Viewer;
        std::function<bool(const QString&)> Show;
        QString Path;
        const char* Message;
    } Cases[] = {
        {"text", [](const QString& P) { return ShowViewer<TTexte>(P); }, Path("absent.txt"),
         "Erreur: Fichier introuvable"},
        {"text on a folder", [](const QString& P) { return ShowViewer<TTexte>(P); }, Folder,
         "Erreur: Erreur E/S 21"},
        {"text on a pipe", [](const QString& P) { return ShowViewer<TTexte>(P); }, Pipe,
         "Erreur: Erreur E/S 22"},
        {"zip on a pipe", [](const QString& P) { return ShowViewer<TZip>(P); }, Pipe,
         "Erreur: Erreur E/S 22"},
        {"HTML", [](const QString& P) { return ShowViewer<THtml>(P); }, Path("absent.htm"),
         "Erreur: Fichier introuvable"},
        {"picture", [](const QString& P) { return ShowViewer<TPhoto>(P); }, Path("absent.bmp"),
         "Erreur: Fichier introuvable"},
        {"zip", [](const QString& P) { return ShowViewer<TZip>(P); }, Path("absent.zip"),
         "Erreur: Fichier introuvable"},
    };
    for (const auto& Case : Cases) {
        // Clearing the record per case keeps the single-message and no-window checks about this
        // case only.
        Script.Asked.clear();
        EXPECT_FALSE(Case.Show(Case.Path)) << Case.Viewer;
        EXPECT_EQ(Messages(), std::vector<std::string>{Case.Message}) << Case.Viewer;
        EXPECT_EQ(WindowsShown(), 0) << Case.Viewer;
    }
}

} // namespace
