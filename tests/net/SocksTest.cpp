// SOCKS 4, 4A and 5: through real servers (microsocks, dante) for the successful exchanges, and
// through a scripted peer for the byte layout, the failure replies and replies cut in pieces.
#include "NetTestTools.h"

#include "support/EchoServer.h"
#include "support/ScriptedSocksPeer.h"
#include "support/SocksBytes.h"
#include "support/SocksServers.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace nettest;
using namespace dodad::test;

namespace {

// A socket set to reach Target:TargetPort through the SOCKS server on 127.0.0.1:SocksPort, with
// every event of the exchange written to Log.
class TSocksClient {
public:
    // Log.Watch runs before the SOCKS handlers are set, so both kinds of events land in the same
    // ordered log. The data handler logs each non-empty piece and also appends it to Received,
    // which Echoes and the tests' waits search.
    TSocksClient(int SocksPort, const std::string& Level, const std::string& Target, int TargetPort) {
        Socket.SetSocksServer("127.0.0.1");
        Socket.SetSocksPort(std::to_string(SocksPort));
        Socket.SetSocksLevel(Level);
        Socket.SetAddr(Target);
        Socket.SetPort(std::to_string(TargetPort));
        Log.Watch(Socket);
        Socket.OnSocksConnected = [this](TCustomWSocket*, uint16_t E) {
            Log.Add("socks connected " + std::to_string(E));
        };
        Socket.OnSocksError = [this](TCustomWSocket*, int E, const std::string& Msg) {
            Log.Add("socks error " + std::to_string(E) + " " + Msg);
        };
        Socket.OnSocksAuthState = [this](TCustomWSocket*, TSocksAuthState State) {
            // Names is indexed by the raw TSocksAuthState value, so its order must follow that
            // enumeration's values.
            static const char* const Names[] = {"started", "succeeded", "failed", "not required"};
            Log.Add(std::string("auth ") + Names[State]);
        };
        Socket.OnDataAvailable = [this](TCustomWSocket* Me, uint16_t) {
            const std::string Piece = Me->ReceiveStr();
            if (!Piece.empty()) Log.Add("data " + Piece);
            Received += Piece;
        };
    }
    void UseUsercode(const std::string& User, const std::string& Password) {
        Socket.SetSocksAuthentication(socksAuthenticateUsercode);
        Socket.SetSocksUsercode(User);
        Socket.SetSocksPassword(Password);
    }
    bool ConnectAndWait() {
        Socket.Connect();
        // Waits for either a successful "connected 0" or a close, then reports success only if the
        // socket really ended connected. A failed exchange closes the socket, so the wait stops
        // early instead of running to the timeout.
        return Pump([&] { return Log.Has("connected 0") || Socket.State() == wsClosed; }) &&
               Socket.State() == wsConnected;
    }
    // Sends Text and waits for the target to echo it.
    bool Echoes(const std::string& Text) {
        Socket.SendStr(Text);
        // Searches all of Received rather than the last piece, since the echo may come split or
        // behind earlier data such as a greeting.
        return Pump([&] { return Received.find(Text) != std::string::npos; });
    }

    TWSocket Socket;
    TEventLog Log;
    std::string Received;
};

using TEvents = std::vector<std::string>;

std::string Socks5Request(const std::string& Host, int Port) {
    // Narrows the port to the 16-bit field the request builder takes.
    return Socks5ConnectRequest(Host, static_cast<uint16_t>(Port));
}

// --- Real servers ---

TEST(SocksServerTest, Socks5WithoutAuthenticationThroughMicrosocks) {
    TMicrosocks Proxy;
    DODAD_REQUIRE_SERVER(Proxy);
    TEchoServer Target("hi\r\n");
    TSocksClient Client(Proxy.Port(), "5", "127.0.0.1", Target.Port());
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Client.Log.Events());
    // Through a proxy, the SOCKS connected event for the link to the proxy comes first. The
    // owner's connected event comes only after the exchange is done.
    EXPECT_EQ(Client.Log.Events().at(0), "socks connected 0");
    EXPECT_EQ(Client.Log.Events().at(1), "connected 0");
    ASSERT_TRUE(Pump([&] { return Client.Received == "hi\r\n"; })) << "the target's greeting";
    EXPECT_TRUE(Client.Echoes("through the proxy"));
    // The socket's own link is to the proxy, so its peer port is the proxy's and not the target's.
    EXPECT_EQ(Client.Socket.PeerPort(), std::to_string(Proxy.Port())) << "connected to the proxy";
}

