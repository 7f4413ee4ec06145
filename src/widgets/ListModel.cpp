/*
 * Serves a vector of TListItem rows to Qt views as a flat table: column 0 shows the item's caption
 * and image, and later columns show its subitems. Header texts and alignments come from the
 * columns the owner adds. Rows are replaced with one model reset, appended with a row insertion,
 * or renamed with a dataChanged on column 0, so every attached view hears of each change. The
 * image list is held by pointer and not owned; setting it repaints column 0 of every row.
 */
#include "widgets/ListModel.h"

#include "widgets/ImageList.h"

#include <utility>

TListModel::TListModel(QObject* Parent) : QAbstractTableModel(Parent) {}

int TListModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

// The list styles show column 0, so there is always one even before the owner adds its columns.
int TListModel::columnCount(const QModelIndex& Parent) const {
    if (Parent.isValid()) return 0;
    return Columns.empty() ? 1 : static_cast<int>(Columns.size());
}

QVariant TListModel::data(const QModelIndex& Index, int Role) const {
    // A valid index whose row lies past the end of the rows gives no data.
    if (!Index.isValid() || Index.row() >= rowCount()) return QVariant();
    const TListItem& Item = Rows[static_cast<size_t>(Index.row())];
    const int Column = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
        if (Column == 0) return Item.Caption;
        // Column c shows SubItems[c - 1], so a row with fewer subitems than the view has columns
        // leaves the rest empty.
        if (Column - 1 < Item.SubItems.size()) return Item.SubItems[Column - 1];
        return QVariant();
    case Qt::DecorationRole:
        // Only column 0 carries an icon, and only once an image list is set; an index out of range
        // gives an empty icon.
        if (Column == 0 && Images) return Images->Image(Item.ImageIndex);
        return QVariant();
    case Qt::TextAlignmentRole:
        // A column the owner has not added yet keeps the view's default alignment.
        if (static_cast<size_t>(Column) < Columns.size())
            return QVariant::fromValue(Columns[static_cast<size_t>(Column)].Align | Qt::AlignVCenter);
        return QVariant();
    case ImageIndexRole:
        return Item.ImageIndex;
    case DataRole:
        return Item.Data;
    default:
        return QVariant();
    }
}

QVariant TListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || static_cast<size_t>(Section) >= Columns.size())
        return QVariant();
    const TColumn& Column = Columns[static_cast<size_t>(Section)];
    if (Role == Qt::DisplayRole) return Column.Caption;
    if (Role == Qt::TextAlignmentRole) return QVariant::fromValue(Column.Align | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TListModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

int TListModel::AddColumn(const QString& Caption, Qt::Alignment Align) {
    const int Column = static_cast<int>(Columns.size());
    if (Column == 0) {
        // Column 0 already exists without a caption: it only gets one.
        Columns.push_back({Caption, Align});
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        return 0;
    }
    // Later columns are real insertions: with two columns present, the next one is inserted and
    // returned as column 2.
    beginInsertColumns(QModelIndex(), Column, Column);
    Columns.push_back({Caption, Align});
    endInsertColumns();
    return Column;
}

void TListModel::SetImages(const TImageList* List) {
    Images = List;
    // Only column 0 shows images, so only its cells are reported, and for the decoration role
    // alone.
    if (!Rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void TListModel::SetItems(std::vector<TListItem> Items) {
    // One reset replaces the whole listing, and views drop their selection and positions with it.
    beginResetModel();
    Rows = std::move(Items);
    endResetModel();
}

int TListModel::Append(const TListItem& Item) {
    const int Row = rowCount();
    // The new row goes after the last one: with 3 rows it becomes row 3, which is returned.
    beginInsertRows(QModelIndex(), Row, Row);
    Rows.push_back(Item);
    endInsertRows();
    return Row;
}

void TListModel::SetCaption(int Row, const QString& Caption) {
    // A row out of range is ignored, and no signal is sent.
    if (Row < 0 || Row >= rowCount()) return;
    Rows[static_cast<size_t>(Row)].Caption = Caption;
    const QModelIndex Changed = index(Row, 0);
    emit dataChanged(Changed, Changed, {Qt::DisplayRole});
}
