// The splash window shown while the program starts: the program picture, its name and version over
// a navy-to-teal gradient. Created first and destroyed once the frame and the session window exist.
#pragma once

#include <QWidget>

class QLabel;

class TSplash : public QWidget {
public:
    explicit TSplash(QWidget* Parent = nullptr);

    QLabel* Image1;
    QLabel* Label1; // "Dodad Ftp"
    QLabel* Label2; // "Version 2.0"
    QLabel* Label3; // the maker line

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void FormPaint();
};
