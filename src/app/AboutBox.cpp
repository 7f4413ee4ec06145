#include "app/AboutBox.h"

#include "app/ProgramPicture.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("A propos");

    Panel1 = new QFrame;
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    ProgramIcon = new QLabel;
    ProgramIcon->setFixedSize(80, 80);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(ProgramPicture(80));

    ProductName = new QLabel("Dodad Ftp");
    QFont Bold = ProductName->font();
    Bold.setBold(true);
    ProductName->setFont(Bold);
    Version = new QLabel("Version 2.0");
    Copyright = new QLabel("Dodad Logiciels");
    Comments = new QLabel("Client FTP. Il transfère vos fichiers entre votre ordinateur et un serveur "
                          "distant, en toute simplicité.");
    Comments->setWordWrap(true);

    auto* Grid = new QGridLayout(Panel1);
    Grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    Grid->addWidget(ProductName, 0, 1);
    Grid->addWidget(Version, 1, 1);
    Grid->addWidget(Copyright, 2, 1);
    Grid->addWidget(Comments, 3, 0, 1, 2);
    Grid->setColumnStretch(1, 1);
    Grid->setHorizontalSpacing(16);

    OKButton = new QPushButton("OK");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Panel1);
    Layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    Panel1->setMinimumWidth(280);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Centred on the screen rather than on the frame.
void TAboutBox::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
}
