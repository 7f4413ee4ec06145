#include "app/Gradient.h"

#include <cstdint>
#include <limits>

int MulDiv(int A, int B, int D) {
    if (D == 0) return -1;
    const int64_t Product = int64_t{A} * B;
    const bool Negative = (Product < 0) != (D < 0);
    const int64_t Num = Product < 0 ? -Product : Product;
    const int64_t Den = D < 0 ? -int64_t{D} : int64_t{D};
    const int64_t Quotient = (Num + Den / 2) / Den;
    const int64_t Result = Negative ? -Quotient : Quotient;
    if (Result > std::numeric_limits<int>::max() || Result < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(Result);
}

std::vector<TBand> GradientBands(int Height, const QColor& From, const QColor& To) {
    constexpr int BandCount = 256;
    std::vector<TBand> Bands;
    Bands.reserve(BandCount);
    for (int I = 0; I < BandCount; ++I) {
        TBand Band;
        Band.Top = MulDiv(I, Height, BandCount);
        Band.Bottom = MulDiv(I + 1, Height, BandCount);
        Band.Color = QColor(From.red() + MulDiv(I, To.red() - From.red(), BandCount - 1),
                            From.green() + MulDiv(I, To.green() - From.green(), BandCount - 1),
                            From.blue() + MulDiv(I, To.blue() - From.blue(), BandCount - 1));
        Bands.push_back(Band);
    }
    return Bands;
}
