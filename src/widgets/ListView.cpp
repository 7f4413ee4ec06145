#include "widgets/ListView.h"

#include "widgets/ListModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>

namespace {

constexpr int SmallIconSize = 16;
constexpr int LargeIconSize = 32;

// Gives every item the same size when asked, so the small-icon style lines its items up.
class TCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return Cell.isValid() ? Cell : QStyledItemDelegate::sizeHint(Option, Index);
    }

    QSize Cell; // invalid for each item's own size
};

void SetUpView(QAbstractItemView* View) {
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setDragEnabled(false);
    View->setIconSize(QSize(SmallIconSize, SmallIconSize));
}

} // namespace

TListView::TListView(QWidget* Parent)
    : QWidget(Parent), Model(new TListModel(this)), Selection(new QItemSelectionModel(Model, this)),
      Details(new QTreeView(this)), Other(new QListView(this)), Stack(new QStackedLayout(this)) {
    // A model reset clears the selection without a signal from the selection model.
    const auto Forget = [this] { SpansValid = false; };
    connect(Selection, &QItemSelectionModel::selectionChanged, this, Forget);
    connect(Model, &QAbstractItemModel::modelReset, this, Forget);
    connect(Model, &QAbstractItemModel::rowsInserted, this, Forget);
    connect(Model, &QAbstractItemModel::columnsInserted, this, Forget);

    SetUpView(Details);
    Details->setModel(Model);
    Details->setSelectionModel(Selection);
    Details->setRootIsDecorated(false);
    Details->setItemsExpandable(false);
    Details->setUniformRowHeights(true);
    Details->setAllColumnsShowFocus(true);
    // Sorting is the owner's: a header click only reports the column.
    Details->setSortingEnabled(false);
    Details->header()->setSectionsClickable(true);
    Details->header()->setSectionsMovable(false);
    Details->header()->setStretchLastSection(false);
    connect(Details->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        if (OnColumnClick) OnColumnClick(Column);
    });

    SetUpView(Other);
    Other->setItemDelegate(new TCellDelegate(Other));
    Other->setModel(Model);
    Other->setSelectionModel(Selection);

    Stack->setContentsMargins(0, 0, 0, 0);
    Stack->addWidget(Details);
    Stack->addWidget(Other);

    for (QAbstractItemView* View :
         {static_cast<QAbstractItemView*>(Details), static_cast<QAbstractItemView*>(Other)}) {
        View->installEventFilter(this);
        View->viewport()->installEventFilter(this);
    }
    ShowStyle();
}

void TListView::AddColumn(const QString& Caption, int Width, Qt::Alignment Align) {
    const int Column = Model->AddColumn(Caption, Align);
    Details->header()->resizeSection(Column, Width);
}

void TListView::SetImages(const TImageList* List) {
    Images = List;
    Model->SetImages(List);
}

void TListView::Clear() {
    SetItems({});
}

int TListView::Count() const {
    return Model->rowCount();
}

int TListView::AddItem(const TListItem& Item) {
    if (!Pending.empty()) Pending.push_back(0);
    return Model->Append(Item);
}

void TListView::SetItems(const std::vector<TListItem>& Items) {
    Pending.clear(); // the reset clears the selection
    Model->SetItems(Items);
}

TListItem TListView::Item(int Row) const {
    if (Row < 0 || Row >= Count()) return TListItem();
    return Model->Items()[static_cast<size_t>(Row)];
}

std::vector<TListItem> TListView::Items() const {
    return Model->Items();
}

void TListView::SetCaption(int Row, const QString& Caption) {
    Model->SetCaption(Row, Caption);
}

// A row counts as selected when its column 0 is, the one cell every style shows.
bool TListView::Selected(int Row) const {
    if (Row < 0 || Row >= Count()) return false;
    if (!Pending.empty()) return Pending[static_cast<size_t>(Row)] != 0;
    const std::vector<TSpan>& Spans = SelectedSpans();
    const auto After = std::upper_bound(Spans.begin(), Spans.end(), Row,
                                        [](int Key, const TSpan& Span) { return Key < Span.First; });
    return After != Spans.begin() && Row <= std::prev(After)->Last;
}

