/*
 * Draws one month as a seven-by-seven grid and lets the mouse and the arrow keys pick a day of it.
 * CellRect is the only source of geometry: painting, hit testing and the focus rectangle all map a
 * cell number (0 to 41, week by week) to row 1 + Cell / 7 and column Cell % 7. Each change of day
 * goes through SelectCell and SetCalendarDate, which repaints and raises OnChange.
 */
#include "utilities/MonthGrid.h"

#include "utilities/CalendarMonth.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int Columns = 7;
constexpr int Rows = 7; // the header and six weeks, enough for any month

} // namespace

// The grid starts on today's date. Strong focus lets both Tab and a click give it the key events
// that keyPressEvent needs.
TMonthGrid::TMonthGrid(QWidget* Parent) : QWidget(Parent), Date(QDate::currentDate()) {
    setFocusPolicy(Qt::StrongFocus);
}

// An invalid date, or the date already held, is ignored, so OnChange fires only on a real change.
// The repaint is queued before the callback runs.
void TMonthGrid::SetCalendarDate(const QDate& NewDate) {
    if (!NewDate.isValid() || NewDate == Date) return;
    Date = NewDate;
    update();
    if (OnChange) OnChange();
}

QRect TMonthGrid::CellRect(int Row, int Column) const {
    // Each edge is worked out from the widget's size rather than from a fixed cell width, so the
    // cells tile with no gap. At width 100 the columns start at 0, 14, 28 and so on up to 85, and
    // the last one is 15 wide.
    const int Left = Column * width() / Columns;
    const int Top = Row * height() / Rows;
    return QRect(Left, Top, (Column + 1) * width() / Columns - Left, (Row + 1) * height() / Rows - Top);
}

void TMonthGrid::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), QColor(0, 255, 0));
    const QStringList Names = ShortDayNames(QLocale());
    QFont Header = font();
    Header.setBold(true);
    for (int Column = 0; Column < Columns; ++Column) {
        Painter.setFont(Header);
        Painter.setPen(Qt::black);
        Painter.drawText(CellRect(0, Column), Qt::AlignCenter, Names.value(Column));
    }
    Painter.setFont(font());
    // Cells for which DayInCell gives 0 lie outside the month and stay blank.
    for (int Cell = 0; Cell < (Rows - 1) * Columns; ++Cell) {
        const int Day = DayInCell(Date, Cell);
        if (Day == 0) continue;
        const QRect Box = CellRect(1 + Cell / Columns, Cell % Columns);
        if (Day == Date.day()) {
            // The fill starts one pixel in, so the grid lines drawn afterwards stay visible around
            // it.
            Painter.fillRect(Box.adjusted(1, 1, 0, 0), palette().color(QPalette::Highlight));
            Painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            Painter.setPen(Qt::black);
        }
        Painter.drawText(Box, Qt::AlignCenter, QString::number(Day));
    }
    Painter.setPen(QColor(0, 128, 0));
    for (int Column = 1; Column < Columns; ++Column)
        Painter.drawLine(CellRect(0, Column).topLeft(), CellRect(Rows - 1, Column).bottomLeft());
    for (int Row = 1; Row < Rows; ++Row)
        Painter.drawLine(CellRect(Row, 0).topLeft(), CellRect(Row, Columns - 1).topRight());
    if (hasFocus()) {
        // If FirstDayCell gives 3 and the day is 10, the selected cell is 12, which is row 2,
        // column 5.
        const int Selected = FirstDayCell(Date) + Date.day() - 1;
        Painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        Painter.drawRect(CellRect(1 + Selected / Columns, Selected % Columns).adjusted(2, 2, -2, -2));
    }
}

void TMonthGrid::SelectCell(int Cell) {
    if (const int Day = DayInCell(Date, Cell)) SetCalendarDate(QDate(Date.year(), Date.month(), Day));
}

void TMonthGrid::mousePressEvent(QMouseEvent* Event) {
    setFocus(Qt::MouseFocusReason);
    // Clicks in the header row match no cell, since cells start at row 1.
    const QPoint At = Event->position().toPoint();
    for (int Cell = 0; Cell < (Rows - 1) * Columns; ++Cell)
        if (CellRect(1 + Cell / Columns, Cell % Columns).contains(At)) {
            SelectCell(Cell);
            return;
        }
}

// The arrows move inside the shown month only: a step onto an empty cell or past the grid's edge
// selects nothing.
void TMonthGrid::keyPressEvent(QKeyEvent* Event) {
    const int Selected = FirstDayCell(Date) + Date.day() - 1;
    const int Column = Selected % Columns;
    switch (Event->key()) {
    case Qt::Key_Left:
        // The column test keeps Left and Right from wrapping onto the next or previous week.
        if (Column > 0) SelectCell(Selected - 1);
        break;
    case Qt::Key_Right:
        if (Column < Columns - 1) SelectCell(Selected + 1);
        break;
    case Qt::Key_Up:
        SelectCell(Selected - Columns);
        break;
    case Qt::Key_Down:
        SelectCell(Selected + Columns);
        break;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    update();
}