TEST(SocksServerTest, Socks5WithUserAndPasswordThroughMicrosocks) {
    TMicrosocks Proxy("dodad", "s3cret");
    DODAD_REQUIRE_SERVER(Proxy);
    TEchoServer Target;
    TSocksClient Client(Proxy.Port(), "5", "127.0.0.1", Target.Port());
    Client.UseUsercode("dodad", "s3cret");
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Client.Log.Events());
    EXPECT_EQ(Client.Log.Events(),
              (TEvents{"socks connected 0", "auth started", "auth succeeded", "connected 0"}));
    EXPECT_TRUE(Client.Echoes("authenticated"));
}

TEST(SocksServerTest, WrongPasswordFailsWith20015ThroughMicrosocks) {
    TMicrosocks Proxy("dodad", "s3cret");
    DODAD_REQUIRE_SERVER(Proxy);
    TEchoServer Target;
    TSocksClient Client(Proxy.Port(), "5", "127.0.0.1", Target.Port());
    Client.UseUsercode("dodad", "wrong");
    Client.Socket.Connect();
    ASSERT_TRUE(Pump([&] { return Client.Log.Has("closed 20015"); }))
        << ::testing::PrintToString(Client.Log.Events());
    // A failure carries one number through three events: the SOCKS error, connected and closed. A
    // target that accepted nothing shows the proxy never reached it.
    EXPECT_EQ(Client.Log.Events(),
              (TEvents{"socks connected 0", "auth started", "socks error 20015 socks authentication failed",
                       "connected 20015", "closed 20015"}));
    EXPECT_EQ(Target.Accepted(), 0u);
}

TEST(SocksServerTest, OfferingNoAuthenticationToAServerThatWantsItFailsWith20003) {
    TMicrosocks Proxy("dodad", "s3cret");
    DODAD_REQUIRE_SERVER(Proxy);
    TEchoServer Target;
    TSocksClient Client(Proxy.Port(), "5", "127.0.0.1", Target.Port());
    Client.Socket.Connect();
    // Without UseUsercode the greeting offers only the no-authentication method. A server that
    // wants a password refuses it, so no auth events appear.
    ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }));
    EXPECT_EQ(Client.Log.Events(),
              (TEvents{"socks connected 0", "socks error 20003 authentification method not acceptable",
                       "connected 20003", "closed 20003"}));
}

TEST(SocksServerTest, Socks4AndSocks5ThroughDante) {
    TDante Proxy;
    DODAD_REQUIRE_SERVER(Proxy);
    TEchoServer Target;
    // One echo target serves both levels. The accepted count of two at the end confirms that each
    // client got through the proxy to it.
    for (const char* Level : {"4", "5"}) {
        TSocksClient Client(Proxy.Port(), Level, "127.0.0.1", Target.Port());
        ASSERT_TRUE(Client.ConnectAndWait())
            << Level << ": " << ::testing::PrintToString(Client.Log.Events()) << "\n"
            << Proxy.Log();
        EXPECT_TRUE(Client.Echoes(std::string("level ") + Level));
    }
    EXPECT_EQ(Target.Accepted(), 2u);
}

TEST(SocksServerTest, SettingsLastForTheNextConnectionToo) {
    TMicrosocks Proxy;
    DODAD_REQUIRE_SERVER(Proxy);
    TEchoServer Target;
    TSocksClient Client(Proxy.Port(), "5", "127.0.0.1", Target.Port());
    ASSERT_TRUE(Client.ConnectAndWait());
    // After Close, only the address and port are set again. The second link still ending at the
    // proxy's port proves that the SOCKS server, port and level stayed set.
    Client.Socket.Close();
    Client.Socket.SetAddr("127.0.0.1");
    Client.Socket.SetPort(std::to_string(Target.Port()));
    // Clearing the log leaves only the second connection's events for the checks below.
    Client.Log = {};
    Client.Log.Watch(Client.Socket);
    ASSERT_TRUE(Client.ConnectAndWait());
    EXPECT_EQ(Client.Socket.PeerPort(), std::to_string(Proxy.Port()));
    EXPECT_TRUE(Client.Echoes("again"));
}

