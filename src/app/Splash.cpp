/*
 * Builds the frameless splash window at a fixed size: a label holding the program picture drawn at
 * 97 pixels, then three white text labels. The window is centred on the primary screen. The labels
 * have transparent backgrounds, so the navy-to-teal gradient that FormPaint paints on every paint
 * event shows behind their text.
 */
#include "app/Splash.h"

#include "app/Gradient.h"
#include "app/ProgramPicture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {

// The transparent stylesheet background lets the gradient show through behind the text. adjustSize
// runs after setFont so that the label's size fits the text in that font.
QLabel* MakeLabel(QWidget* Parent, const QString& Text, int X, int Y, const QFont& Font) {
    auto* Label = new QLabel(Text, Parent);
    Label->setFont(Font);
    Label->setStyleSheet("color: white; background: transparent;");
    Label->move(X, Y);
    Label->adjustSize();
    return Label;
}

} // namespace

TSplash::TSplash(QWidget* Parent) : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setFixedSize(318, 221);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(Pal);

    Image1 = new QLabel(this);
    Image1->setGeometry(24, 16, 97, 97);
    Image1->setScaledContents(true);
    Image1->setPixmap(ProgramPicture(97));

    QFont Title("Arial");
    Title.setBold(true);
    Title.setPixelSize(27);
    Label1 = MakeLabel(this, "Dodad Ftp", 144, 48, Title);
    QFont Plain("Arial");
    Plain.setPixelSize(13);
    Label2 = MakeLabel(this, "Version 2.0", 144, 96, Plain);
    Label3 = MakeLabel(this, "Une réalisation Dodad Logiciels", 32, 168, Plain);

    // Subtracting the window's own centre from the centre of the screen's available area puts the
    // window's middle at the screen's middle. Without a primary screen, the window stays where it
    // was created.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TSplash::paintEvent(QPaintEvent*) {
    FormPaint();
}

// The gradient (Graduate) covers the whole client area; the labels draw over it.
void TSplash::FormPaint() {
    QPainter Canvas(this);
    for (const TBand& Band : GradientBands(height(), QColor(0, 0, 128), QColor(0, 128, 128)))
        Canvas.fillRect(0, Band.Top, width(), Band.Bottom - Band.Top, Band.Color);
}
