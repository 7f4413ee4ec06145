/*
 * Models the calculator's register format in long double. RoundToRegister cuts a value to a 40-bit
 * significand and to the range from 2^-128 to RegisterMax. TextToFloat checks the display's text
 * by hand, rebuilds it with "." as the separator, and parses it with std::from_chars. FloatToText
 * builds fixed or scientific text from to_chars' scientific output, and TrimmedText shortens the
 * result to fit the display. A parsed value beyond even long double comes back as a signed
 * infinity or zero, which RoundToRegister turns into an overflow error or 0.
 */
#include "utilities/FloatRegister.h"

#include "platform/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// 2^40 is about 1.1 x 10^12, hence about 12 reliable decimal digits.
constexpr int SignificandBits = 40;
constexpr int MinExponent = -128;      // RegisterMin is 2^MinExponent
constexpr int MaxExponent = 127;       // every register is below 2^MaxExponent
constexpr int ShownDigits = 12;        // decimal digits a register holds reliably
constexpr qsizetype LongestShown = 15; // characters of a shown result

bool IsBlank(QChar C) {
    return C == QLatin1Char(' ') || C == QLatin1Char('\t');
}

bool IsDigit(QChar C) {
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// Whether a number written as [-]digits[.digits][e[-]digits], too far from 1 for the extended format,
// is beyond it on the large side rather than the small.
bool BeyondExtendedIsLarge(const std::string& Number) {
    // The only input is a string built by TextToFloat, so it holds only digits, at most one ".", a
    // leading "-", and an "e" exponent.
    const std::size_t E = Number.find('e');
    const std::size_t Start = Number.front() == '-' ? 1 : 0;
    const std::string Mantissa = Number.substr(Start, E == std::string::npos ? E : E - Start);
    long long Exponent = 0;
    if (E != std::string::npos) {
        const bool Negative = Number.compare(E + 1, 1, "-") == 0;
        // Accumulation stops at one million, so a long run of exponent digits cannot overflow;
        // past that the exponent's sign alone decides.
        for (std::size_t I = E + (Negative ? 2 : 1); I < Number.size() && Exponent < 1000000; ++I)
            Exponent = Exponent * 10 + (Number[I] - '0');
        if (Negative) Exponent = -Exponent;
    }
    // With no "." the point sits after the last digit.
    const std::size_t Point = std::min(Mantissa.find('.'), Mantissa.size());
    const std::size_t FirstSignificant = Mantissa.find_first_not_of("0.");
    if (FirstSignificant == std::string::npos) return false; // zero
    // The power of ten of the first significant digit, plus one.
    const long long Magnitude = FirstSignificant < Point
                                    ? static_cast<long long>(Point - FirstSignificant)
                                    : -static_cast<long long>(FirstSignificant - Point - 1);
    // For "0.00123e-5": Point 1, FirstSignificant 4, Magnitude -(4 - 1 - 1) = -2, plus -5 gives
    // -7, so small. For "123e4000": 3 + 4000 > 0, so large.
    return Magnitude + Exponent > 0;
}

} // namespace

long double RegisterMin() {
    // 2^-128, about 2.94 x 10^-39.
    return std::ldexp(1.0L, MinExponent);
}

long double RegisterMax() {
    // (2^40 - 1) x 2^87 = (1 - 2^-40) x 2^127, about 1.7014 x 10^38.
    return std::ldexp(std::ldexp(1.0L, SignificandBits) - 1, MaxExponent - SignificandBits);
}

long double RoundToRegister(long double Value) {
    if (std::isnan(Value)) throw Exception(QStringLiteral("Opération flottante incorrecte"));
    if (std::isinf(Value)) throw Exception(QStringLiteral("Débordement flottant"));
    if (Value == 0) return 0;
    int Exponent = 0;
    const long double Fraction = std::frexp(Value, &Exponent); // 0.5 <= |Fraction| < 1
    // The default rounding mode takes halfway cases to the even neighbour.
    const long double Significand = std::nearbyint(std::ldexp(Fraction, SignificandBits));
    const long double Rounded = std::ldexp(Significand, Exponent - SignificandBits);
    // The check comes after rounding, so a value just below 2^127 that rounds up to 2^127
    // overflows.
    if (std::fabs(Rounded) > RegisterMax()) throw Exception(QStringLiteral("Débordement flottant"));
    // Magnitudes below the minimum go to exact zero, not to smaller values.
    if (std::fabs(Rounded) < RegisterMin()) return 0;
    return Rounded;
}

