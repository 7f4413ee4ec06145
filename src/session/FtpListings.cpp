// The session window's listings: the local pane, the shared icon cache, column sorting and filters.
#include "dialogs/FixFiltre.h"
#include "platform/Files.h"
#include "platform/gui/DialogService.h"
#include "platform/gui/Shell.h"
#include "session/Ftp.h"
#include "session/PaneSort.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QLabel>

namespace {

// Keys of the two fixed images: a document and a folder.
const QString DocumentKey = "wqz";
const QString FolderKey = ".";
constexpr int IconCacheLimit = 200;

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QString ExtensionKey(const QString& Name) {
    const qsizetype dot = Name.indexOf('.');
    return dot < 0 ? QString() : Name.mid(dot + 1, 255).toLower();
}

} // namespace

void TFtp::ResetIconCache() {
    IconKeys = QStringList{DocumentKey, FolderKey};
    ImageList1.Clear();
    ImageList1.Add(DocumentIcon());
    ImageList1.Add(FolderIcon());
}

int TFtp::LocalIconIndex(const QString& Name) {
    QString key = ExtensionKey(Name);
    if (key == "exe" || key == "ico") key = Name.toLower(); // such files carry their own icons
    const qsizetype known = IconKeys.indexOf(key);
    if (known >= 0) return static_cast<int>(known);
    IconKeys << key;
    return ImageList1.Add(FileIcon(JoinPath(GetCurrentDir(), Name)));
}

void TFtp::LitRepert(TListView* Pane) {
    TWaitCursor wait;
    if (IconKeys.size() > IconCacheLimit) ResetIconCache();

    const QString dir = GetCurrentDir();
    std::vector<TListItem> items;
    for (const TSearchRec& rec : FindFiles(dir, LocalMask, faAnyFile)) {
        if (rec.Name == ".") continue;
        TListItem item;
        item.Caption = rec.Name;
        const bool emptySize = rec.Attr == faDirectory || rec.Attr == faVolumeID;
        item.SubItems << (emptySize ? QString() : QString::number(rec.Size))
                      << rec.Time.toString("dd/MM/yyyy") << AttrLetters(rec.Attr);
        // Folders take the folder image: the icon cache is keyed by extension, and a folder's
        // theme icon cached under the empty key would then mark every file without an extension.
        item.ImageIndex = (rec.Attr & faDirectory) ? 1 : LocalIconIndex(rec.Name);
        items.push_back(std::move(item));
    }
    OrderListing(items);

    Pane->BeginUpdate();
    Pane->SetItems(items);
    Pane->EndUpdate();
    LocalDir = dir;
    StaticText1->setText(LocalDir);
}

// ---- Column sorting

void TFtp::Maj(const QStringList& Lines, TListView* Pane) {
    Pane->BeginUpdate();
    Pane->SetItems(ItemsFromLines(Lines));
    Pane->EndUpdate();
}

namespace {

void SortPane(TFtp& Window, TListView* Pane, TSortKey Key) {
    QStringList lines = SortLines(Pane->Items(), Key);
    SortLinesByKey(lines, Key);
    Window.Maj(lines, Pane);
}

} // namespace

void TFtp::TriNom(TListView* Pane) {
    SortPane(*this, Pane, TSortKey::Name);
}
void TFtp::TriTaille(TListView* Pane) {
    SortPane(*this, Pane, TSortKey::Size);
}
void TFtp::TriDate(TListView* Pane) {
    SortPane(*this, Pane, TSortKey::Date);
}
void TFtp::TriExt(TListView* Pane) {
    SortPane(*this, Pane, TSortKey::Ext);
}

void TFtp::ListView1ColumnClick(int Column) {
    switch (Column) {
    case 0:
        TriNom(ListView1);
        break;
    case 1:
        TriTaille(ListView1);
        break;
    case 2:
        TriDate(ListView1);
        break;
    default:
        break;
    }
}

void TFtp::ListView2ColumnClick(int Column) {
    if (!EngineConnected()) return; // the host pane sorts only while the engine is ready
    switch (Column) {
    case 0:
        TriNom(ListView2);
        break;
    case 1:
        TriTaille(ListView2);
        break;
    case 2:
        TriDate(ListView2);
        break;
    default:
        break;
    }
}

// ---- Filters

void TFtp::Filtre1() {
    TFixFiltre dialog(this);
    dialog.Init(LocalMask);
    Dialogs().ShowModal(dialog);
    const QString mask = dialog.Result();
    if (mask.isEmpty()) return;
    LocalMask = mask;
    LitRepert(ListView1);
}

void TFtp::Filtre2() {
    TFixFiltre dialog(this);
    dialog.Init(RemoteMask);
    Dialogs().ShowModal(dialog);
    const QString mask = dialog.Result();
    if (mask.isEmpty()) return;
    RemoteMask = mask == "*.*" ? QString() : mask; // every file: the listing goes without a mask
    LitHote();
}

void TFtp::Actualise2() {
    LitHote();
}
