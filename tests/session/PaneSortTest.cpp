/*
 * Checks the ordering of pane rows: OrderListing for the plain listing, and the column sorts,
 * which go through text lines. The Sorted helper runs the column sorts in the order they need:
 * SortLines builds one line per item with its key, SortLinesByKey orders those lines, and
 * ItemsFromLines turns them back into items. KeysOfEachColumn pins the key of each column, and the
 * last test checks that no row is lost or mixed with another.
 */
#include "session/PaneSort.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// SubItems follow the pane's columns in order: size, date, then attribute letters.
TListItem Row(const QString& Caption, const QString& Size, const QString& Date, const QString& Type,
              int Image = 0) {
    return TListItem{Caption, {Size, Date, Type}, Image, {}};
}

QStringList Captions(const std::vector<TListItem>& Items) {
    QStringList out;
    for (const auto& item : Items)
        out << item.Caption;
    return out;
}

std::vector<TListItem> Sorted(const std::vector<TListItem>& Items, TSortKey Key) {
    QStringList lines = SortLines(Items, Key);
    SortLinesByKey(lines, Key);
    return ItemsFromLines(lines);
}

// The sample rows cover a "..", a folder whose letters are "rd", empty and zero sizes, a 16-digit
// size and two equal dates.
std::vector<TListItem> Sample() {
    return {Row("zeta.txt", "1534", "02/01/2003", "a", 2),
            Row("src", "", "15/06/2001", "d", 1),
            Row("..", "", "01/01/2000", "d", 1),
            Row("Alpha.c", "9", "31/12/2002", "ar", 3),
            Row("empty", "0", "01/02/2003", "a", 0),
            Row("big.iso", "1234567890123456", "01/02/2002", "a", 0),
            Row("docs", "0", "28/02/2001", "rd", 1),
            Row("note", "512", "01/02/2003", "ah", 0)};
}

TEST(PaneSort, ListingPutsParentFirstThenFoldersThenFiles) {
    std::vector<TListItem> items = Sample();
    // Any row whose letters contain "d" counts as a folder, docs ("rd") included. Names are then
    // compared without regard to case, so Alpha.c comes before big.iso.
    OrderListing(items);
    EXPECT_EQ(Captions(items),
              QStringList({"..", "docs", "src", "Alpha.c", "big.iso", "empty", "note", "zeta.txt"}));
}

TEST(PaneSort, SizeSortPutsEmptySizesFirstThenIncreasing) {
    // Sizes are right-aligned to 16 characters. An empty size gives only 15 blanks, a shorter key,
    // so it sorts before "0".
    const auto sorted = Sorted(Sample(), TSortKey::Size);
    QStringList sizes;
    for (const auto& item : sorted)
        sizes << item.SubItems[0];
    EXPECT_EQ(sizes, QStringList({"", "", "0", "0", "9", "512", "1534", "1234567890123456"}));
}

TEST(PaneSort, DateSortGoesByYearThenMonthThenDay) {
    // The key reorders dd/MM/yyyy as yyyyMMdd. Rows with the same date stay together at the end of
    // the list.
    const auto sorted = Sorted(Sample(), TSortKey::Date);
    QStringList dates;
    for (const auto& item : sorted)
        dates << item.SubItems[1];
    EXPECT_EQ(dates.mid(0, 4), QStringList({"01/01/2000", "28/02/2001", "15/06/2001", "01/02/2002"}));
    EXPECT_EQ(dates.mid(4, 1), QStringList({"31/12/2002"}));
    EXPECT_EQ(dates.mid(5), QStringList({"02/01/2003", "01/02/2003", "01/02/2003"}));
}

// A "0" size adds a leading blank to the name key, putting docs and empty first. ".." has an empty
// size rather than "0", and sorts before the letters because of its dots.
TEST(PaneSort, NameSortIgnoresCaseAndPullsZeroSizesAhead) {
    const auto sorted = Sorted(Sample(), TSortKey::Name);
    // Zero-length entries first (their key starts with a blank), then by name without regard to case.
    EXPECT_EQ(Captions(sorted),
              QStringList({"docs", "empty", "..", "Alpha.c", "big.iso", "note", "src", "zeta.txt"}));
}

TEST(PaneSort, KeysOfEachColumn) {
    const TListItem item = Row("archive.tar.gz", "42", "07/03/2001", "a");
    EXPECT_EQ(SortKey(item, TSortKey::Size), QString(14, ' ') + "42");
    EXPECT_EQ(SortKey(Row("x", "", "", ""), TSortKey::Size), QString(15, ' '));
    EXPECT_EQ(SortKey(item, TSortKey::Size).size(), 16);
    // A 17-digit size keeps only its last 16 digits: 12345678901234567 gives 2345678901234567.
    EXPECT_EQ(SortKey(Row("x", "12345678901234567", "", ""), TSortKey::Size), "2345678901234567");
    EXPECT_EQ(SortKey(item, TSortKey::Date), "20010307");
    // The extension is everything after the first dot, so archive.tar.gz gives "tar.gz", and a
    // name without a dot gives an empty key.
    EXPECT_EQ(SortKey(item, TSortKey::Ext), "tar.gz");
    EXPECT_EQ(SortKey(Row("Makefile", "1", "", ""), TSortKey::Ext), "");
    EXPECT_EQ(SortKey(Row("empty", "0", "", ""), TSortKey::Name), " empty");
}

TEST(PaneSort, SortingKeepsEveryRowWhole) {
    // Joins all of a row's fields, so a sort that mixed fields from different rows would produce
    // keys that do not match.
    auto key = [](const TListItem& i) {
        return QStringList{i.Caption, i.SubItems.join('|'), QString::number(i.ImageIndex)}.join('#');
    };
    QStringList before;
    for (const auto& item : Sample())
        before << key(item);
    before.sort();
    for (TSortKey sortKey : {TSortKey::Name, TSortKey::Size, TSortKey::Date, TSortKey::Ext}) {
        QStringList after;
        for (const auto& item : Sorted(Sample(), sortKey))
            after << key(item);
        after.sort();
        EXPECT_EQ(after, before) << static_cast<int>(sortKey);
    }
}

} // namespace
