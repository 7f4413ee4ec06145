#include "widgets/DriveItemDelegate.h"

#include <QPainter>

namespace {
constexpr int IconLeft = 4; // from the item's left edge
constexpr int TextGap = 8;  // the icon's width plus this moves the text right
} // namespace

TDriveItemDelegate::TDriveItemDelegate(QObject* Parent) : QStyledItemDelegate(Parent) {}

void TDriveItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                               const QModelIndex& Index) const {
    const bool Selected = Option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup Group =
        Option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    Painter->save();
    Painter->fillRect(Option.rect,
                      Option.palette.brush(Group, Selected ? QPalette::Highlight : QPalette::Base));

    QRect Rect = Option.rect;
    const QIcon Icon = Index.data(Qt::DecorationRole).value<QIcon>();
    if (!Icon.isNull()) {
        // Integer division truncates toward zero, also when the row is lower than the icon.
        const int Top = Rect.top() + (Rect.height() - IconSize) / 2;
        Icon.paint(Painter, QRect(Rect.left() + IconLeft, Top, IconSize, IconSize), Qt::AlignCenter,
                   Selected ? QIcon::Selected : QIcon::Normal);
        Rect.setLeft(Rect.left() + IconSize + TextGap);
    }

    // No Qt::TextShowMnemonic: a "&" in a volume label is shown, not turned into an underline.
    Painter->setFont(Option.font);
    Painter->setPen(Option.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
    Painter->drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      displayText(Index.data(Qt::DisplayRole), Option.locale));
    Painter->restore();
}

QSize TDriveItemDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const QString Text = displayText(Index.data(Qt::DisplayRole), Option.locale);
    return QSize(IconLeft + IconSize + TextGap + Option.fontMetrics.horizontalAdvance(Text) + IconLeft,
                 ItemHeight);
}
