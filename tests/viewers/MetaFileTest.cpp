// The metafile decoder: picture sizes, the common drawing records of WMF and EMF, and files it
// cannot read.
#include "MetaFileBytes.h"
#include "ZipBytes.h"

#include "platform/Errors.h"
#include "viewers/MetaFile.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Builds WMF and EMF files record by record with the byte builders, hands them to TMetaFile, and
// checks the reported size, the Enhanced flag and the colour of chosen pixels in the decoded
// image. Shapes are drawn with a pen that draws nothing, so sampled pixels show only the fill, and
// each sample sits well inside or well outside its shape. Refusal turns the decoder's exception
// into its message, so tables of bad files can all be compared with one text. A seeded run of
// damaged files checks that each one is either drawn or refused with that text.
const QColor Red(255, 0, 0), Blue(0, 0, 255), Green(0, 160, 0), White(255, 255, 255);

// Decodes and renders in one step; a refusal is not caught here, so it fails the calling test.
QImage Picture(const QByteArray& Bytes) {
    return TMetaFile(Bytes).Image();
}

// The message of a file the decoder refuses; empty when it reads it.
std::string Refusal(const QByteArray& Bytes) {
    // Both the constructor and Image sit inside the try, since a bad file may be refused by
    // either; an empty result therefore means the whole decode succeeded.
    try {
        TMetaFile File(Bytes);
        File.Image();
        return std::string();
    } catch (const Exception& E) {
        return E.Message().toStdString();
    }
}

QColor At(const QImage& Image, int X, int Y) {
    return Image.pixelColor(X, Y);
}

TWmfBytes& SolidBrush(TWmfBytes& Wmf, const QColor& Color) {
    // The colour goes in as the low and high words of its COLORREF, between two zero words; Wmf is
    // returned so more records can be chained onto it.
    return Wmf.Record(0x02FC, {0, ColorLow(Color), ColorHigh(Color), 0});
}

TWmfBytes& NullPen(TWmfBytes& Wmf) {
    // Style word 5 gives a pen that draws nothing, so shapes get no outline and their edge pixels
    // carry only the fill.
    return Wmf.Record(0x02FA, {5, 0, 0, 0, 0});
}

// The size is worked out at 96 pixels per inch: 1440 x 720 units at 1440 per inch is 1 x 0.5 inch,
// so 96 x 48. At 96 per inch the box is taken as it is, and its negative origin does not change
// the size.
TEST(MetaFileTest, PlaceableBoxAndUnitsPerInchGiveTheSize) {
    const struct {
        QRect Box;
        int Inch;
        QSize Size;
    } Cases[] = {
        {QRect(0, 0, 1440, 720), 1440, QSize(96, 48)},
        {QRect(-100, -50, 200, 100), 96, QSize(200, 100)},
        {QRect(0, 0, 300, 150), 0, QSize(300, 150)}, // no units given: screen pixels
    };
    for (const auto& Case : Cases) {
        const TMetaFile File(TWmfBytes().File(Case.Box, Case.Inch, 0));
        EXPECT_FALSE(File.Enhanced());
        EXPECT_EQ(File.Size(), Case.Size) << Case.Inch;
    }
}

