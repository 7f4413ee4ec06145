/*
 * Builds the frame the viewers share: a raised panel holding the close button across the top and
 * one content widget below it, all positioned by Place. Place runs whenever the content, the
 * button's position or the window's size changes. The window centres itself on the primary screen
 * each time it is shown, and Escape closes it only when the viewer asked for that.
 */
#include "viewers/ViewerWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int PanelHeight = 33;
constexpr int ButtonFromRight = 100;

} // namespace

TViewerWindow::TViewerWindow(QWidget* Parent) : QDialog(Parent) {
    QFont Font("MS Sans Serif");
    Font.setPixelSize(13);
    setFont(Font);
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Button1 = new QPushButton("Fermer", Panel1);
    Button1->resize(75, 25);
    // Enter in the content must not close the window.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TViewerWindow::Button1Click);
}

void TViewerWindow::Button1Click() {
    close();
}

void TViewerWindow::SetContent(QWidget* Widget) {
    Content = Widget;
    Place();
}

void TViewerWindow::SetButtonLeft(int Left) {
    ButtonLeft = Left;
    Place();
}

void TViewerWindow::Place() {
    // Placed by hand, without a layout, so that the window keeps the size each viewer gives it.
    Panel1->setGeometry(0, 0, width(), PanelHeight);
    // The button sits at ButtonLeft, or 100 pixels from the right edge, and is centred vertically:
    // (33 − 25) / 2 = 4.
    Button1->move(ButtonLeft >= 0 ? ButtonLeft : width() - ButtonFromRight,
                  (PanelHeight - Button1->height()) / 2);
    if (Content) Content->setGeometry(0, PanelHeight, width(), std::max(0, height() - PanelHeight));
}

void TViewerWindow::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    Place();
}

void TViewerWindow::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TViewerWindow::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && !EscapeCloses) {
        // Accepting the key keeps QDialog from rejecting, and so closing, the window.
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
