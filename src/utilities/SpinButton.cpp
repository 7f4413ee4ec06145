#include "utilities/SpinButton.h"

#include <QToolButton>

TSpinButton::TSpinButton(QWidget* Parent) : QWidget(Parent) {
    UpButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(this);
    DownButton->setArrowType(Qt::DownArrow);
    // Held down, a half goes on stepping as the user expects of a spin button.
    for (QToolButton* Half : {UpButton, DownButton}) {
        Half->setAutoRepeat(true);
        Half->setFocusPolicy(Qt::NoFocus);
    }
}

void TSpinButton::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    const int Half = height() / 2;
    UpButton->setGeometry(0, 0, width(), Half);
    DownButton->setGeometry(0, Half, width(), height() - Half);
}
