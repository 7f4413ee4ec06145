// Listening, accepting, adopting a handle, and datagram sockets.
#include "NetTestTools.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Port "0" lets the system pick a free port, which the tests read back with BoundPort.
void ListenOnLoopback(TCustomWSocket& Server) {
    Server.SetAddr("127.0.0.1");
    Server.SetPort("0");
    Server.Listen();
}

TEST(WSocketListenTest, AcceptedConnectionIsAdoptedWithDup) {
    TWSocket Server;
    TWSocket Client;
    TEventLog ServerLog;
    ServerLog.Watch(Server);
    std::string Got;
    // Each pending connection is accepted here and handed to Client through Dup. Client then
    // answers "ping" with "pong" on that descriptor.
    Server.OnSessionAvailable = [&](TCustomWSocket* Me, uint16_t Error) {
        ServerLog.Add("available " + std::to_string(Error));
        Client.Dup(Me->Accept());
    };
    Client.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        Got += Me->ReceiveStr();
        if (Got == "ping") Me->SendStr("pong");
    };
    ListenOnLoopback(Server);
    EXPECT_EQ(Server.State(), wsListening);
    const std::string Port = Server.BoundPort();
    // Ruling out the texts "error" and "0" makes sure a real port was bound before the peer thread
    // connects to it.
    ASSERT_NE(Port, "error");
    ASSERT_NE(Port, "0");

    std::string Answer;
    TGate Answered, Checked;
    // The peer uses plain descriptor calls. The Checked gate keeps its connection open until the
    // main thread has checked Client's state and peer address, so the peer leaving cannot change
    // what is checked.
    TPeerThread Peer([&] {
        TUniqueFd Fd = dodad::test::ConnectToLoopback(std::stoi(Port));
        dodad::test::SendAll(Fd.Get(), "ping");
        Answer = dodad::test::ReceiveExactly(Fd.Get(), 4, Generous);
        Answered.Open();
        Checked.Wait();
    });
    // Pump runs the loop that delivers the accept and read events while the peer thread waits for
    // its answer.
    ASSERT_TRUE(Pump([&] { return Answered.IsOpen(); }));
    EXPECT_EQ(Answer, "pong");
    EXPECT_EQ(Client.State(), wsConnected);
    EXPECT_EQ(Client.PeerAddr(), "127.0.0.1");
    EXPECT_EQ(ServerLog.Events(), (std::vector<std::string>{"available 0"}));
    Checked.Open();
}

TEST(WSocketListenTest, EachWaitingConnectionIsAnnounced) {
    TWSocket Server;
    std::vector<TUniqueFd> Accepted;
    // All three connections are made before any pumping, so getting three accepts shows that each
    // waiting connection gets its own OnSessionAvailable.
    Server.OnSessionAvailable = [&](TCustomWSocket* Me, uint16_t) { Accepted.emplace_back(Me->Accept()); };
    ListenOnLoopback(Server);
    const int Port = std::stoi(Server.BoundPort());
    TUniqueFd A = dodad::test::ConnectToLoopback(Port);
    TUniqueFd B = dodad::test::ConnectToLoopback(Port);
    TUniqueFd C = dodad::test::ConnectToLoopback(Port);
    ASSERT_TRUE(Pump([&] { return Accepted.size() == 3; }));
    for (const TUniqueFd& Fd : Accepted)
        EXPECT_TRUE(Fd.Valid());
}

TEST(WSocketListenTest, ListeningOnAPortInUseIsReported) {
    TWSocket First, Second;
    ListenOnLoopback(First);
    Second.SetAddr("127.0.0.1");
    Second.SetPort(First.BoundPort());
    try {
        Second.Listen();
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        // The message is "Error", the number, "in function" and the call name, then CRLF and the
        // description from the error table.
        EXPECT_EQ(E.Msg(), "Error 10048 in function Bind\r\nAddress already in use");
    }
    // The failed Bind leaves the socket closed and without a handle, so it can be reused.
    EXPECT_EQ(Second.State(), wsClosed);
    EXPECT_EQ(Second.HSocket(), INVALID_SOCKET);
}

TEST(WSocketListenTest, DupClosesTheFormerConnectionFirst) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    std::vector<std::string> States;
    S.OnChangeState = [&](TCustomWSocket*, TSocketState Old, TSocketState New) {
        States.push_back(std::to_string(Old) + ">" + std::to_string(New));
    };
    TUniqueFd Other = dodad::test::ConnectToLoopback(Listener.Port());
    TUniqueFd OtherPeer = Listener.Accept();
    S.Dup(Other.Release());
    // Dup reports a change away from the current state and back, and closes the old connection in
    // between, as the old peer sees end of stream.
    EXPECT_EQ(States, (std::vector<std::string>{"4>7", "7>4"}));
    bool Closed = false;
    dodad::test::ReceiveUntilClosed(Peer.Get(), Generous, &Closed);
    EXPECT_TRUE(Closed) << "the former connection is gone";
    S.SendStr("via dup");
    EXPECT_EQ(dodad::test::ReceiveExactly(OtherPeer.Get(), 7, Generous), "via dup");
}

