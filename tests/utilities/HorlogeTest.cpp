// The clock window, on a clock of the test's own: the displays, the field editing and applying the
// edited date and time.
#include "UtilityScopes.h"
#include "platform/gui/DialogService.h"
#include "utilities/Horloge1.h"
#include "utilities/SpinButton.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class HorlogeTest : public testing::Test {
protected:
    // Checking a field's radio button is what chooses the field the spin button acts on.
    void Choose(int Field) { Clock.FieldButtons[Field]->setChecked(true); }
    // Up and Down click the spin button's arrows the given number of times.
    void Up(int Times = 1) {
        for (int I = 0; I < Times; ++I)
            QTest::mouseClick(Clock.SpinButton1->UpButton, Qt::LeftButton);
    }
    void Down(int Times = 1) {
        for (int I = 0; I < Times; ++I)
            QTest::mouseClick(Clock.SpinButton1->DownButton, Qt::LeftButton);
    }
    void ClickSet() { QTest::mouseClick(Clock.SetButton, Qt::LeftButton); }

    // Indexes into FieldButtons in their displayed order, matching the captions checked below.
    static constexpr int Hr = 0, Mn = 1, Jo = 2, Mo = 3, An = 4;

    TLocaleScope French{QLocale(QLocale::French, QLocale::France)};
    // Current is the time the window reads and SetTo records each time applied to the clock;
    // members are built in order, so both scopes exist before the window and outlive it.
    TFakeClock Fake{QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7))};
    TScriptedDialogService Script;
    THorloge Clock;
};

TEST_F(HorlogeTest, LooksAsDescribed) {
    EXPECT_EQ(Clock.windowTitle(), "Horloge");
    EXPECT_EQ(Clock.size(), QSize(277, 156));
    EXPECT_EQ(Clock.minimumSize(), Clock.maximumSize());
    EXPECT_EQ(Clock.BrandLabel->text(), "DODAD");
    EXPECT_TRUE(Clock.BrandLabel->font().italic());
    EXPECT_EQ(Clock.TimeLabel->font().pixelSize(), 23);
    QStringList Captions;
    for (const QRadioButton* Field : Clock.FieldButtons) {
        Captions << Field->text();
        EXPECT_FALSE(Field->isChecked());
    }
    EXPECT_EQ(Captions, QStringList({"Hr", "Mn", "Jo", "Mo", "An"}));
    EXPECT_EQ(Clock.ChosenField(), TClockField::None);
    EXPECT_EQ(Clock.SetButton->text(), "Set");
    EXPECT_EQ(Clock.FermerButton->text(), "Fermer");
    EXPECT_EQ(Clock.Timer1->interval(), 1000);
}

TEST_F(HorlogeTest, ShowsTheTimeAndDateAndTicks) {
    // FormActivate is called directly, as window activation would, and fills both displays and
    // starts the one-second timer; Timer1Timer refreshes them from the fake clock and
    // FormDeactivate stops the timer.
    Clock.FormActivate();
    EXPECT_EQ(Clock.TimeLabel->text(), "09:05:07");
    EXPECT_EQ(Clock.DateLabel->text(), "31/01/2024");
    EXPECT_TRUE(Clock.Timer1->isActive());
    Fake.Current = QDateTime(QDate(2024, 2, 1), QTime(0, 0, 1));
    Clock.Timer1Timer();
    EXPECT_EQ(Clock.TimeLabel->text(), "00:00:01");
    EXPECT_EQ(Clock.DateLabel->text(), "01/02/2024");
    Clock.FormDeactivate();
    EXPECT_FALSE(Clock.Timer1->isActive());
}

TEST_F(HorlogeTest, TheSpinButtonActsOnTheChosenFieldWithinItsLimits) {
    Clock.FormActivate();
    // Set enters the editing mode; with no field chosen a step changes nothing.
    ClickSet();
    Up();
    EXPECT_EQ(Clock.TimeLabel->text(), "09:05:07"); // no field chosen
    Choose(Hr);
    Up();
    EXPECT_EQ(Clock.TimeLabel->text(), "10:05:07");
    // Twenty steps from 10 would pass 23, so the hour stops at 23, and 15 steps down then give 8.
    Up(20);
    EXPECT_EQ(Clock.TimeLabel->text(), "23:05:07"); // up at 23 stays 23
    Down(15);
    EXPECT_EQ(Clock.TimeLabel->text(), "08:05:07"); // written back with a leading zero
    Choose(An);
    // 124 steps down from 2024 reach 1900, the lower limit.
    Down(124);
    EXPECT_EQ(Clock.DateLabel->text(), "31/01/1900");
    Down();
    EXPECT_EQ(Clock.DateLabel->text(), "31/01/1900"); // down at 1900 stays 1900
    Choose(Mn);
    Down(6);
    EXPECT_EQ(Clock.TimeLabel->text(), "08:00:07");
    // Steps only change the displays; nothing is applied while editing.
    EXPECT_TRUE(Fake.SetTo.empty());
}

