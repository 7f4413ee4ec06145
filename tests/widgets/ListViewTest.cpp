/*
 * Checks TListView, a list pane that keeps its own rows and selection. Each row holds a caption,
 * sub-items, an image index and raw bytes. The pane shows the rows in one of two views, which
 * FocusWidget returns: a QTreeView with a header for the report style, and a QListView for the
 * icon and list styles. The fixture puts the pane beside a line edit in a window, with four
 * columns and five rows starting with "..", so the focus can enter and leave it; tests that send
 * real clicks or keys call Show first. The tests cover selection by row, style switches that keep
 * state, nested update blocking, header clicks, key and character events, focus entry and double
 * clicks, plus TImageList's indexing.
 */
#include "widgets/ListView.h"
#include "widgets/ImageList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Gives three sub-items, one for each column after the name; Image and Data default to image 0 and
// no bytes.
TListItem Entry(const QString& Name, int Image = 0, const QByteArray& Data = {}) {
    return {Name, {"12", "01/02/2003", "a"}, Image, Data};
}

// A solid square, so that a single pixel of the shown icon tells which image a row uses.
QIcon Square(Qt::GlobalColor Color) {
    QPixmap Pixmap(16, 16);
    Pixmap.fill(Color);
    return QIcon(Pixmap);
}

// Returns the view shown at present, or null when FocusWidget is not an item view.
QAbstractItemView* ShownView(const TListView& List) {
    return qobject_cast<QAbstractItemView*>(List.FocusWidget());
}

// A pane in a window with another control, so the focus can come and go.
class ListViewTest : public testing::Test {
protected:
    ListViewTest() {
        auto* Layout = new QHBoxLayout(&Window);
        Other = new QLineEdit(&Window);
        List = new TListView(&Window);
        Layout->addWidget(Other);
        Layout->addWidget(List);
        // Widths are in pixels; the Taille column is right-aligned, and the model reports that
        // alignment for its cells.
        List->AddColumn("Nom", 134);
        List->AddColumn("Taille", 96, Qt::AlignRight);
        List->AddColumn("Date", 100);
        List->AddColumn("Attr.", 40);
        List->SetItems({Entry(".."), Entry("alpha"), Entry("beta"), Entry("gamma"), Entry("delta")});
        Window.resize(700, 300);
    }

