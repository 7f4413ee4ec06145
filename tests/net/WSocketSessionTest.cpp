// Connecting, the notifications of a connection and its closing, on real loopback connections.
#include "NetTestTools.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Indexes Names by the state's value, so the names must stay in the enumeration's order.
std::string StateName(TSocketState State) {
    static const char* const Names[] = {"invalid",   "opened",    "bound",     "connecting",
                                        "connected", "accepting", "listening", "closed"};
    return Names[State];
}

// Connect returns in wsConnecting with no event; the connected event comes later from the event
// loop, after OnChangeState has seen each step.
TEST(WSocketSessionTest, ConnectReportsLaterWithEveryStateChange) {
    TListener Listener;
    TWSocket S;
    TEventLog Log;
    Log.Watch(S);
    std::vector<std::string> States;
    S.OnChangeState = [&](TCustomWSocket*, TSocketState Old, TSocketState New) {
        States.push_back(StateName(Old) + ">" + StateName(New));
    };
    Target(S, Listener.Port());
    S.Connect();
    EXPECT_EQ(S.State(), wsConnecting);
    EXPECT_TRUE(Log.Events().empty()) << "never inside the call";
    ASSERT_TRUE(Pump([&] { return Log.Has("connected 0"); }));
    EXPECT_EQ(Log.Events().front(), "connected 0");
    EXPECT_EQ(States,
              (std::vector<std::string>{"closed>opened", "opened>connecting", "connecting>connected"}));
    EXPECT_EQ(S.PeerAddr(), "127.0.0.1");
    EXPECT_EQ(S.PeerPort(), std::to_string(Listener.Port()));
    EXPECT_EQ(S.BoundAddr(), "127.0.0.1");
    EXPECT_NE(S.BoundPort(), "error");
}

// A refused connection does not throw: it comes as a connected event with 10061, followed by a
// close reported with 0.
TEST(WSocketSessionTest, RefusedConnectionIsReportedThroughSessionConnected) {
    TWSocket S;
    TEventLog Log;
    Log.Watch(S);
    Target(S, ClosedPort());
    S.Connect();
    EXPECT_TRUE(Log.Events().empty());
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"connected 10061", "closed 0"}));
}

// PostSocketEvent queues a close event by hand while S is still connecting; it must be dropped,
// and the connection completes normally.
TEST(WSocketSessionTest, CloseEventWhileConnectingIsIgnored) {
    TListener Listener;
    TProbeSocket S;
    TEventLog Log;
    Log.Watch(S);
    Target(S, Listener.Port());
    S.Connect();
    // Queued before the system's connect notification can be.
    S.PostSocketEvent(FD_CLOSE, 10054);
    ASSERT_TRUE(Pump([&] { return Log.Has("connected 0"); }));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Log.Has("closed 10054"));
    EXPECT_EQ(S.State(), wsConnected);
}

TEST(WSocketSessionTest, EventsOfAFormerHandleAreIgnored) {
    TListener Listener;
    TUniqueFd Peer;
    TProbeSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    TEventLog Log;
    Log.Watch(S);
    // The close event is posted for the first connection's handle and is still queued when Close
    // runs, so it must not reach the next connection.
    S.PostSocketEvent(FD_CLOSE, 10054);
    S.Close();
    // The new connection may well get the same descriptor number.
    TUniqueFd Peer2;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer2));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("closed 10054"), 0);
    EXPECT_EQ(Log.Count("closed 0"), 1) << "the local close only";
    EXPECT_EQ(S.State(), wsConnected);
}

TEST(WSocketSessionTest, PeerCloseAfterDataGivesTheDataThenOneClose) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    TEventLog Log;
    Log.Watch(S);
    std::string Got;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        const std::string Piece = Me->ReceiveStr();
        Got += Piece;
        // "data" is logged only for a non-empty piece, so "closed 0" being the last event shows
        // the data came before the close.
        if (!Piece.empty()) Log.Add("data");
    };
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "bye"));
    Peer.Reset();
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Got, "bye");
    ASSERT_EQ(Log.Count("closed 0"), 1);
    EXPECT_EQ(Log.Events().back(), "closed 0");
    // ReadCount goes back to 0 when the socket closes, although 3 bytes were read.
    EXPECT_EQ(S.ReadCount(), 0) << "reset with the socket";
}

