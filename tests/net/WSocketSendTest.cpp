// The send queue: Send, OnSendData, OnDataSent, Flush, on real loopback connections.
#include "NetTestTools.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace nettest;

namespace {

std::string Pattern(size_t Size) {
    std::string Data(Size, '\0');
    for (size_t I = 0; I < Size; ++I)
        Data[I] = static_cast<char>((I * 7 + I / 4096) & 0xFF);
    return Data;
}

// Settle after ConnectPair lets the connection's own notifications pass before Log starts
// watching, so each test sees only the events it caused.
class WSocketSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        // The write notification that follows the connection is not part of what is tested.
        ASSERT_TRUE(Settle());
        Log.Watch(S);
    }

    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    TEventLog Log;
};

// Without OnError, Send on an unconnected socket throws; with OnError, it returns -1, keeps 10057
// in LastError and calls the handler once.
TEST(WSocketSendNotConnectedTest, SendReportsTheUnconnectedSocket) {
    TWSocket S;
    try {
        S.SendStr("x");
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        EXPECT_EQ(E.Msg(), "Error 10057 in function Send\r\nSocket is not connected");
    }
    int Errors = 0;
    S.OnError = [&](TCustomWSocket*) { ++Errors; };
    EXPECT_EQ(S.SendStr("x"), -1);
    EXPECT_EQ(S.LastError(), 10057);
    EXPECT_EQ(Errors, 1);
    EXPECT_EQ(S.State(), wsClosed);
}

TEST_F(WSocketSendTest, SendThatLeavesAtOnceGivesExactlyOneLaterDataSent) {
    std::vector<int64_t> Chunks;
    // OnSendData hears of bytes handed to the system and runs inside Send; OnDataSent comes only
    // later, from the event loop.
    S.OnSendData = [&](TCustomWSocket*, int64_t Count) { Chunks.push_back(Count); };
    EXPECT_EQ(S.SendStr("hello"), 5);
    EXPECT_EQ(Chunks, (std::vector<int64_t>{5})) << "handed to the system at once";
    EXPECT_TRUE(Log.Events().empty()) << "never inside Send";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"sent 0"}));
    EXPECT_EQ(dodad::test::ReceiveExactly(Peer.Get(), 5, Generous), "hello");
    // Unlike Send with a count of zero in the next test, an empty SendStr brings no further
    // DataSent.
    EXPECT_EQ(S.SendStr(""), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("sent 0"), 1) << "an empty text sends nothing";
}

