// The session window: creation, layout, the active pane, selection, view styles, keys and local
// navigation.
#include "session/Ftp.h"

#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/TempDir.h"
#include "platform/gui/DialogService.h"
#include "platform/gui/Shell.h"
#include "session/FtpFrame.h"
#include "widgets/ListView.h"
#include "widgets/OrvDrvComboBox.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The panel's layout has zero margins and spacing so its header strip and pane sit flush.
// MakeHeaderStrip and MakePane add to Panel->layout(), so they expect a panel made here.
QWidget* MakePanel(QWidget* Parent) {
    auto* panel = new QWidget(Parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

// The strip has no layout of its own: its children are placed by fixed geometry, and the event
// filter resizes the path label when the strip's width changes.
QWidget* MakeHeaderStrip(QWidget* Panel) {
    auto* strip = new QWidget(Panel);
    strip->setFixedHeight(33);
    Panel->layout()->addWidget(strip);
    return strip;
}

// The 100-pixel width only lasts until Panel4Resize or Panel5Resize stretches the label to its
// strip. The Button background role is the inactive look; PaneEntered swaps it for HighlightedText
// on the active pane.
QLabel* MakePathLabel(QWidget* Strip, int X) {
    auto* label = new QLabel(Strip);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setGeometry(X, 6, 100, 20);
    return label;
}

// The columns follow the SubItems order that LitRepert fills: size, date, attribute letters.
// IsFolderItem in PaneSort reads the attribute letters as SubItems[2], so this order must hold.
TListView* MakePane(QWidget* Panel, const QString& AttrCaption) {
    auto* pane = new TListView(Panel);
    pane->AddColumn("Nom", 134);
    pane->AddColumn("Taille", 96, Qt::AlignRight | Qt::AlignVCenter);
    pane->AddColumn("Date", 100);
    pane->AddColumn(AttrCaption, 40);
    Panel->layout()->addWidget(pane);
    return pane;
}

} // namespace

// Splitter2 stacks the two-pane Splitter1 above Panel1, which holds the log and the progress bar.
// FormCreate runs last, once every control exists.
TFtp::TFtp(TFtpFrame* AFrame, QWidget* AParent) : QWidget(AParent), Frame(AFrame) {
    QFont font("MS Sans Serif");
    font.setPixelSize(13);
    setFont(font);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    outer->addWidget(Splitter2);

    Splitter1 = new QSplitter(Qt::Horizontal, Splitter2);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    Panel2 = MakePanel(Splitter1);
    Panel4 = MakeHeaderStrip(Panel2);
    // X 1 plus width 152 ends at 153, which leaves room before the path label placed at x 160.
    DrvComboBox1 = new TOrvDrvComboBox(Panel4);
    DrvComboBox1->setGeometry(1, 2, 152, 24);
    StaticText1 = MakePathLabel(Panel4, 160);
    ListView1 = MakePane(Panel2, "Attr.");
    // Only the local pane gets 15-pixel text; the host pane keeps the window's 13-pixel font.
    QFont paneFont("MS Sans Serif");
    paneFont.setPixelSize(15);
    ListView1->setFont(paneFont);

    Panel3 = MakePanel(Splitter1);
    Panel5 = MakeHeaderStrip(Panel3);
    StaticText2 = MakePathLabel(Panel5, 10);
    ListView2 = MakePane(Panel3, "Atr.");
    // Adding the panels in this order puts the local pane on the left and the host pane on the
    // right.
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel3);
    Splitter1->setSizes({273, 273});

    Panel1 = MakePanel(Splitter2);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Panel1->layout()->addWidget(Memo1);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setFixedHeight(20);
    ProgressBar1->hide();
    Panel1->layout()->addWidget(ProgressBar1);
    Splitter2->addWidget(Splitter1);
    Splitter2->addWidget(Panel1);
    // Extra height goes to the panes, while the log keeps its height.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({300, 97});

    // Both panes share one image list, so an icon index means the same image in either pane.
    ListView1->SetImages(&ImageList1);
    ListView2->SetImages(&ImageList1);
    // The header strips have no layouts, so their resizes are caught here to size the path labels
    // by hand.
    Panel4->installEventFilter(this);
    Panel5->installEventFilter(this);

    ListView1->OnEnter = [this] { ListView1Enter(); };
    ListView2->OnEnter = [this] { ListView2Enter(); };
    ListView1->OnDblClick = [this] { Guarded([this] { ListView1DblClick(); }); };
    ListView2->OnDblClick = [this] { Guarded([this] { ListView2DblClick(); }); };
    ListView1->OnKeyDown = [this](int Key, Qt::KeyboardModifiers Shift) {
        Guarded([&] { ListView1KeyDown(Key, Shift); });
    };
    ListView2->OnKeyDown = [this](int Key, Qt::KeyboardModifiers Shift) {
        Guarded([&] { ListView2KeyDown(Key, Shift); });
    };
    ListView1->OnKeyPress = [this](QChar Key) { Guarded([&] { ListView1KeyPress(Key); }); };
    ListView2->OnKeyPress = [this](QChar Key) { Guarded([&] { ListView2KeyPress(Key); }); };
    ListView1->OnColumnClick = [this](int Column) { Guarded([&] { ListView1ColumnClick(Column); }); };
    ListView2->OnColumnClick = [this](int Column) { Guarded([&] { ListView2ColumnClick(Column); }); };
    DrvComboBox1->OnChange = [this] { Guarded([this] { DriveComboBox1Change(); }); };

    // ResetIconCache, called from FormCreate, fills ImageList1, which both panes already point to.
    FormCreate();
}

