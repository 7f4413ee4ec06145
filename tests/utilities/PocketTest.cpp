// The calculator window: its look, its buttons and keys, the focus rules and the error boxes.
#include "UtilityScopes.h"
#include "platform/gui/DialogService.h"
#include "utilities/Pocket1.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QPushButton* ButtonOf(const TPocket& Pocket, const QString& Caption) {
    for (QPushButton* Button : Pocket.findChildren<QPushButton*>())
        if (Button->text() == Caption) return Button;
    ADD_FAILURE() << "no button " << Caption.toStdString();
    return nullptr;
}

// Clicks the buttons of the captions, one caption per character ("r" for "1/x", "q" for "sqr").
void Click(const TPocket& Pocket, const QString& Keys) {
    for (const QChar Key : Keys) {
        // Captions of one character are clicked as themselves, and the two longer ones get a
        // letter each, so "C4r" clicks "C", "4" and then "1/x".
        const QString Caption = Key == QLatin1Char('r')   ? QStringLiteral("1/x")
                                : Key == QLatin1Char('q') ? QStringLiteral("sqr")
                                                          : QString(Key);
        // A caption that is not found has already been reported by ButtonOf and is skipped here.
        if (QPushButton* Button = ButtonOf(Pocket, Caption)) QTest::mouseClick(Button, Qt::LeftButton);
    }
}

// Members are built in order, so the French locale is the default before the calculator is made
// and its texts use the decimal comma. They are destroyed in reverse, the calculator first.
class PocketTest : public testing::Test {
protected:
    TLocaleScope French{QLocale(QLocale::French, QLocale::France)};
    TScriptedDialogService Script;
    TPocket Pocket;
};

TEST_F(PocketTest, LooksAsDescribed) {
    EXPECT_EQ(Pocket.windowTitle(), "Calculatrice");
    EXPECT_EQ(Pocket.size(), QSize(342, 219));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(Pocket.minimumSize(), Pocket.maximumSize());
    const QStringList Rows[] = {{"7", "8", "9", "+", "1/x"},
                                {"4", "5", "6", "-", "sqr"},
                                {"1", "2", "3", "*", "C"},
                                {",", "0", "=", "/", "Fermer"}};
    // Starting at -1 lets a first row at y = 0 still pass. Each row must then lie strictly lower
    // than the last, and each button strictly right of the one before, at the same y as its row's
    // first.
    int Top = -1;
    for (const QStringList& Row : Rows) {
        const QPushButton* First = ButtonOf(Pocket, Row.front());
        ASSERT_NE(First, nullptr);
        EXPECT_GT(First->y(), Top) << Row.front().toStdString();
        Top = First->y();
        int Left = -1;
        for (const QString& Caption : Row) {
            const QPushButton* Button = ButtonOf(Pocket, Caption);
            ASSERT_NE(Button, nullptr);
            EXPECT_EQ(Button->y(), Top) << Caption.toStdString();
            EXPECT_GT(Button->x(), Left) << Caption.toStdString();
            Left = Button->x();
            EXPECT_EQ(Button->size(), Caption == "Fermer" ? QSize(74, 33) : QSize(34, 33))
                << Caption.toStdString();
        }
    }
    // Twenty is the four rows of five, so no button exists outside the grid.
    EXPECT_EQ(Pocket.findChildren<QPushButton*>().size(), 20);
    EXPECT_TRUE(Pocket.Display->alignment() & Qt::AlignRight);
    EXPECT_EQ(Pocket.Display->text(), "");
    EXPECT_EQ(Pocket.focusWidget(), Pocket.EqualsButton);
}

TEST_F(PocketTest, ButtonsShowTheirResults) {
    Click(Pocket, "7+5=");
    EXPECT_EQ(Pocket.Display->text(), "12");
    // A second "=" turns 12 into 24 rather than 17, so the 5 is not added again.
    Click(Pocket, "=");
    EXPECT_EQ(Pocket.Display->text(), "24");
    Click(Pocket, "C");
    EXPECT_EQ(Pocket.Display->text(), "");
    Click(Pocket, "1,5+2=");
    EXPECT_EQ(Pocket.Display->text(), "3,5");
    Click(Pocket, "C9q");
    EXPECT_EQ(Pocket.Display->text(), "3");
    Click(Pocket, "C4r");
    EXPECT_EQ(Pocket.Display->text(), "0,25");
    // Operations run in the order they are typed: (12 + 3) * 2 = 30, not 12 + 6.
    Click(Pocket, "C12+3*2=");
    EXPECT_EQ(Pocket.Display->text(), "30");
}

TEST_F(PocketTest, KeysPressTheButtonsThroughTheFocusedOne) {
    struct TCase {
        const char* Keys;
        const char* Shown;
    };
    // Besides the keys on the captions, "x" and "X" act as "1/x", and "s" and "S" act as "sqr".
    // "7-5*3/2=" gives ((7 - 5) * 3) / 2 = 3.
    const TCase Cases[] = {
        {"1.5+2=", "3,5"}, // "." types the comma
        {"1,5+2=", "3,5"}, {"4x", "0,25"}, {"4X", "0,25"}, {"9s", "3"}, {"9S", "3"},
        {"7-5*3/2=", "3"}, {"7+5=c", ""},  {"7+5=C", ""},  {"7a", "7"}, // other keys do nothing
    };
    for (const TCase& Case : Cases) {
        // Each case types into a window of its own, with every key going to "=", the button that
        // holds the focus at first.
        TPocket Fresh;
        for (const char Key : std::string(Case.Keys))
            QTest::keyClick(Fresh.EqualsButton, Key);
        EXPECT_EQ(Fresh.Display->text(), Case.Shown) << Case.Keys;
    }
    // The keys work through any button but "1/x" and "sqr".
    QTest::keyClick(Pocket.FermerButton, '8');
    QTest::keyClick(Pocket.DigitButtons[3], '6');
    EXPECT_EQ(Pocket.Display->text(), "86");
}

