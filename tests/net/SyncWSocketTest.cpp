// The waits of the socket: wait-for-flag and run-and-wait, their time-out and the quit.
#include "NetTestTools.h"

#include "platform/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

TEST(SyncWSocketTest, WaitForFlagTimesOutWith12001) {
    TWSocket S;
    S.SetTimeout(500);
    bool Flag = false;
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_EQ(S.WaitForFlag(Flag), 12001);
    EXPECT_GE(Clock.elapsed(), 500);
}

TEST(SyncWSocketTest, WaitForFlagReturnsWhenAnEventSetsTheFlag) {
    TListener Listener;
    TWSocket S;
    S.SetTimeout(Generous);
    bool Connected = false;
    S.OnSessionConnected = [&](TCustomWSocket*, uint16_t) { Connected = true; };
    Target(S, Listener.Port());
    EXPECT_EQ(S.RunAndWait([&] { S.Connect(); }, Connected), 0);
    EXPECT_EQ(S.State(), wsConnected);
}

// The flag is still set from an earlier wait: only clearing it first makes this wait last until
// the timer sets it again.
TEST(SyncWSocketTest, RunAndWaitClearsTheFlagFirst) {
    for (const bool WithProc : {true, false}) {
        SCOPED_TRACE(WithProc ? "with a procedure" : "without one");
        TWSocket S;
        S.SetTimeout(Generous);
        bool Flag = true;
        bool SeenByProc = true;
        bool SetAgain = false;
        QTimer Setter;
        Setter.setSingleShot(true);
        QObject::connect(&Setter, &QTimer::timeout, [&] {
            SetAgain = true;
            Flag = true;
            WakeWaits();
        });
        Setter.start(0);
        const std::function<void()> Proc = [&] { SeenByProc = Flag; };
        EXPECT_EQ(S.RunAndWait(WithProc ? Proc : nullptr, Flag), 0);
        EXPECT_TRUE(SetAgain) << "the wait ended on the old flag";
        if (WithProc) {
            EXPECT_FALSE(SeenByProc) << "the procedure ran before the flag was cleared";
        }
    }
}

TEST(SyncWSocketTest, WaitForFlagWithAFlagAlreadySetReturnsAtOnce) {
    TWSocket S;
    bool Flag = true;
    EXPECT_EQ(S.WaitForFlag(Flag), 0);
}

TEST(SyncWSocketTest, PrivateLoopHandlesEverythingWaiting) {
    TWSocket S;
    S.SetMultiThreaded(true);
    int Handled = 0;
    THiddenWindow Window([&](unsigned, uintptr_t, intptr_t) { ++Handled; });
    for (int I = 0; I < 5; ++I)
        Window.PostMessage(WM_USER);
    S.ProcessMessages();
    EXPECT_EQ(Handled, 5);
    EXPECT_FALSE(S.Terminated());
}

// A quit cannot be taken back within a process, so each case runs in a process of its own and
// answers through its exit code. The Late timer, half-way to the time-out, tells a wait that gave
// up on the quit from one that merely timed out.
TEST(SyncWSocketDeathTest, WaitsGiveUpOnceTheApplicationQuits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto PostQuit = [] {
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    };
    const auto GaveUpEarly = [](TWSocket& S) {
        S.SetTimeout(Generous);
        bool Flag = false;
        bool Late = false;
        QTimer Later;
        Later.setSingleShot(true);
        QObject::connect(&Later, &QTimer::timeout, [&] { Late = true; });
        Later.start(Generous / 2);
        return S.WaitForFlag(Flag) == WSocketWaitTimedOut && !Late;
    };
    // The quit comes while the wait runs.
    EXPECT_EXIT(
        {
            TWSocket S;
            QTimer Quit;
            Quit.setSingleShot(true);
            QObject::connect(&Quit, &QTimer::timeout, PostQuit);
            Quit.start(0);
            std::_Exit(GaveUpEarly(S) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The private loop saw the quit before the wait began.
    EXPECT_EXIT(
        {
            TWSocket S;
            S.SetMultiThreaded(true);
            PostQuit();
            S.ProcessMessages();
            std::_Exit(S.Terminated() && GaveUpEarly(S) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