TFtp::~TFtp() {
    // The panes outlive the image list by a moment while QWidget tears the children down.
    ListView1->SetImages(nullptr);
    ListView2->SetImages(nullptr);
    // Closing the window removes the listing file it may have left.
    if (!ListingFile.isEmpty()) QFile::remove(ListingFile);
}

void TFtp::FormCreate() {
    setWindowTitle(QString());
    // "*.*" lists every local file. An empty RemoteMask means the host listing goes without a
    // mask, as in Filtre2.
    LocalMask = "*.*";
    RemoteMask.clear();
    // The document image lands at index 0 and the folder image at index 1; LitRepert gives folders
    // index 1 directly.
    ResetIconCache();
    ActivePane = 1;
    CurrentHost = 0;
    ListingLayout = 0;
    TransferMode = 0;
    WaitLimit = 40000;
    // The destructor deletes this file when the window closes.
    ListingFile = PrivateTempDir() + "ftpdir.tmp";
}

// showEvent fires on every show; the Shown flag keeps the first listing and the initial focus to
// the first show only.
void TFtp::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (!Shown) {
        Shown = true;
        FormShow();
        ListView1->FocusWidget()->setFocus();
    }
}

// LitRepert lists the process's current folder, so LocalDir and the listing agree here.
void TFtp::FormShow() {
    LocalDir = GetCurrentDir();
    RemoteDir = "Host";
    LitRepert(ListView1);
    DrvComboBox1->SetDrive(DriveOfPath(LocalDir));
}

void TFtp::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FormResize();
}

// For example, with both the window and Splitter1 600 wide and a 3-pixel handle, the left pane
// gets 300 and the right gets 297. max keeps the right size from going negative when the splitter
// is narrow.
void TFtp::FormResize() {
    const int left = width() / 2;
    Splitter1->setSizes({left, std::max(0, Splitter1->width() - left - Splitter1->handleWidth())});
    Panel4Resize();
    Panel5Resize();
}

void TFtp::Panel4Resize() {
    // 170 is the label's x of 160 plus a 10-pixel margin: a 300-wide strip gives a 130-wide label.
    StaticText1->resize(std::max(0, Panel4->width() - 170), 20);
}

void TFtp::Panel5Resize() {
    // The label starts at x 10, and another 10 pixels are kept on the right.
    StaticText2->resize(std::max(0, Panel5->width() - 20), 20);
}

bool TFtp::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize) {
        if (Watched == Panel4) Panel4Resize();
        if (Watched == Panel5) Panel5Resize();
    }
    // The filter only watches: it returns the base result, so the resize still reaches the strip.
    return QWidget::eventFilter(Watched, Event);
}

bool TFtp::EngineConnected() const {
    // The FTP engine is not part of the program yet: nothing is ever connected.
    return false;
}

// ---- Active pane

void TFtp::ListView1Enter() {
    PaneEntered(1);
}

void TFtp::ListView2Enter() {
    PaneEntered(2);
}

// Frame may be null, and then only the labels and ActivePane change. "Envoyer" is enabled from the
// local pane and "Recevoir" from the host pane, but only while connected.
void TFtp::PaneEntered(int Pane) {
    ActivePane = Pane;
    const bool local = Pane == 1;
    if (Frame) local ? Frame->Valide2() : Frame->Invalide2();
    (local ? StaticText1 : StaticText2)->setBackgroundRole(QPalette::HighlightedText);
    (local ? StaticText2 : StaticText1)->setBackgroundRole(QPalette::Button);
    if (Frame && EngineConnected()) {
        Frame->SpeedButton2()->setEnabled(local);
        Frame->SpeedButton3()->setEnabled(!local);
    }
}

// ---- Selection and view styles

void TFtp::SelectAll2(TListView* Pane) {
    // The ".." row is skipped, so it never joins a selection made this way.
    for (int i = 0; i < Pane->Count(); ++i)
        if (Pane->Item(i).Caption != "..") Pane->SetSelected(i, true);
}

// The ".." row keeps whatever state it had; every other row flips.
void TFtp::Inverse2(TListView* Pane) {
    for (int i = 0; i < Pane->Count(); ++i)
        if (Pane->Item(i).Caption != "..") Pane->SetSelected(i, !Pane->Selected(i));
}

