// The splash window's background: a vertical gradient drawn as 256 solid bands.
#pragma once

#include <QColor>
#include <vector>

// A times B divided by D, rounded to the nearest integer (halves away from zero), computed in 64 bits
// so the product never overflows; -1 when D is 0 or the result does not fit, as the system's MulDiv.
int MulDiv(int A, int B, int D);

// One band: rows Top up to (not including) Bottom, filled with Color. A band may be empty when the
// height is under 256 rows.
struct TBand {
    int Top = 0;
    int Bottom = 0;
    QColor Color;
};

// The 256 bands that fill Height rows from From at the top to To at the bottom.
std::vector<TBand> GradientBands(int Height, const QColor& From, const QColor& To);