TEST_F(HorlogeTest, LeavingTheEditingModeAppliesTheDisplays) {
    Clock.FormActivate();
    ClickSet();
    // Editing is queried on the class, not on this window.
    EXPECT_TRUE(THorloge::Editing());
    EXPECT_FALSE(Clock.Timer1->isActive());
    Choose(An);
    Up();
    Choose(Hr);
    Up(3);
    ClickSet();
    EXPECT_FALSE(THorloge::Editing());
    EXPECT_TRUE(Clock.Timer1->isActive());
    ASSERT_EQ(Fake.SetTo.size(), 1u);
    // Year 2024 + 1 and hour 9 + 3 give 2025 and 12:05:07, with the seconds kept from the display;
    // the edited local time reaches the clock converted to UTC.
    EXPECT_EQ(Fake.SetTo[0], QDateTime(QDate(2025, 1, 31), QTime(12, 5, 7), Qt::LocalTime).toUTC());
    EXPECT_EQ(Fake.SetTo[0].timeSpec(), Qt::UTC);
    EXPECT_TRUE(Script.Asked.empty());
}

TEST_F(HorlogeTest, AnImpossibleDateAppliesNothingAndTheRealDateShowsAgain) {
    Fake.Current = QDateTime(QDate(2024, 2, 28), QTime(10, 0, 0));
    Clock.FormActivate();
    ClickSet();
    Choose(Jo);
    Up(2);
    // Day 28 + 2 = 30 passes the field limits but is no February date, so leaving the editing mode
    // applies nothing and the displays return to the clock's time.
    EXPECT_EQ(Clock.DateLabel->text(), "30/02/2024");
    ClickSet();
    EXPECT_TRUE(Fake.SetTo.empty());
    EXPECT_TRUE(Script.Asked.empty()); // refused without a message
    EXPECT_EQ(Clock.DateLabel->text(), "28/02/2024");
    EXPECT_EQ(Clock.TimeLabel->text(), "10:00:00");
}

TEST_F(HorlogeTest, EveryActivationLeavesTheEditingMode) {
    Clock.FormActivate();
    ClickSet();
    // Deactivating while editing keeps the mode; the next activation ends it without applying the
    // edited displays.
    Clock.FormDeactivate();
    ASSERT_TRUE(THorloge::Editing());
    Clock.FormActivate();
    EXPECT_FALSE(THorloge::Editing());
    EXPECT_TRUE(Clock.Timer1->isActive());
    EXPECT_TRUE(Fake.SetTo.empty());
}

TEST_F(HorlogeTest, ActivatingTheWindowStartsTheClock) {
    Clock.show();
    Clock.activateWindow();
    // Waits for real window activation, so the timer is started by the window's own activation
    // handling rather than a direct call.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Clock));
    EXPECT_TRUE(Clock.Timer1->isActive());
    // Escape from a field button closes the window, and closing stops the timer.
    QTest::keyClick(Clock.FieldButtons[Hr], Qt::Key_Escape);
    EXPECT_FALSE(Clock.isVisible());
    EXPECT_FALSE(Clock.Timer1->isActive());
}

TEST_F(HorlogeTest, FermerCloses) {
    Clock.show();
    QTest::mouseClick(Clock.FermerButton, Qt::LeftButton);
    EXPECT_FALSE(Clock.isVisible());
}

TEST_F(HorlogeTest, AFieldThatIsNotANumberIsReportedAndNothingChanges) {
    Clock.FormActivate();
    ClickSet();
    Clock.TimeLabel->setText("xx:05:07");
    Choose(Hr);
    Up();
    EXPECT_EQ(Clock.TimeLabel->text(), "xx:05:07");
    ClickSet();
    // The failed step and the failed apply each show one Erreur message with the conversion text,
    // hence two, and afterwards the displays return to the clock's time.
    ASSERT_EQ(Script.Asked.size(), 2u);
    EXPECT_EQ(Script.Asked[0].Caption, "Erreur");
    EXPECT_EQ(Script.Asked[0].Text, "'xx' n'est pas une valeur entière correcte");
    EXPECT_EQ(Script.Asked[1].Text, "'xx' n'est pas une valeur entière correcte");
    EXPECT_TRUE(Fake.SetTo.empty());
    EXPECT_EQ(Clock.TimeLabel->text(), "09:05:07");
}

} // namespace
