// The clock window "Horloge": the time and the date, ticking every second, and an editing mode in
// which the user sets them field by field and applies them to the system clock.
#pragma once

#include "utilities/ClockFields.h"

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TSpinButton;

class THorloge : public QDialog {
public:
    explicit THorloge(QWidget* Parent = nullptr);

    // ---- Handlers, public so that tests drive them as the events would.
    void FormActivate();   // starts the clock and leaves the editing mode
    void FormDeactivate(); // stops the clock
    void Timer1Timer();    // shows the current time and date
    void SetButtonClick(); // enters the editing mode, or leaves it and applies the displays
    void SpinButton1UpClick();
    void SpinButton1DownClick();

    // The editing flag of the clock's module: it lives from one clock to the next, but every
    // activation clears it.
    static bool Editing();
    // The field chosen in the selector; None at opening.
    TClockField ChosenField() const;

    QFrame* Bevel1;
    QFrame* TimeBox;
    QLabel* TimeLabel;
    QFrame* DateBox;
    QLabel* DateLabel;
    QLabel* BrandLabel; // "DODAD"
    QGroupBox* RadioGroup1;
    QRadioButton* FieldButtons[5]; // "Hr", "Mn", "Jo", "Mo", "An"
    TSpinButton* SpinButton1;
    QPushButton* SetButton;
    QPushButton* FermerButton;
    QTimer* Timer1;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void ShowNow();
    void Step(int Direction);
    void Apply();
};
