// The filter dialog of the panes: the user types a file mask.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFixFiltre : public QDialog {
public:
    explicit TFixFiltre(QWidget* Parent = nullptr);

    // Fills the edit field with the current mask.
    void Init(const QString& Mask);
    // The typed text when the user confirmed, otherwise an empty text (the mask then stays as it was).
    QString Result() const;

    QLineEdit* Edit1;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