// The common pattern: a handler that closes when a read returns nothing. The close event's own
// report must not come as a second one.
TEST(WSocketSessionTest, HandlerClosingAtTheEndOfTheStreamGivesOneClose) {
    for (const bool Reset : {false, true}) {
        SCOPED_TRACE(Reset ? "peer reset" : "peer close");
        TListener Listener;
        TUniqueFd Peer;
        TWSocket S;
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        TEventLog Log;
        Log.Watch(S);
        S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
            // An empty ReceiveStr marks the end of the stream; the handler's Close reports, and
            // the close event behind it must not report again.
            if (Me->ReceiveStr().empty()) Me->Close();
        };
        if (Reset)
            ResetConnection(Peer);
        else
            Peer.Reset();
        ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
        ASSERT_TRUE(Settle());
        // Either code is accepted for the one report; the test checks only that there is exactly
        // one.
        EXPECT_EQ(Log.Count("closed 0") + Log.Count("closed 10054"), 1);
    }
}

TEST(WSocketSessionTest, PeerResetGivesOneCloseWith10054) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    TEventLog Log;
    Log.Watch(S);
    // ResetConnection makes S see a reset instead of an orderly end: the close is reported with
    // 10054 and never with 0.
    ResetConnection(Peer);
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("closed 10054"), 1);
    EXPECT_EQ(Log.Count("closed 0"), 0);
}

// The reset is heard by the send step itself, not by the close event: read events stay off while
// the bytes of the last one are left unread, and the queue keeps the socket asking for writability.
TEST(WSocketSessionTest, PeerResetSeenBySendingClosesThenReportsOnce10054) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    ASSERT_TRUE(Settle());
    TEventLog Log;
    Log.Watch(S);
    S.OnDataAvailable = [&](TCustomWSocket*, uint16_t) { Log.Add("data"); };
    // The close event runs the receive loop, then reports, then closes; the send step closes first.
    S.OnSessionClosed = [&](TCustomWSocket* Me, uint16_t E) {
        Log.Add("closed " + std::to_string(E) + (Me->State() == wsClosed ? " after closing" : " while open"));
    };
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "x"));
    // Waiting for the single data event makes sure the byte sits unread before the block is queued
    // and the reset comes.
    ASSERT_TRUE(Pump([&] { return Log.Has("data"); }));
    const std::string Block(8 << 20, 'q');
    S.Send(Block.data(), static_cast<int64_t>(Block.size()));
    ASSERT_GT(S.BufferedByteCount(), 0);
    ResetConnection(Peer);
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    ASSERT_TRUE(Settle());
    // "after closing" shows S was already closed when the report came, so the send step closed it,
    // not the close event.
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"data", "closed 10054 after closing"}));
    EXPECT_EQ(S.BufferedByteCount(), 0);
}

TEST(WSocketSessionTest, PeerResetDuringSendingGivesOneCloseWith10054) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    ASSERT_TRUE(Settle());
    TEventLog Log;
    Log.Watch(S);
    // More than the system buffers hold, so that sending is still going on at the reset.
    const std::string Block(8 << 20, 'x');
    S.Send(Block.data(), static_cast<int64_t>(Block.size()));
    ASSERT_GT(S.BufferedByteCount(), 0);
    // The peer takes 1000 bytes first, so the reset comes while S still has bytes queued.
    dodad::test::ReceiveExactly(Peer.Get(), 1000, Generous);
    ResetConnection(Peer);
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Count("closed 10054"), 1);
    EXPECT_EQ(Log.Count("closed 0"), 0);
    EXPECT_EQ(Log.Count("sent 0"), 0) << "the queue never drained";
}

TEST(WSocketSessionTest, LocalCloseReportsOnceAndShutsDownSending) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    TEventLog Log;
    Log.Watch(S);
    S.SendStr("last words");
    // A local Close reports "closed 0" inside the call, unlike peer-driven closes, which need
    // pumping.
    S.Close();
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"closed 0"}));
    // A second Close on a closed socket reports nothing more.
    S.Close();
    EXPECT_EQ(Log.Count("closed 0"), 1);
    bool Closed = false, Reset = true;
    // Reset starts true, so the check passes only if ReceiveUntilClosed clears it.
    EXPECT_EQ(dodad::test::ReceiveUntilClosed(Peer.Get(), Generous, &Closed, &Reset), "last words");
    EXPECT_TRUE(Closed);
    EXPECT_FALSE(Reset);
}

