// The image viewer: the sizing rule, each picture format, and pictures it cannot show.
#include "GifBytes.h"
#include "MetaFileBytes.h"
#include "ViewerFixture.h"

#include "viewers/Photo.h"
#include "viewers/ShowViewer.h"
#include "viewers/Texte.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Tests the picture viewer. The fixture saves a quartered picture through Qt's encoders or writes
// built bytes into the temporary folder, loads it into TPhoto with Init, and reads the shown
// pixmap back as an image. Colours are compared with a tolerance, since JPEG changes them
// slightly. Tests of refused files go through ShowViewer instead, then read the message boxes
// recorded by the scripted service and check that no window was shown.
class PhotoTest : public ViewerTest {
protected:
    // A picture of one colour with a differently coloured top-left quarter.
    static QImage Quartered(QSize Size, const QColor& Fill = Qt::blue, const QColor& Corner = Qt::red) {
        QImage Image(Size, QImage::Format_RGB32);
        Image.fill(Fill);
        // Only the top-left quarter is overwritten: for 80 x 60, that is x 0..39 and y 0..29. The
        // tests sample it at a quarter of the size (20,15) and the fill at three quarters (60,45).
        for (int Y = 0; Y < Size.height() / 2; ++Y)
            for (int X = 0; X < Size.width() / 2; ++X)
                Image.setPixelColor(X, Y, Corner);
        return Image;
    }

    // The picture saved by Qt's encoder of that format.
    QString Save(const QString& Name, QSize Size, const char* Format) {
        // Quality 100 keeps JPEG colours near the originals. A failed save is reported, but the
        // path is still returned.
        EXPECT_TRUE(Quartered(Size).save(Path(Name), Format, 100)) << Name.toStdString();
        return Path(Name);
    }

    static QImage Shown(const TPhoto& Viewer) { return Viewer.Image1->pixmap().toImage(); }

    static bool Near(const QColor& A, const QColor& B) {
        // Each channel may differ by up to 23, which absorbs the shifts of lossy encoding.
        return std::abs(A.red() - B.red()) < 24 && std::abs(A.green() - B.green()) < 24 &&
               std::abs(A.blue() - B.blue()) < 24;
    }
};

// The client adds 25 to the width and 40 to the height, capped at 640 x 500. So 100 x 100 gives
// 125 x 140, 614 x 459 gives 639 x 499 just under the cap, and 615 x 460 reaches 640 x 500
// exactly.
TEST_F(PhotoTest, ClientAreaFollowsThePictureUpTo640By500) {
    const struct {
        QSize Picture, Client;
    } Cases[] = {
        {{700, 300}, {640, 340}}, {{100, 100}, {125, 140}},  {{614, 459}, {639, 499}},
        {{615, 460}, {640, 500}}, {{1200, 900}, {640, 500}},
    };
    for (const auto& Case : Cases) {
        TPhoto Viewer;
        EXPECT_EQ(Viewer.windowTitle(), "Voir image");
        const QString File = Save("sized.bmp", Case.Picture, "BMP");
        Viewer.Init(File);
        EXPECT_EQ(Viewer.size(), Case.Client) << Case.Picture.width() << "x" << Case.Picture.height();
        EXPECT_EQ(Viewer.minimumSize(), Viewer.maximumSize()); // a fixed dialog frame
        EXPECT_EQ(Viewer.windowTitle(), File);
        EXPECT_EQ(Viewer.FileName, File);
        EXPECT_EQ(Viewer.Image1->size(), Case.Picture);
        // The button stays 100 pixels left of the right edge: for a 640-wide client it starts at x
        // 540.
        EXPECT_EQ(Viewer.Button1->geometry(), QRect(Case.Client.width() - 100, 4, 75, 25));
    }
}

