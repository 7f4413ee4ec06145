/*
 * A mask dialog with a single edit field. The caller fills the field with Init, runs the dialog,
 * then reads Result, which gives the text only when the dialog was accepted. OK, Cancel and Escape
 * close the dialog, and pressing Enter in the field accepts it.
 */
#include "dialogs/FixFiltre.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFixFiltre::TFixFiltre(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("FixFiltre");
    resize(349, 113);
    auto* label = new QLabel("Filtre de sélection (ex : *.exe ou *.*", this);
    label->move(16, 16);
    label->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(16, 41, 121, Edit1->sizeHint().height());
    // The filter catches Return and Enter in the field and accepts the dialog directly. The
    // buttons below are not auto-default, so no button takes the key instead.
    Edit1->installEventFilter(this);
    BtnCancel = new QPushButton("Annuler", this);
    BtnCancel->setGeometry(247, 15, 75, 25);
    BtnCancel->setAutoDefault(false);
    BtnOk = new QPushButton("OK", this);
    BtnOk->setGeometry(247, 47, 75, 25);
    BtnOk->setAutoDefault(false);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too
}

void TFixFiltre::Init(const QString& Mask) {
    Edit1->setText(Mask);
}

QString TFixFiltre::Result() const {
    // This reads the dialog's result code, so it only means something after the dialog has closed.
    // A rejected dialog gives an empty text.
    return result() == Accepted ? Edit1->text() : QString();
}

bool TFixFiltre::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit1 && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept(); // the key itself goes no further
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