// The default linger setting (on, 0 seconds) would make the system's close a reset that throws
// away what it still holds; a graceful close delivers it all, then the end of the stream.
TEST(WSocketSessionTest, CloseDeliversWhatTheSystemHoldsThenEndsTheStream) {
    struct TCase {
        TSocketLingerOnOff OnOff;
        int Timeout;
    };
    // Default linger, on with 5 seconds, off, and not set; the default case leaves the setters
    // uncalled, testing the object as created.
    const TCase Cases[] = {{wsLingerOn, 0}, {wsLingerOn, 5}, {wsLingerOff, 0}, {wsLingerNoSet, 0}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.OnOff) + "/" + std::to_string(Case.Timeout));
        TListener Listener;
        TUniqueFd Peer;
        TWSocket S;
        if (Case.OnOff != wsLingerOn || Case.Timeout != 0) {
            S.SetLingerOnOff(Case.OnOff);
            S.SetLingerTimeout(Case.Timeout);
        }
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        ASSERT_TRUE(Settle());
        int64_t WithTheSystem = 0;
        S.OnSendData = [&](TCustomWSocket*, int64_t Count) { WithTheSystem += Count; };
        // The peer reads nothing yet: the system's buffers fill up and the rest stays queued.
        std::string Data(8 << 20, '\0');
        for (size_t I = 0; I < Data.size(); ++I)
            Data[I] = static_cast<char>(I * 31 / 7);
        S.Send(Data.data(), static_cast<int64_t>(Data.size()));
        ASSERT_GT(S.BufferedByteCount(), 0);
        ASSERT_GT(WithTheSystem, 0);
        S.Close();
        EXPECT_EQ(S.BufferedByteCount(), 0) << "the queue goes with the connection";
        bool Closed = false, Reset = true;
        const std::string Received = dodad::test::ReceiveUntilClosed(Peer.Get(), Generous, &Closed, &Reset);
        EXPECT_TRUE(Closed);
        EXPECT_FALSE(Reset);
        // The peer must get exactly what OnSendData reported as handed to the system: no more,
        // since the queue was dropped, and no less, since nothing was reset.
        ASSERT_EQ(static_cast<int64_t>(Received.size()), WithTheSystem);
        EXPECT_TRUE(Received == Data.substr(0, Received.size()));
    }
}

TEST(WSocketSessionTest, ConnectingAgainInsideSessionClosedKeepsTheNewConnection) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    bool Reconnected = false;
    S.OnSessionClosed = [&](TCustomWSocket* Me, uint16_t) {
        // The flag makes the handler reconnect once only.
        if (Reconnected) return;
        Reconnected = true;
        Target(*Me, Listener.Port());
        Me->Connect();
    };
    S.Close();
    EXPECT_TRUE(Reconnected);
    // The Connect made inside OnSessionClosed during Close is kept: S is connecting when Close
    // returns.
    EXPECT_EQ(S.State(), wsConnecting);
    // Accepting on the listener lets the new connection complete.
    TUniqueFd Peer2 = Listener.Accept();
    ASSERT_TRUE(Pump([&] { return S.State() == wsConnected; }));
}

TEST(WSocketSessionTest, StateChangedInsideOnChangeStateStopsConnect) {
    TListener Listener;
    TWSocket S;
    S.OnChangeState = [](TCustomWSocket* Me, TSocketState, TSocketState New) {
        // Closing inside OnChangeState as the state reaches wsOpened makes Connect throw with
        // 10022 and leaves S closed.
        if (New == wsOpened) Me->Close();
    };
    Target(S, Listener.Port());
    try {
        S.Connect();
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        EXPECT_EQ(E.Msg(),
                  "Error 10022 in function Connect (Invalid operation in OnChangeState)\r\nInvalid argument");
    }
    EXPECT_EQ(S.State(), wsClosed);
}

