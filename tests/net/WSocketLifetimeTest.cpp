// Closing and destroying from the loop, and exceptions escaping event handlers.
#include "NetTestTools.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace nettest;

namespace {

// CloseLater only queues the close. The state is still connected inside the handler, then the loop
// closes the socket and exactly one "closed 0" is logged.
TEST(WSocketLifetimeTest, CloseLaterClosesFromTheLoop) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    TEventLog Log;
    Log.Watch(S);
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        Me->ReceiveStr();
        Me->CloseLater();
        EXPECT_EQ(Me->State(), wsConnected) << "not inside the handler";
    };
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "x"));
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    EXPECT_EQ(Log.Count("closed 0"), 1);
}

TEST(WSocketLifetimeTest, CloseLaterLeavesALaterConnectionAlone) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // Close runs while the deferred close is still queued, and the second ConnectPair then reuses
    // S. Settle lets the queued request fire, and it must leave the new connection open.
    S.CloseLater();
    S.Close();
    TUniqueFd Peer2;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer2));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(S.State(), wsConnected);
}

// LiveCount counts existing sockets, so a drop by one shows that the deletion happened.
TEST(WSocketLifetimeTest, FreeLaterDeletesFromTheLoopNeverUnderAFrameOfTheSocket) {
    TListener Listener;
    TUniqueFd Peer;
    auto* S = new TWSocket;
    ASSERT_TRUE(ConnectPair(*S, Listener, Peer));
    const int Live = TCustomWSocket::LiveCount();
    bool DeletedInside = false;
    bool HandlerDone = false;
    S->OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        Me->ReceiveStr();
        Me->FreeLater();
        // A wait inside the handler runs the release message, and more.
        bool Later = false;
        THiddenWindow After([&](unsigned, uintptr_t, intptr_t) { Later = true; });
        After.PostMessage(WM_USER);
        // This nested wait pumps messages, the release request queued by FreeLater among them.
        // Later is set only by the message posted after it, so the wait outlasts that request, yet
        // the socket must survive until the handler returns.
        static_cast<TWSocket*>(Me)->WaitForFlag(Later);
        DeletedInside = TCustomWSocket::LiveCount() < Live;
        HandlerDone = true;
    };
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "x"));
    ASSERT_TRUE(Pump([&] { return TCustomWSocket::LiveCount() == Live - 1; }));
    EXPECT_TRUE(HandlerDone);
    EXPECT_FALSE(DeletedInside);
}

TEST(WSocketLifetimeTest, DestroyedSocketCallsNoHandler) {
    TListener Listener;
    TUniqueFd Peer;
    auto S = std::make_unique<TProbeSocket>();
    ASSERT_TRUE(ConnectPair(*S, Listener, Peer));
    int Calls = 0;
    S->OnDataAvailable = [&](TCustomWSocket*, uint16_t) { ++Calls; };
    S->OnSessionClosed = [&](TCustomWSocket*, uint16_t) { ++Calls; };
    S->OnDnsLookupDone = [&](TCustomWSocket*, uint16_t) { ++Calls; };
    S->OnChangeState = [&](TCustomWSocket*, TSocketState, TSocketState) { ++Calls; };
    // Read, close, deferred-close and lookup work are all queued before the socket is destroyed.
    // Settle then runs every one of them, and none may reach a handler.
    S->PostSocketEvent(FD_READ, 0);
    S->PostSocketEvent(FD_CLOSE, 0);
    S->CloseLater();
    S->DnsLookup("localhost");
    S.reset();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Calls, 0);
}

TEST(WSocketLifetimeTest, ExceptionFromAHandlerGoesToOnBgExceptionThenAborts) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // The exception escapes OnDataAvailable and goes to OnBgException with CanClose set to true.
    // Leaving it true makes the socket close, which is what the Pump waits for.
    S.OnDataAvailable = [](TCustomWSocket* Me, uint16_t) {
        Me->ReceiveStr();
        throw std::runtime_error("handler failed");
    };
    std::string Seen;
    S.OnBgException = [&](TCustomWSocket*, const std::exception& E, bool& CanClose) {
        Seen = E.what();
        EXPECT_TRUE(CanClose);
    };
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "x"));
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    EXPECT_EQ(Seen, "handler failed");
}

TEST(WSocketLifetimeTest, OnBgExceptionMayKeepTheSocketOpen) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    std::string Seen;
    S.OnBgException = [&](TCustomWSocket*, const std::exception& E, bool& CanClose) {
        Seen = E.what();
        // Clearing CanClose keeps the connection open. The exception thrown from this handler in
        // turn is swallowed, because the test goes on and sees the socket still connected.
        CanClose = false;
        throw std::runtime_error("swallowed");
    };
    // WM_TRIGGER_EXCEPTION makes the socket raise its own exception, with the text checked below.
    S.Handle()->PostMessage(WM_TRIGGER_EXCEPTION);
    ASSERT_TRUE(Pump([&] { return !Seen.empty(); }));
    EXPECT_EQ(Seen, "Test exception in WSocket");
    EXPECT_EQ(S.State(), wsConnected);
}

// The quit request ends the whole test program's loop for good, so it is made in a child run of
// this test; the exit code says which check failed.
TEST(WSocketQuitDeathTest, PrivateLoopSetsTerminatedOnTheQuitRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes: 1 means the private loop set Terminated before any quit, 2 means it missed the
    // quit, and 3 means a socket without a private loop was also marked as terminated.
    const auto Child = [] {
        TWSocket Private, Shared;
        Private.SetMultiThreaded(true);
        Private.ProcessMessages();
        if (Private.Terminated()) std::_Exit(1);
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        Private.ProcessMessages();
        if (!Private.Terminated()) std::_Exit(2);
        Shared.ProcessMessages();
        if (Shared.Terminated()) std::_Exit(3);
        std::_Exit(0);
    };
    EXPECT_EXIT(Child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