bool TextToFloat(const QString& Text, QChar DecimalSeparator, long double& Value) {
    qsizetype I = 0;
    const qsizetype End = Text.size();
    while (I < End && IsBlank(Text[I]))
        ++I;
    std::string Number;
    // A "+" is dropped and a "-" is kept.
    if (I < End && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-'))) {
        if (Text[I] == QLatin1Char('-')) Number += '-';
        ++I;
    }
    int Digits = 0;
    bool Separator = false;
    for (; I < End; ++I) {
        if (IsDigit(Text[I])) {
            Number += static_cast<char>(Text[I].unicode());
            ++Digits;
        } else if (Text[I] == DecimalSeparator && !Separator) {
            Number += '.';
            Separator = true;
        } else {
            break;
        }
    }
    // "-" or "," alone fails here; ",5" passes, since only digits are counted.
    if (Digits == 0) return false;
    if (I < End && (Text[I] == QLatin1Char('E') || Text[I] == QLatin1Char('e'))) {
        Number += 'e';
        ++I;
        if (I < End && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-'))) {
            if (Text[I] == QLatin1Char('-')) Number += '-';
            ++I;
        }
        int ExponentDigits = 0;
        for (; I < End && IsDigit(Text[I]); ++I, ++ExponentDigits)
            Number += static_cast<char>(Text[I].unicode());
        // An exponent marker needs digits: "1e" and "1e-" fail.
        if (ExponentDigits == 0) return false;
    }
    while (I < End && IsBlank(Text[I]))
        ++I;
    if (I != End) return false;

    long double Parsed = 0;
    const char* First = Number.data();
    const char* Last = First + Number.size();
    const auto [Ptr, Error] = std::from_chars(First, Last, Parsed);
    // Any part from_chars did not consume fails the parse.
    if (Ptr != Last) return false;
    if (Error == std::errc::result_out_of_range) {
        // Beyond even the extended format: too large for a register, or too small to be anything but 0.
        Parsed = BeyondExtendedIsLarge(Number) ? std::numeric_limits<long double>::infinity() : 0.0L;
        // The sign is applied again, so "-1e5000" gives minus infinity and "-1e-5000" gives minus
        // zero.
        if (Number.front() == '-') Parsed = -Parsed;
    } else if (Error != std::errc()) {
        return false;
    }
    Value = Parsed;
    return true;
}

QString FloatToText(long double Value, int Digits, QChar DecimalSeparator) {
    // Minus zero also compares equal to 0, so it shows as "0".
    if (Value == 0) return QStringLiteral("0");
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::scientific, Digits - 1);
    const std::string Scientific(Buffer, Result.ptr);
    // "-d.ddde+XX": the sign, the significant digits and the decimal exponent.
    const bool Negative = Scientific.front() == '-';
    const std::size_t E = Scientific.find('e');
    std::string Significant;
    for (std::size_t I = Negative ? 1 : 0; I < E; ++I)
        if (Scientific[I] != '.') Significant += Scientific[I];
    // stoi reads a signed exponent such as "+05" as 5.
    const int Exponent = std::stoi(Scientific.substr(E + 1));
    // Trailing zeros are removed, but at least one digit stays.
    while (Significant.size() > 1 && Significant.back() == '0')
        Significant.pop_back();

    QString Text = Negative ? QStringLiteral("-") : QString();
    const QString Decimals = QString::fromStdString(Significant);
    // Fixed notation runs from exponent -5 up to Digits - 1. For 1.5 x 10^-5 the text is "0" + ","
    // + "0000" + "15"; for 1.5 x 10^-7 it is "1,5E-7".
    if (Exponent >= -5 && Exponent < Digits) {
        if (Exponent < 0) {
            Text += QLatin1Char('0') + QString(DecimalSeparator) + QString(-Exponent - 1, QLatin1Char('0')) +
                    Decimals;
        } else {
            const qsizetype Whole = Exponent + 1;
            // Zeros fill the missing whole digits: 2 x 10^3 has Decimals "2" and Whole 4, giving
            // "2000".
            Text += Decimals.left(Whole).leftJustified(Whole, QLatin1Char('0'));
            if (Decimals.size() > Whole) Text += QString(DecimalSeparator) + Decimals.mid(Whole);
        }
    } else {
        Text += Decimals.left(1);
        if (Decimals.size() > 1) Text += QString(DecimalSeparator) + Decimals.mid(1);
        // A positive exponent gets no "+", as in "2E20".
        Text += QLatin1Char('E') + QString::number(Exponent);
    }
    return Text;
}

QString TrimmedText(long double Register, QChar DecimalSeparator) {
    int Digits = ShownDigits;
    QString Text = FloatToText(Register, Digits, DecimalSeparator);
    // For -1.23456789012 x 10^-4, 12 digits give "-0,000123456789012" (18 characters); the loop
    // drops to 9 digits, giving "-0,000123456789" (15 characters).
    while (Text.size() > LongestShown && Digits > 1)
        Text = FloatToText(Register, --Digits, DecimalSeparator);
    return Text;
}
