// The splash window's gradient and its rounding.
#include "app/Gradient.h"
#include "app/Splash.h"

#include <QImage>
#include <QLabel>
#include <climits>
#include <gtest/gtest.h>

TEST(Gradient, MulDivRoundsToNearestWithoutOverflow) {
    struct TCase {
        int A, B, D, Expected;
    };
    const std::vector<TCase> Cases = {
        {1, 1, 2, 1},         {3, 1, 2, 2},
        {5, 1, 4, 1},         {7, 1, 4, 2},
        {128, 128, 255, 64},  {-1, 1, 2, -1},
        {-3, 1, 2, -2},       {3, -1, 2, -2},
        {-3, -1, 2, 2},       {3, 1, -2, -2},
        {-5, 1, 4, -1},       {1, 1, 0, -1},
        {INT_MAX, 2, 1, -1},  {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {221, 256, 256, 221},
    };
    // A zero divisor and a quotient outside int both give -1 (INT_MAX*2/1), while
    // INT_MAX*INT_MAX/INT_MAX gives INT_MAX, so the product must be kept wider than int before the
    // division.
    for (const TCase& C : Cases)
        EXPECT_EQ(MulDiv(C.A, C.B, C.D), C.Expected) << C.A << "*" << C.B << "/" << C.D;
}

TEST(Gradient, BandsGoFromNavyToTealWithoutGaps) {
    // A height of 1 still needs 256 bands, so most of them are empty. This is why Top may equal
    // Bottom, and only the absence of gaps and the end colours are checked.
    for (int Height : {221, 1, 600}) {
        const std::vector<TBand> Bands = GradientBands(Height, QColor(0, 0, 128), QColor(0, 128, 128));
        ASSERT_EQ(Bands.size(), 256u);
        EXPECT_EQ(Bands.front().Top, 0);
        EXPECT_EQ(Bands.front().Color, QColor(0, 0, 128));
        EXPECT_EQ(Bands.back().Bottom, Height);
        EXPECT_EQ(Bands.back().Color, QColor(0, 128, 128));
        for (size_t I = 0; I + 1 < Bands.size(); ++I) {
            EXPECT_EQ(Bands[I].Bottom, Bands[I + 1].Top) << I;
            EXPECT_LE(Bands[I].Top, Bands[I].Bottom) << I;
            // Green may only grow or stay the same from band to band, which is the path from navy
            // (green 0) to teal (green 128).
            EXPECT_LE(Bands[I].Color.green(), Bands[I + 1].Color.green()) << I;
        }
    }
    const std::vector<TBand> Bands = GradientBands(221, QColor(0, 0, 128), QColor(0, 128, 128));
    EXPECT_EQ(Bands[128].Top, 111); // 128 * 221 / 256 = 110.5: halves go up
    // Band 128 of 256 sits half way along and has green 64.
    EXPECT_EQ(Bands[128].Color, QColor(0, 64, 128));
}

TEST(Splash, LaysOutItsLabelsOverThePaintedGradient) {
    TSplash Splash;
    EXPECT_EQ(Splash.size(), QSize(318, 221));
    EXPECT_TRUE(Splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Splash.Image1->geometry(), QRect(24, 16, 97, 97));
    EXPECT_EQ(Splash.Label1->text(), "Dodad Ftp");
    EXPECT_EQ(Splash.Label1->pos(), QPoint(144, 48));
    EXPECT_EQ(Splash.Label1->font().pixelSize(), 27);
    EXPECT_TRUE(Splash.Label1->font().bold());
    EXPECT_EQ(Splash.Label2->text(), "Version 2.0");
    EXPECT_EQ(Splash.Label2->pos(), QPoint(144, 96));
    EXPECT_EQ(Splash.Label3->pos(), QPoint(32, 168));

    // The right edge at x 310 is clear of the labels, so the top row shows the first band and the
    // last row, 220 of a 221-pixel window, shows the last band.
    const QImage Shot = Splash.grab().toImage();
    EXPECT_EQ(QColor(Shot.pixel(310, 0)), QColor(0, 0, 128));
    EXPECT_EQ(QColor(Shot.pixel(310, 220)), QColor(0, 128, 128));
}