    // Waits until the window is active, since real mouse and key events and focus changes depend
    // on it.
    void Show() {
        Window.show();
        Window.activateWindow();
        QApplication::setActiveWindow(&Window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }

    QWidget Window;
    QLineEdit* Other;
    TListView* List;
};

// Add returns each new image's index in turn; an index outside 0 to Count() - 1, negative ones
// included, gives a null icon.
TEST(ImageListTest, AddsImagesByIndexAndAnswersEmptyOutOfRange) {
    TImageList Images;
    EXPECT_EQ(Images.Add(Square(Qt::red)), 0);
    EXPECT_EQ(Images.Add(Square(Qt::blue)), 1);
    EXPECT_EQ(Images.Count(), 2);
    EXPECT_FALSE(Images.Image(1).isNull());
    EXPECT_TRUE(Images.Image(2).isNull());
    EXPECT_TRUE(Images.Image(-1).isNull());
}

TEST_F(ListViewTest, ItemsKeepCaptionSubItemsImageAndBytes) {
    const QByteArray Raw("caf\xe9.txt");
    // The fixture's five rows take indices 0 to 4, so the added row gets 5; its Data bytes are
    // kept as given, apart from the caption.
    EXPECT_EQ(List->AddItem({"café.txt", {"2048", "05/06/2007", "ra"}, 1, Raw}), 5);
    ASSERT_EQ(List->Count(), 6);
    const TListItem Back = List->Item(5);
    EXPECT_EQ(Back.Caption, "café.txt");
    EXPECT_EQ(Back.SubItems, (QStringList{"2048", "05/06/2007", "ra"}));
    EXPECT_EQ(Back.ImageIndex, 1);
    EXPECT_EQ(Back.Data, Raw);
    // Reading past the last row gives an empty item rather than failing.
    EXPECT_EQ(List->Item(6).Caption, QString());

    // The detail columns show the sub-items; column 0 the caption with the image of its index.
    TImageList Images;
    Images.Add(Square(Qt::red));
    Images.Add(Square(Qt::blue));
    List->SetImages(&Images);
    // In the model, column 0 is the caption and column n is sub-item n - 1, so column 3 shows the
    // third sub-item, "ra".
    const QAbstractItemModel* Model = ShownView(*List)->model();
    EXPECT_EQ(Model->index(5, 0).data().toString(), "café.txt");
    EXPECT_EQ(Model->index(5, 1).data().toString(), "2048");
    EXPECT_EQ(Model->index(5, 3).data().toString(), "ra");
    EXPECT_EQ(Model->headerData(3, Qt::Horizontal).toString(), "Attr.");
    EXPECT_TRUE(
        Model->index(5, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>().testFlag(Qt::AlignRight));
    // Image index 1 is the blue square, which is checked at its centre pixel.
    EXPECT_EQ(Model->index(5, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage().pixel(8, 8),
              QColor(Qt::blue).rgb());
    // The view cannot edit rows; captions change through SetCaption instead.
    EXPECT_FALSE(Model->index(5, 0).flags().testFlag(Qt::ItemIsEditable));

    List->SetCaption(5, "renamed");
    EXPECT_EQ(List->Item(5).Caption, "renamed");

    // SetItems replaces every row rather than appending.
    List->SetItems({Entry("one"), Entry("two")});
    ASSERT_EQ(List->Count(), 2);
    EXPECT_EQ(List->Items()[1].Caption, "two");
    List->Clear();
    EXPECT_EQ(List->Count(), 0);
}

TEST_F(ListViewTest, SelectionIsByRowAndReportedInRowOrder) {
    // Rows are selected in the order 3 then 1, but SelectedRows reports them in ascending order;
    // row 9 does not exist and is ignored.
    List->SetSelected(3, true);
    List->SetSelected(1, true);
    List->SetSelected(9, true); // no such row
    EXPECT_EQ(List->SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(List->SelCount(), 2);
    EXPECT_TRUE(List->Selected(3));
    EXPECT_FALSE(List->Selected(2));
    List->SetSelected(3, false);
    EXPECT_EQ(List->SelectedRows(), std::vector<int>{1});

    // The value -1 means no row has the focus, which is how the fixture's rows start.
    EXPECT_EQ(List->ItemFocused(), -1);
    List->SetItemFocused(4);
    EXPECT_EQ(List->ItemFocused(), 4);
    EXPECT_EQ(List->SelCount(), 1); // moving the focus selects nothing

    List->ClearSelection();
    EXPECT_EQ(List->SelCount(), 0);
    // A new listing starts with nothing selected.
    List->SetSelected(2, true);
    // Replacing the rows drops the selection, even though a row 2 still exists.
    List->SetItems({Entry("x"), Entry("y"), Entry("z")});
    EXPECT_EQ(List->SelCount(), 0);
}

TEST_F(ListViewTest, SelectingManyRowsOneByOneGivesTheExactSelection) {
    std::vector<TListItem> Many;
    for (int Row = 0; Row < 3000; ++Row)
        Many.push_back(Entry(QString::number(Row)));
    List->SetItems(Many);
    // Select all but row 0, then invert, as the panes do around their ".." entry.
    for (int Row = 1; Row < List->Count(); ++Row)
        List->SetSelected(Row, true);
    EXPECT_EQ(List->SelCount(), 2999);
    for (const int Row : {5, 6, 7, 1500, 2999})
        List->SetSelected(Row, false);
    // Inverting rows 1 to 2999 leaves selected only the five rows cleared above; row 0 is never
    // touched.
    for (int Row = 1; Row < List->Count(); ++Row)
        List->SetSelected(Row, !List->Selected(Row));
    EXPECT_EQ(List->SelectedRows(), (std::vector<int>{5, 6, 7, 1500, 2999}));
    // Every other row, and the same seen by the views once the loop has run.
    List->ClearSelection();
    // This selects rows 0, 2, and so on up to 2998: 1500 of them.
    for (int Row = 0; Row < List->Count(); Row += 2)
        List->SetSelected(Row, true);
    // Pending events run before the views' selection model is read, and it must then agree with
    // the pane: 2998 is selected and 2997 is not.
    QCoreApplication::processEvents();
    const QItemSelectionModel* Views = ShownView(*List)->selectionModel();
    EXPECT_EQ(List->SelCount(), 1500);
    EXPECT_TRUE(Views->isSelected(Views->model()->index(2998, 0)));
    EXPECT_FALSE(Views->isSelected(Views->model()->index(2997, 0)));
    EXPECT_TRUE(List->Selected(1000));
    EXPECT_FALSE(List->Selected(1001));
}

TEST_F(ListViewTest, TheUsersClickActsOnTheSelectionTheOwnerMade) {
    Show();
    List->SetSelected(1, true);
    QAbstractItemView* View = ShownView(*List);
    const QPoint Where = View->visualRect(View->model()->index(3, 0)).center();
    // A Ctrl-click adds row 3 to row 1, which the code selected, rather than replacing it, so the
    // pane and the view share one selection.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ControlModifier, Where);
    EXPECT_EQ(List->SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(View->selectionModel()->isSelected(View->model()->index(1, 0)));
}

TEST_F(ListViewTest, SwitchingStylesKeepsSelectionCurrentItemAndFocus) {
    Show();
    List->setFocus();
    List->SetSelected(2, true);
    List->SetSelected(4, true);
    List->SetItemFocused(4);
    int Entered = 0;
    List->OnEnter = [&] { ++Entered; };
    struct TCase {
        TViewStyle Style;
        bool Details;
        QListView::ViewMode Mode;
        int Icon;
    };
    // Only the report style uses a tree view; icon mode shows 32-pixel icons, and the other list
    // styles show 16-pixel ones.
    const TCase Cases[] = {{TViewStyle::vsIcon, false, QListView::IconMode, 32},
                           {TViewStyle::vsSmallIcon, false, QListView::ListMode, 16},
                           {TViewStyle::vsList, false, QListView::ListMode, 16},
                           {TViewStyle::vsReport, true, QListView::ListMode, 16}};
    for (const TCase& Case : Cases) {
        List->SetViewStyle(Case.Style);
        EXPECT_EQ(List->ViewStyle(), Case.Style);
        QWidget* Shown = List->FocusWidget();
        EXPECT_EQ(qobject_cast<QTreeView*>(Shown) != nullptr, Case.Details);
        EXPECT_TRUE(Shown->isVisible());
        // The newly shown view takes the focus from the one it replaces.
        EXPECT_TRUE(Shown->hasFocus());
        if (auto* Icons = qobject_cast<QListView*>(Shown)) {
            EXPECT_EQ(Icons->viewMode(), Case.Mode);
            EXPECT_EQ(Icons->iconSize(), QSize(Case.Icon, Case.Icon));
        }
        EXPECT_EQ(List->SelectedRows(), (std::vector<int>{2, 4}));
        EXPECT_EQ(List->ItemFocused(), 4);
    }
    // The focus only moved inside the pane.
    EXPECT_EQ(Entered, 0);
}

// BeginUpdate calls nest: updates come back only after EndUpdate has been called as many times,
// and an extra EndUpdate leaves them on.
TEST_F(ListViewTest, UpdatesStopUntilTheLastEndUpdate) {
    List->BeginUpdate();
    List->BeginUpdate();
    List->EndUpdate();
    EXPECT_FALSE(List->FocusWidget()->updatesEnabled());
    List->EndUpdate();
    EXPECT_TRUE(List->FocusWidget()->updatesEnabled());
    List->EndUpdate(); // one too many changes nothing
    EXPECT_TRUE(List->FocusWidget()->updatesEnabled());
}

TEST_F(ListViewTest, AHeaderClickReportsTheColumnAndSortsNothing) {
    Show();
    std::vector<int> Clicked;
    List->OnColumnClick = [&](int Column) { Clicked.push_back(Column); };
    QHeaderView* Header = qobject_cast<QTreeView*>(List->FocusWidget())->header();
    // Section 1 is 96 pixels wide, as AddColumn set it.
    EXPECT_EQ(Header->sectionSize(1), 96);
    for (const int Column : {2, 0}) {
        // The click lands ten pixels past the start of the section, inside it for each of these
        // widths.
        const QPoint Where(Header->sectionViewportPosition(Column) + 10, Header->height() / 2);
        QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, Where);
    }
    EXPECT_EQ(Clicked, (std::vector<int>{2, 0}));
    // Row 1 still holds "alpha", because a header click only reports the column.
    EXPECT_EQ(List->Item(1).Caption, "alpha");
}

TEST_F(ListViewTest, KeysReachTheOwnerAndEnterIsACharacter) {
    Show();
    List->setFocus();
    List->SetItemFocused(1);
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        Qt::KeyboardModifiers Reported;
        QString Chars;
    };
    // Keypad Enter arrives without the keypad modifier and gives a carriage return, as Return
    // does; Ctrl+Return gives a line feed, and Delete and F2 give no character.
    const TCase Cases[] = {
        {Qt::Key_Return, Qt::NoModifier, Qt::NoModifier, "\r"},
        {Qt::Key_Enter, Qt::KeypadModifier, Qt::NoModifier, "\r"},
        {Qt::Key_Return, Qt::ControlModifier, Qt::ControlModifier, "\n"},
        {Qt::Key_Delete, Qt::NoModifier, Qt::NoModifier, ""},
        {Qt::Key_F2, Qt::NoModifier, Qt::NoModifier, ""},
        {Qt::Key_B, Qt::NoModifier, Qt::NoModifier, "b"},
    };
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Downs;
    QString Chars;
    List->OnKeyDown = [&](int Key, Qt::KeyboardModifiers Shift) { Downs.emplace_back(Key, Shift); };
    List->OnKeyPress = [&](QChar Char) { Chars += Char; };
    for (const TCase& Case : Cases) {
        Downs.clear();
        Chars.clear();
        QTest::keyClick(List->FocusWidget(), Case.Key, Case.Modifiers);
        // A modifier is a key of its own and goes down first.
        ASSERT_FALSE(Downs.empty()) << Case.Key;
        EXPECT_EQ(Downs.back().first, Case.Key);
        EXPECT_EQ(Downs.back().second, Case.Reported) << Case.Key;
        EXPECT_EQ(Chars, Case.Chars) << Case.Key;
    }
    // Moving keys still move in the view.
    List->SetItemFocused(1);
    // Down moves the focus from row 1 to row 2, and End moves it to the last row, 4.
    QTest::keyClick(List->FocusWidget(), Qt::Key_Down);
    EXPECT_EQ(List->ItemFocused(), 2);
    QTest::keyClick(List->FocusWidget(), Qt::Key_End);
    EXPECT_EQ(List->ItemFocused(), 4);
}

TEST_F(ListViewTest, FocusComingInRaisesOnEnter) {
    Show();
    Other->setFocus();
    int Entered = 0;
    List->OnEnter = [&] { ++Entered; };
    // OnEnter fires each time the focus comes from outside the pane, and again after a style
    // change has replaced the shown view.
    List->setFocus();
    EXPECT_EQ(Entered, 1);
    EXPECT_TRUE(List->FocusWidget()->hasFocus());
    Other->setFocus();
    List->SetViewStyle(TViewStyle::vsList);
    List->setFocus();
    EXPECT_EQ(Entered, 2);
}

TEST_F(ListViewTest, ADoubleClickOnAnItemRaisesOnDblClickInEveryStyle) {
    Show();
    for (const TViewStyle Style : {TViewStyle::vsReport, TViewStyle::vsList}) {
        List->SetViewStyle(Style);
        int Clicks = 0;
        // Clicks restarts from zero for each style, so each double click must raise OnDblClick
        // exactly once.
        List->OnDblClick = [&] { ++Clicks; };
        QAbstractItemView* View = ShownView(*List);
        // A cell of a detail column selects the whole row.
        const int Column = Style == TViewStyle::vsReport ? 2 : 0;
        const QPoint Where = View->visualRect(View->model()->index(3, Column)).center();
        // A single click comes before the double click, as it does with a real mouse.
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Where);
        QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Where);
        EXPECT_EQ(Clicks, 1);
        EXPECT_EQ(List->SelectedRows(), std::vector<int>{3});
    }
}

TEST_F(ListViewTest, ADoubleClickThatRefillsThePaneLeavesTheNewRowsUnselected) {
    Show();
    // The handler replaces the rows while the double click is still being handled; afterwards none
    // of the new rows may be selected, even though the click had selected row 2.
    List->OnDblClick = [&] {
        List->SetItems({Entry(".."), Entry("inner1"), Entry("inner2"), Entry("inner3")});
    };
    QAbstractItemView* View = ShownView(*List);
    const QPoint Where = View->visualRect(View->model()->index(2, 0)).center();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Where);
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Where);
    ASSERT_EQ(List->Item(1).Caption, "inner1");
    EXPECT_EQ(List->SelCount(), 0);
}

} // namespace
