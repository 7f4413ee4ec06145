// The receive path: the receive loop, reading without a handler, Pause and Resume,
// DrainUntilClosed.
#include "NetTestTools.h"

#include "platform/Wait.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Every test starts with S connected to Peer through Listener, with Log watching S's events; SetUp
// asserts the connection, so a failure stops the test before its body.
class WSocketReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        Log.Watch(S);
    }
    // Writes from the raw peer side; being an ASSERT in a helper, a failure returns from the
    // helper only.
    void PeerSends(const std::string& Data) { ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), Data)); }

    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    TEventLog Log;
};

TEST_F(WSocketReceiveTest, WithoutAHandlerDataIsReadAndThrownAway) {
    PeerSends(std::string(5000, 'd'));
    // No OnDataAvailable handler is set, yet the data is read: ReadCount reaches 5000 while
    // RcvdCount stays 0.
    ASSERT_TRUE(Pump([&] { return S.ReadCount() == 5000; }));
    EXPECT_EQ(S.RcvdCount(), 0);
    // After Peer.Reset(), S sees an orderly end of the stream, reported once as "closed 0".
    Peer.Reset();
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    EXPECT_EQ(Log.Count("closed 0"), 1);
}

TEST_F(WSocketReceiveTest, ReceiveLoopDeliversEverythingPending) {
    std::string Got;
    int Calls = 0;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t Error) {
        EXPECT_EQ(Error, 0);
        ++Calls;
        char Buffer[100];
        const int64_t Count = Me->Receive(Buffer, sizeof Buffer);
        if (Count > 0) Got.append(Buffer, static_cast<size_t>(Count));
    };
    const std::string Data(1000, 'r');
    PeerSends(Data);
    ASSERT_TRUE(Pump([&] { return Got.size() == Data.size(); }));
    // The handler reads at most 100 bytes per call, so 1000 bytes need at least 10 calls.
    EXPECT_GE(Calls, 10) << "one pass per 100 bytes";
    EXPECT_EQ(S.ReadCount(), 1000);
}

TEST_F(WSocketReceiveTest, NoReceiveLoopReadsOncePerNotificationYetGetsEverything) {
    // With wsoNoReceiveLoop each notification gives one read of at most 100 bytes; further
    // notifications still come until all 1000 bytes are in.
    S.SetComponentOptions({wsoNoReceiveLoop});
    std::string Got;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        char Buffer[100];
        const int64_t Count = Me->Receive(Buffer, sizeof Buffer);
        if (Count > 0) Got.append(Buffer, static_cast<size_t>(Count));
    };
    const std::string Data(1000, 'n');
    PeerSends(Data);
    ASSERT_TRUE(Pump([&] { return Got.size() == Data.size(); }));
}

TEST_F(WSocketReceiveTest, HandlerThatReadsNothingIsNotCalledAgainUntilItReads) {
    int Calls = 0;
    bool Read = false;
    std::string Got;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        ++Calls;
        if (Read) Got += Me->ReceiveStr();
    };
    PeerSends("abc");
    ASSERT_TRUE(Pump([&] { return Calls == 1; }));
    // PumpFor runs events for a fixed span, giving a second notification every chance to show up.
    PumpFor(100);
    EXPECT_EQ(Calls, 1) << "unread data raises no further event";
    // Reading is what lets events come again, as on the other system.
    Read = true;
    EXPECT_EQ(S.ReceiveStr(), "abc");
    PeerSends("def");
    ASSERT_TRUE(Pump([&] { return Got == "def"; }));
}

TEST_F(WSocketReceiveTest, ReceiveStrTakesWhatIsPending) {
    PeerSends(std::string(300, 'p'));
    std::string Got;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { Got += Me->ReceiveStr(); };
    ASSERT_TRUE(Pump([&] { return Got.size() == 300; }));
    // Once everything is read, ReceiveStr returns an empty text and leaves 10035 in LastError, the
    // would-block code.
    EXPECT_EQ(S.ReceiveStr(), "") << "nothing left: would block";
    EXPECT_EQ(S.LastError(), 10035);
}

TEST_F(WSocketReceiveTest, PausedSocketHearsNothingUntilResumed) {
    std::string Got;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { Got += Me->ReceiveStr(); };
    ASSERT_TRUE(Settle());
    S.Pause();
    PeerSends("while paused");
    // The peer sends and then closes while S is paused; neither is seen until Resume, and then the
    // data comes before the close.
    Peer.Reset();
    PumpFor(150);
    EXPECT_EQ(Got, "");
    EXPECT_EQ(S.State(), wsConnected);
    S.Resume();
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    EXPECT_EQ(Got, "while paused");
    EXPECT_EQ(Log.Count("closed 0"), 1);
}

TEST_F(WSocketReceiveTest, DrainUntilClosedDeliversEverythingUntilThePeerCloses) {
    const std::string Data(200000, 'z');
    std::string Got;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        char Buffer[4096];
        const int64_t Count = Me->Receive(Buffer, sizeof Buffer);
        if (Count > 0) Got.append(Buffer, static_cast<size_t>(Count));
    };
    // The writer runs on its own thread because DrainUntilClosed blocks the test thread until the
    // peer closes.
    TPeerThread Writer([&] {
        dodad::test::SendAll(Peer.Get(), Data);
        Peer.Reset();
    });
    S.DrainUntilClosed();
    EXPECT_EQ(Got.size(), Data.size());
    EXPECT_EQ(S.State(), wsClosed);
    ASSERT_TRUE(Pump([&] { return Writer.Done(); }));
}

} // namespace
