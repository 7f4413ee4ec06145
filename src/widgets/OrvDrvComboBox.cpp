/*
 * Fills a non-editable combo box with the machine's drives and reports the letter the user picks.
 * BuildList asks GetDrives for the drives, sorts them by upper-cased letter, drops those that
 * Listed rejects, and adds one item per drive while appending its letter to Letters, so item i
 * always has letter Letters[i]. The rebuild runs with signals blocked and then reselects the
 * remembered position through SetDrive. The constructor builds the list once and a font change
 * builds it again after resizing the rows. User choices come through the activated signal into
 * UserPicked, which sets the drive first and then raises OnChange.
 */
#include "widgets/OrvDrvComboBox.h"

#include "widgets/DriveItemDelegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

namespace {

// Takes the theme icon by its freedesktop name, with the style's standard drive icon as the
// fallback; any type not named here, fixed disks among them, gets the hard-disk icon.
QIcon DriveIcon(TDriveType Type, const QStyle* Style) {
    switch (Type) {
    case TDriveType::Removable:
        return QIcon::fromTheme("drive-removable-media", Style->standardIcon(QStyle::SP_DriveFDIcon));
    case TDriveType::Remote:
        return QIcon::fromTheme("folder-remote", Style->standardIcon(QStyle::SP_DriveNetIcon));
    case TDriveType::CDRom:
        return QIcon::fromTheme("media-optical", Style->standardIcon(QStyle::SP_DriveCDIcon));
    default:
        return QIcon::fromTheme("drive-harddisk", Style->standardIcon(QStyle::SP_DriveHDIcon));
    }
}

// Expects a letter already upper-cased: '1' or 'c' is rejected. Drives of Unknown or NoRootDir
// type are never listed.
bool Listed(const TDriveInfo& Info) {
    const char Letter = Info.Letter;
    return Letter >= 'A' && Letter <= 'Z' && Info.Type != TDriveType::Unknown &&
           Info.Type != TDriveType::NoRootDir;
}

// ASCII-only upper-casing, so the result never depends on the locale: 'c' gives 'C', and anything
// outside 'a'..'z' comes back unchanged.
char Upper(char Letter) {
    return Letter >= 'a' && Letter <= 'z' ? static_cast<char>(Letter - 'a' + 'A') : Letter;
}

} // namespace

// A Qt widget has no separate window-creation step, so the list is built here, once.
TOrvDrvComboBox::TOrvDrvComboBox(QWidget* Parent)
    : QComboBox(Parent), Delegate(new TDriveItemDelegate(this)) {
    setEditable(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setIconSize(QSize(TDriveItemDelegate::IconSize, TDriveItemDelegate::IconSize));
    setItemDelegate(Delegate);
    // Row height comes first, so that the items BuildList adds are laid out with the final height.
    UpdateItemHeight();
    BuildList();
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so SetDrive
    // and BuildList never reach UserPicked.
    connect(this, &QComboBox::activated, this, [this](int Index) { UserPicked(Index); });
}

void TOrvDrvComboBox::SetDrive(char Letter) {
    Letter = Upper(Letter);
    const QSignalBlocker Blocker(this);
    // For the letter already shown, the remembered position is restored instead of searching
    // Letters; the bounds check skips it when that position has no item.
    if (Letter == FDrive) {
        if (Remembered >= 0 && Remembered < count()) setCurrentIndex(Remembered);
        return;
    }
    const auto Found = std::find(Letters.begin(), Letters.end(), Letter);
    if (Found == Letters.end()) return;
    FDrive = Letter;
    // Items and Letters are filled together, so the letter's offset in Letters is also its row in
    // the box.
    Remembered = static_cast<int>(Found - Letters.begin());
    setCurrentIndex(Remembered);
}

void TOrvDrvComboBox::BuildList() {
    // Must run before clear(), which resets the current index to -1. With no items or no current
    // item, the earlier Remembered is kept.
    if (count() > 0 && currentIndex() >= 0) Remembered = currentIndex();
    {
        const QSignalBlocker Blocker(this);
        clear();
        Letters.clear();
        std::vector<TDriveInfo> Drives = GetDrives();
        // Letters are compared upper-cased, so 'c' and 'C' sort as equal, and stable_sort keeps
        // them in the order GetDrives gave.
        std::stable_sort(Drives.begin(), Drives.end(), [](const TDriveInfo& A, const TDriveInfo& B) {
            return Upper(A.Letter) < Upper(B.Letter);
        });
        for (TDriveInfo& Info : Drives) {
            // Stored upper-cased before the Listed check, so a lower-case letter from GetDrives
            // still passes and Drive() stays upper-case.
            Info.Letter = Upper(Info.Letter);
            if (!Listed(Info)) continue;
            addItem(DriveIcon(Info.Type, style()), Info.DisplayName);
            Letters.push_back(Info.Letter);
        }
    }
    // A drive gone since the last build can leave the position past the end: the first drive is
    // shown then. With no drive at all nothing is selected and no letter is shown.
    if (Letters.empty()) {
        Remembered = 0;
        FDrive = 0;
        const QSignalBlocker Blocker(this);
        setCurrentIndex(-1);
    } else {
        // The position is kept, not the letter: with C, D and E listed and D shown, losing C makes
        // E shown; with two drives left and position 3 remembered, the first drive is shown.
        if (Remembered >= count()) Remembered = 0;
        SetDrive(Letters[static_cast<size_t>(Remembered)]);
    }
    update();
}

void TOrvDrvComboBox::changeEvent(QEvent* Event) {
    QComboBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        UpdateItemHeight();
        BuildList();
    }
}

// An index of -1 keeps the earlier position; the position is checked against count() again before
// Letters is indexed.
void TOrvDrvComboBox::UserPicked(int Index) {
    if (Index >= 0) Remembered = Index;
    if (Remembered < 0 || Remembered >= count()) return;
    // The drive is set before OnChange runs, so the handler already reads the new letter from
    // Drive().
    SetDrive(Letters[static_cast<size_t>(Remembered)]);
    if (OnChange) OnChange();
}

void TOrvDrvComboBox::UpdateItemHeight() {
    // Rows are at least two pixels taller than the icon, even when the font is smaller: with a
    // 13-pixel font and an icon size of 16, rows are 18 high.
    Delegate->SetItemHeight(std::max(fontMetrics().height(), TDriveItemDelegate::IconSize + 2));
    updateGeometry();
}
