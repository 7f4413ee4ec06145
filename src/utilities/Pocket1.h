// The pocket calculator window "Calculatrice": its display and buttons, driven by the mouse or the
// keyboard; the arithmetic is TPocketCalc's.
#pragma once

#include "utilities/PocketCalc.h"

#include <QDialog>
#include <QList>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

class TPocket : public QDialog {
public:
    explicit TPocket(QWidget* Parent = nullptr);

    QFrame* Panel1;  // the white panel at the top
    QFrame* Bevel1;  // the navy box around the display
    QLabel* Display; // right-aligned, on silver
    QFrame* RedBar;  // decoration beside the display
    QPushButton* DigitButtons[10];
    QPushButton* CommaButton;
    QPushButton* PlusButton;
    QPushButton* MinusButton;
    QPushButton* TimesButton;
    QPushButton* DivideButton;
    QPushButton* EqualsButton;
    QPushButton* InverseButton; // "1/x"
    QPushButton* SqrButton;
    QPushButton* ClearButton; // "C"
    QPushButton* FermerButton;

    TPocketCalc Calc;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPushButton* AddButton(const QString& Caption, int Column, int Row, std::function<void()> OnClick);
    void Press(const std::function<void()>& Key);
    void ClearClick();
    QPushButton* ButtonForKey(const QString& Text) const;

    QList<QObject*> KeyedButtons; // the buttons through which keys press other buttons
};
