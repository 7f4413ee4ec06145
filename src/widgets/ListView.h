// A pane's list of items in three view styles (small icons, list, details), multiple selection.
// Each item has a caption, sub-items shown in the detail columns, an image index into a shared
// TImageList and an optional byte string the owner keeps with it (a host name's raw bytes).
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QItemSelectionModel;
class QTreeView;
class QListView;
class QStackedLayout;
class TImageList;
class TListModel;

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

struct TListItem {
    QString Caption;
    QStringList SubItems;
    int ImageIndex = 0;
    QByteArray Data;
};

class TListView : public QWidget {
public:
    explicit TListView(QWidget* Parent = nullptr);

    void AddColumn(const QString& Caption, int Width, Qt::Alignment Align = Qt::AlignLeft);
    void SetImages(const TImageList* Images); // not owned

    // Items. Rows are numbered from 0 in the order shown.
    void Clear();
    int Count() const;
    int AddItem(const TListItem& Item);
    void SetItems(const std::vector<TListItem>& Items); // replaces every item at once
    TListItem Item(int Row) const;
    std::vector<TListItem> Items() const;
    void SetCaption(int Row, const QString& Caption);

    // Selection.
    bool Selected(int Row) const;
    void SetSelected(int Row, bool On);
    int SelCount() const;
    std::vector<int> SelectedRows() const; // in row order
    void ClearSelection();
    int ItemFocused() const; // the current row, -1 when none
    void SetItemFocused(int Row);

    TViewStyle ViewStyle() const { return Style; }
    void SetViewStyle(TViewStyle Style);

    // Drawing stops between BeginUpdate and EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The widget that has the keyboard focus in the current style.
    QWidget* FocusWidget() const;

    QSize sizeHint() const override;

    // Events, called only when assigned.
    std::function<void()> OnEnter;                                 // focus came into the pane
    std::function<void()> OnDblClick;                              // double click on an item
    std::function<void(int Key, Qt::KeyboardModifiers)> OnKeyDown; // every key pressed
    std::function<void(QChar Key)> OnKeyPress;     // characters; Enter as '\r', Ctrl+Enter as '\n'
    std::function<void(int Column)> OnColumnClick; // header click (details style)

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    struct TSpan {
        int First;
        int Last;
    };
    const std::vector<TSpan>& SelectedSpans() const; // rows of the selection, sorted and joined
    void FlushSelection();                           // hands the gathered selection to the views
    void ShapeIconView(); // fits the icon and list styles to the style and the font
    void ShowStyle();

    TListModel* Model;
    QItemSelectionModel* Selection;
    QTreeView* Details;
    QListView* Other;
    QStackedLayout* Stack;
    const TImageList* Images = nullptr;
    TViewStyle Style = TViewStyle::vsReport;
    int UpdateDepth = 0;    // BeginUpdate calls not yet ended
    bool Switching = false; // the focus moves between the pane's own views
    // The whole selection, one flag per row, while changes wait to reach the views; empty otherwise.
    std::vector<char> Pending;
    bool FlushPosted = false;
    mutable std::vector<TSpan> SpanCache; // what SelectedSpans last found
    mutable bool SpansValid = false;      // SpanCache still describes the views' selection
};