// What was queued for one connection never reaches a connection adopted later, whether the
// first was closed before the adoption or by it.
TEST(WSocketListenTest, QueuedBytesNeverReachAConnectionAdoptedLater) {
    for (const bool CloseFirst : {true, false}) {
        SCOPED_TRACE(CloseFirst ? "closed first" : "closed by Dup");
        TListener Listener;
        TUniqueFd Peer;
        TWSocket S;
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        ASSERT_TRUE(Settle());
        // The peer reads nothing: most of it stays queued.
        const std::string Old(8 << 20, 'o');
        S.Send(Old.data(), static_cast<int64_t>(Old.size()));
        ASSERT_GT(S.BufferedByteCount(), 0);
        if (CloseFirst) {
            S.Close();
            // Close discards the bytes still queued, and Dup does the same in the other branch.
            EXPECT_EQ(S.BufferedByteCount(), 0);
        }
        TUniqueFd Other = dodad::test::ConnectToLoopback(Listener.Port());
        TUniqueFd OtherPeer = Listener.Accept();
        ASSERT_TRUE(OtherPeer.Valid());
        S.Dup(Other.Release());
        EXPECT_EQ(S.BufferedByteCount(), 0);
        // The write notification of the adoption would send whatever was left.
        ASSERT_TRUE(Settle());
        S.SendStr("fresh");
        S.Close();
        bool Closed = false;
        const std::string Received = dodad::test::ReceiveUntilClosed(OtherPeer.Get(), Generous, &Closed);
        // The result is compared as a boolean so that a failure prints the size and the first 16
        // bytes instead of megabytes of data.
        EXPECT_TRUE(Received == "fresh") << Received.size() << " bytes: " << Received.substr(0, 16);
        EXPECT_TRUE(Closed);
    }
}

// A datagram socket has no handshake, so Listen and Connect both reach wsConnected and log
// "connected 0" before they return.
TEST(WSocketDatagramTest, ListenAndConnectAreReportedInsideTheCall) {
    TWSocket Receiver, Sender;
    TEventLog ReceiverLog, SenderLog;
    ReceiverLog.Watch(Receiver);
    SenderLog.Watch(Sender);
    Receiver.SetProto("udp");
    ListenOnLoopback(Receiver);
    EXPECT_EQ(Receiver.State(), wsConnected);
    EXPECT_EQ(ReceiverLog.Events(), (std::vector<std::string>{"connected 0"}));

    Sender.SetProto("udp");
    Sender.SetAddr("127.0.0.1");
    Sender.SetPort(Receiver.BoundPort());
    Sender.Connect();
    EXPECT_EQ(Sender.State(), wsConnected);
    EXPECT_EQ(SenderLog.Events(), (std::vector<std::string>{"connected 0"}));

    std::vector<std::string> Datagrams;
    std::string From;
    Receiver.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        char Buffer[2000];
        sockaddr_in Address{};
        socklen_t Len = sizeof Address;
        // ReceiveFrom fills Address with the sender's address, and a negative count means there
        // was nothing to read.
        const int64_t Count = Me->ReceiveFrom(Buffer, sizeof Buffer, Address, Len);
        if (Count < 0) return;
        Datagrams.emplace_back(Buffer, static_cast<size_t>(Count));
        From = std::to_string(ntohs(Address.sin_port));
    };
    Sender.SendStr("one");
    Sender.SendStr("two");
    ASSERT_TRUE(Pump([&] { return Datagrams.size() == 2; }));
    EXPECT_EQ(Datagrams, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(From, Sender.LocalPort()) << "the sender was bound to report its port";

    // The receiver answers whoever wrote, with SendTo.
    std::string Answer;
    Sender.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { Answer += Me->ReceiveStr(); };
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(static_cast<uint16_t>(std::stoi(From)));
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SendTo returns the number of bytes sent, here all 4.
    EXPECT_EQ(Receiver.SendTo(To, sizeof To, "back", 4), 4);
    ASSERT_TRUE(Pump([&] { return Answer == "back"; }));

    // A send larger than a block leaves as one datagram per block.
    Datagrams.clear();
    // 3000 bytes split into blocks of 1460 gives 1460, 1460 and 80, each sent as its own datagram.
    Sender.SendStr(std::string(3000, 'u'));
    ASSERT_TRUE(Pump([&] { return Datagrams.size() == 3; }));
    EXPECT_EQ(Datagrams[0].size(), 1460u);
    EXPECT_EQ(Datagrams[1].size(), 1460u);
    EXPECT_EQ(Datagrams[2].size(), 80u);
}

TEST(WSocketDatagramTest, BroadcastAddressSwitchesBroadcastingOn) {
    TWSocket S;
    S.SetProto("udp");
    S.SetAddr("255.255.255.255");
    S.SetPort("9");
    S.Connect(); // nothing is sent
    int On = 0;
    socklen_t Len = sizeof On;
    ASSERT_EQ(getsockopt(S.HSocket(), SOL_SOCKET, SO_BROADCAST, &On, &Len), 0);
    EXPECT_EQ(On, 1);
}

} // namespace
