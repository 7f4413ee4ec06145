// The rows of a TListView: a table model over a vector of items, so that a whole listing is
// replaced in one reset instead of one insertion per row.
#pragma once

#include "widgets/ListView.h"

#include <QAbstractTableModel>
#include <vector>

class TListModel : public QAbstractTableModel {
public:
    // Roles that give back what the owner stored with an item.
    static constexpr int ImageIndexRole = Qt::UserRole;
    static constexpr int DataRole = Qt::UserRole + 1;

    explicit TListModel(QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // Returns the new column's number.
    int AddColumn(const QString& Caption, Qt::Alignment Align);
    void SetImages(const TImageList* List);

    const std::vector<TListItem>& Items() const { return Rows; }
    void SetItems(std::vector<TListItem> Items);
    int Append(const TListItem& Item);
    void SetCaption(int Row, const QString& Caption);

private:
    struct TColumn {
        QString Caption;
        Qt::Alignment Align;
    };
    std::vector<TColumn> Columns;
    std::vector<TListItem> Rows;
    const TImageList* Images = nullptr;
};
