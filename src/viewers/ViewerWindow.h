// The frame the four viewers share: a 33-pixel panel along the top with the "Fermer" button, the
// content filling the rest, opened centred on the screen. Each viewer holds the path of its file.
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;

class TViewerWindow : public QDialog {
public:
    explicit TViewerWindow(QWidget* Parent = nullptr);

    // Closes the window.
    void Button1Click();

    QString FileName; // the path of the file shown
    QFrame* Panel1;
    QPushButton* Button1;

protected:
    // The control that fills the window under the panel.
    void SetContent(QWidget* Content);
    // "Fermer" at a fixed left position instead of the window's width minus 100.
    void SetButtonLeft(int Left);
    // "Fermer" is also the Escape key (otherwise Escape leaves the window open).
    void SetEscapeCloses(bool Closes) { EscapeCloses = Closes; }
    // Places the panel, the button and the content for the present size.
    void Place();

    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QWidget* Content = nullptr;
    int ButtonLeft = -1;
    bool EscapeCloses = false;
};