TEST(MetaFileTest, WmfShapesAreDrawnWithTheSelectedObjects) {
    TWmfBytes Wmf;
    // Each brush is created, selected by its place in the table and left selected until the next
    // one. Places 0 to 3 follow the order of creation, which is why the file declares 4 objects.
    SolidBrush(Wmf, Red).Record(0x012D, {0});
    NullPen(Wmf).Record(0x012D, {1});
    // Coordinates are stored last first, bottom and right before top and left, as the trailing
    // comments show.
    Wmf.Record(0x041B, {40, 40, 10, 10}); // rectangle 10,10 - 40,40
    SolidBrush(Wmf, Blue).Record(0x012D, {2});
    Wmf.Record(0x0418, {50, 90, 10, 50}); // ellipse 50,10 - 90,50
    SolidBrush(Wmf, Green).Record(0x012D, {3});
    // The leading 3 is the point count, followed by the x,y pairs (10,60), (40,60) and (25,90);
    // pixel 25,70 lies inside them.
    Wmf.Record(0x0324, {3, 10, 60, 40, 60, 25, 90}); // triangle
    const QImage Image = Picture(Wmf.File(QRect(0, 0, 100, 100), 96, 4));
    ASSERT_EQ(Image.size(), QSize(100, 100));
    EXPECT_EQ(At(Image, 25, 25), Red);
    EXPECT_EQ(At(Image, 70, 30), Blue);
    EXPECT_EQ(At(Image, 25, 70), Green);
    EXPECT_EQ(At(Image, 95, 95), White);
    // Point 52,12 is in a corner of the ellipse's box, so filling the whole box instead of the
    // ellipse would turn it blue.
    EXPECT_EQ(At(Image, 52, 12), White); // outside the ellipse, inside its box
}

TEST(MetaFileTest, WindowExtentMapsLogicalUnitsOntoThePicture) {
    TWmfBytes Wmf;
    // The 1000-unit window is mapped onto the 100-pixel box, so each pixel is 10 units and the
    // rectangle 0..500 fills pixels 0..50 only. In the box's own units the rectangle would reach
    // past the picture, and 75,75 would be red.
    Wmf.Record(0x020B, {0, 0}).Record(0x020C, {1000, 1000}); // window 1000 x 1000 units
    SolidBrush(Wmf, Red).Record(0x012D, {0});
    NullPen(Wmf).Record(0x012D, {1});
    Wmf.Record(0x041B, {500, 500, 0, 0});
    const QImage Image = Picture(Wmf.File(QRect(0, 0, 100, 100), 96, 2));
    EXPECT_EQ(At(Image, 25, 25), Red);
    EXPECT_EQ(At(Image, 75, 75), White);
}

TEST(MetaFileTest, NewObjectsTakeTheLowestFreePlaceOfTheTable) {
    TWmfBytes Wmf;
    SolidBrush(Wmf, Red);
    SolidBrush(Wmf, Blue);
    Wmf.Record(0x01F0, {0}); // delete the red brush: place 0 is free again
    SolidBrush(Wmf, Green);  // so the green one takes place 0, not 2
    NullPen(Wmf);            // and the pen place 2
    Wmf.Record(0x012D, {0}).Record(0x012D, {2});
    Wmf.Record(0x041B, {100, 100, 0, 0});
    const QImage Image = Picture(Wmf.File(QRect(0, 0, 100, 100), 96, 3));
    EXPECT_EQ(At(Image, 50, 50), Green);
}

TEST(MetaFileTest, WmfTextIsDrawnInTheSelectedFontAndColour) {
    QByteArray Font;
    // The font's words hold a height of -20 and a weight of 700 among zeros. The face name follows
    // with its terminating zero byte, 6 bytes in all.
    for (const int Word : {-20, 0, 0, 0, 700, 0, 0, 0, 0})
        Put16(Font, static_cast<uint16_t>(Word));
    Font += QByteArray("Arial", 6);
    QByteArray Text;
    // The text record holds the character count 7, then the string padded with a zero to an even 8
    // bytes, then y and x.
    Put16(Text, 7);
    Text += "Bonjour";
    Text += '\0';
    Put16(Text, 10); // y
    Put16(Text, 10); // x
    TWmfBytes Wmf;
    Wmf.Record(0x02FB, Font).Record(0x012D, {0});
    Wmf.Record(0x0102, {1}).Record(0x0209, {ColorLow(Blue), ColorHigh(Blue)});
    Wmf.Record(0x0521, Text);
    const QImage Image = Picture(Wmf.File(QRect(0, 0, 120, 60), 96, 1));
    int Inside = 0;
    int Outside = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QColor C = At(Image, X, Y);
            // Counts strongly blue pixels inside the box x 8..117, y 8..33, where 20-pixel text
            // starting at 10,10 lands, and separately anywhere else. Any blue outside would mean
            // text in the wrong place or size.
            if (C.blue() > 128 && C.red() < 128) (QRect(8, 8, 110, 26).contains(X, Y) ? Inside : Outside)++;
        }
    EXPECT_GT(Inside, 30);
    EXPECT_EQ(Outside, 0);
}