TEST_F(PocketTest, ClearGivesTheFocusToEquals) {
    Pocket.show();
    Pocket.DigitButtons[7]->setFocus();
    // Clear by key and clear by mouse both move the focus back to "=", whichever button held it.
    QTest::keyClick(Pocket.DigitButtons[7], 'c');
    EXPECT_EQ(Pocket.focusWidget(), Pocket.EqualsButton);
    Pocket.PlusButton->setFocus();
    QTest::mouseClick(Pocket.ClearButton, Qt::LeftButton);
    EXPECT_EQ(Pocket.focusWidget(), Pocket.EqualsButton);
}

TEST_F(PocketTest, OnlyEscapeWorksWhileOneOverXOrSqrHasTheFocus) {
    Pocket.show();
    Click(Pocket, "4");
    // Every key in "5+=xsc," is tried on both buttons in turn, and the "4" typed before stays.
    for (QPushButton* Focused : {Pocket.InverseButton, Pocket.SqrButton}) {
        for (const char Key : std::string("5+=xsc,"))
            QTest::keyClick(Focused, Key);
        EXPECT_EQ(Pocket.Display->text(), "4");
    }
    // Escape still closes the window while "sqr" has the focus.
    QTest::keyClick(Pocket.SqrButton, Qt::Key_Escape);
    EXPECT_FALSE(Pocket.isVisible());
}

TEST_F(PocketTest, EscapeAndFermerClose) {
    Pocket.show();
    QTest::keyClick(Pocket.DigitButtons[5], Qt::Key_Escape);
    EXPECT_FALSE(Pocket.isVisible());
    // The window is shown again so that the click on "Fermer" is what hides it.
    Pocket.show();
    QTest::mouseClick(Pocket.FermerButton, Qt::LeftButton);
    EXPECT_FALSE(Pocket.isVisible());
}

// Each error comes in an error box; the display keeps its text and the window stays open.
TEST_F(PocketTest, ErrorsAreReportedAndChangeNothing) {
    struct TCase {
        const char* Keys;
        const char* Shown;
        const char* Error;
    };
    // The display keeps what was last entered: the divisor "0", the result "-5", the second
    // operand, or the text "1,5,5", whose two commas cannot be read.
    const TCase Cases[] = {
        {"5/0=", "0", "Division flottante par zéro"},
        {"0r", "0", "Division flottante par zéro"},
        {"4-9=q", "-5", "Opération flottante incorrecte"},
        {"99999999999999999999*99999999999999999999=", "99999999999999999999", "Débordement flottant"},
        {"1+1,5,5=", "1,5,5", "'1,5,5' n'est pas une valeur flottante correcte"},
    };
    for (const TCase& Case : Cases) {
        // This recorder is made before the window and holds only the boxes of this case, so
        // exactly one must be asked for.
        TScriptedDialogService Boxes;
        TPocket Window;
        Window.show();
        Click(Window, Case.Keys);
        EXPECT_EQ(Window.Display->text(), Case.Shown) << Case.Keys;
        ASSERT_EQ(Boxes.Asked.size(), 1u) << Case.Keys;
        EXPECT_EQ(Boxes.Asked[0].What, TAskedDialog::Message);
        EXPECT_EQ(Boxes.Asked[0].Caption, "Erreur");
        EXPECT_EQ(Boxes.Asked[0].Text, Case.Error);
        EXPECT_TRUE(Window.isVisible());
        // The calculator goes on from where it was.
        Click(Window, "C2+2=");
        EXPECT_EQ(Window.Display->text(), "4");
    }
}

// The fresh entry flag keeps its value from one calculator to the next: the comma typed first in a
// new calculator is dropped by the next digit after a result, kept after a digit.
TEST_F(PocketTest, TheFreshEntryFlagOutlivesTheWindow) {
    struct TCase {
        const char* Before;
        const char* Shown;
    };
    // "7=" and "7+5=" end on a result, so the "5" typed next in the new window replaces the comma.
    // "7" and "7+5=3" end on a digit, so the comma stays and the display shows ",5".
    for (const TCase& Case : {TCase{"7=", "5"}, TCase{"7", ",5"}, TCase{"7+5=", "5"}, TCase{"7+5=3", ",5"}}) {
        {
            // The braces destroy the first window before the second is made, so only state kept
            // outside the windows can reach the second.
            TPocket First;
            Click(First, Case.Before);
        }
        TPocket Second;
        // The second window still opens with an empty display, whatever the first left behind.
        EXPECT_EQ(Second.Display->text(), "");
        Click(Second, ",5");
        EXPECT_EQ(Second.Display->text(), Case.Shown) << Case.Before;
    }
}

} // namespace
