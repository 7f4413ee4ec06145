#include "app/ProgramPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A thick arrow along the x axis from 0 to Length, pointing right; the caller turns and places it.
QPainterPath Arrow(double Length, double Thickness) {
    const double Head = Thickness * 1.6;
    QPainterPath Path;
    Path.moveTo(0, -Thickness / 2);
    Path.lineTo(Length - Head, -Thickness / 2);
    Path.lineTo(Length - Head, -Head);
    Path.lineTo(Length, 0);
    Path.lineTo(Length - Head, Head);
    Path.lineTo(Length - Head, Thickness / 2);
    Path.lineTo(0, Thickness / 2);
    Path.closeSubpath();
    return Path;
}

} // namespace

// Drawn on a 100 x 100 grid and scaled: a folder on the left, a server on the right, and two arrows
// between them for sending and fetching.
QPixmap ProgramPicture(int Size) {
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(Size / 100.0, Size / 100.0);

    QLinearGradient Back(0, 0, 0, 100);
    Back.setColorAt(0, QColor(250, 250, 250));
    Back.setColorAt(1, QColor(200, 210, 225));
    P.setPen(QPen(QColor(60, 60, 90), 2));
    P.setBrush(Back);
    P.drawRoundedRect(QRectF(2, 2, 96, 96), 14, 14);

    // The local folder.
    P.setPen(QPen(QColor(130, 90, 0), 1.5));
    P.setBrush(QColor(240, 190, 40));
    QPainterPath Folder;
    Folder.moveTo(10, 34);
    Folder.lineTo(22, 34);
    Folder.lineTo(26, 39);
    Folder.lineTo(42, 39);
    Folder.lineTo(42, 70);
    Folder.lineTo(10, 70);
    Folder.closeSubpath();
    P.drawPath(Folder);

    // The host: a tower with two drive slots.
    P.setPen(QPen(QColor(20, 40, 80), 1.5));
    P.setBrush(QColor(40, 90, 160));
    P.drawRoundedRect(QRectF(62, 24, 28, 52), 3, 3);
    P.setBrush(QColor(180, 210, 240));
    P.drawRect(QRectF(67, 32, 18, 4));
    P.drawRect(QRectF(67, 41, 18, 4));
    P.setBrush(QColor(90, 220, 90));
    P.drawEllipse(QPointF(76, 66), 3, 3);

    // Sending (to the right) and fetching (to the left).
    P.setPen(QPen(QColor(0, 60, 0), 1));
    P.setBrush(QColor(30, 170, 60));
    P.save();
    P.translate(40, 28);
    P.drawPath(Arrow(24, 6));
    P.restore();
    P.setPen(QPen(QColor(100, 0, 0), 1));
    P.setBrush(QColor(210, 50, 40));
    P.save();
    P.translate(64, 84);
    P.rotate(180);
    P.drawPath(Arrow(24, 6));
    P.restore();

    P.setPen(QColor(20, 40, 80));
    QFont Font("Arial");
    Font.setBold(true);
    Font.setPixelSize(11);
    P.setFont(Font);
    P.drawText(QRectF(4, 4, 92, 18), Qt::AlignCenter, "FTP");
    return Picture;
}
