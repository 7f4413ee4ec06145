/*
 * Lists the entries of a zip archive in a five-column table: name, date, time, compressed size and
 * size. Init clears the list and hands the path to ZipFile1, whose OnReadFile callback, set in the
 * constructor, adds one row per entry through ZipRowTexts. Names keep only their last path part,
 * and numbers use the user's locale with group separators.
 */
#include "viewers/Zip.h"

#include "platform/UserLocale.h"
#include "viewers/FileBytes.h"

#include <QDate>
#include <QHeaderView>
#include <QTime>
#include <QTreeWidget>
#include <algorithm>

namespace {

constexpr uint16_t Utf8NameFlag = 0x0800;
constexpr int TextMargin = 6; // on each side of a cell's text

QDate DosDate(uint16_t Date) {
    // The year since 1980 is in the top 7 bits, then 4 bits of month and 5 of day: 0x586F gives
    // 2024-03-15. Month 0 leaves the cell empty.
    return QDate(1980 + (Date >> 9), (Date >> 5) & 0x0F, Date & 0x1F); // invalid when it cannot exist
}

QTime DosTime(uint16_t Time) {
    // Seconds are stored in 2-second steps, so a stored 30 gives 60 and an invalid time.
    return QTime(Time >> 11, (Time >> 5) & 0x3F, 2 * (Time & 0x1F));
}

QString EntryName(const ZipFile& Entry) {
    const QByteArrayView Bytes(Entry.Name.data(), static_cast<qsizetype>(Entry.Name.size()));
    // Bit 11 marks a UTF-8 name; other names go through BytesToText.
    QString Name = Entry.Flags & Utf8NameFlag ? QString::fromUtf8(Bytes) : BytesToText(Bytes);
    Name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // With no separator, lastIndexOf gives -1 and the whole name is kept; a folder entry ending in
    // a separator gives an empty name.
    return Name.mid(Name.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

QStringList ZipRowTexts(const ZipFile& Entry, const QLocale& Locale) {
    const QDate Date = DosDate(Entry.Date);
    const QTime Time = DosTime(Entry.Time);
    return {EntryName(Entry), Date.isValid() ? Locale.toString(Date, QLocale::ShortFormat) : QString(),
            Time.isValid()
                ? Locale.toString(Time, TimeFormatWithoutZone(Locale.timeFormat(QLocale::LongFormat)))
                : QString(),
            Locale.toString(static_cast<qulonglong>(Entry.CompressedSize)),
            Locale.toString(static_cast<qulonglong>(Entry.UncompressedSize))};
}

QLocale ViewerLocale() {
    QLocale Locale = UserLocale();
    // Group separators are forced on even when the user locale leaves them out.
    Locale.setNumberOptions(Locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return Locale;
}

TZip::TZip(QWidget* Parent) : TViewerWindow(Parent) {
    setWindowTitle("Zip");
    setFixedSize(536, 343);
    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setColumnCount(5);
    ListView1->setHeaderLabels({"Nom", "Date", "Heure", "Comp.", "Taille"});
    // The time takes more room in the fonts that stand in for "MS Sans Serif": its column grows
    // to hold a whole time rather than cut it short.
    const QLocale Locale = ViewerLocale();
    const QString LongestTime =
        Locale.toString(QTime(20, 58, 58), TimeFormatWithoutZone(Locale.timeFormat(QLocale::LongFormat)));
    // The column is as wide as a sample long-format time plus margins, and never under 60.
    const int TimeWidth = ListView1->fontMetrics().horizontalAdvance(LongestTime) + 2 * TextMargin;
    const int Widths[] = {200, 100, std::max(60, TimeWidth), 80, 80};
    for (int Column = 0; Column < 5; ++Column)
        ListView1->setColumnWidth(Column, Widths[Column]);
    for (int Column : {3, 4})
        ListView1->headerItem()->setTextAlignment(Column, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setStretchLastSection(false);
    SetContent(ListView1);
    SetButtonLeft(423);
    ZipFile1.OnReadFile = [this](const ZipFile& Entry) { ZipFile1ReadFile(Entry); };
}

void TZip::Init(const QString& Path) {
    FileName = Path;
    ListView1->clear();
    ZipFile1.SetFileName(Path);
}

void TZip::ZipFile1ReadFile(const ZipFile& Entry) {
    // Repainting stays off while the row is inserted and its number columns are aligned.
    ListView1->setUpdatesEnabled(false);
    auto* Item = new QTreeWidgetItem(ListView1, ZipRowTexts(Entry, ViewerLocale()));
    for (int Column : {3, 4})
        Item->setTextAlignment(Column, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->setUpdatesEnabled(true);
}
