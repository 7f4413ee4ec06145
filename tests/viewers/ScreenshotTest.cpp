// A screenshot of each viewer on a sample file, drawn offscreen. The pictures go to a temporary
// folder, or to the folder named by DODAD_SCREENSHOT_DIR to be looked at.
#include "MetaFileBytes.h"
#include "ViewerFixture.h"
#include "ZipBytes.h"

#include "viewers/Html.h"
#include "viewers/Photo.h"
#include "viewers/Texte.h"
#include "viewers/Zip.h"

#include <QDir>
#include <QPainter>

namespace {

class ScreenshotTest : public ViewerTest {
protected:
    // Shows the window, grabs it into a PNG and gives the picture.
    QImage Shot(QDialog& Window, const QString& Name) {
        Window.show();
        const QImage Image = Window.grab().toImage();
        const QString Folder = qEnvironmentVariableIsSet("DODAD_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("DODAD_SCREENSHOT_DIR")
                                   : Path("shots");
        QDir().mkpath(Folder);
        EXPECT_TRUE(Image.save(QDir(Folder).filePath(Name + ".png"), "PNG"));
        Window.close();
        return Image;
    }

    // How many pixels of the area are dark: text drawn with real glyphs.
    static int DarkPixels(const QImage& Image, const QRect& Area) {
        int Count = 0;
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
            for (int X = Area.left(); X <= Area.right(); ++X)
                if (qGray(Image.pixel(X, Y)) < 100) ++Count;
        return Count;
    }
};

TEST_F(ScreenshotTest, EachViewerOnASampleFile) {
    TTexte Texte;
    Texte.Init(Write("lisezmoi.txt", "Dodad Ftp\r\n\r\nCe fichier de démonstration montre le visualiseur de "
                                     "texte : les lignes longues passent à la ligne suivante, les accents "
                                     "s'affichent.\r\nDernière ligne.\r\n"));
    const QImage TexteShot = Shot(Texte, "texte");
    EXPECT_EQ(TexteShot.size(), Texte.size());
    EXPECT_GT(DarkPixels(TexteShot, QRect(0, 33, 300, 60)), 50);

    THtml Html;
    Html.Init(Write("page.htm", "<html><body><h1>Dodad Ftp</h1><p>Une page <b>HTML</b> locale, en "
                                "<i>Times New Roman</i>.</p><pre>ftp&gt; get fichier.txt</pre>"
                                "<ul><li>premier</li><li>second</li></ul></body></html>"));
    const QImage HtmlShot = Shot(Html, "html");
    EXPECT_GT(DarkPixels(HtmlShot, QRect(0, 33, 300, 100)), 100);

    QImage Picture(300, 200, QImage::Format_RGB32);
    Picture.fill(QColor(40, 120, 200));
    QPainter(&Picture).fillRect(50, 50, 200, 100, QColor(250, 200, 0));
    Picture.save(Path("image.bmp"), "BMP");
    TPhoto Photo;
    Photo.Init(Path("image.bmp"));
    const QImage PhotoShot = Shot(Photo, "photo");
    EXPECT_EQ(PhotoShot.size(), QSize(325, 240));
    // The picture sits in the scrolling box under the panel, at its own size.
    EXPECT_EQ(PhotoShot.pixelColor(150, 33 + 100), QColor(250, 200, 0));

    // A metafile drawn by our own decoder: shapes in 1440 units per inch, and text.
    QByteArray Font;
    for (const int Word : {-280, 0, 0, 0, 700, 0, 0, 0, 0})
        Put16(Font, static_cast<uint16_t>(Word));
    Font += QByteArray("Arial", 6);
    QByteArray Text;
    Put16(Text, 11);
    Text += "M\xE9taFichier";
    Text += '\0';
    Put16(Text, 2200); // y
    Put16(Text, 300);  // x
    const QColor Navy(0, 0, 128), Orange(255, 140, 0), Teal(0, 128, 128);
    TWmfBytes Wmf;
    Wmf.Record(0x020B, {0, 0}).Record(0x020C, {2880, 4320});
    Wmf.Record(0x02FA, {0, 30, 0, ColorLow(Navy), ColorHigh(Navy)}).Record(0x012D, {0});
    Wmf.Record(0x02FC, {0, ColorLow(Orange), ColorHigh(Orange), 0}).Record(0x012D, {1});
    Wmf.Record(0x041B, {1300, 1600, 200, 200}); // rectangle
    Wmf.Record(0x02FC, {2, ColorLow(Teal), ColorHigh(Teal), 5}).Record(0x012D, {2});
    Wmf.Record(0x0418, {1300, 3200, 200, 1900}); // hatched ellipse
    Wmf.Record(0x01F0, {1}).Record(0x02FC, {0, ColorLow(Teal), ColorHigh(Teal), 0}).Record(0x012D, {1});
    Wmf.Record(0x081A, {1600, 3400, 1600, 4100, 2700, 4200, 1500, 3100});  // pie
    Wmf.Record(0x0325, {4, 200, 1600, 800, 1900, 1400, 1600, 2000, 1900}); // polyline
    Wmf.Record(0x02FB, Font)
        .Record(0x012D, {3})
        .Record(0x0102, {1})
        .Record(0x0209, {ColorLow(Navy), ColorHigh(Navy)});
    Wmf.Record(0x0521, Text);
    TPhoto Meta;
    Meta.Init(Write("dessin.wmf", Wmf.File(QRect(0, 0, 4320, 2880), 1440, 4)));
    const QImage MetaShot = Shot(Meta, "photo-wmf");
    EXPECT_EQ(MetaShot.size(), QSize(313, 232)); // 288 x 192 pixels
    EXPECT_EQ(MetaShot.pixelColor(60, 33 + 50), Orange);

    TZipBytes Bytes;
    Bytes.Add({"docs/", "", DosDate(2003, 1, 17), DosTime(20, 32, 34)});
    Bytes.Add({"docs/lisezmoi.txt", QByteArray(12345, 'l'), DosDate(2003, 1, 17), DosTime(20, 32, 34)});
    Bytes.Add({"images/photo.jpg", QByteArray(2048, 'p'), DosDate(2004, 6, 5), DosTime(9, 5, 0)});
    TZip Zip;
    Zip.Init(Write("archive.zip", Bytes.Archive()));
    const QImage ZipShot = Shot(Zip, "zip");
    EXPECT_EQ(ZipShot.size(), QSize(536, 343));
    EXPECT_GT(DarkPixels(ZipShot, QRect(0, 33, 536, 80)), 100);
}

} // namespace