// --- Scripted peer: what is sent ---

TEST(SocksScriptedTest, Socks4ARequestCarriesTheNameAfterTheUserId) {
    // The expected request is built first, so the script can read exactly its length and the bytes
    // the peer got can be compared with it byte for byte.
    const std::string Request = Socks4ARequest(21, "ftp.example.org", "anna");
    TScriptedSocksPeer Peer({TPeerScript().Expect(Request.size()).Send(Socks4Reply(90)).Echo()});
    // At level 4A the target name goes to the server unresolved, placed after the user id.
    TSocksClient Client(Peer.Port(), "4A", "ftp.example.org", 21);
    Client.Socket.SetSocksUsercode("anna");
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Peer.Faults());
    EXPECT_EQ(Peer.Received(0), Request);
    EXPECT_TRUE(Client.Echoes("4A works"));
}

TEST(SocksScriptedTest, Socks4RequestCarriesTheAddressResolvedHere) {
    // Level 4 carries an address, so the client resolves "localhost" itself and the request must
    // hold 127.0.0.1.
    const std::string Request = Socks4Request(2121, "127.0.0.1", "bob");
    TScriptedSocksPeer Peer({TPeerScript().Expect(Request.size()).Send(Socks4Reply(90)).Echo()});
    TSocksClient Client(Peer.Port(), "4", "localhost", 2121);
    Client.Socket.SetSocksUsercode("bob");
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Peer.Faults());
    EXPECT_EQ(Peer.Received(0), Request);
}

TEST(SocksScriptedTest, Socks5SendsTheTargetAsANameEvenADottedOne) {
    const std::string Greeting = Socks5Greeting(0);
    const std::string Request = Socks5Request("10.1.2.3", 21);
    TScriptedSocksPeer Peer({TPeerScript()
                                 .Expect(Greeting.size())
                                 .Send(Socks5MethodReply(0))
                                 .Expect(Request.size())
                                 .Send(Socks5ConnectReply(0, 1, Ipv4Bytes("10.1.2.3"), 21))
                                 .Echo()});
    TSocksClient Client(Peer.Port(), "5", "10.1.2.3", 21);
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Peer.Faults());
    EXPECT_EQ(Peer.Received(0), Greeting + Request);
    EXPECT_EQ(Client.Socket.SocksBoundAddr(), "10.1.2.3");
    EXPECT_EQ(Client.Socket.SocksBoundPort(), "21");
}