TEST(WSocketSessionTest, AbortClosesAtOnceAndDropsQueuedData) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    TEventLog Log;
    Log.Watch(S);
    const std::string Block(8 << 20, 'x');
    S.Send(Block.data(), static_cast<int64_t>(Block.size()));
    // Abort closes inside the call, drops the queued 8 MiB and reports "closed 0" at once.
    S.Abort();
    EXPECT_EQ(S.State(), wsClosed);
    EXPECT_EQ(S.BufferedByteCount(), 0);
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"closed 0"}));
}

TEST(WSocketSessionTest, LocalPortInUseIsReported) {
    TListener Listener, Busy;
    TWSocket S;
    S.SetLocalAddr("127.0.0.1");
    S.SetLocalPort(std::to_string(Busy.Port()));
    Target(S, Listener.Port());
    try {
        S.Connect();
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        // A local port held by another listener fails at bind; this message has its own form, not
        // the "Error N in function" form of other reports.
        EXPECT_EQ(E.Msg(), "winsock.bind failed, error #10048");
    }
    EXPECT_EQ(S.LastError(), 10048);
}

TEST(WSocketSessionTest, SendWhileConnectingEndsTheConnectionWith10057) {
    TListener Listener;
    TWSocket S;
    TEventLog Log;
    Log.Watch(S);
    int Errors = 0;
    S.OnError = [&](TCustomWSocket*) { ++Errors; };
    Target(S, Listener.Port());
    // Linger is switched off here only so the check below can show the close put it back to
    // wsLingerOn.
    S.SetLingerOnOff(wsLingerOff);
    S.Connect();
    // Sending while connecting returns -1 through OnError and closes S; the close is reported
    // later with 10057.
    EXPECT_EQ(S.SendStr("too early"), -1);
    EXPECT_EQ(Errors, 1);
    EXPECT_EQ(S.State(), wsClosed);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"closed 10057"}));
    // As after any close, the settings are back to their defaults.
    EXPECT_EQ(S.LingerOnOff(), wsLingerOn);
    // After the close the port must be given again, so this Connect fails too, through OnError
    // rather than a throw.
    S.Connect();
    EXPECT_EQ(Errors, 2) << "Connect: No Port Specified";
    EXPECT_EQ(S.State(), wsClosed);
}

// However the first connection ended, the next one of the same object reports its own close.
TEST(WSocketSessionTest, EveryNewConnectionReportsItsClose) {
    // Each case ends a first use of S in its own way; a new connection on the same object must
    // then report connected, sent and closed once each.
    struct TCase {
        const char* Name;
        std::function<void(TWSocket&)> End;
    };
    const TCase Cases[] = {
        {"send while connecting",
         [](TWSocket& S) {
             TListener First;
             Target(S, First.Port());
             S.Connect();
             S.SendStr("too early");
         }},
        {"send while listening",
         [](TWSocket& S) {
             S.SetAddr("127.0.0.1");
             S.SetPort("0");
             S.Listen();
             S.SendStr("not here");
         }},
        {"local close",
         [](TWSocket& S) {
             TListener First;
             TUniqueFd Peer;
             ASSERT_TRUE(ConnectPair(S, First, Peer));
             S.Close();
         }},
        {"peer reset",
         [](TWSocket& S) {
             TListener First;
             TUniqueFd Peer;
             ASSERT_TRUE(ConnectPair(S, First, Peer));
             ResetConnection(Peer);
             ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
         }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWSocket S;
        // An empty OnError keeps the cases that end in a send error from throwing out of End.
        S.OnError = [](TCustomWSocket*) {};
        Case.End(S);
        ASSERT_EQ(S.State(), wsClosed);
        // Settle lets the first use's events pass before Log starts watching.
        ASSERT_TRUE(Settle());
        TEventLog Log;
        Log.Watch(S);
        TListener Listener;
        TUniqueFd Peer;
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        Peer.Reset();
        ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
        ASSERT_TRUE(Settle());
        // "sent 0" comes from the write notification that follows a new connection.
        EXPECT_EQ(Log.Events(), (std::vector<std::string>{"connected 0", "sent 0", "closed 0"}));
    }
}

TEST(WSocketSessionTest, LocalAddressIsBoundWhenGiven) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    S.SetLocalAddr("127.0.0.1");
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    EXPECT_NE(S.LocalPort(), "0");
    // With a local address given, the port chosen at bind is reported by both LocalPort and
    // BoundPort.
    EXPECT_EQ(S.BoundPort(), S.LocalPort());
}

} // namespace
