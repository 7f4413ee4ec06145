// Each window drawn offscreen as a person would see it: its colours where they belong and its texts
// actually drawn. With DODAD_SCREENSHOT_DIR set, the pictures are also saved there as PNG files.
#include "UtilityScopes.h"
#include "utilities/Bnotes.h"
#include "utilities/Calend.h"
#include "utilities/Horloge1.h"
#include "utilities/MonthGrid.h"
#include "utilities/Pocket1.h"

#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows the window, waits until it is exposed and grabs it as it is drawn on screen. When the
// folder variable is set, the folder is created if needed and the picture is saved under Name with
// ".png".
QImage Picture(QWidget& Window, const char* Name) {
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    const QImage Image = Window.grab().toImage();
    const QString Folder = qEnvironmentVariable("DODAD_SCREENSHOT_DIR");
    if (!Folder.isEmpty()) {
        QDir().mkpath(Folder);
        Image.save(QDir(Folder).filePath(QString::fromLatin1(Name) + ".png"));
    }
    return Image;
}

// The pixels of Area (in Window's coordinates) of exactly Colour.
int Count(const QImage& Image, const QRect& Area, const QColor& Colour) {
    int Found = 0;
    // The grab is in device pixels while Area is in the window's own pixels, so each point is
    // scaled and rounded: at a ratio of 2, point (3, 4) reads pixel (6, 8). Comparing rgb() leaves
    // alpha out.
    const qreal Scale = Image.devicePixelRatio();
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (Image.pixelColor(qRound(X * Scale), qRound(Y * Scale)).rgb() == Colour.rgb()) ++Found;
    return Found;
}

// Whether Area holds pixels of other colours than Background: something was drawn there.
bool Drawn(const QImage& Image, const QRect& Area, const QColor& Background) {
    // There are ten pixels of slack: in a 100 by 20 area, at most 1989 pixels may be Background
    // for something to count as drawn.
    return Count(Image, Area, Background) < Area.width() * Area.height() - 10;
}

QRect In(const QWidget* Widget, const QWidget& Window) {
    // mapTo gives the widget's top-left in Window's coordinates, whatever widgets lie between
    // them.
    return QRect(Widget->mapTo(&Window, QPoint(0, 0)), Widget->size());
}

class ScreenshotTest : public testing::Test {
protected:
    TLocaleScope French{QLocale(QLocale::French, QLocale::France)};
    // The time is fixed, so the clock and the calendar draw the same picture on every run.
    TFakeClock Fake{QDateTime(QDate(2024, 2, 14), QTime(9, 5, 7))};
};

TEST_F(ScreenshotTest, Clock) {
    THorloge Clock;
    const QImage Image = Picture(Clock, "horloge");
    EXPECT_EQ(Image.pixelColor(QPoint(178, 104) * Image.devicePixelRatio()).rgb(), QColor(Qt::black).rgb());
    EXPECT_GT(Count(Image, In(Clock.TimeLabel, Clock), QColor(0, 255, 0)), 50); // the digits
    EXPECT_GT(Count(Image, In(Clock.DateLabel, Clock), QColor(0, 255, 0)), 50);
    EXPECT_GT(Count(Image, In(Clock.BrandLabel, Clock), Qt::white), 50);
}

TEST_F(ScreenshotTest, Calendar) {
    TCalendrier Calendar;
    const QImage Image = Picture(Calendar, "calendrier");
    const QColor Teal(0, 128, 128);
    // The 10 by 10 corner holds 100 pixels, so almost all of them must be teal.
    EXPECT_GT(Count(Image, QRect(5, 5, 10, 10), Teal), 90);
    EXPECT_GT(Count(Image, In(Calendar.TitleLabel, Calendar), Qt::red), 50);
    const QRect Grid = In(Calendar.Calendar1, Calendar);
    EXPECT_GT(Count(Image, Grid, QColor(0, 255, 0)), Grid.width() * Grid.height() / 2);
    // CellRect is in the grid's coordinates; moving it by the grid's top-left puts it in the
    // window's.
    const QRect Header = Calendar.Calendar1->CellRect(0, 0).translated(Grid.topLeft());
    EXPECT_TRUE(Drawn(Image, Header, QColor(0, 255, 0))); // "dim."
}

TEST_F(ScreenshotTest, Calculator) {
    TPocket Pocket;
    // "12,5" is typed first so the display has text to draw.
    for (QPushButton* Key :
         {Pocket.DigitButtons[1], Pocket.DigitButtons[2], Pocket.CommaButton, Pocket.DigitButtons[5]})
        Key->click();
    const QImage Image = Picture(Pocket, "calculatrice");
    EXPECT_EQ(Image.pixelColor(QPoint(3, 100) * Image.devicePixelRatio()).rgb(), QColor(0, 128, 128).rgb());
    EXPECT_GT(Count(Image, In(Pocket.RedBar, Pocket), Qt::red), 200);
    const QRect Display = In(Pocket.Display, Pocket);
    EXPECT_GT(Count(Image, Display, QColor(192, 192, 192)), Display.width() * Display.height() / 2);
    EXPECT_TRUE(Drawn(Image, Display, QColor(192, 192, 192)));
    // Eight pixels are cut off each side to keep the button's border out, so only the caption can
    // differ from the button colour.
    EXPECT_TRUE(Drawn(Image, In(Pocket.FermerButton, Pocket).adjusted(8, 8, -8, -8),
                      Pocket.FermerButton->palette().color(QPalette::Button)));
}

TEST_F(ScreenshotTest, Notepad) {
    TBlocnotes Notes;
    Notes.Memo1->setPlainText("Serveur ftp.exemple.fr, dossier /pub\nRappeler Paul lundi");
    const QImage Image = Picture(Notes, "bloc-notes");
    const QRect Text = In(Notes.Memo1, Notes);
    const QColor Base = Notes.Memo1->palette().color(QPalette::Base);
    EXPECT_GT(Count(Image, Text, Base), Text.width() * Text.height() / 2);
    // This is the top 40 pixels of the memo, where the first line of text is drawn.
    EXPECT_TRUE(Drawn(Image, QRect(Text.topLeft(), QSize(Text.width(), 40)), Base));
}

} // namespace
