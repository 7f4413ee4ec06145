// Printing lines of text: the layout on pages, and the PDF service that tests print with. Nothing
// here reaches a printer.
#include "platform/gui/Printing.h"
#include "platform/Errors.h"

#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The pages of a PDF file: its page objects, which Qt writes uncompressed.
int PdfPages(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return -1;
    const QString Text = QString::fromLatin1(File.readAll());
    return static_cast<int>(Text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))));
}

class PrintingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QTemporaryDir Dir;
    QFont Font{QStringLiteral("DejaVu Sans"), 12};
};

TEST_F(PrintingTest, ThePdfServiceWritesAPdfFileAndKeepsWhatItWasGiven) {
    TPdfPrinting Pdf(Dir.filePath("job.pdf"));
    SetPrintingService(&Pdf);
    Printing().Print({"première ligne", "", "troisième ligne"}, Font);
    SetPrintingService(nullptr);
    ASSERT_EQ(Pdf.Jobs.size(), 1u);
    EXPECT_EQ(Pdf.Jobs[0].Lines, QStringList({"première ligne", "", "troisième ligne"}));
    EXPECT_EQ(Pdf.Jobs[0].Font, Font);
    EXPECT_EQ(Pdf.Jobs[0].Pages, 1);
    QFile File(Pdf.FileName);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_TRUE(File.read(5) == "%PDF-");
    EXPECT_GT(File.size(), 500);
    EXPECT_EQ(PdfPages(Pdf.FileName), 1);
    EXPECT_NE(dynamic_cast<TDefaultPrinter*>(&Printing()), nullptr);
}

TEST_F(PrintingTest, AFullPageGoesOnOnANewOne) {
    QStringList Lines;
    for (int I = 1; I <= 150; ++I)
        Lines << QStringLiteral("Ligne %1").arg(I);
    TPdfPrinting Pdf(Dir.filePath("long.pdf"));
    Pdf.Print(Lines, Font);
    ASSERT_EQ(Pdf.Jobs.size(), 1u);
    EXPECT_GE(Pdf.Jobs[0].Pages, 2);
    EXPECT_EQ(PdfPages(Pdf.FileName), Pdf.Jobs[0].Pages);
}

// A line wider than the page goes on at its words: a very long one fills pages rather than running off
// the paper's edge.
TEST_F(PrintingTest, ALineWiderThanThePageGoesOnOnTheNextPrintedLines) {
    QStringList Words;
    for (int I = 0; I < 3000; ++I)
        Words << QStringLiteral("mot");
    QPdfWriter Writer(Dir.filePath("wide.pdf"));
    EXPECT_GE(PrintLines(Writer, {Words.join(' ')}, Font), 2);
}

// A font in screen pixels keeps its size on paper: 17 pixels print as 12.75 points, so about as many
// lines fit on a page as with a 12.75-point font.
TEST_F(PrintingTest, APixelFontKeepsItsScreenSize) {
    QStringList Lines;
    for (int I = 0; I < 200; ++I)
        Lines << QStringLiteral("ligne");
    QFont Pixels = Font;
    Pixels.setPixelSize(17);
    QFont Points = Font;
    Points.setPointSizeF(12.75);
    QPdfWriter PixelWriter(Dir.filePath("pixels.pdf"));
    QPdfWriter PointWriter(Dir.filePath("points.pdf"));
    EXPECT_EQ(PrintLines(PixelWriter, Lines, Pixels), PrintLines(PointWriter, Lines, Points));
}

TEST_F(PrintingTest, ADeviceThatCannotBePrintedOnRaisesAnError) {
    TPdfPrinting Pdf(Dir.filePath("absent/job.pdf"));
    EXPECT_THROW(Pdf.Print({"ligne"}, Font), Exception);
    EXPECT_TRUE(Pdf.Jobs.empty());
}

} // namespace
