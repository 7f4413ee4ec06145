/*
 * Checks how FindExecutable picks the application for a file name or pattern, and that the icon
 * helpers always give a usable icon, against a desktop built in a temporary folder. SetUp points
 * each XDG variable at that folder through Point, which saves the old value, and TearDown puts
 * every saved value back. The entries it writes cover several cases: a mimeapps.list default whose
 * first choice has no file, a folder with a mimeinfo.cache, a folder without one whose entry
 * declares its own types, and a hidden entry named both as a default and in a cache.
 */
#include "platform/gui/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// A desktop of our own: its association files and .desktop entries in a temporary folder, with
// the XDG variables pointing there for the test's life and put back afterwards.
class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        Home = Temp.path();
        Point("XDG_CONFIG_HOME", Home + "/config");
        Point("XDG_DATA_HOME", Home + "/data");
        // Nothing is ever written under etc-xdg, so no system-wide mimeapps.list takes part in the
        // lookups.
        Point("XDG_CONFIG_DIRS", Home + "/etc-xdg");
        // The system data folder keeps the MIME database but none of the machine's applications.
        ASSERT_TRUE(QDir(Home).mkpath("share/applications"));
        if (QFileInfo("/usr/share/mime").isDir()) {
            // A link rather than a copy. The MIME database turns extensions into types and gives
            // their parents, which the *.c test relies on.
            ASSERT_TRUE(QFile::link("/usr/share/mime", Home + "/share/mime"));
        }
        Point("XDG_DATA_DIRS", Home + "/share");
        // The user's entry has a translated Name and an icon given by theme name rather than by
        // path.
        Write("data/applications/dodad-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editeur\nName[fr]=Éditeur\nExec=dodad-editor %F\n"
              "Icon=accessories-text-editor\n");
        // The viewer's Icon is an absolute path, and
        // CacheOfTheApplicationsFolderWhenNoDefaultIsSet expects it back unchanged as IconName.
        Write("share/applications/dodad-viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Visionneuse\nExec=dodad-viewer "
              "%u\nIcon=/nowhere/v.png\n");
        // data/applications gets no mimeinfo.cache, so this entry's own MimeType line is the only
        // thing tying it to zip and tar.
        Write("data/applications/dodad-archiver.desktop",
              "[Desktop "
              "Entry]\nType=Application\nExec=dodad-archiver\nMimeType=application/x-tar;application/zip;\n");
        // Hidden=true must keep this entry out of the results even where a default or a cache
        // names it.
        Write("share/applications/hidden.desktop", "[Desktop Entry]\nExec=hidden\nHidden=true\n");
        // missing.desktop is listed before the editor so the lookup has to go past a default that
        // has no file. The image/jpeg default points only at the hidden entry.
        Write("config/mimeapps.list",
              "[Default Applications]\ntext/plain=missing.desktop;dodad-editor.desktop\n"
              "image/jpeg=hidden.desktop\n");
        Write("share/applications/mimeinfo.cache", "[MIME Cache]\nimage/png=dodad-viewer.desktop;\n"
                                                   "image/jpeg=hidden.desktop;dodad-viewer.desktop;\n");
    }

    // A null QByteArray is how Point records a variable that was not set, so that variable is
    // removed again rather than set to empty.
    void TearDown() override {
        for (const auto& [Name, Value] : Saved)
            if (Value.isNull())
                qunsetenv(Name.c_str());
            else
                qputenv(Name.c_str(), Value);
    }

    void Point(const char* Name, const QString& Path) {
        // emplace keeps the first value saved for a name, so pointing the same variable twice
        // would still restore the value from before the test.
        Saved.emplace(Name, qEnvironmentVariableIsSet(Name) ? qgetenv(Name) : QByteArray());
        qputenv(Name, QFile::encodeName(Path));
    }

    void Write(const QString& Name, const QByteArray& Text) {
        const QString Path = Home + "/" + Name;
        // Creates the missing parent folders, for example data/applications for the first entry.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path).path()));
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Text);
    }

    QTemporaryDir Temp;
    QString Home;
    std::map<std::string, QByteArray> Saved;
};

