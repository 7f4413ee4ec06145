#include "NetTestTools.h"

#include <QElapsedTimer>
#include <QTimer>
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

TEST(SyncWSocketTest, RunAndWaitClearsTheFlagFirst) {
    TWSocket S;
    S.SetTimeout(Generous);
    bool Flag = true;
    QTimer::singleShot(10, [&] { Flag = true; });
    EXPECT_EQ(S.RunAndWait(nullptr, Flag), 0);
    EXPECT_TRUE(Flag);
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

} // namespace