TEST(SocksScriptedTest, Socks5UserAndPasswordLayout) {
    const std::string Auth = Socks5AuthRequest("user", "pass word");
    const std::string Request = Socks5Request("host", 21);
    // With a user code set, the 3-byte greeting offers method 2 and the reply selects it. The
    // user/password request therefore comes between the greeting and the connect request, and the
    // final check expects all three in that order.
    TScriptedSocksPeer Peer({TPeerScript()
                                 .Expect(3)
                                 .Send(Socks5MethodReply(2))
                                 .Expect(Auth.size())
                                 .Send(Socks5AuthReply(0))
                                 .Expect(Request.size())
                                 .Send(Socks5ConnectReply(0, 1, Ipv4Bytes("127.0.0.1"), 1))
                                 .Echo()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    Client.UseUsercode("user", "pass word");
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Peer.Faults());
    EXPECT_EQ(Peer.Received(0), Socks5Greeting(2) + Auth + Request);
}

TEST(SocksScriptedTest, ServerThatNeedsNoAuthenticationSaysSo) {
    // The client offers user and password, but the server picks method 0. The client then sends no
    // authentication request and logs "auth not required".
    TScriptedSocksPeer Peer({TPeerScript()
                                 .Expect(3)
                                 .Send(Socks5MethodReply(0))
                                 .Expect(Socks5Request("host", 21).size())
                                 .Send(Socks5ConnectReply(0, 1, Ipv4Bytes("127.0.0.1"), 1))
                                 .Echo()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    Client.UseUsercode("user", "pass");
    ASSERT_TRUE(Client.ConnectAndWait());
    EXPECT_EQ(Client.Log.Events(), (TEvents{"socks connected 0", "auth not required", "connected 0"}));
}

// --- Scripted peer: failures ---

struct TFailure {
    // One failure case: the level to use, the peer's script, and the error number and text that
    // every failure event must show.
    const char* Name;
    std::string Level;
    TPeerScript Script;
    int Error;
    std::string Text;
};

std::vector<TFailure> Failures() {
    // Sizes of the requests the client sends for "host":21, so that each script reads exactly one
    // request before it answers.
    const size_t Socks4Size = Socks4ARequest(21, "host").size();
    const size_t Socks5Size = Socks5Request("host", 21).size();
    // Socks4 and Socks5 build scripts that carry the exchange up to the reply under test and then
    // send that reply.
    const auto Socks4 = [&](int Status) {
        return TPeerScript().Expect(Socks4Size).Send(Socks4Reply(static_cast<uint8_t>(Status)));
    };
    const auto Socks5 = [&](const std::string& Reply) {
        return TPeerScript().Expect(3).Send(Socks5MethodReply(0)).Expect(Socks5Size).Send(Reply);
    };
    std::vector<TFailure> Cases = {
        {"socks4 91", "4A", Socks4(91), 20016, "request rejected or failed"},
        {"socks4 92", "4A", Socks4(92), 20008, "connection refused"},
        {"socks4 93", "4A", Socks4(93), 20015, "authentification failed"},
        {"socks4 94", "4A", Socks4(94), 20012, "unassigned error #94"},
        {"socks4 version", "4A", TPeerScript().Expect(Socks4Size).Send(Bytes({4, 90, 0, 0, 0, 0, 0, 0})),
         20002, "socks version error"},
        {"method 255", "5", TPeerScript().Expect(3).Send(Socks5MethodReply(255)), 20003,
         "authentification method not acceptable"},
        {"method version", "5", TPeerScript().Expect(3).Send(Bytes({4, 0})), 20002, "socks version error"},
        {"unknown address type", "5", Socks5(Bytes({5, 0, 0, 5, 1, 2, 3, 4, 0, 21})), 20011,
         "address type not supported"},
        {"connect reply version", "5", Socks5(Bytes({4, 0, 0, 1})), 20002, "socks version error"},
        {"unassigned reply", "5", Socks5(Bytes({5, 9, 0, 1})), 20012, "unassigned error #9"},
    };
    const char* const Texts[] = {"general SOCKS server failure", "connection not allowed by ruleset",
                                 "network unreachable",          "host unreachable",
                                 "connection refused",           "time to live expired",
                                 "command not supported",        "address type not supported"};
    // Reply codes 1 to 8 map to 20004 to 20011 and to the text at index Rep - 1. For example, Rep
    // 4 gives "host unreachable" and 20007, and Rep 8 gives 20011, the same number and text as the
    // unknown address type case.
    for (int Rep = 1; Rep <= 8; ++Rep)
        Cases.push_back({"socks5 reply", "5",
                         Socks5(Socks5ConnectReply(static_cast<uint8_t>(Rep), 1, Ipv4Bytes("0.0.0.0"), 0)),
                         20003 + Rep, Texts[Rep - 1]});
    return Cases;
}

TEST(SocksScriptedTest, EveryFailureReplyGivesSocksErrorThenConnectedThenClosedWithTheSameNumber) {
    for (TFailure& Case : Failures()) {
        SCOPED_TRACE(std::string(Case.Name) + " " + Case.Text);
        // Each case gets a fresh peer and client, so no state carries over between cases.
        TScriptedSocksPeer Peer({Case.Script});
        TSocksClient Client(Peer.Port(), Case.Level, "host", 21);
        Client.Socket.Connect();
        const std::string N = std::to_string(Case.Error);
        ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }));
        // Every failure gives the same four events: the link to the server, the error, then
        // connected and closed carrying the error number.
        EXPECT_EQ(Client.Log.Events(), (TEvents{"socks connected 0", "socks error " + N + " " + Case.Text,
                                                "connected " + N, "closed " + N}));
    }
}

