// The calendar's month grid: a header row of short day names, then the days of one month in weeks
// that start on Sunday, the selected day highlighted. A click or the arrow keys select another day of
// the same month; other keys go on to the window.
#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

class TMonthGrid : public QWidget {
public:
    explicit TMonthGrid(QWidget* Parent = nullptr);

    QDate CalendarDate() const { return Date; }
    void SetCalendarDate(const QDate& NewDate);

    // The cell's rectangle; Row 0 is the header row, Column 0 is Sunday.
    QRect CellRect(int Row, int Column) const;

    // Raised when the selected date changes.
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void SelectCell(int Cell);

    QDate Date;
};