// Qt's selection costs a walk of all its ranges for every change, so selecting thousands of rows one
// by one (select all, invert, a comparison) would take seconds. The changes are gathered in a
// snapshot of the whole selection instead and handed over at once: from the event loop, at
// EndUpdate, or before the user's next click or key.
void TListView::SetSelected(int Row, bool On) {
    if (Row < 0 || Row >= Count() || Selected(Row) == On) return;
    if (Pending.empty()) {
        std::vector<char> Snapshot(static_cast<size_t>(Count()), 0);
        for (const TSpan& Span : SelectedSpans())
            std::fill(Snapshot.begin() + Span.First, Snapshot.begin() + Span.Last + 1, 1);
        Pending = std::move(Snapshot);
    }
    Pending[static_cast<size_t>(Row)] = On ? 1 : 0;
    if (!FlushPosted) {
        FlushPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { FlushSelection(); }, Qt::QueuedConnection);
    }
}

void TListView::FlushSelection() {
    FlushPosted = false;
    if (Pending.empty()) return;
    const std::vector<TSpan> Wanted = SelectedSpans();
    Pending.clear();
    const int LastColumn = Model->columnCount() - 1;
    QItemSelection New;
    for (const TSpan& Span : Wanted)
        New.select(Model->index(Span.First, 0), Model->index(Span.Last, LastColumn));
    Selection->select(New, QItemSelectionModel::ClearAndSelect);
}

int TListView::SelCount() const {
    int Total = 0;
    for (const TSpan& Span : SelectedSpans())
        Total += Span.Last - Span.First + 1;
    return Total;
}

std::vector<int> TListView::SelectedRows() const {
    std::vector<int> Rows;
    for (const TSpan& Span : SelectedSpans())
        for (int Row = Span.First; Row <= Span.Last; ++Row)
            Rows.push_back(Row);
    return Rows;
}

const std::vector<TListView::TSpan>& TListView::SelectedSpans() const {
    if (!Pending.empty()) {
        SpanCache.clear();
        const int Rows = static_cast<int>(Pending.size());
        for (int Row = 0; Row < Rows; ++Row) {
            if (!Pending[static_cast<size_t>(Row)]) continue;
            if (!SpanCache.empty() && SpanCache.back().Last == Row - 1)
                SpanCache.back().Last = Row;
            else
                SpanCache.push_back({Row, Row});
        }
        SpansValid = false; // they describe the snapshot, not the views
        return SpanCache;
    }
    if (SpansValid) return SpanCache;
    std::vector<TSpan> Ranges;
    for (const QItemSelectionRange& Range : Selection->selection())
        if (Range.isValid() && Range.left() == 0) Ranges.push_back({Range.top(), Range.bottom()});
    std::sort(Ranges.begin(), Ranges.end(), [](const TSpan& A, const TSpan& B) { return A.First < B.First; });
    SpanCache.clear();
    for (const TSpan& Range : Ranges) {
        if (!SpanCache.empty() && Range.First <= SpanCache.back().Last + 1)
            SpanCache.back().Last = std::max(SpanCache.back().Last, Range.Last);
        else
            SpanCache.push_back(Range);
    }
    SpansValid = true;
    return SpanCache;
}

void TListView::ClearSelection() {
    Pending.clear();
    Selection->clearSelection();
}

int TListView::ItemFocused() const {
    const QModelIndex Current = Selection->currentIndex();
    return Current.isValid() ? Current.row() : -1;
}