TEST(SocksScriptedTest, AuthenticationFailureAndExtraBytes) {
    // The method reply selects 2, so the client sends the user/password request for "u" and "p",
    // and the reply under test answers it.
    const auto Script = [](const std::string& AuthReply) {
        return TPeerScript()
            .Expect(3)
            .Send(Socks5MethodReply(2))
            .Expect(Socks5AuthRequest("u", "p").size())
            .Send(AuthReply);
    };
    const std::pair<std::string, std::string> Cases[] = {
        {Socks5AuthReply(1), "20015 socks authentication failed"},
        {Bytes({5, 0}), "20002 socks version error"},
        {Bytes({1, 0, 'x'}), "20001 too much data availaible"},
    };
    for (const auto& [Reply, Expected] : Cases) {
        TScriptedSocksPeer Peer({Script(Reply)});
        TSocksClient Client(Peer.Port(), "5", "host", 21);
        Client.UseUsercode("u", "p");
        Client.Socket.Connect();
        ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }));
        // Only the error line is checked here, not the whole event list.
        EXPECT_TRUE(Client.Log.Has("socks error " + Expected))
            << ::testing::PrintToString(Client.Log.Events());
    }
}

// The server closing (10053: no error of its own) or resetting (10054) the connection at any step
// fails the exchange like any other failure, with the one number in all three events.
TEST(SocksScriptedTest, ServerThatLeavesMidExchangeFailsTheConnection) {
    const std::string Auth = Socks5AuthRequest("u", "p");
    const std::string Request = Socks5Request("host", 21);
    struct TCase {
        const char* Step;
        std::string Level;
        bool Usercode;
        TPeerScript Script;
    };
    // Each script stops at one step. The loop below appends a close or a reset, so the server
    // leaves right at that step.
    const TCase Cases[] = {
        {"after the method request", "5", false, TPeerScript().Expect(3)},
        {"after the authentication request", "5", true,
         TPeerScript().Expect(3).Send(Socks5MethodReply(2)).Expect(Auth.size())},
        {"after the connect request", "5", false,
         TPeerScript().Expect(3).Send(Socks5MethodReply(0)).Expect(Request.size())},
        {"inside the connect reply", "5", false,
         TPeerScript().Expect(3).Send(Socks5MethodReply(0)).Expect(Request.size()).Send(Bytes({5, 0}))},
        {"after the socks 4 request", "4", false,
         TPeerScript().Expect(Socks4Request(21, "127.0.0.1").size())},
        {"after the socks 4A request", "4A", false, TPeerScript().Expect(Socks4ARequest(21, "host").size())},
    };
    for (const TCase& Case : Cases) {
        for (const bool Reset : {false, true}) {
            SCOPED_TRACE(std::string(Case.Step) + " " + Case.Level + (Reset ? ", reset" : ", closed"));
            // The script is copied so that the shared case stays as it was for the other pass.
            TPeerScript Script = Case.Script;
            if (Reset)
                Script.Reset();
            else
                Script.Close();
            TScriptedSocksPeer Peer({Script});
            TSocksClient Client(Peer.Port(), Case.Level, Case.Level == "4" ? "127.0.0.1" : "host", 21);
            if (Case.Usercode) Client.UseUsercode("u", "p");
            Client.Socket.Connect();
            ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }));
            // Settle runs every message already posted, so any late event shows up in the log
            // before the comparison.
            ASSERT_TRUE(Settle());
            const std::string N = Reset ? "10054" : "10053";
            TEvents Expected = {"socks connected 0"};
            // When authenticating, the lost server also shows as a failed authentication before
            // the SOCKS error.
            if (Case.Usercode) Expected.insert(Expected.end(), {"auth started", "auth failed"});
            // The text is "data receive error" whether the server closed or reset; only the number
            // differs.
            Expected.insert(Expected.end(),
                            {"socks error " + N + " data receive error", "connected " + N, "closed " + N});
            EXPECT_EQ(Client.Log.Events(), Expected);
            EXPECT_TRUE(Peer.Faults().empty()) << ::testing::PrintToString(Peer.Faults());
        }
    }
}

