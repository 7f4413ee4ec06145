// Draws one drive of the drive picker: its icon 4 pixels from the left, then its name on one line,
// an ampersand drawn as itself; every item has the same height.
#pragma once

#include <QStyledItemDelegate>

class TDriveItemDelegate : public QStyledItemDelegate {
public:
    static constexpr int IconSize = 16;

    explicit TDriveItemDelegate(QObject* Parent = nullptr);

    void SetItemHeight(int Height) { ItemHeight = Height; }
    int GetItemHeight() const { return ItemHeight; }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    int ItemHeight = IconSize + 2;
};
