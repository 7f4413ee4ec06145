/*
 * Google Test checks for TOrvDrvComboBox, run against a fixed list of fake drives installed
 * through SetDriveProvider. Each test builds a fresh box, which lists drives from that provider on
 * construction. The tests cover letter ordering, dropping drives without a usable root, selection
 * by letter, OnChange firing only on user picks, item height, literal ampersands and rebuilding
 * the list.
 */
#include "widgets/OrvDrvComboBox.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DrvComboBoxTest : public testing::Test {
protected:
    // Every drive points at the same temporary directory, so the test cannot run if that directory
    // was not created.
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        // Out of letter order, with two letters that have no usable root among them.
        SetDrives({Drive('D', "Données & co (D:)", TDriveType::Remote),
                   Drive('E', "(E:)", TDriveType::NoRootDir),
                   Drive('A', "Disquette (A:)", TDriveType::Removable),
                   Drive('C', "/ (C:)", TDriveType::Fixed), Drive('F', "(F:)", TDriveType::Unknown)});
    }
    // Installs an empty provider so the lambda set here does not carry over past the fixture.
    void TearDown() override { SetDriveProvider({}); }

    // Only the letter, name and type differ between fake drives, so any filtering the box does
    // must come from Type.
    TDriveInfo Drive(char Letter, const QString& Name, TDriveType Type) const {
        TDriveInfo Info;
        Info.Letter = Letter;
        Info.Root = Root.path();
        Info.DisplayName = Name;
        Info.Type = Type;
        return Info;
    }
    // The lambda captures the vector by value, so the list it returns stays valid after the
    // caller's temporary is gone.
    static void SetDrives(const std::vector<TDriveInfo>& Drives) {
        SetDriveProvider([Drives] { return Drives; });
    }

    QTemporaryDir Root;
};

// Of the five fake drives, only A, C and D are expected to appear, sorted by letter. The NoRootDir
// and Unknown drives are dropped.
TEST_F(DrvComboBoxTest, ListsDrivesWithARootInLetterOrderAndShowsTheFirst) {
    TOrvDrvComboBox Box;
    EXPECT_EQ(Box.DriveLetters(), (std::vector<char>{'A', 'C', 'D'}));
    ASSERT_EQ(Box.count(), 3);
    EXPECT_EQ(Box.itemText(0), "Disquette (A:)");
    EXPECT_EQ(Box.itemText(1), "/ (C:)");
    EXPECT_EQ(Box.itemText(2), "Données & co (D:)");
    for (int Item = 0; Item < 3; ++Item)
        EXPECT_FALSE(Box.itemIcon(Item).isNull()) << Item;
    EXPECT_EQ(Box.Drive(), 'A');
    EXPECT_EQ(Box.currentIndex(), 0);
    EXPECT_FALSE(Box.isEditable());
}

TEST_F(DrvComboBoxTest, SetDriveSelectsTheLetterInAnyCaseAndIgnoresUnknownLetters) {
    struct TCase {
        char Letter;
        int Index;
        char Drive;
    };
    // Traced in order: 'd' selects D at 2, unknown 'Q' keeps 2, 'c' selects 1, filtered 'E' and
    // '\0' keep 1, and 'A' selects 0.
    const TCase Cases[] = {{'d', 2, 'D'}, {'Q', 2, 'D'},  {'c', 1, 'C'},
                           {'E', 1, 'C'}, {'\0', 1, 'C'}, {'A', 0, 'A'}};
    TOrvDrvComboBox Box;
    int Changes = 0;
    Box.OnChange = [&] { ++Changes; };
    for (const TCase& Case : Cases) {
        Box.SetDrive(Case.Letter);
        EXPECT_EQ(Box.currentIndex(), Case.Index) << Case.Letter;
        EXPECT_EQ(Box.Drive(), Case.Drive) << Case.Letter;
    }
    // SetDrive is expected never to raise OnChange.
    EXPECT_EQ(Changes, 0);
}

