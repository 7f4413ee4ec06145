/*
 * Implements the calculator's keys as edits of Display and the two registers, and works strictly
 * left to right: each operator first runs Equals on what is pending, so 2 + 3 * 4 gives 20.
 * Results pass through RoundToRegister before they are stored. Each throw comes before any member
 * is assigned.
 */
#include "utilities/PocketCalc.h"

#include "platform/Errors.h"
#include "utilities/FloatRegister.h"

#include <QLocale>
#include <cmath>

namespace {

// Digits of a result shown untrimmed ("1/x", "sqr"): as many as the extended format carries reliably.
constexpr int FullPrecisionDigits = 15;

} // namespace

// The flag is bound by reference, and Clear leaves it alone.
TPocketCalc::TPocketCalc(bool& Fresh) : FreshEntry(Fresh) {
    Clear();
}

QChar TPocketCalc::DecimalSeparator() {
    const QString Point = QLocale().decimalPoint();
    // An empty locale decimal point falls back to '.'; a longer one gives its first character.
    return Point.isEmpty() ? QLatin1Char('.') : Point.front();
}

void TPocketCalc::Clear() {
    Display.clear();
    Accumulator = 0;
    Operand = 0;
    PendingOperator = QChar();
    Accumulating = false;
}

void TPocketCalc::Digit(QChar Digit) {
    // After a result, the first digit replaces the display instead of extending it.
    if (FreshEntry) Display.clear();
    Display += Digit;
    FreshEntry = false;
}

// The key types the separator that numbers are read with, so typed decimals work in every locale.
void TPocketCalc::Comma() {
    Display += DecimalSeparator();
}

long double TPocketCalc::ReadDisplay() const {
    long double Value = 0;
    if (!TextToFloat(Display, DecimalSeparator(), Value))
        throw EConvertError(QStringLiteral("'%1' n'est pas une valeur flottante correcte").arg(Display));
    return RoundToRegister(Value);
}

void TPocketCalc::Equals() {
    // For the first operand, an unreadable display, such as an empty one, is cleared quietly
    // rather than thrown, and the value becomes the accumulator with no arithmetic.
    if (!Accumulating) {
        long double Value = 0;
        if (!TextToFloat(Display, DecimalSeparator(), Value)) {
            Display.clear();
            return;
        }
        Accumulator = RoundToRegister(Value);
        Accumulating = true;
        FreshEntry = true;
        return;
    }
    const long double Read = ReadDisplay();
    long double Result = Accumulator;
    // With no pending operator, = keeps the accumulator and shows it again.
    switch (PendingOperator.unicode()) {
    case '+':
        Result = RoundToRegister(Accumulator + Read);
        break;
    case '-':
        Result = RoundToRegister(Accumulator - Read);
        break;
    case '*':
        Result = RoundToRegister(Accumulator * Read);
        break;
    case '/':
        if (Read == 0) throw Exception(QStringLiteral("Division flottante par zéro"));
        Result = RoundToRegister(Accumulator / Read);
        break;
    default:
        break;
    }
    Operand = Read;
    Accumulator = Result;
    // Trace of 12 + 3 =: + stores 12 and sets FreshEntry, 3 replaces the display, and here 12 + 3
    // gives 15 for both the accumulator and the display.
    Display = TrimmedText(Accumulator, DecimalSeparator());
    FreshEntry = true;
}

void TPocketCalc::Operator(QChar Pending) {
    Equals();
    PendingOperator = Pending;
}

void TPocketCalc::Reciprocal() {
    const long double Read = ReadDisplay();
    if (Read == 0) throw Exception(QStringLiteral("Division flottante par zéro"));
    const long double Result = 1 / Read;
    const long double Stored = RoundToRegister(Result);
    Operand = Read;
    // The display shows the unrounded result to 15 digits, while the register keeps the rounded
    // one.
    Display = FloatToText(Result, FullPrecisionDigits, DecimalSeparator());
    Accumulator = Stored;
    Accumulating = true;
    FreshEntry = true;
}

void TPocketCalc::SquareRoot() {
    const long double Read = ReadDisplay();
    if (Read < 0) throw Exception(QStringLiteral("Opération flottante incorrecte"));
    const long double Result = std::sqrt(Read);
    const long double Stored = RoundToRegister(Result);
    Operand = Read;
    Display = FloatToText(Result, FullPrecisionDigits, DecimalSeparator());
    Accumulator = Stored;
    Accumulating = true;
    FreshEntry = true;
}