// A reset that comes with the reply is mostly found by the request the reply calls for: the send
// fails before any close event.
TEST(SocksScriptedTest, ResetFoundBySendingTheNextRequestFailsTheConnectionToo) {
    // After the method reply, the peer resets without reading the connect request, so the client's
    // send of that request meets the reset.
    TScriptedSocksPeer Peer({TPeerScript().Expect(3).Send(Socks5MethodReply(0)).Reset()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    Client.Socket.Connect();
    ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }));
    ASSERT_TRUE(Settle());
    // The events match those of a reset noticed while receiving.
    EXPECT_EQ(Client.Log.Events(), (TEvents{"socks connected 0", "socks error 10054 data receive error",
                                            "connected 10054", "closed 10054"}));
}

TEST(SocksScriptedTest, OwnersOwnCloseDuringTheExchangeIsNoFailure) {
    for (const bool Usercode : {false, true}) {
        SCOPED_TRACE(Usercode ? "authenticating" : "awaiting the method reply");
        TPeerScript Script = TPeerScript().Expect(3);
        if (Usercode) Script.Send(Socks5MethodReply(2)).Expect(Socks5AuthRequest("u", "p").size());
        TScriptedSocksPeer Peer({Script});
        TSocksClient Client(Peer.Port(), "5", "host", 21);
        if (Usercode) Client.UseUsercode("u", "p");
        Client.Socket.Connect();
        // Sent is the greeting alone, or the greeting plus the authentication request. Waiting
        // until the peer holds all of it makes the close happen at the intended step.
        const size_t Sent = Usercode ? 3 + Socks5AuthRequest("u", "p").size() : 3;
        ASSERT_TRUE(Pump([&] { return Peer.Received(0).size() == Sent; }));
        Client.Socket.Close();
        ASSERT_TRUE(Settle());
        // The owner's own close gives "closed 0" and no SOCKS error. When authenticating, the
        // unfinished authentication is still logged as failed.
        EXPECT_EQ(Client.Log.Events(),
                  Usercode ? (TEvents{"socks connected 0", "auth started", "auth failed", "closed 0"})
                           : (TEvents{"socks connected 0", "closed 0"}));
    }
}

// An owner that answers the failure by connecting directly keeps that connection: nothing of the
// failed one reaches it afterwards.
TEST(SocksScriptedTest, HandlerThatConnectsDirectlyAfterTheFailureKeepsItsConnection) {
    TEchoServer Direct;
    struct TCase {
        const char* Name;
        std::string Level;
        TPeerScript Script;
        std::string Failure;
    };
    const TCase Cases[] = {
        {"refused", "4A", TPeerScript().Expect(Socks4ARequest(21, "host").size()).Send(Socks4Reply(91)),
         "socks error 20016 request rejected or failed"},
        {"server left", "5", TPeerScript().Expect(3).Close(), "socks error 10053 data receive error"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TScriptedSocksPeer Peer({Case.Script});
        TSocksClient Client(Peer.Port(), Case.Level, "host", 21);
        TWSocket& S = Client.Socket;
        // The error handler closes the socket, clears the SOCKS server and connects straight to
        // Direct from inside the callback. The checks then make sure that the failed exchange's
        // own connected and closed events never reach the new connection.
        S.OnSocksError = [&](TCustomWSocket*, int E, const std::string& Msg) {
            Client.Log.Add("socks error " + std::to_string(E) + " " + Msg);
            S.Close();
            S.SetSocksServer("");
            Target(S, Direct.Port());
            S.Connect();
        };
        S.Connect();
        // Stops at the direct connection's "connected 0" or at a close.
        ASSERT_TRUE(Pump([&] { return Client.Log.Has("connected 0") || S.State() == wsClosed; }));
        ASSERT_TRUE(Client.Echoes("direct")) << ::testing::PrintToString(Client.Log.Events());
        // Settle lets any event left over from the failed exchange arrive before the state and log
        // checks.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(S.State(), wsConnected);
        EXPECT_EQ(S.PeerPort(), std::to_string(Direct.Port()));
        const TEvents Events = Client.Log.Events();
        ASSERT_GE(Events.size(), 4u);
        // The expected order is: the link to the server, the failure, the close caused by the
        // handler's own Close (0), then the direct connection.
        EXPECT_EQ(TEvents(Events.begin(), Events.begin() + 4),
                  (TEvents{"socks connected 0", Case.Failure, "closed 0", "connected 0"}));
        // Counts events whose text begins with Prefix; rfind at position 0 is a starts-with test.
        const auto Starting = [&](const std::string& Prefix) {
            return std::count_if(Events.begin(), Events.end(),
                                 [&](const std::string& Event) { return Event.rfind(Prefix, 0) == 0; });
        };
        // Exactly one connected and one closed event shows that the failure's own connected and
        // closed events were not reported.
        EXPECT_EQ(Starting("connected "), 1) << ::testing::PrintToString(Events);
        EXPECT_EQ(Starting("closed "), 1) << ::testing::PrintToString(Events);
    }
}

TEST(SocksScriptedTest, Socks4TargetThatDoesNotResolveFailsWith20017) {
    TScriptedSocksPeer Peer({TPeerScript()});
    // Names under ".invalid" never resolve, so the lookup that level 4 does locally must fail.
    TSocksClient Client(Peer.Port(), "4", "nowhere.invalid", 21);
    Client.Socket.Connect();
    // The name is looked up here, and an unreachable resolver takes its time to give up.
    ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }, 3 * Generous));
    const TEvents Events = Client.Log.Events();
    ASSERT_EQ(Events.size(), 4u) << ::testing::PrintToString(Events);
    EXPECT_EQ(Events[0], "socks connected 0");
    const std::string Prefix = "socks error 20017 ESocketException: WSocketResolveHost: Cannot convert host "
                               "address 'nowhere.invalid', Error #";
    // Only the start of the message is compared, because the error number after "#" depends on the
    // resolver.
    EXPECT_EQ(Events[1].substr(0, Prefix.size()), Prefix);
    EXPECT_EQ(TEvents(Events.begin() + 2, Events.end()), (TEvents{"connected 20017", "closed 20017"}));
    // The peer must have received no bytes at all.
    EXPECT_EQ(Peer.Received(0), "") << "no request for a target that has no address";
}

