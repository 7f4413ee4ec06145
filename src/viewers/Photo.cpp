/*
 * Shows one picture file at its own size in a scroll area in a fixed-size window: Init stores the
 * path and calls Charge, which loads the picture, sizes the label and the window to it, and places
 * the frame again.
 */
#include "viewers/Photo.h"

#include "viewers/Picture.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

TPhoto::TPhoto(QWidget* Parent) : TViewerWindow(Parent) {
    setWindowTitle("Voir image");
    // Until a picture loads, the window is only the 25 × 40 margin.
    setFixedSize(PhotoClientSize(QSize(0, 0)));
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1 = new QLabel;
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Image1);
    SetContent(ScrollBox1);
    SetEscapeCloses(true);
}

void TPhoto::Init(const QString& Path) {
    FileName = Path;
    Charge();
}

void TPhoto::Charge() {
    const QImage Picture = LoadPicture(FileName);
    Image1->setPixmap(QPixmap::fromImage(Picture));
    Image1->resize(Picture.size());
    setWindowTitle(FileName);
    setFixedSize(PhotoClientSize(Picture.size()));
    Place();
}
