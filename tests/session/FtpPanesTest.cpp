// The session window's panes, driven through its operations, keys and the drive picker.
#include "dialogs/FixFiltre.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/gui/DialogService.h"
#include "session/Ftp.h"
#include "widgets/ListView.h"
#include "widgets/OrvDrvComboBox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fails the calling test if the file cannot be opened for writing.
void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Captions in the pane's display order, which the listing tests compare against exact lists.
QStringList Captions(const TListView* Pane) {
    QStringList out;
    for (const auto& item : Pane->Items())
        out << item.Caption;
    return out;
}

// Gives -1 when no item has that caption, which the SetSelected and Item calls below would then
// receive.
int RowOf(const TListView* Pane, const QString& Caption) {
    return static_cast<int>(Captions(Pane).indexOf(Caption));
}

// SetUp builds a small tree and makes it the current folder, so a window made afterwards lists it.
// Boxes records the messages shown in Asked and answers modal dialogs through AnswerModal, as the
// tests use it.
class FtpPanes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        // Made canonical so it can be compared with GetCurrentDir and LocalDir, which give the
        // real path even when the temporary folder sits behind a link.
        Base = QDir(Root.path()).canonicalPath() + "/Work";
        QDir().mkpath(Base + "/SubDir/Inner");
        QDir().mkpath(Base + "/alpha");
        WriteFile(Base + "/notes.txt", "hello");
        WriteFile(Base + "/Zed.TXT", "0123456789");
        WriteFile(Base + "/empty.dat", "");
        WriteFile(Base + "/.hidden", "h");
        Previous = GetCurrentDir();
        ChDir(Base);
    }
    // The window is destroyed before the old folder and the default drive provider are put back.
    // SetDriveProvider({}) drops any provider a test installed.
    void TearDown() override {
        Window.reset();
        ChDir(Previous);
        SetDriveProvider({});
    }
    // Must be called after any SetDriveProvider in a test, as ADriveThatIsNotReady and
    // ChangingDriveListsItsFolder do, so the picker is filled from that provider.
    TFtp& Open() {
        Window = std::make_unique<TFtp>(nullptr);
        Window->resize(800, 500);
        Window->show();
        return *Window;
    }

    QTemporaryDir Root;
    QString Base;
    QString Previous;
    TScriptedDialogService Boxes;
    std::unique_ptr<TFtp> Window;
};

// Expected order: "..", then folders without regard to case (alpha before SubDir), then files with
// the dotted name first. SubItems hold size, dd/MM/yyyy date and attribute letters, for example
// "a" for a file, "d" for a folder and "ah" for a hidden file. Without a connection the host
// pane's folder is "Host".
TEST_F(FtpPanes, ListsParentThenFoldersThenFilesWithSizeDateAndLetters) {
    TFtp& w = Open();
    EXPECT_EQ(w.LocalDir, Base);
    EXPECT_EQ(w.StaticText1->text(), Base);
    EXPECT_EQ(Captions(w.ListView1),
              QStringList({"..", "alpha", "SubDir", ".hidden", "empty.dat", "notes.txt", "Zed.TXT"}));
    const TListItem notes = w.ListView1->Item(RowOf(w.ListView1, "notes.txt"));
    EXPECT_EQ(notes.SubItems[0], "5");
    EXPECT_EQ(notes.SubItems[1], QFileInfo(Base + "/notes.txt").lastModified().toString("dd/MM/yyyy"));
    EXPECT_EQ(notes.SubItems[2], "a");
    const TListItem folder = w.ListView1->Item(RowOf(w.ListView1, "SubDir"));
    EXPECT_EQ(folder.SubItems[0], "");
    EXPECT_EQ(folder.SubItems[2], "d");
    EXPECT_EQ(folder.ImageIndex, 1);
    EXPECT_EQ(w.ListView1->Item(RowOf(w.ListView1, ".hidden")).SubItems[2], "ah");
    EXPECT_EQ(w.RemoteDir, "Host");
    EXPECT_EQ(w.ListingFile, w.ListingFile.section('/', 0, -2) + "/ftpdir.tmp");
}

