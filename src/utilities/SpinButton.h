// A spin button: an up half above a down half, each a button of its own.
#pragma once

#include <QWidget>

class QToolButton;

class TSpinButton : public QWidget {
public:
    explicit TSpinButton(QWidget* Parent = nullptr);

    QToolButton* UpButton;
    QToolButton* DownButton;

protected:
    void resizeEvent(QResizeEvent* Event) override;
};