TEST_F(DrvComboBoxTest, TheCurrentLetterReselectsTheRememberedPosition) {
    TOrvDrvComboBox Box;
    Box.SetDrive('C');
    // Moves the position without going through SetDrive.
    Box.setCurrentIndex(2);
    Box.SetDrive('c');
    EXPECT_EQ(Box.currentIndex(), 1);
    EXPECT_EQ(Box.Drive(), 'C');
}

TEST_F(DrvComboBoxTest, AKeyboardPickRaisesOnChangeOnceWithTheNewDrive) {
    TOrvDrvComboBox Box;
    Box.SetDrive('C');
    std::vector<char> Seen;
    Box.OnChange = [&] { Seen.push_back(Box.Drive()); };
    // From C at index 1, Down moves to index 2, which is D.
    QTest::keyClick(&Box, Qt::Key_Down);
    EXPECT_EQ(Seen, std::vector<char>{'D'});
    EXPECT_EQ(Box.currentIndex(), 2);
    // The drive written back by the owner is no pick.
    Box.SetDrive('A');
    EXPECT_EQ(Seen.size(), 1u);
}

TEST_F(DrvComboBoxTest, AMousePickInTheListRaisesOnChangeOnceWithTheNewDrive) {
    TOrvDrvComboBox Box;
    Box.show();
    // The popup can only be opened and clicked once the box is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    std::vector<char> Seen;
    Box.OnChange = [&] { Seen.push_back(Box.Drive()); };
    Box.showPopup();
    QAbstractItemView* View = Box.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View->window()));
    const QPoint Where = View->visualRect(View->model()->index(2, 0)).center();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Where);
    EXPECT_EQ(Seen, std::vector<char>{'D'});
    EXPECT_EQ(Box.currentIndex(), 2);
}

TEST_F(DrvComboBoxTest, ItemsAreAsTallAsTheFontButNeverLowerThanTheIconPlusTwo) {
    TOrvDrvComboBox Box;
    Box.SetDrive('D');
    for (const int Pixels : {6, 40}) {
        QFont Font = Box.font();
        Font.setPixelSize(Pixels);
        Box.setFont(Font);
        const int Expected = std::max(QFontMetrics(Font).height(), 16 + 2);
        EXPECT_EQ(Box.view()->sizeHintForRow(0), Expected) << Pixels;
        // The font change rebuilt the list and kept the shown drive.
        EXPECT_EQ(Box.count(), 3);
        EXPECT_EQ(Box.currentIndex(), 2);
        EXPECT_EQ(Box.Drive(), 'D');
    }
    EXPECT_GT(Box.view()->sizeHintForRow(0), 16 + 2);
}

TEST_F(DrvComboBoxTest, AnAmpersandInANameIsShownAsItself) {
    TOrvDrvComboBox Box;
    auto* Delegate = dynamic_cast<QStyledItemDelegate*>(Box.itemDelegate());
    ASSERT_NE(Delegate, nullptr);
    const QModelIndex Item = Box.model()->index(2, 0);
    // The name contains a single '&', which must reach the display text unchanged.
    EXPECT_EQ(Delegate->displayText(Item.data(Qt::DisplayRole), QLocale()), "Données & co (D:)");
}

TEST_F(DrvComboBoxTest, ARebuildKeepsThePositionOrFallsBackToTheFirstDrive) {
    TOrvDrvComboBox Box;
    Box.SetDrive('D');
    Box.BuildList();
    EXPECT_EQ(Box.Drive(), 'D');
    EXPECT_EQ(Box.currentIndex(), 2);

    // The new list has no D, so the rebuild falls back to index 0, which is A.
    SetDrives({Drive('A', "Disquette (A:)", TDriveType::Removable), Drive('C', "/ (C:)", TDriveType::Fixed)});
    Box.BuildList();
    EXPECT_EQ(Box.count(), 2);
    EXPECT_EQ(Box.currentIndex(), 0);
    EXPECT_EQ(Box.Drive(), 'A');

    SetDrives({});
    Box.BuildList();
    EXPECT_EQ(Box.count(), 0);
    EXPECT_EQ(Box.currentIndex(), -1);
    // With no drives, there is no current index and Drive returns 0.
    EXPECT_EQ(Box.Drive(), 0);
}

} // namespace