// SelectAll leaves ".." out, giving Count - 1 selected. Inverse flips every other row but leaves
// ".." as it was, so with only ".." selected it ends with all rows selected.
TEST_F(FtpPanes, SelectAllAndInverseNeverTouchTheParentEntry) {
    TFtp& w = Open();
    const int parent = RowOf(w.ListView1, "..");
    ASSERT_GE(parent, 0);
    w.SelectAll();
    EXPECT_FALSE(w.ListView1->Selected(parent));
    EXPECT_EQ(w.ListView1->SelCount(), w.ListView1->Count() - 1);
    w.Inverse();
    EXPECT_EQ(w.ListView1->SelCount(), 0);
    w.ListView1->SetSelected(parent, true);
    w.Inverse();
    EXPECT_TRUE(w.ListView1->Selected(parent));
    EXPECT_EQ(w.ListView1->SelCount(), w.ListView1->Count());
}

// Only 1 to 3 map to a style here: 2 gives vsList and 3 gives vsReport. Calls with 4 and 0 must
// leave the previous style in place.
TEST_F(FtpPanes, ViewStylesOutsideOneToThreeChangeNothing) {
    TFtp& w = Open();
    w.Style1(2);
    EXPECT_EQ(w.ListView1->ViewStyle(), TViewStyle::vsList);
    w.Style1(4);
    EXPECT_EQ(w.ListView1->ViewStyle(), TViewStyle::vsList);
    w.Style2(1);
    EXPECT_EQ(w.ListView2->ViewStyle(), TViewStyle::vsSmallIcon);
    w.Style2(0);
    EXPECT_EQ(w.ListView2->ViewStyle(), TViewStyle::vsSmallIcon);
    w.Style1(3);
    EXPECT_EQ(w.ListView1->ViewStyle(), TViewStyle::vsReport);
}

// 601 pixels split as 300 on the left. Each path label follows its panel's width less a fixed
// margin: 170 on the left and 20 on the right.
TEST_F(FtpPanes, AnOddWidthGivesTheLeftPaneTheLowerHalf) {
    TFtp& w = Open();
    w.resize(601, 400);
    QApplication::processEvents();
    EXPECT_EQ(w.Panel2->width(), 300);
    EXPECT_EQ(w.StaticText1->width(), w.Panel4->width() - 170);
    EXPECT_EQ(w.StaticText2->width(), w.Panel5->width() - 20);
}

// With two folders selected the double-click is ignored, so neither LocalDir nor the process's
// current folder moves.
TEST_F(FtpPanes, DoubleClickWithTwoItemsSelectedDoesNothing) {
    TFtp& w = Open();
    w.ListView1->SetSelected(RowOf(w.ListView1, "SubDir"), true);
    w.ListView1->SetSelected(RowOf(w.ListView1, "alpha"), true);
    w.ListView1DblClick();
    EXPECT_EQ(w.LocalDir, Base);
    EXPECT_EQ(GetCurrentDir(), Base);
}

// Entering SubDir changes LocalDir, the current folder and the label together, and the new listing
// has only ".." and Inner. Parent then goes back to Base.
TEST_F(FtpPanes, EnteringASubfolderShowsItsRealPathWithItsCase) {
    TFtp& w = Open();
    w.ListView1->SetSelected(RowOf(w.ListView1, "SubDir"), true);
    w.ListView1DblClick();
    EXPECT_EQ(w.LocalDir, Base + "/SubDir");
    EXPECT_EQ(GetCurrentDir(), Base + "/SubDir");
    EXPECT_EQ(w.StaticText1->text(), Base + "/SubDir");
    EXPECT_EQ(Captions(w.ListView1), QStringList({"..", "Inner"}));

    w.Parent();
    EXPECT_EQ(w.LocalDir, Base);
    EXPECT_TRUE(Captions(w.ListView1).contains("SubDir"));
}

// Return with Control held must not open the folder; plain Return on the pane's focus widget does.
TEST_F(FtpPanes, EnterOpensTheSelectedFolderAndCtrlEnterDoesNot) {
    TFtp& w = Open();
    w.ListView1->SetSelected(RowOf(w.ListView1, "alpha"), true);
    QTest::keyClick(w.ListView1->FocusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w.LocalDir, Base);
    QTest::keyClick(w.ListView1->FocusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.LocalDir, Base + "/alpha");
}

