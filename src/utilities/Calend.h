// The perpetual calendar window "Calendrier": a month grid under a title, moved a month at a time by
// the "Mois" buttons or Page Up and Page Down.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TMonthGrid;

class TCalendrier : public QDialog {
public:
    explicit TCalendrier(QWidget* Parent = nullptr);

    void PrevMonthClick(); // the left "Mois", Page Up
    void NextMonthClick(); // the right "Mois", Page Down

    QFrame* Panel1; // the teal top panel
    QPushButton* PrevButton;
    QPushButton* NextButton;
    QPushButton* FermerButton;
    QLabel* TitleLabel;
    TMonthGrid* Calendar1;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CalendarChange();
};