void TListView::SetItemFocused(int Row) {
    if (Row < 0 || Row >= Count()) {
        Selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    Selection->setCurrentIndex(Model->index(Row, 0), QItemSelectionModel::NoUpdate);
}

void TListView::SetViewStyle(TViewStyle NewStyle) {
    if (NewStyle == Style) return;
    Style = NewStyle;
    ShowStyle();
}

void TListView::ShapeIconView() {
    if (Style == TViewStyle::vsReport) return;
    // Setting the mode resets flow, wrapping and movement, so it comes first.
    const bool Large = Style == TViewStyle::vsIcon;
    Other->setViewMode(Large ? QListView::IconMode : QListView::ListMode);
    Other->setFlow(Style == TViewStyle::vsList ? QListView::TopToBottom : QListView::LeftToRight);
    Other->setWrapping(true);
    Other->setResizeMode(QListView::Adjust);
    Other->setMovement(QListView::Static);
    Other->setWordWrap(Large);
    Other->setSpacing(Large ? 0 : 2);
    const int Icon = Large ? LargeIconSize : SmallIconSize;
    Other->setIconSize(QSize(Icon, Icon));
    // Both icon styles place items in even cells, the names cut to the cell's width.
    const QFontMetrics Metrics(font());
    Other->setGridSize(Large ? QSize(std::max(90, Metrics.averageCharWidth() * 14),
                                     LargeIconSize + 2 * Metrics.lineSpacing() + 8)
                             : QSize());
    auto* Cells = dynamic_cast<TCellDelegate*>(Other->itemDelegate());
    Cells->Cell = Style == TViewStyle::vsSmallIcon
                      ? QSize(SmallIconSize + 8 + Metrics.averageCharWidth() * 18,
                              std::max(SmallIconSize + 2, Metrics.lineSpacing()))
                      : QSize();
    Other->setUniformItemSizes(Cells->Cell.isValid());
    Other->doItemsLayout();
}

void TListView::ShowStyle() {
    ShapeIconView();

    QWidget* Shown = Style == TViewStyle::vsReport ? static_cast<QWidget*>(Details) : Other;
    // The list styles show column 0 only: keep the current item there.
    const QModelIndex Current = Selection->currentIndex();
    if (Current.isValid() && Current.column() != 0)
        Selection->setCurrentIndex(Model->index(Current.row(), 0), QItemSelectionModel::NoUpdate);

    Switching = true;
    Stack->setCurrentWidget(Shown);
    setFocusProxy(Shown);
    Switching = false;
    if (Selection->currentIndex().isValid())
        static_cast<QAbstractItemView*>(Shown)->scrollTo(Selection->currentIndex());
}

void TListView::BeginUpdate() {
    if (UpdateDepth++ > 0) return;
    Details->setUpdatesEnabled(false);
    Other->setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
    if (UpdateDepth == 0 || --UpdateDepth > 0) return;
    FlushSelection();
    Details->setUpdatesEnabled(true);
    Other->setUpdatesEnabled(true);
}

QWidget* TListView::FocusWidget() const {
    return Stack->currentWidget();
}

QSize TListView::sizeHint() const {
    const QHeaderView* Header = Details->header();
    int Width = 2 * Details->frameWidth();
    for (int Column = 0; Column < Header->count(); ++Column)
        Width += Header->sectionSize(Column);
    return QSize(std::max(Width, 200), 240);
}

void TListView::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) ShapeIconView();
}

bool TListView::eventFilter(QObject* Watched, QEvent* Event) {
    const bool IsView = Watched == Details || Watched == Other;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // The view must act on the selection as the owner left it.
        FlushSelection();
        break;
    case QEvent::FocusIn:
        if (IsView && !Switching && OnEnter) OnEnter();
        break;
    case QEvent::MouseButtonDblClick:
        FlushSelection();
        // Taken here so the view does not act on it after the owner may have refilled the rows.
        if (!IsView && OnDblClick && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            OnDblClick();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        if (!IsView) break;
        FlushSelection();
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // The keypad is no modifier for the owner: keypad Enter counts as Enter.
        const Qt::KeyboardModifiers Shift = Key->modifiers() & ~Qt::KeypadModifier;
        if (OnKeyDown) OnKeyDown(Key->key(), Shift);
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
            // Ctrl+Enter types a line feed, as the keyboard does elsewhere; the view must not also
            // act on Enter.
            if (OnKeyPress) OnKeyPress(QChar(Shift.testFlag(Qt::ControlModifier) ? '\n' : '\r'));
            return true;
        }
        if (OnKeyPress)
            for (const QChar Char : Key->text())
                if (Char != QChar(0x7f)) OnKeyPress(Char); // Delete is a key, not a character
        FlushSelection(); // what the owner selected, before the view moves on it
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}