// The folder is deleted after it was listed, so opening it fails. Run through Guarded, the failure
// shows up as exactly one box while the folder and the listing stay as they were.
TEST_F(FtpPanes, AFailedFolderChangeKeepsTheFolderAndThePaneAndShowsTheError) {
    TFtp& w = Open();
    const QStringList before = Captions(w.ListView1);
    ASSERT_TRUE(QDir(Base + "/alpha").removeRecursively());
    w.ListView1->SetSelected(RowOf(w.ListView1, "alpha"), true);
    Guarded([&] { w.ListView1DblClick(); });
    EXPECT_EQ(w.LocalDir, Base);
    EXPECT_EQ(GetCurrentDir(), Base);
    EXPECT_EQ(Captions(w.ListView1), before);
    ASSERT_EQ(Boxes.Asked.size(), 1u);
    EXPECT_EQ(Boxes.Asked[0].Caption, "Erreur");
    EXPECT_EQ(Boxes.Asked[0].Text, "Fichier introuvable");
}

// Drive D points at a folder that was never created. The message appears and the picker goes back
// to C.
TEST_F(FtpPanes, ADriveThatIsNotReadyGivesTheMessageAndResetsThePicker) {
    const QString mountless = Root.path() + "/no-medium";
    SetDriveProvider([mountless] {
        return std::vector<TDriveInfo>{{'C', "/", "/ (C:)", TDriveType::Fixed, "ext4"},
                                       {'D', mountless, "cdrom (D:)", TDriveType::CDRom, "iso9660"}};
    });
    TFtp& w = Open();
    ASSERT_EQ(w.DrvComboBox1->Drive(), 'C');
    w.DrvComboBox1->SetDrive('D');
    w.DriveComboBox1Change();
    ASSERT_EQ(Boxes.Asked.size(), 1u);
    EXPECT_EQ(Boxes.Asked[0].Text, "Le lecteur n'est pas prêt");
    EXPECT_EQ(w.DrvComboBox1->Drive(), 'C');
    EXPECT_EQ(w.LocalDir, Base);
}

// The listing of a drive's root has no ".." row, and LocalDir is the canonical form of that
// folder.
TEST_F(FtpPanes, ChangingDriveListsItsFolder) {
    const QString other = Root.path() + "/usb";
    QDir().mkpath(other + "/photos");
    SetDriveProvider([other] {
        return std::vector<TDriveInfo>{{'C', "/", "/ (C:)", TDriveType::Fixed, "ext4"},
                                       {'D', other, "usb (D:)", TDriveType::Removable, "vfat"}};
    });
    TFtp& w = Open();
    w.DrvComboBox1->SetDrive('D');
    w.DriveComboBox1Change();
    EXPECT_TRUE(Boxes.Asked.empty());
    EXPECT_EQ(w.LocalDir, QDir(other).canonicalPath());
    EXPECT_EQ(Captions(w.ListView1), QStringList({"photos"})); // a drive root has no ".."
}

// Accepting "*.txt" keeps only the matching files, whatever the case of their extension, and
// leaves out ".." and the folders. A rejected dialog leaves the mask untouched.
TEST_F(FtpPanes, LocalFilterListsMatchingNamesAndCancelKeepsTheMask) {
    TFtp& w = Open();
    Boxes.AnswerModal([](QDialog& d) {
        static_cast<TFixFiltre&>(d).Edit1->setText("*.txt");
        return static_cast<int>(QDialog::Accepted);
    });
    w.Filtre1();
    EXPECT_EQ(w.LocalMask, "*.txt");
    EXPECT_EQ(Captions(w.ListView1), QStringList({"notes.txt", "Zed.TXT"}));

    Boxes.AnswerModal([](QDialog& d) {
        static_cast<TFixFiltre&>(d).Edit1->setText("*.dat");
        return static_cast<int>(QDialog::Rejected);
    });
    w.Filtre1();
    EXPECT_EQ(w.LocalMask, "*.txt");
}