TEST(SocksScriptedTest, RefusedSocksServerIsReportedAsTheConnectionFailure) {
    // ClosedPort gives a loopback port with no listener, so the link to the SOCKS server itself is
    // refused.
    TSocksClient Client(ClosedPort(), "5", "host", 21);
    Client.Socket.Connect();
    ASSERT_TRUE(Pump([&] { return Client.Socket.State() == wsClosed; }));
    // Unlike exchange failures, the refusal number appears in the SOCKS connected and connected
    // events, while closed carries 0.
    EXPECT_EQ(Client.Log.Events(), (TEvents{"socks connected 10061", "connected 10061", "closed 0"}));
}

// --- Scripted peer: replies in pieces, data behind them ---

TEST(SocksScriptedTest, RepliesSplitAcrossReceptionsAreAssembled) {
    const std::string Name(255, 'n'); // the longest reply there is
    const std::string Reply = Socks5ConnectReply(0, 3, NameBytes(Name), 4321);
    TScriptedSocksPeer Peer({TPeerScript()
                                 .Expect(3)
                                 .SendSplit(Socks5MethodReply(2), {1}, 30)
                                 .Expect(Socks5AuthRequest("u", "p").size())
                                 .SendSplit(Socks5AuthReply(0), {1}, 30)
                                 .Expect(Socks5Request("host", 21).size())
                                 .SendSplit(Reply, {1, 1, 2, 1, 200}, 30)
                                 .Send("after")
                                 .Echo()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    Client.UseUsercode("u", "p");
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Client.Log.Events());
    EXPECT_EQ(Client.Socket.SocksBoundAddr(), Name);
    EXPECT_EQ(Client.Socket.SocksBoundPort(), "4321");
    ASSERT_TRUE(Pump([&] { return Client.Received == "after"; }));
}

TEST(SocksScriptedTest, Socks4ReplySplitAcrossReceptions) {
    TScriptedSocksPeer Peer({TPeerScript()
                                 .Expect(Socks4ARequest(21, "host").size())
                                 .SendSplit(Socks4Reply(90), {3, 4}, 30)
                                 .Echo()});
    TSocksClient Client(Peer.Port(), "4A", "host", 21);
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Client.Log.Events());
    EXPECT_TRUE(Client.Echoes("whole"));
}