TEST(MetaFileTest, WmfBitmapsAreStretchedIntoPlace) {
    QByteArray Parameters;
    Put32(Parameters, 0x00CC0020); // SRCCOPY
    // The 2 x 2 source is stretched onto 100 x 100, so each source pixel fills a 50 x 50 quarter
    // and the samples at 25 and 75 hit the middle of each.
    for (const int Word : {0, 2, 2, 0, 0, 100, 100, 0, 0})
        Put16(Parameters, static_cast<uint16_t>(Word));
    // The colours are given top row first and stored bottom row first, so these checks also catch
    // rows drawn upside down.
    Parameters += DibHeader2x2() + DibBits2x2(Red, White, Blue, Green);
    const QImage Image = Picture(TWmfBytes().Record(0x0F43, Parameters).File(QRect(0, 0, 100, 100), 96, 0));
    EXPECT_EQ(At(Image, 25, 25), Red);
    EXPECT_EQ(At(Image, 75, 25), White);
    EXPECT_EQ(At(Image, 25, 75), Blue);
    EXPECT_EQ(At(Image, 75, 75), Green);
}

// A reference device of 96 pixels per inch: 960 pixels in 254 millimetres.
const QSize Device(960, 960), Millimetres(254, 254);

TEST(MetaFileTest, EmfFrameGivesTheSize) {
    // A frame of 2540 x 1270 hundredths of a millimetre is 1 x 0.5 inch, giving 96 x 48. The given
    // device, 1024 pixels in 320 mm, is about 81 pixels per inch, so the size follows the frame at
    // 96 per inch and not the device.
    const TMetaFile File(TEmfBytes().File(QRect(0, 0, 2540, 1270), QSize(1024, 768), QSize(320, 240), 1));
    EXPECT_TRUE(File.Enhanced());
    EXPECT_EQ(File.Size(), QSize(96, 48));
}

TEST(MetaFileTest, EmfShapesFollowTheMappingMode) {
    QByteArray Triangle;
    // The point record begins with four zero 32-bit bounds values and a count of 3, then the
    // points as 16-bit x,y pairs.
    for (const int Value : {0, 0, 0, 0, 3})
        Put32(Triangle, static_cast<uint32_t>(Value));
    for (const int Value : {600, 600, 1000, 600, 800, 1000}) // 16-bit points
        Put16(Triangle, static_cast<uint16_t>(Value));
    TEmfBytes Emf;
    Emf.Record(17, {8}).Record(9, {1000, 1000}).Record(11, {96, 96}); // anisotropic, 1000 units = 96 px
    Emf.Record(39, {1, 0, ColorRefOf(Red), 0}).Record(37, {1});
    Emf.Record(37, {0x80000008}); // stock null pen
    // With 1000 units onto 96 pixels, the rectangle 0..500 covers pixels 0..48, so 24,24 is red.
    // The triangle's corners become about (57.6,57.6), (96,57.6) and (76.8,96), and 77,70 lies
    // inside them.
    Emf.Record(43, {0, 0, 500, 500});
    Emf.Record(39, {2, 0, ColorRefOf(Blue), 0}).Record(37, {2});
    Emf.Record(86, Triangle);
    const QImage Image = Picture(Emf.File(QRect(0, 0, 2540, 2540), Device, Millimetres, 3));
    ASSERT_EQ(Image.size(), QSize(96, 96));
    EXPECT_EQ(At(Image, 24, 24), Red);
    EXPECT_EQ(At(Image, 77, 70), Blue);
    EXPECT_EQ(At(Image, 72, 24), White);
    EXPECT_EQ(At(Image, 24, 72), White);
}