TEST_F(PhotoTest, EachFormatLoadsThroughItsDecoder) {
    TWmfBytes Wmf;
    // The rectangle's words are stored bottom, right, top, left, so it covers 0,0..40,30, the
    // top-left quarter of an 80 x 60 box. Metafiles are drawn on white, which is why their fill
    // colour is white.
    Wmf.Record(0x02FC, {0, ColorLow(Qt::red), ColorHigh(Qt::red), 0}).Record(0x012D, {0});
    Wmf.Record(0x02FA, {5, 0, 0, 0, 0}).Record(0x012D, {1}).Record(0x041B, {30, 40, 0, 0});
    TEmfBytes Emf;
    // The EMF frame of 2117 x 1588 hundredths of a millimetre at 96 per inch is about 80.0 x 60.0
    // pixels. The rectangle 0,0..40,30 in device pixels is again the top-left quarter.
    Emf.Record(39, {1, 0, ColorRefOf(Qt::red), 0}).Record(37, {1}).Record(37, {0x80000008});
    Emf.Record(43, {0, 0, 40, 30});
    const struct {
        QString Path;
        QSize Size;
        QColor Corner, Fill;
    } Cases[] = {
        {Save("picture.bmp", {80, 60}, "BMP"), {80, 60}, Qt::red, Qt::blue},
        {Write("picture.gif", GifBytes(Quartered({80, 60}))), {80, 60}, Qt::red, Qt::blue},
        {Save("picture.jpg", {80, 60}, "JPEG"), {80, 60}, Qt::red, Qt::blue},
        {Save("picture.JPEG", {80, 60}, "JPEG"), {80, 60}, Qt::red, Qt::blue},
        {Save("picture.jpe", {80, 60}, "JPEG"), {80, 60}, Qt::red, Qt::blue},
        {Save("picture.ico", {32, 32}, "ICO"), {32, 32}, Qt::red, Qt::blue},
        {Write("picture.wmf", Wmf.File(QRect(0, 0, 80, 60), 96, 2)), {80, 60}, Qt::red, Qt::white},
        {Write("picture.emf", Emf.File(QRect(0, 0, 2117, 1588), {960, 960}, {254, 254}, 2)),
         {80, 60},
         Qt::red,
         Qt::white},
    };
    for (const auto& Case : Cases) {
        TPhoto Viewer;
        Viewer.Init(Case.Path);
        const QImage Image = Shown(Viewer);
        ASSERT_EQ(Image.size(), Case.Size) << Case.Path.toStdString();
        EXPECT_TRUE(Near(Image.pixelColor(Case.Size.width() / 4, Case.Size.height() / 4), Case.Corner))
            << Case.Path.toStdString();
        EXPECT_TRUE(Near(Image.pixelColor(Case.Size.width() * 3 / 4, Case.Size.height() * 3 / 4), Case.Fill))
            << Case.Path.toStdString();
    }
}

TEST_F(PhotoTest, GreyJpegBecomesAnRgbBitmap) {
    // The test checks that an 8-bit grey picture is shown with its grey level kept, within the
    // colour tolerance.
    QImage Grey(40, 30, QImage::Format_Grayscale8);
    Grey.fill(QColor(90, 90, 90));
    ASSERT_TRUE(Grey.save(Path("grey.jpg"), "JPEG", 100));
    TPhoto Viewer;
    Viewer.Init(Path("grey.jpg"));
    EXPECT_TRUE(Near(Shown(Viewer).pixelColor(20, 15), QColor(90, 90, 90)));
}

TEST_F(PhotoTest, JpegCutShortShowsWhatCouldBeDecoded) {
    const QString Whole = Save("whole.jpg", {200, 200}, "JPEG");
    QFile File(Whole);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    TPhoto Viewer;
    // Keeps the first 60% of the bytes. The picture keeps its full 200 x 200 size, and its top
    // rows, decoded first, show the red corner.
    Viewer.Init(Write("cut.jpg", Bytes.left(Bytes.size() * 6 / 10)));
    EXPECT_EQ(Shown(Viewer).size(), QSize(200, 200));
    EXPECT_TRUE(Near(Shown(Viewer).pixelColor(10, 10), Qt::red));
}

TEST_F(PhotoTest, CorruptJpegGivesTheDecodersMessageAndNoWindow) {
    const QString Whole = Save("source.jpg", {64, 64}, "JPEG");
    QFile File(Whole);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Good = File.readAll();
    QByteArray BadMarker = Good;
    BadMarker[Good.indexOf("\xFF\xC0") + 1] = '\x01'; // the frame header's marker becomes TEM
    QByteArray Huge = Good;                           // a frame header that claims 65000 x 65000 pixels
    const qsizetype Frame = Good.indexOf("\xFF\xC0");
    // In the frame header, the two-byte marker and two-byte length are followed by one precision
    // byte, so +5 is the height and +7 the width, each set to 0xFDE8.
    for (const qsizetype At : {Frame + 5, Frame + 7}) {
        Huge[At] = '\xFD';
        Huge[At + 1] = '\xE8';
    }
    const struct {
        const char* What;
        QByteArray Bytes;
        const char* Message;
    } Cases[] = {
        {"not a JPEG at all", "GIF89a and then some", "Not a JPEG file"},
        {"an empty file", "", "Empty input file"},
        {"only the start of the header", Good.left(20), "no image"},
        {"a damaged marker", BadMarker, ""},
        {"a size too large to hold", Huge, "Insufficient memory"},
    };
    for (const auto& Case : Cases) {
        // Clearing the record before each case makes Messages and WindowsShown count that case
        // alone.
        Script.Asked.clear();
        EXPECT_FALSE(ShowViewer<TPhoto>(Write("corrupt.jpg", Case.Bytes))) << Case.What;
        ASSERT_EQ(Messages().size(), 1u) << Case.What;
        EXPECT_EQ(Messages()[0].rfind("Erreur: ", 0), 0u) << Messages()[0];
        // The damaged marker's expected text is empty and matches any message, so that case checks
        // only the prefix and that some text follows it.
        EXPECT_NE(Messages()[0].find(Case.Message), std::string::npos) << Messages()[0];
        EXPECT_GT(Messages()[0].size(), std::string("Erreur: ").size());
        EXPECT_EQ(WindowsShown(), 0);
    }
}