TEST(SocksScriptedTest, TargetDataBehindTheReplyReachesTheOwnerRightAfterConnecting) {
    TScriptedSocksPeer Peer(
        {TPeerScript()
             .Expect(3)
             .Send(Socks5MethodReply(0))
             .Expect(Socks5Request("host", 21).size())
             .Send(Socks5ConnectReply(0, 1, Ipv4Bytes("127.0.0.1"), 21) + "220 Welcome\r\n")
             .Echo()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    Client.Socket.Connect();
    ASSERT_TRUE(Pump([&] { return !Client.Received.empty(); }));
    EXPECT_EQ(Client.Log.Events(), (TEvents{"socks connected 0", "connected 0", "data 220 Welcome\r\n"}));
}

TEST(SocksScriptedTest, LineModeWaitsForTheEndOfTheExchange) {
    TScriptedSocksPeer Peer(
        {TPeerScript()
             .Expect(3)
             .Send(Socks5MethodReply(0))
             .Expect(Socks5Request("host", 21).size())
             .Send(Socks5ConnectReply(0, 1, Ipv4Bytes("127.0.0.1"), 21) + "one\r\ntwo\r\n")
             .Echo()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    // In line mode, the two lines behind the reply arrive as one data event each, and only after
    // the connected event.
    Client.Socket.SetLineMode(true);
    Client.Socket.Connect();
    ASSERT_TRUE(Pump([&] { return Client.Received == "one\r\ntwo\r\n"; }));
    EXPECT_EQ(Client.Log.Events(),
              (TEvents{"socks connected 0", "connected 0", "data one\r\n", "data two\r\n"}));
}

TEST(SocksScriptedTest, Ipv6BoundAddressIsAccepted) {
    // Sixteen bytes with address type 4; the client gives them back in the compressed text form.
    const std::string V6 = Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    TScriptedSocksPeer Peer({TPeerScript()
                                 .Expect(3)
                                 .Send(Socks5MethodReply(0))
                                 .Expect(Socks5Request("host", 21).size())
                                 .Send(Socks5ConnectReply(0, 4, V6, 21))
                                 .Echo()});
    TSocksClient Client(Peer.Port(), "5", "host", 21);
    ASSERT_TRUE(Client.ConnectAndWait()) << ::testing::PrintToString(Client.Log.Events());
    EXPECT_EQ(Client.Socket.SocksBoundAddr(), "2001:db8::1");
}

// --- Settings refused before anything is sent ---

TEST(SocksSettingsTest, OverlongFieldsAreRefusedBeforeConnecting) {
    // 256 bytes is one past the 255 that each field allows.
    const std::string Long(256, 'x');
    struct TCase {
        std::function<void(TWSocket&)> Set;
        std::string Level;
        const char* Message;
    };
    const TCase Cases[] = {
        {[&](TWSocket& S) { S.SetSocksUsercode(Long); }, "5", "Socks user code is longer than 255 bytes"},
        {[&](TWSocket& S) { S.SetSocksPassword(Long); }, "5", "Socks password is longer than 255 bytes"},
        {[&](TWSocket& S) { S.SetAddr(Long); }, "5", "Host name is longer than 255 bytes"},
        {[&](TWSocket& S) { S.SetAddr(Long); }, "4A", "Host name is longer than 255 bytes"},
        {[&](TWSocket& S) { S.SetSocksUsercode(std::string("a\0b", 3)); }, "4",
         "Socks user code and host name cannot hold a zero byte"},
    };
    // Never only supplies a port to point at, because Connect must throw before any connection is
    // tried.
    TListener Never;
    for (const TCase& Case : Cases) {
        TWSocket S;
        S.SetSocksServer("127.0.0.1");
        S.SetSocksPort(std::to_string(Never.Port()));
        S.SetSocksLevel(Case.Level);
        S.SetAddr("127.0.0.1");
        S.SetPort("21");
        Case.Set(S);
        try {
            S.Connect();
            // Reached only when Connect did not throw.
            ADD_FAILURE() << "no report: " << Case.Message;
        } catch (const ESocketException& E) {
            EXPECT_EQ(E.Msg(), Case.Message);
        }
        EXPECT_EQ(S.State(), wsClosed);
        // A closed state with no handle shows that the refusal came before any socket was created.
        EXPECT_EQ(S.HSocket(), INVALID_SOCKET) << "nothing opened";
    }
}

} // namespace