// The dialog opens with the current mask, and "*.*" is stored as an empty mask.
TEST_F(FtpPanes, HostFilterStoresEveryFileAsAnEmptyMask) {
    TFtp& w = Open();
    Boxes.AnswerModal([](QDialog& d) {
        static_cast<TFixFiltre&>(d).Edit1->setText("*.zip");
        return static_cast<int>(QDialog::Accepted);
    });
    w.Filtre2();
    EXPECT_EQ(w.RemoteMask, "*.zip");
    Boxes.AnswerModal([](QDialog& d) {
        EXPECT_EQ(static_cast<TFixFiltre&>(d).Edit1->text(), "*.zip");
        static_cast<TFixFiltre&>(d).Edit1->setText("*.*");
        return static_cast<int>(QDialog::Accepted);
    });
    w.Filtre2();
    EXPECT_EQ(w.RemoteMask, "");
}

// Result gives the text only once the dialog is accepted. Return in the edit accepts it.
TEST_F(FtpPanes, FilterDialogGivesTheTextOnlyWhenConfirmed) {
    TFixFiltre dialog;
    dialog.Init("*.c");
    EXPECT_EQ(dialog.Edit1->text(), "*.c");
    dialog.Edit1->setText("*.h");
    dialog.setResult(QDialog::Rejected);
    EXPECT_EQ(dialog.Result(), "");
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result(), "*.h");
}

// 205 keys is past the limit, so Actualise1 starts the list again with the two base keys "wqz" and
// "." plus this folder's extensions. ImageList1 keeps one image per key.
TEST_F(FtpPanes, IconCacheResetsPastTwoHundredKeysAndFoldersKeepTheFolderImage) {
    TFtp& w = Open();
    for (int i = 0; i < 205; ++i)
        w.IconKeys << QString("k%1").arg(i);
    w.Actualise1();
    EXPECT_LE(w.IconKeys.size(), 2 + 4); // the two base keys and this folder's extensions
    EXPECT_EQ(w.IconKeys.mid(0, 2), QStringList({"wqz", "."}));
    EXPECT_EQ(w.ImageList1.Count(), w.IconKeys.size());
    EXPECT_EQ(w.ListView1->Item(RowOf(w.ListView1, "alpha")).ImageIndex, 1);
    // Files that share an extension share one image, whatever the case of the extension.
    EXPECT_EQ(w.ListView1->Item(RowOf(w.ListView1, "notes.txt")).ImageIndex,
              w.ListView1->Item(RowOf(w.ListView1, "Zed.TXT")).ImageIndex);
}

// By size, Zed.TXT (10 bytes) comes last. The name sort puts empty.dat first because a zero length
// gives a key that starts with a blank.
TEST_F(FtpPanes, ColumnSortsReorderTheLocalPane) {
    TFtp& w = Open();
    w.TriTaille(w.ListView1);
    const QStringList bySize = Captions(w.ListView1);
    EXPECT_EQ(bySize.last(), "Zed.TXT");
    EXPECT_EQ(bySize.size(), 7);
    w.TriNom(w.ListView1);
    EXPECT_EQ(Captions(w.ListView1).size(), 7);
    EXPECT_EQ(Captions(w.ListView1).first(), "empty.dat"); // zero length comes first
}

// A pane's OnEnter makes it the active pane and highlights its own label while the other label
// returns to the Button role.
TEST_F(FtpPanes, FocusChoosesTheActivePane) {
    TFtp& w = Open();
    ASSERT_TRUE(w.ListView2->OnEnter);
    w.ListView2->OnEnter();
    EXPECT_EQ(w.ActivePane, 2);
    EXPECT_EQ(w.StaticText2->backgroundRole(), QPalette::HighlightedText);
    EXPECT_EQ(w.StaticText1->backgroundRole(), QPalette::Button);
    w.ListView1->OnEnter();
    EXPECT_EQ(w.ActivePane, 1);
    EXPECT_EQ(w.StaticText1->backgroundRole(), QPalette::HighlightedText);
    EXPECT_EQ(w.StaticText2->backgroundRole(), QPalette::Button);
}

} // namespace
