// The calculator's keys on its state, without the window. Keys are written as one character each:
// digits, "," the decimal key, "+-*/=", "C", "r" for "1/x" and "q" for "sqr".
#include "utilities/PocketCalc.h"
#include "UtilityScopes.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>
#include <string>

namespace {

void Press(TPocketCalc& Calc, QChar Key) {
    switch (Key.unicode()) {
    case ',':
        Calc.Comma();
        break;
    case '=':
        Calc.Equals();
        break;
    case '+':
    case '-':
    case '*':
    case '/':
        Calc.Operator(Key);
        break;
    case 'C':
        Calc.Clear();
        break;
    case 'r':
        Calc.Reciprocal();
        break;
    case 'q':
        Calc.SquareRoot();
        break;
    default:
        Calc.Digit(Key);
    }
}

void PressAll(TPocketCalc& Calc, const QString& Keys) {
    for (const QChar Key : Keys)
        Press(Calc, Key);
}

class PocketCalcTest : public testing::Test {
protected:
    TLocaleScope French{QLocale(QLocale::French, QLocale::France)};
    bool FreshEntry = false;
    TPocketCalc Calc{FreshEntry};
};

TEST_F(PocketCalcTest, KeySequencesShowTheirResults) {
    struct TCase {
        const char* Keys;
        const char* Shown;
    };
    const TCase Cases[] = {
        {"7+5=", "12"},
        {"7+5==", "24"}, // the shown 12 is read again and the pending + applies again
        {"7+5==C", ""},
        {"1,5+2=", "3,5"},
        {"9q", "3"},
        {"4r", "0,25"},
        {"12+3*2=", "30"}, // left to right, no precedence
        {"12+3=", "15"},
        {"12+3==", "30"},
        {"10/4=", "2,5"},
        {"5-8=", "-3"},
        {"2q", "1,4142135623731"},  // shown at full precision
        {"1/3=", "0,333333333333"}, // trimmed to the register's precision
        {"0,1+0,2=", "0,3"},
        {"7=", "7"},
        {"7=5", "5"},     // a digit after a result starts a new number
        {"7+5=,3", "3"},  // the decimal key leaves the fresh entry as it was
        {"2+4r=", "0,5"}, // "1/x" keeps the pending operator
        {"=", ""},
        {",=", ""}, // not a number before any operation: emptied, no error
        {"007=", "007"},
        {"0,0000000000000000001*0,0000000000000000000001=", "0"}, // 10^-41 underflows to 0
    };
    for (const TCase& Case : Cases) {
        bool Fresh = false;
        TPocketCalc Sequence(Fresh);
        PressAll(Sequence, QString::fromUtf8(Case.Keys));
        EXPECT_EQ(Sequence.Display, QString::fromUtf8(Case.Shown)) << Case.Keys;
    }
}

TEST_F(PocketCalcTest, ClearEmptiesEverythingButTheFreshEntry) {
    PressAll(Calc, "7+5=");
    ASSERT_TRUE(FreshEntry);
    Calc.Clear();
    EXPECT_EQ(Calc.Display, "");
    EXPECT_EQ(Calc.Accumulator, 0);
    EXPECT_EQ(Calc.Operand, 0);
    EXPECT_TRUE(Calc.PendingOperator.isNull());
    EXPECT_FALSE(Calc.Accumulating);
    EXPECT_TRUE(FreshEntry);
}

// Each failing key reports the runtime's text and leaves the display and the whole state as they were.
TEST_F(PocketCalcTest, ErrorsLeaveEverythingAsItWas) {
    struct TCase {
        std::string Before;
        QChar Key;
        const char* Error;
    };
    const TCase Cases[] = {
        {"5/0", '=', "Division flottante par zéro"},
        {"0/0", '=', "Division flottante par zéro"},
        {"5/0", '+', "Division flottante par zéro"},
        {"0", 'r', "Division flottante par zéro"},
        {"4-9=", 'q', "Opération flottante incorrecte"},
        {"99999999999999999999*99999999999999999999", '=', "Débordement flottant"},
        {std::string(41, '9'), '=', "Débordement flottant"},              // read into the accumulator
        {"0," + std::string(38, '0') + "5", 'r', "Débordement flottant"}, // 1 / (5 x 10^-39)
        {"1+1,5,5", '=', "'1,5,5' n'est pas une valeur flottante correcte"},
        {"", 'r', "'' n'est pas une valeur flottante correcte"},
        {"7+5=,,", 'q', "'12,,' n'est pas une valeur flottante correcte"},
    };
    for (const TCase& Case : Cases) {
        bool Fresh = false;
        TPocketCalc Before(Fresh);
        PressAll(Before, QString::fromStdString(Case.Before));
        const QString Display = Before.Display;
        const long double Accumulator = Before.Accumulator;
        const QChar Pending = Before.PendingOperator;
        const bool Accumulating = Before.Accumulating;
        const bool WasFresh = Fresh;
        QString Error;
        try {
            Press(Before, Case.Key);
        } catch (const Exception& E) {
            Error = E.Message();
        }
        EXPECT_EQ(Error, QString::fromUtf8(Case.Error)) << Case.Before << " " << Case.Key.toLatin1();
        EXPECT_EQ(Before.Display, Display) << Case.Before;
        EXPECT_EQ(Before.Accumulator, Accumulator) << Case.Before;
        EXPECT_EQ(Before.PendingOperator, Pending) << Case.Before;
        EXPECT_EQ(Before.Accumulating, Accumulating) << Case.Before;
        EXPECT_EQ(Fresh, WasFresh) << Case.Before;
    }
}

TEST_F(PocketCalcTest, ResultsAreRoundedIntoTheRegisters) {
    PressAll(Calc, "549755813887+1="); // 2^39: still exact, and shown whole in twelve digits
    EXPECT_EQ(Calc.Display, "549755813888");
    PressAll(Calc, "C1099511627776+1="); // 2^40 + 1: past the significand, the 1 is lost
    EXPECT_EQ(Calc.Accumulator, 1099511627776.0L);
    EXPECT_EQ(Calc.Display, "1,0995116278E12"); // fifteen characters at most
    PressAll(Calc, "C3r");
    EXPECT_EQ(Calc.Display, "0,333333333333333"); // shown at full precision, stored rounded
    EXPECT_NE(Calc.Accumulator, 1.0L / 3);
    EXPECT_NEAR(static_cast<double>(Calc.Accumulator), 1.0 / 3, 1e-12);
}

// The decimal key types the separator numbers are read with, so it works where that is a point too.
TEST(PocketCalcLocale, TheDecimalKeyTypesTheLocalesSeparator) {
    const TLocaleScope English(QLocale(QLocale::English, QLocale::UnitedStates));
    bool Fresh = false;
    TPocketCalc Calc(Fresh);
    PressAll(Calc, "1,5+2=");
    EXPECT_EQ(Calc.Display, "3.5");
    PressAll(Calc, "C4r");
    EXPECT_EQ(Calc.Display, "0.25");
}

} // namespace