TEST(MetaFileTest, EmfPathsAreFilled) {
    QByteArray Square;
    for (const int Value : {0, 0, 0, 0, 4})
        Put32(Square, static_cast<uint32_t>(Value));
    for (const int Value : {10, 10, 50, 10, 50, 50, 10, 50})
        Put16(Square, static_cast<uint16_t>(Value));
    TEmfBytes Emf;
    Emf.Record(39, {1, 0, ColorRefOf(Green), 0}).Record(37, {1}).Record(37, {0x80000008});
    // The same builder makes two files: the first holds the path records only, the second adds the
    // fill record after them.
    Emf.Record(59, QByteArray()).Record(86, Square).Record(60, QByteArray()); // in a path: nothing drawn yet
    const QByteArray Unfilled = Emf.File(QRect(0, 0, 2540, 2540), Device, Millimetres, 2);
    EXPECT_EQ(At(Picture(Unfilled), 30, 30), White);
    // The fill record's values are bounds in pixels. Filling the square 10..50 makes 30,30 green,
    // while 70,70 stays white.
    Emf.Record(62, {0, 0, 96, 96});
    const QImage Image = Picture(Emf.File(QRect(0, 0, 2540, 2540), Device, Millimetres, 2));
    EXPECT_EQ(At(Image, 30, 30), Green);
    EXPECT_EQ(At(Image, 70, 70), White);
}

TEST(MetaFileTest, EmfBitmapsAreStretchedIntoPlace) {
    QByteArray Parameters;
    // Bounds 0,0..96,96; destination 0,0; source 0,0 sized 2 x 2. The bitmap header sits at byte
    // 80 (an 8-byte record head plus 18 four-byte values) and is 40 bytes long. The bits sit at
    // 120 and take 16 bytes (two rows of 6 bytes, each padded to 8). Then come usage 0, the raster
    // operation and a 96 x 96 destination.
    for (const int64_t Value : {0, 0, 96, 96, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 96, 96})
        Put32(Parameters, static_cast<uint32_t>(Value));
    Parameters += DibHeader2x2() + DibBits2x2(Red, White, Blue, Green);
    const QImage Image =
        Picture(TEmfBytes().Record(81, Parameters).File(QRect(0, 0, 2540, 2540), Device, Millimetres, 0));
    EXPECT_EQ(At(Image, 24, 24), Red);
    EXPECT_EQ(At(Image, 72, 24), White);
    EXPECT_EQ(At(Image, 24, 72), Blue);
    EXPECT_EQ(At(Image, 72, 72), Green);
}

