// The registers' rounding and range, and the texts the display reads and shows.
#include "utilities/FloatRegister.h"
#include "UtilityScopes.h"
#include "platform/Errors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// ldexp scales 1 by an exact power of two, so the result carries no rounding.
long double Pow2(int Exponent) {
    return std::ldexp(1.0L, Exponent);
}

// Returns the message of the exception RoundToRegister throws, or an empty string when it returns
// normally, so overflow and invalid cases compare as texts.
QString ErrorOf(long double Value) {
    try {
        RoundToRegister(Value);
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}

TEST(FloatRegister, RangeIsTwoToTheMinus128UpToAbout1Point7014E38) {
    // The smallest magnitude is exactly 2^-128, about 2.9387e-39. The largest, about 1.70141e38,
    // is 2^127 - 2^87: with forty significant bits one ulp at that exponent is 2^(126 - 39) =
    // 2^87.
    EXPECT_EQ(RegisterMin(), Pow2(-128));
    EXPECT_NEAR(static_cast<double>(RegisterMin()), 2.9387e-39, 0.0001e-39);
    EXPECT_NEAR(static_cast<double>(RegisterMax()), 1.70141e38, 0.00001e38);
}

TEST(FloatRegister, RoundsToFortyBitsWithHalfwayCasesToEven) {
    struct TCase {
        const char* Name;
        long double Value;
        long double Expected;
    };
    const long double One = 1;
    // One ulp above 1 is 2^-39. 1 + 2^-40 is exactly halfway and goes to the even neighbour 1,
    // while 1 + 3 x 2^-40 lies halfway between 1 + 2^-39 and 1 + 2^-38 and goes to the latter,
    // whose last bit is 0. Past 2^40 the ulp is 2, so 2^40 + 1 is a tie and goes to 2^40.
    const TCase Cases[] = {
        {"one", One, One},
        {"one ulp above one", One + Pow2(-39), One + Pow2(-39)},
        {"half an ulp above one goes to even", One + Pow2(-40), One},
        {"three halves of an ulp go to even", One + 3 * Pow2(-40), One + 2 * Pow2(-39)},
        {"a little over half an ulp goes up", One + Pow2(-40) + Pow2(-60), One + Pow2(-39)},
        {"largest exact integer", Pow2(40) - 1, Pow2(40) - 1},
        {"integer past the significand", Pow2(40) + 1, Pow2(40)},
        {"negative", -(One + Pow2(-40) + Pow2(-60)), -(One + Pow2(-39))},
        {"smallest", RegisterMin(), RegisterMin()},
        {"just below the smallest rounds up to it", RegisterMin() * (One - Pow2(-45)), RegisterMin()},
        {"half the smallest underflows", RegisterMin() / 2, 0},
        {"negative underflow", -RegisterMin() / 3, 0},
        {"largest", RegisterMax(), RegisterMax()},
        {"less than half an ulp over the largest", RegisterMax() + Pow2(85), RegisterMax()},
        {"zero", 0, 0},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(RoundToRegister(Case.Value), Case.Expected) << Case.Name;
}

TEST(FloatRegister, OverflowAndNotANumberRaiseTheRuntimesErrors) {
    // Any result whose magnitude rounds to 2^127 or beyond, negative or infinite ones included,
    // raises the same overflow text; a NaN raises the invalid-operation text instead.
    EXPECT_EQ(ErrorOf(RegisterMax() + Pow2(86)), "Débordement flottant"); // halfway, to even: 2^127
    EXPECT_EQ(ErrorOf(Pow2(127)), "Débordement flottant");
    EXPECT_EQ(ErrorOf(-Pow2(200)), "Débordement flottant");
    EXPECT_EQ(ErrorOf(HUGE_VALL), "Débordement flottant");
    EXPECT_EQ(ErrorOf(std::nanl("")), "Opération flottante incorrecte");
}

TEST(FloatRegister, ReadsNumbersWithTheGivenSeparator) {
    struct TCase {
        const char* Text;
        long double Expected;
    };
    // An accepted text may have surrounding spaces, a sign, digits on either side of the separator
    // and an exponent written E or e.
    const TCase Cases[] = {
        {"12", 12},          {" -1,5 ", -1.5L}, {"+3", 3},  {",5", 0.5L}, {"1,", 1},
        {"1,5E-7", 1.5e-7L}, {"2e3", 2000},     {"007", 7}, {"0", 0},
    };
    for (const TCase& Case : Cases) {
        // Preset to -99, so a successful read that leaves Value untouched is caught.
        long double Value = -99;
        EXPECT_TRUE(TextToFloat(QString::fromUtf8(Case.Text), QLatin1Char(','), Value)) << Case.Text;
        EXPECT_EQ(Value, Case.Expected) << Case.Text;
    }
    // Refused: an empty text, a lone separator or sign, two separators, the wrong separator, an
    // exponent without digits or without a mantissa, a doubled sign and an inner space.
    for (const char* Text : {"", ",", "-", "1,5,5", "1.5", "abc", "1E", "--1", "1 2", "E5"}) {
        long double Value = 0;
        EXPECT_FALSE(TextToFloat(QString::fromUtf8(Text), QLatin1Char(','), Value)) << Text;
    }
    long double Value = 0;
    EXPECT_TRUE(TextToFloat("1.5", QLatin1Char('.'), Value));
    EXPECT_EQ(Value, 1.5L);
}

TEST(FloatRegister, NumbersBeyondTheExtendedFormatReadAsInfinityOrZero) {
    long double Value = 0;
    // Texts far beyond the long double range are accepted rather than refused and give infinity or
    // zero of the matching sign; 1000E-6000 is 10^-5997 and 0,001E6000 is 10^5997.
    ASSERT_TRUE(TextToFloat("1" + QString(6000, QLatin1Char('0')), QLatin1Char(','), Value));
    EXPECT_TRUE(std::isinf(Value));
    ASSERT_TRUE(TextToFloat("-1" + QString(6000, QLatin1Char('0')) + ",5", QLatin1Char(','), Value));
    EXPECT_TRUE(std::isinf(Value) && Value < 0);
    ASSERT_TRUE(TextToFloat("0," + QString(6000, QLatin1Char('0')) + "1", QLatin1Char(','), Value));
    EXPECT_EQ(Value, 0);
    ASSERT_TRUE(TextToFloat("1000E-6000", QLatin1Char(','), Value));
    EXPECT_EQ(Value, 0);
    ASSERT_TRUE(TextToFloat("0,001E6000", QLatin1Char(','), Value));
    EXPECT_TRUE(std::isinf(Value));
}

TEST(FloatRegister, FullTextsUseFixedNotationBetweenTenToTheMinus5AndTheDigits) {
    struct TCase {
        long double Value;
        int Digits;
        const char* Expected;
    };
    // Fixed notation covers magnitudes from 1e-5 up to values with Digits integer digits; others
    // use an exponent written E with no plus sign and no leading zeros. 1e15 has sixteen digits at
    // fifteen, hence 1E15, and 99.96 at three digits rounds to 100 with the trailing zeros
    // dropped.
    const TCase Cases[] = {
        {0, 15, "0"},           {12, 15, "12"},          {3.5L, 15, "3,5"},
        {-2.5L, 15, "-2,5"},    {0.25L, 15, "0,25"},     {1.0L / 3, 15, "0,333333333333333"},
        {1e-5L, 15, "0,00001"}, {1.5e-7L, 15, "1,5E-7"}, {123456789012345.0L, 15, "123456789012345"},
        {1e15L, 15, "1E15"},    {2e20L, 15, "2E20"},     {-1.25e-30L, 15, "-1,25E-30"},
        {99.96L, 3, "100"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(FloatToText(Case.Value, Case.Digits, QLatin1Char(',')), Case.Expected) << Case.Expected;
}

TEST(FloatRegister, TrimmedTextsDropTheRegistersNoise) {
    const auto Register = [](long double Value) { return RoundToRegister(Value); };
    struct TCase {
        const char* Name;
        long double Value;
        const char* Expected;
    };
    // Fixed texts keep twelve significant digits, so the register noise in 0.1 + 0.2 disappears
    // and 2/3 rounds its last digit up to 7. Exponent texts shorten the mantissa to fit fifteen
    // characters, as in -1,23456789E-15 and 2,938735877E-39.
    const TCase Cases[] = {
        {"0.1 + 0.2", Register(Register(0.1L) + Register(0.2L)), "0,3"},
        {"1/3", Register(1.0L / 3), "0,333333333333"},
        {"-1/3 in fifteen characters", Register(-1.0L / 3), "-0,333333333333"},
        {"2/3", Register(2.0L / 3), "0,666666666667"},
        {"1/3 * 3", Register(Register(1.0L / 3) * 3), "1"},
        {"twelve-digit integer", 123456789012.0L, "123456789012"},
        {"small", Register(-1.23456789012e-15L), "-1,23456789E-15"},
        {"large", Register(1.7e38L), "1,7E38"},
        {"smallest", RegisterMin(), "2,938735877E-39"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(TrimmedText(Case.Value, QLatin1Char(',')), Case.Expected) << Case.Name;
}

TEST(FloatRegister, TrimmedTextsStayWithinFifteenCharactersAndReadBack) {
    // Exponent steps of 7 from -128 to 126 sweep the register's range with fractions of both
    // signs; each text must fit fifteen characters and read back within a relative 1e-8.
    for (int Exponent = -128; Exponent <= 126; Exponent += 7)
        for (const long double Fraction : {1.0L / 3, -2.0L / 7, 0.999999999999L, -1.0L / 9}) {
            const long double Value = RoundToRegister(std::ldexp(Fraction, Exponent));
            // Values that underflow to zero are skipped, since the ratio below would divide by
            // zero.
            if (Value == 0) continue;
            const QString Text = TrimmedText(Value, QLatin1Char(','));
            EXPECT_LE(Text.size(), 15) << Text.toStdString();
            long double Read = 0;
            ASSERT_TRUE(TextToFloat(Text, QLatin1Char(','), Read)) << Text.toStdString();
            EXPECT_NEAR(static_cast<double>(Read / Value), 1.0, 1e-8) << Text.toStdString();
        }
}

} // namespace
