// The order of a freshly listed pane and the column sorts: plain functions over pane items and
// sort lines (key, TAB, caption, TAB, size, TAB, date, TAB, type letters, TAB, image index).
#pragma once

#include "widgets/ListView.h"

#include <QStringList>
#include <vector>

// True when an item's type letters mark a folder.
bool IsFolderItem(const TListItem& Item);

// Orders a listing: ".." first, then folders by name, then files by name (locale-aware, case-sensitive).
void OrderListing(std::vector<TListItem>& Items);

enum class TSortKey { Name, Size, Date, Ext };

// The key of one item for a column sort.
QString SortKey(const TListItem& Item, TSortKey Key);

// The sort lines of the items, in item order.
QStringList SortLines(const std::vector<TListItem>& Items, TSortKey Key);

// Sorts lines by their key: names and extensions by the user's language ignoring case, sizes and dates
// character by character; equal keys fall back to the whole line.
void SortLinesByKey(QStringList& Lines, TSortKey Key);

// The items that sorted lines describe, in line order (the key is dropped).
std::vector<TListItem> ItemsFromLines(const QStringList& Lines);