TEST(MetaFileTest, FilesThatAreNotWholeMetafilesAreRefused) {
    TWmfBytes Records;
    SolidBrush(Records, Red).Record(0x012D, {0}).Record(0x041B, {10, 10, 0, 0});
    const QByteArray Wmf = Records.File(QRect(0, 0, 100, 100), 96, 1);
    // The placeable header takes 22 bytes and the metafile header 18 more, so the first record
    // starts at byte 40, where its first 32-bit value is its size.
    const qsizetype FirstRecord = 22 + 18;
    QByteArray OtherKind = Wmf, Overlong = Wmf, Undersized = Wmf;
    // Overwrites the first word of the metafile header with 7.
    Patch16(OtherKind, 22, 7);
    // Record sizes count 16-bit words: 0x7FFF words run far past the file, and 2 words is less
    // than the 3-word head of a record.
    Patch32(Overlong, FirstRecord, 0x7FFF);
    Patch32(Undersized, FirstRecord, 2);
    const QByteArray Emf =
        TEmfBytes().Record(43, {0, 0, 10, 10}).File(QRect(0, 0, 2540, 2540), Device, Millimetres, 1);
    QByteArray EmfOverlong = Emf, EmfShortHeader = Emf;
    // The header record ends at byte 88, so 88 + 4 is the size field of the first drawing record.
    // At byte 4, the header's own size becomes 40.
    Patch32(EmfOverlong, 88 + 4, 0x7FFFFFFF);
    Patch32(EmfShortHeader, 4, 40);
    const struct {
        const char* What;
        QByteArray Bytes;
    } Cases[] = {
        {"no bytes", QByteArray()},
        {"text", QByteArray("Ceci n'est pas une image, juste du texte un peu long pour l'en-tete.")},
        {"no placeable header", Wmf.mid(22)},
        {"another kind of header", OtherKind},
        {"a record running past the end", Overlong},
        {"a record shorter than its own header", Undersized},
        {"cut inside a record", Wmf.left(Wmf.size() - 3)},
        {"an empty box", TWmfBytes().File(QRect(0, 0, 0, 0), 96, 0)},
        {"a box too large to draw", TWmfBytes().File(QRect(0, 0, 30000, 30000), 1, 0)},
        {"an enhanced record running past the end", EmfOverlong},
        {"an enhanced header too short", EmfShortHeader},
        {"an enhanced file cut inside a record", Emf.left(Emf.size() - 10)},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Refusal(Case.Bytes), "MetaFichier incorrect") << Case.What;
    // The unaltered files must decode, so the refusals above come from the changes alone.
    EXPECT_EQ(Refusal(Wmf), "");
    EXPECT_EQ(Refusal(Emf), "");
}

TEST(MetaFileTest, DamagedMetafilesAreDrawnOrRefusedNeverOverrun) {
    // Bytes of both kinds changed at random places (a fixed series): each file is either drawn or
    // refused with the decoder's message.
    TWmfBytes Wmf;
    SolidBrush(Wmf, Red).Record(0x012D, {0});
    Wmf.Record(0x0324, {3, 10, 60, 40, 60, 25, 90})
        .Record(0x0538, {2, 3, 3, 0, 0, 9, 0, 0, 9, 5, 5, 9, 5, 5, 9});
    Wmf.Record(0x0521, {4, 0x6261, 0x6463, 5, 5});
    QByteArray Square;
    for (const int Value : {0, 0, 0, 0, 4})
        Put32(Square, static_cast<uint32_t>(Value));
    for (const int Value : {10, 10, 50, 10, 50, 50, 10, 50})
        Put16(Square, static_cast<uint16_t>(Value));
    TEmfBytes Emf;
    Emf.Record(39, {1, 0, ColorRefOf(Green), 0}).Record(37, {1}).Record(86, Square).Record(91, Square);
    Emf.Record(84, {0, 0, 10, 10, 1, 0, 0, 5, 5, 2, 76, 0, 0, 0, 10, 10, 0, 0x00620061});
    const QByteArray Sources[] = {Wmf.File(QRect(0, 0, 100, 100), 96, 1),
                                  Emf.File(QRect(0, 0, 2540, 2540), Device, Millimetres, 2)};
    // The fixed seed gives the same 400 damaged files on every run, 200 from each source, each
    // with 3 bytes overwritten anywhere, headers included. A crash, another exception type or
    // another message fails the test.
    std::mt19937 Random(7);
    for (const QByteArray& Source : Sources)
        for (int Round = 0; Round < 200; ++Round) {
            QByteArray Damaged = Source;
            for (int Change = 0; Change < 3; ++Change)
                Damaged[static_cast<qsizetype>(Random() % Damaged.size())] =
                    static_cast<char>(Random() % 256);
            const std::string Message = Refusal(Damaged);
            EXPECT_TRUE(Message.empty() || Message == "MetaFichier incorrect") << Message;
        }
}

} // namespace