TEST_F(PhotoTest, UnknownExtensionGivesItsMessageAndNoWindow) {
    const struct {
        const char* Name;
        const char* Message;
    } Cases[] = {
        {"photo.xyz", "Erreur: Extension de fichier graphique inconnue (.xyz)"},
        {"photo.PcX", "Erreur: Extension de fichier graphique inconnue (.PcX)"},
        {"photo", "Erreur: Extension de fichier graphique inconnue (.)"},
        {"missing.tif", "Erreur: Extension de fichier graphique inconnue (.tif)"},
    };
    for (const auto& Case : Cases) {
        Script.Asked.clear();
        const QString File =
            QString(Case.Name).startsWith("missing") ? Path(Case.Name) : Write(Case.Name, "data");
        EXPECT_FALSE(ShowViewer<TPhoto>(File));
        EXPECT_EQ(Messages(), std::vector<std::string>{Case.Message});
        EXPECT_EQ(WindowsShown(), 0);
    }
}

TEST_F(PhotoTest, UndecodableFilesGiveTheirFormatsMessage) {
    const QByteArray Junk("This is no picture: only a line of text that no decoder would take for one.");
    const struct {
        const char* Name;
        const char* Message;
    } Cases[] = {
        {"junk.bmp", "Erreur: Image bitmap incorrecte"},
        {"junk.wmf", "Erreur: MetaFichier incorrect"},
        {"junk.emf", "Erreur: MetaFichier incorrect"},
        {"junk.ico", "Erreur: Image icône incorrecte"},
    };
    for (const auto& Case : Cases) {
        Script.Asked.clear();
        EXPECT_FALSE(ShowViewer<TPhoto>(Write(Case.Name, Junk)));
        EXPECT_EQ(Messages(), std::vector<std::string>{Case.Message});
        EXPECT_EQ(WindowsShown(), 0);
    }
    // The GIF decoder's own message.
    Script.Asked.clear();
    // The GIF decoder's wording is not fixed, so only a non-empty text after the prefix is
    // required.
    EXPECT_FALSE(ShowViewer<TPhoto>(Write("junk.gif", Junk)));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_GT(Messages()[0].size(), std::string("Erreur: ").size());
}

TEST_F(PhotoTest, LargePictureScrollsInsideTheWindow) {
    TPhoto Viewer;
    Viewer.Init(Save("wide.bmp", {700, 300}, "BMP"));
    Viewer.show();
    EXPECT_GT(Viewer.ScrollBox1->horizontalScrollBar()->maximum(), 0);
    // The scroll box spans the 640-wide client from y 33 to its bottom at 340, so it is 307 high.
    // The 700-pixel picture gives its horizontal bar a range.
    EXPECT_EQ(Viewer.ScrollBox1->geometry(), QRect(0, 33, 640, 307));
}

TEST_F(PhotoTest, EscapeClosesThePictureViewerOnly) {
    TPhoto Photo;
    Photo.Init(Save("small.bmp", {20, 20}, "BMP"));
    TTexte Texte;
    Texte.Init(Write("notes.txt", "texte"));
    for (QDialog* Window : {static_cast<QDialog*>(&Photo), static_cast<QDialog*>(&Texte)}) {
        Window->show();
        // The same key goes to both windows, and only the picture viewer closes on it; the text
        // viewer is then closed with its button.
        QTest::keyClick(Window, Qt::Key_Escape);
    }
    EXPECT_FALSE(Photo.isVisible());
    EXPECT_TRUE(Texte.isVisible());
    QTest::mouseClick(Texte.Button1, Qt::LeftButton);
    EXPECT_FALSE(Texte.isVisible());
}

} // namespace