void TFtp::SelectAll() {
    SelectAll2(ActivePane == 2 ? ListView2 : ListView1);
}

void TFtp::Inverse() {
    Inverse2(ActivePane == 2 ? ListView2 : ListView1);
}

// Any value other than 1, 2 or 3 leaves the view style unchanged.
void TFtp::SetStyle(TListView* Pane, int Style) {
    switch (Style) {
    case 1:
        Pane->SetViewStyle(TViewStyle::vsSmallIcon);
        break;
    case 2:
        Pane->SetViewStyle(TViewStyle::vsList);
        break;
    case 3:
        Pane->SetViewStyle(TViewStyle::vsReport);
        break;
    default:
        break;
    }
}

void TFtp::Style1(int Style) {
    SetStyle(ListView1, Style);
}

void TFtp::Style2(int Style) {
    SetStyle(ListView2, Style);
}

// ---- Local navigation

void TFtp::ChangeRep(const QString& Name) {
    // The folder keeps its case: these file systems tell "Docs" from "docs".
    if (Name == "..")
        ChDir("..");
    else
        ChDir(JoinPath(LocalDir, Name));
}

void TFtp::RefreshLocal() {
    LocalDir = GetCurrentDir();
    LitRepert(ListView1);
}

void TFtp::ListView1DblClick() {
    // Only acts when exactly one row is selected.
    if (ListView1->SelCount() != 1) return;
    const QString name = ListView1->Item(ListView1->SelectedRows().front()).Caption;
    // The attribute is queried under the process's current folder, not LocalDir.
    const int attr = FileGetAttr(JoinPath(GetCurrentDir(), name));
    if (attr & faDirectory) { // a failed query counts as a folder
        ChangeRep(name);
        RefreshLocal();
    } else {
        Voir(name);
    }
    // LocalDir is updated after either branch, since the folder branch has changed the current
    // folder.
    LocalDir = GetCurrentDir();
}

void TFtp::ListView2DblClick() {
    // Host folders open through the engine; without a connection there is nothing to open.
    if (ListView2->SelCount() != 1 || !EngineConnected()) return;
}

void TFtp::Parent() {
    // Only the local pane moves here.
    if (ActivePane == 1) {
        ChangeRep("..");
        RefreshLocal();
    }
    // The host side moves through the engine, which only acts when connected.
}

void TFtp::DriveComboBox1Change() {
    const char letter = DrvComboBox1->Drive();
    // When the drive is not ready, the combo is set back to LocalDir's drive, so it matches the
    // listing still shown.
    if (DriveReady(letter)) {
        ChangeDrive(letter);
        RefreshLocal();
    } else {
        Dialogs().ShowMessage("Le lecteur n'est pas prêt");
        DrvComboBox1->SetDrive(DriveOfPath(LocalDir));
    }
}

// ---- Keys

void TFtp::ListView1KeyDown(int Key, Qt::KeyboardModifiers Shift) {
    if (ListView1->SelCount() == 0) return;
    // Only Ctrl alone counts: Ctrl+Shift+Enter does not launch. The keypad modifier is outside the
    // mask, so Ctrl with the keypad Enter still does.
    const bool ctrlOnly =
        (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
        Qt::ControlModifier;
    // Delete, F2 and F6 act whatever modifiers are held.
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrlOnly) LanceApp();
        break;
    case Qt::Key_Delete:
        Efface1();
        break;
    case Qt::Key_F2:
        Renomme1();
        break;
    case Qt::Key_F6:
        Taille();
        break;
    default:
        break;
    }
}

void TFtp::ListView1KeyPress(QChar Key) {
    // Ctrl+Enter arrives as a line feed and belongs to the key-down handler.
    if (Key == '\r' && ListView1->SelCount() > 0) ListView1DblClick();
}

void TFtp::ListView2KeyDown(int Key, Qt::KeyboardModifiers) {
    // Host-pane keys act only while connected. Modifiers are ignored, and Enter has no case here.
    if (ListView2->SelCount() == 0 || !EngineConnected()) return;
    switch (Key) {
    case Qt::Key_Delete:
        Efface2();
        break;
    case Qt::Key_F2:
        Renomme2();
        break;
    case Qt::Key_F6:
        Taille();
        break;
    default:
        break;
    }
}

void TFtp::ListView2KeyPress(QChar Key) {
    // There is no selection check here; ListView2DblClick makes its own.
    if (Key == '\r') ListView2DblClick();
}

// Refreshes whichever pane was entered last.
void TFtp::Actualise() {
    if (ActivePane == 1)
        Actualise1();
    else
        Actualise2();
}

void TFtp::Actualise1() {
    LitRepert(ListView1);
}

void TFtp::Transfert(int Mode) {
    // Only records the mode.
    TransferMode = Mode;
}

// Routes to the active pane's double-click action: on the local pane a folder opens, while a file
// goes to Voir.
void TFtp::VoirFich() {
    if (ActivePane == 1)
        ListView1DblClick();
    else
        ListView2DblClick();
}