TEST_F(ShellTest, DefaultApplicationOfAPattern) {
    // text/plain's first default has no file, so the second one, the editor, is expected.
    const auto Found = FindExecutable("*.txt");
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->DesktopFile, Home + "/data/applications/dodad-editor.desktop");
    EXPECT_EQ(Found->Exec, "dodad-editor %F");
    EXPECT_EQ(Found->IconName, "accessories-text-editor");
    // Only the name's extension counts here, so a path that does not exist resolves like *.txt.
    const auto ByName = FindExecutable("/nowhere/Notes.txt");
    ASSERT_TRUE(ByName) << "the file need not exist";
    EXPECT_EQ(ByName->DesktopFile, Found->DesktopFile);
}

TEST_F(ShellTest, ParentTypeLendsItsApplication) {
    const auto Found = FindExecutable("*.c"); // C source is a kind of plain text
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Exec, "dodad-editor %F");
}

TEST_F(ShellTest, CacheOfTheApplicationsFolderWhenNoDefaultIsSet) {
    // image/png has no mimeapps.list default; the answer comes from
    // share/applications/mimeinfo.cache.
    const auto Found = FindExecutable("photo.png");
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Exec, "dodad-viewer %u");
    EXPECT_EQ(Found->IconName, "/nowhere/v.png");
}

TEST_F(ShellTest, EntriesAreReadWhenTheFolderHasNoCache) {
    const auto Found = FindExecutable("*.zip");
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Exec, "dodad-archiver");
}

TEST_F(ShellTest, HiddenEntriesAreSkipped) {
    // Both the jpeg default and the first cache entry are the hidden one, so the viewer listed
    // after it is what remains.
    const auto Found = FindExecutable("*.jpg");
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Exec, "dodad-viewer %u");
}

TEST_F(ShellTest, NothingWithoutAnAssociation) {
    // pdf is a known type that none of these entries takes, because the machine's own applications
    // are never on the path.
    EXPECT_FALSE(FindExecutable("*.pdf")) << "a known type that no program takes";
    EXPECT_FALSE(FindExecutable("*.zqxjv")) << "an unknown extension";
    EXPECT_FALSE(FindExecutable("noextension"));
    EXPECT_FALSE(FindExecutable(""));
}

TEST_F(ShellTest, IconsAreNeverNull) {
    const QString File = Home + "/notes.txt";
    Write("notes.txt", "du texte\n");
    EXPECT_FALSE(FileIcon(File).isNull());
    EXPECT_FALSE(FileIcon(Home).isNull());
    EXPECT_FALSE(FileIcon(Home + "/missing.zqxjv").isNull());
    EXPECT_FALSE(FolderIcon().isNull());
    EXPECT_FALSE(DocumentIcon().isNull());
    EXPECT_FALSE(FolderIcon().pixmap(16, 16).isNull());
    EXPECT_FALSE(AssociationIcon({}).isNull());
    EXPECT_FALSE(AssociationIcon({"x.desktop", "x", "no-such-icon-name"}).isNull());

    // Only checked when the Adwaita theme is installed, since the expected names come from that
    // theme.
    if (QFileInfo("/usr/share/icons/Adwaita/index.theme").isFile()) {
        EXPECT_EQ(FolderIcon().name(), "folder") << "the desktop's theme, also offscreen";
        EXPECT_EQ(FileIcon(File).name(), "text-x-generic");
    }

    // A plain red file shows that an absolute icon path is loaded from disk: the centre pixel must
    // come out red.
    QImage Image(16, 16, QImage::Format_ARGB32);
    Image.fill(Qt::red);
    ASSERT_TRUE(Image.save(Home + "/app.png"));
    const QIcon Own = AssociationIcon({"x.desktop", "x", Home + "/app.png"});
    EXPECT_EQ(Own.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

} // namespace