// A send of no bytes is still a send: OnDataSent follows, later, once the queue is empty.
TEST_F(WSocketSendTest, SendOfNoBytesGivesOneLaterDataSentOnceTheQueueIsEmpty) {
    EXPECT_EQ(S.Send("unused", 0), 0);
    EXPECT_TRUE(Log.Events().empty()) << "never inside Send";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"sent 0"}));

    // With bytes still queued, the notification waits for them.
    const std::string Data = Pattern(8 << 20);
    // The gate holds the reader back until opened, so the queue cannot drain before the zero-byte
    // Send is made.
    TGate Sent;
    std::string Received;
    TPeerThread Reader([&] {
        if (Sent.Wait()) Received = dodad::test::ReceiveExactly(Peer.Get(), Data.size(), Generous);
    });
    S.Send(Data.data(), static_cast<int64_t>(Data.size()));
    ASSERT_GT(S.BufferedByteCount(), 0);
    EXPECT_EQ(S.Send("unused", 0), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("sent 0"), 1) << "nothing before the queue has drained";
    Sent.Open();
    // Once the reader runs, the queue drains and one more DataSent comes, covering both the data
    // and the zero-byte send.
    ASSERT_TRUE(Pump([&] { return Log.Count("sent 0") == 2; }));
    ASSERT_TRUE(Pump([&] { return Reader.Done(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("sent 0"), 2);
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes; the received
    // size is printed instead.
    EXPECT_TRUE(Received == Data) << "received " << Received.size() << " bytes";
}

TEST_F(WSocketSendTest, LargeSendArrivesWholeInOrderWithOneDataSent) {
    const std::string Data = Pattern(6 << 20);
    std::string Received;
    TPeerThread Reader([&] { Received = dodad::test::ReceiveExactly(Peer.Get(), Data.size(), Generous); });
    int64_t Reported = 0;
    // OnSendData may run several times as the queue drains; the counts must add up to the whole
    // size.
    S.OnSendData = [&](TCustomWSocket*, int64_t Count) { Reported += Count; };
    // Send returns the full count although most of the data is only queued at that point.
    EXPECT_EQ(S.Send(Data.data(), static_cast<int64_t>(Data.size())), static_cast<int64_t>(Data.size()));
    ASSERT_TRUE(Pump([&] { return Log.Has("sent 0"); }));
    ASSERT_TRUE(Pump([&] { return Reader.Done(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("sent 0"), 1);
    EXPECT_EQ(Reported, static_cast<int64_t>(Data.size()));
    EXPECT_EQ(S.BufferedByteCount(), 0);
    EXPECT_TRUE(Received == Data) << "received " << Received.size() << " bytes";
}

// The system takes part of a large send at once; a Send from OnSendData, which hears of that part,
// must come after the whole of the first one.
TEST_F(WSocketSendTest, SendFromOnSendDataComesAfterTheWholeFirstSend) {
    const std::string First = Pattern(8 << 20);
    const std::string Second = "second";
    bool Added = false;
    S.OnSendData = [&](TCustomWSocket* Me, int64_t) {
        if (Added) return;
        Added = true;
        Me->SendStr(Second);
    };
    std::string Received;
    TPeerThread Reader(
        [&] { Received = dodad::test::ReceiveExactly(Peer.Get(), First.size() + Second.size(), Generous); });
    S.Send(First.data(), static_cast<int64_t>(First.size()));
    // Added is already true when Send returns, so OnSendData ran inside the first Send while its
    // tail was still queued.
    ASSERT_TRUE(Added);
    ASSERT_TRUE(Pump([&] { return Reader.Done(); }));
    EXPECT_TRUE(Received == First + Second) << "received " << Received.size() << " bytes";
}

TEST_F(WSocketSendTest, RefillingOnDataSentKeepsTheOrder) {
    const std::string Data = Pattern(3 << 20);
    // 3 MiB in 1460-byte blocks is 2154 full blocks and a last one of 3145728 - 2154*1460 = 888
    // bytes, which the min below produces.
    constexpr size_t Block = 1460;
    size_t Offset = 0;
    std::string Received;
    TPeerThread Reader([&] { Received = dodad::test::ReceiveExactly(Peer.Get(), Data.size(), Generous); });
    const auto SendNext = [&](TCustomWSocket* Me, uint16_t) {
        if (Offset >= Data.size()) return;
        const size_t Count = std::min(Block, Data.size() - Offset);
        Me->Send(Data.data() + Offset, static_cast<int64_t>(Count));
        Offset += Count;
    };
    S.OnDataSent = SendNext;
    // The first block goes out by hand; each OnDataSent then sends the next, and the chain stops
    // once Offset reaches the end.
    SendNext(&S, 0);
    ASSERT_TRUE(Pump([&] { return Reader.Done(); }));
    EXPECT_TRUE(Received == Data) << "received " << Received.size() << " bytes";
}

TEST_F(WSocketSendTest, FlushReturnsOnceEverythingIsWithTheSystem) {
    const std::string Data = Pattern(6 << 20);
    std::string Received;
    TGate Sent;
    TPeerThread Reader([&] {
        if (Sent.Wait()) Received = dodad::test::ReceiveExactly(Peer.Get(), Data.size(), Generous);
    });
    S.Send(Data.data(), static_cast<int64_t>(Data.size()));
    // The gate opens only after Send, so the queue already holds bytes when the reader starts
    // draining the peer side.
    Sent.Open();
    ASSERT_GT(S.BufferedByteCount(), 0);
    // Flush blocks until the queue is empty; the reader thread draining the peer is what lets it
    // finish.
    S.Flush();
    EXPECT_EQ(S.BufferedByteCount(), 0);
    ASSERT_TRUE(Pump([&] { return Reader.Done(); }));
    EXPECT_EQ(Received.size(), Data.size());
}

TEST_F(WSocketSendTest, FlushFinishesWhilePaused) {
    const std::string Data = Pattern(6 << 20);
    std::string Received;
    TGate Sent;
    TPeerThread Reader([&] {
        if (Sent.Wait()) Received = dodad::test::ReceiveExactly(Peer.Get(), Data.size(), Generous);
    });
    S.Send(Data.data(), static_cast<int64_t>(Data.size()));
    Sent.Open();
    ASSERT_GT(S.BufferedByteCount(), 0);
    S.Pause();
    // Flush empties the queue although S is paused.
    S.Flush();
    EXPECT_EQ(S.BufferedByteCount(), 0);
    S.Resume();
    ASSERT_TRUE(Pump([&] { return Reader.Done(); }));
    EXPECT_EQ(Received.size(), Data.size());
}

TEST_F(WSocketSendTest, SendAfterOwnShutdownIsReported) {
    // With its own write side shut down, the next send fails in TryToSend with 10058.
    S.Shutdown(SHUT_WR);
    try {
        S.SendStr("late");
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        EXPECT_EQ(E.Msg(), "Error 10058 in function TryToSend failed\r\nCan't send after socket shutdown");
    }
}

} // namespace
