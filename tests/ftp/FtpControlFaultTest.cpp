// The engine's control side under faults and misuse: closes, aborts, usage errors, waits, the
// request catalogue's texts and defaults, all against the scripted servers on 127.0.0.1.
#include "ftp/FtpClientFixture.h"
#include "support/LoopbackSockets.h"
#include "support/ScriptedFtpServer.h"
#include "support/ScriptedSocksPeer.h"
#include "support/SocksBytes.h"

#include "net/WSocketErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace dodad::test;

namespace {

using ControlFault = FtpClientTest;
using TRequest = void (TCustomFtpCli::*)();

// Hands back the command lines the scripted server has received so far, in the order they came.
std::vector<std::string> Cmds(const TScriptedFtpServer& Server) {
    return Server.Commands();
}

// ---- Closes

TEST_F(ControlFault, ServerClosingAnIdleSessionLeavesTheEngineReady) {
    // The server closes an idle session with a 421 and then accepts a second connection and login,
    // so that the same server can check a new Connect afterwards.
    TFtpScript script;
    script.Login()
        .Delay(300)
        .Reply("421 No activity, closing.\r\n")
        .CloseControl()
        .NextSession()
        .Login()
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // Only the transitions caused by the server's close are kept.
    States.clear();
    ASSERT_TRUE(WaitUntil([&] { return !Ftp.Connected(); }, 5000));
    PumpFor(100);
    EXPECT_TRUE(Logged("< 421 No activity, closing."));
    // The close moves the engine through exactly these three states and no others.
    EXPECT_EQ(States, std::vector<TFtpClientState>({ftpDisconnected, ftpStepReady, ftpReady}));
    EXPECT_EQ(Ftp.State(), ftpReady);
    // One completion, the Connect's: a close with no request running reports none.
    EXPECT_EQ(Done.size(), 1u) << "no request ran: nothing to report";
    // The 421 and close leave the engine able to start a fresh Connect to the second session.
    ASSERT_TRUE(Connect(server.Port())) << server.Transcript();
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// A 421 as the reply to PWD ends the PWD with 421 and its text; the close that follows then ends
// the session without a second completion.
TEST_F(ControlFault, FourTwentyOneInTheMiddleOfARequestEndsItAndTheSession) {
    TFtpScript script;
    script.Login()
        .Expect("PWD")
        .Reply("421 Service not available, closing control connection.\r\n")
        .CloseControl();
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    ASSERT_TRUE(Run([&] { Ftp.Pwd(); }));
    EXPECT_EQ(Done.back().RqType, rqPwd);
    EXPECT_EQ(Done.back().Error, 421);
    EXPECT_EQ(Ftp.ErrorMessage(), "421 Service not available, closing control connection.");
    ASSERT_TRUE(WaitUntil([&] { return !Ftp.Connected(); }, 5000));
    PumpFor(100);
    EXPECT_EQ(Ftp.State(), ftpReady);
    // The Connect and the PWD: the close after the 421 added nothing.
    EXPECT_EQ(Done.size(), 2u);
}

// A reset, not an orderly close, during PWD ends it with 500, reports the socket's error number to
// OnSessionClosed, and puts the error's text into the response.
TEST_F(ControlFault, ResetDuringARequestReportsTheSocketError) {
    TFtpScript script;
    script.Login().Expect("PWD").ResetControl();
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // A vector shows both whether and how often the handler ran.
    std::vector<uint16_t> closedWith;
    Ftp.OnSessionClosed = [&](TCustomFtpCli*, uint16_t Error) { closedWith.push_back(Error); };
    ASSERT_TRUE(Run([&] { Ftp.Pwd(); }));
    PumpFor(100);
    ASSERT_EQ(Done.size(), 2u);
    EXPECT_EQ(Done.back().RqType, rqPwd);
    EXPECT_EQ(Done.back().Error, 500);
    const std::string text = "500 Control connection closed. Connection reset by peer (Winsock error #10054)";
    EXPECT_EQ(Ftp.LastResponse(), text);
    EXPECT_EQ(Ftp.ErrorMessage(), text);
    EXPECT_EQ(Ftp.StatusCode(), 500);
    // OnSessionClosed is called exactly once, with the error number 10054.
    EXPECT_EQ(closedWith, std::vector<uint16_t>({10054}));
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// Blocks, without running the event loop, until the control connection has been reset by the
// server, so that the engine meets the reset only when it next sends.
bool ControlResetArrived(TCustomFtpCli& Ftp) {
    pollfd entry{Ftp.ControlSocket()->HSocket(), 0, 0}; // no events asked: only the end wakes it
    int ready;
    // poll is retried when a signal interrupts it, within a limit of 5000 ms for each try.
    do {
        ready = poll(&entry, 1, 5000);
    } while (ready < 0 && errno == EINTR);
    // POLLERR and POLLHUP are reported even though no events were asked for, so one ready entry
    // with either bit means the reset arrived; a time-out gives false.
    return ready == 1 && (entry.revents & (POLLERR | POLLHUP)) != 0;
}

// In each case the reset is already in the socket when the engine writes its next command; the
// request must end once, with 500, and a request started from the close handler must be refused.
TEST_F(ControlFault, ResetSeenWhileACommandIsSentEndsItsRequestOnce) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Script; // after the login, with a Hold before the reset
        std::function<void()> Before;            // before the server goes on to the reset
        std::function<void()> Call;              // once the reset is in: the command goes out
        // The request type the single completion must carry.
        TFtpRequest RqType;
    };
    // The server connects as soon as it has the PORT, and the engine has heard of it.
    const auto connected = [&](const TScriptedFtpServer& Server) {
        // The transcript's note shows the server has made the data connection; the pump that
        // follows lets the engine take it in.
        ASSERT_TRUE(WaitUntil(
            [&] { return Server.Transcript().find("= data connection made") != std::string::npos; }, 5000));
        PumpFor(100);
    };
    // Set to each case's server before its Before runs, since the cases are built before any
    // server exists.
    const TScriptedFtpServer* server = nullptr;
    // Rename meets the reset when it sends its first command; the composite Get meets it when its
    // RETR follows the 200 to PORT; and the Retr after a separate PortStep meets it inside the
    // call.
    const Case cases[] = {
        {"first step of a composite request", [](TFtpScript& S) { S.Hold().ResetControl(); }, [] {},
         [this] { Ftp.Rename(); }, rqRename},
        {"data command of a composite request",
         [](TFtpScript& S) {
             // The 200 goes out after the Hold and just before the reset, so the engine handles
             // both together and its RETR is the write that meets the reset.
             S.Expect("PORT").Active().DataOpen().Hold().Reply("200 ok\r\n").ResetControl();
         },
         [&] {
             Ftp.Get();
             connected(*server);
         },
         [] {}, rqGet},
        {"data command alone",
         [](TFtpScript& S) {
             S.Expect("PORT").Active().DataOpen().Reply("200 ok\r\n").Hold().ResetControl();
         },
         [&] {
             // PortStep runs as its own request to completion, so the later Retr starts with its
             // listener in place.
             ASSERT_TRUE(Run([&] { Ftp.PortStep(); }));
             connected(*server);
         },
         [this] { Ftp.Retr(); }, rqGet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login();
        c.Script(script);
        TScriptedFtpServer scripted(script);
        server = &scripted;
        // Abort closes the previous case's session, and removing the handler keeps that close from
        // running the previous case's handler.
        Ftp.Abort();
        Ftp.OnSessionClosed = nullptr;
        ASSERT_TRUE(Connect(scripted.Port()));
        // Cleared after the Connect, so the login's completion is not counted.
        Done.clear();
        std::vector<uint16_t> closedWith;
        std::string inner;
        // A handler of the close starts a request of its own, which is refused to that handler.
        Ftp.OnSessionClosed = [&](TCustomFtpCli*, uint16_t Error) {
            closedWith.push_back(Error);
            // With the folder empty, the inner Cwd's refusal must read as the empty-name error,
            // which the case then expects.
            Ftp.SetHostDirName("");
            inner = Raised([&] { Ftp.Cwd(); });
        };
        Ftp.SetHostFileName("old");
        Ftp.SetLocalFileName(Path("new"));
        c.Before();
        // Nothing runs the loop from here until the reset is in: the engine meets it as its next
        // command goes out, inside the call or inside the handling of the 200.
        scripted.Release();
        ASSERT_TRUE(scripted.WaitFinished(5000)) << scripted.Transcript();
        // Waiting on the socket without the event loop makes sure the reset is there before the
        // command is written.
        ASSERT_TRUE(ControlResetArrived(Ftp));
        const size_t before = Done.size();
        // The call itself raises nothing: the reset is reported through the completion.
        EXPECT_EQ(Raised(c.Call), "");
        ASSERT_TRUE(WaitUntil([&] { return Done.size() > before; }, 5000));
        PumpFor(100);
        // Exactly one completion: the failed write and the reset reported by the socket together
        // end the request only once.
        ASSERT_EQ(Done.size(), before + 1);
        EXPECT_EQ(Done.back().RqType, c.RqType);
        EXPECT_EQ(Done.back().Error, 500);
        EXPECT_EQ(inner, "HostDirName emtpy");
        EXPECT_EQ(closedWith, std::vector<uint16_t>({10054}));
        const std::string text =
            "500 Control connection closed. Connection reset by peer (Winsock error #10054)";
        EXPECT_EQ(Ftp.LastResponse(), text);
        EXPECT_EQ(Ftp.ErrorMessage(), text);
        // The request type stays that of the ended request after it is over.
        EXPECT_EQ(Ftp.RequestType(), c.RqType);
        EXPECT_EQ(Ftp.State(), ftpReady);
        EXPECT_FALSE(Ftp.Connected());
        Ftp.OnSessionClosed = nullptr;
    }
}

// ---- A step's completion waiting in the queue

TEST_F(ControlFault, QuitStartedWhileAStepCompletionWaitsEndsByItsOwnReply) {
    TFtpScript script;
    script.Login().Expect("QUIT").Hold().Reply("221 bye\r\n").ExpectClosed();
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // ftpAcceptLF is kept in the new set so that bare LF line ends still count.
    Ftp.SetOptions({ftpAcceptLF, ftpNoAutoResumeAt});
    Ftp.SetResumeAt(0);
    const size_t before = Done.size();
    Ftp.Rest(); // nothing to resume: its completion is queued
    Ftp.Quit(); // QUIT goes whatever runs
    // Three commands mean USER, PASS and QUIT: Rest sent nothing.
    ASSERT_TRUE(WaitUntil([&] { return Cmds(server).size() == 3; }, 5000)) << server.Transcript();
    PumpFor(200);
    // While the 221 is held back, no completion has come, not even the queued one of Rest.
    EXPECT_EQ(Done.size(), before) << "ended before the 221";
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return Done.size() > before; }, 5000)) << server.Transcript();
    EXPECT_TRUE(server.WaitFinished(5000)) << "the connection was not closed";
    PumpFor(100);
    ASSERT_EQ(Done.size(), before + 1);
    EXPECT_EQ(Done.back().RqType, rqQuit);
    EXPECT_EQ(Done.back().Error, 0);
    EXPECT_EQ(Events.back(), DoneEvent(rqQuit, 0));
    // The 221 is the last event before the QUIT's completion, so that completion came from the
    // reply.
    EXPECT_EQ(Events[Events.size() - 2], "< 221 bye");
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
}

// QUIT starts while the REST step of a RestGet waits on its queued completion; the RestGet then
// ends by the QUIT with an error, and RETR is never sent.
TEST_F(ControlFault, QuitStartedWhileAResumedDownloadsRestStepWaitsSendsNothingAfterIt) {
    TFtpScript script;
    script.Login()
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Expect("QUIT")
        .Hold()
        .Reply("221 bye\r\n")
        .ExpectClosed();
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetOptions({ftpAcceptLF, ftpNoAutoResumeAt});
    Ftp.SetResumeAt(0);
    Ftp.SetHostFileName("f");
    Ftp.SetLocalFileName(Path("f"));
    // The REST step (nothing to resume) waits for its queued completion when QUIT goes.
    int awaiting = 0;
    // The first AwaitingReply follows the PORT going out; the second is the REST step waiting on
    // its queued completion, and the Quit starts there.
    Ftp.OnStateChange = [&](TCustomFtpCli* Sender) {
        States.push_back(Sender->State());
        if (Sender->State() == ftpAwaitingReply && ++awaiting == 2) Ftp.Quit();
    };
    Ftp.RestGet();
    ASSERT_TRUE(WaitUntil([&] { return Cmds(server).size() == 4; }, 5000)) << server.Transcript();
    // The step's completion is handled meanwhile: it neither ends the QUIT nor goes on to RETR.
    PumpFor(200);
    // Only the Connect has completed while the 221 is held back.
    EXPECT_EQ(Done.size(), 1u);
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000)) << server.Transcript();
    EXPECT_TRUE(server.WaitFinished(5000)) << "the connection was not closed";
    PumpFor(100);
    ASSERT_EQ(Done.size(), 2u);
    EXPECT_EQ(Done.back().RqType, rqRestGet);
    EXPECT_NE(Done.back().Error, 0) << "the file was never fetched";
    auto commands = Cmds(server);
    // Four commands, USER, PASS, PORT and QUIT; RETR never went out.
    ASSERT_EQ(commands.size(), 4u) << server.Transcript();
    EXPECT_EQ(commands.back(), "QUIT");
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// ---- Opening

TEST_F(ControlFault, ConnectingWalksTheStatesOnce) {
    TFtpScript script;
    script.Login().Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // Between steps, and once more when the last step's success hands over to the end of the request.
    EXPECT_EQ(States, std::vector<TFtpClientState>({ftpResolving, ftpAwaitingGreeting, ftpConnected,
                                                    ftpStepReady, ftpAwaitingReply, ftpStepReady,
                                                    ftpAwaitingReply, ftpStepReady, ftpReady}));
}

// A name that cannot be looked up and a port with no listener each fail the Open with their socket
// error, reported after the call returns and described by the same text as WSocketErrorDesc gives.
TEST_F(ControlFault, FailedOpeningsReportTheirNumbersAndTexts) {
    struct Case {
        const char* Name;
        std::string Host;
        // The lookup case allows any of three numbers, since which one comes depends on the
        // resolver.
        std::vector<uint16_t> Errors; // the one that comes, with its text
    };
    const Case cases[] = {
        // A label longer than 63 bytes makes no DNS name: the lookup fails before any resolver is
        // asked. Should one be asked all the same, the name is under ".invalid", which none knows,
        // and one that cannot be reached answers "try again" after its time-out.
        {"lookup failed", std::string(64, 'x') + ".invalid", {11001, 11002, 11003}},
        {"connect refused", "127.0.0.1", {10061}},
    };
    for (const Case& c : cases) {
        Done.clear();
        States.clear();
        Ftp.SetHostName(c.Host);
        // A free loopback port is one where nothing listens, so the connect case is refused.
        Ftp.SetPort(std::to_string(FreeLoopbackPort()));
        Ftp.Open();
        // The completion must come from the event loop, not from within Open.
        EXPECT_TRUE(Done.empty()) << c.Name << ": completion inside the call";
        // Up to 60 s, enough for a resolver that has to time out.
        ASSERT_TRUE(WaitUntil([&] { return !Done.empty(); }, 60000)) << c.Name;
        PumpFor(100);
        ASSERT_EQ(Done.size(), 1u) << c.Name;
        EXPECT_EQ(Done.back().RqType, rqOpen) << c.Name;
        const uint16_t error = Done.back().Error;
        EXPECT_NE(std::find(c.Errors.begin(), c.Errors.end(), error), c.Errors.end())
            << c.Name << ": " << error;
        const std::string response =
            "500 " + WSocketErrorDesc(error) + " (Winsock error #" + std::to_string(error) + ")";
        EXPECT_EQ(Ftp.LastResponse(), response) << c.Name;
        EXPECT_EQ(Ftp.ErrorMessage(), response) << c.Name;
        EXPECT_EQ(Ftp.StatusCode(), 500) << c.Name;
        EXPECT_EQ(Ftp.State(), ftpReady) << c.Name;
        EXPECT_FALSE(Ftp.Connected()) << c.Name;
        EXPECT_EQ(States.back(), ftpReady) << c.Name;
    }
}

// A greeting of 421 ends the Connect with that code before any command, and leaves no connection.
TEST_F(ControlFault, GreetingOtherThanTwoTwentyEndsTheConnect) {
    TFtpScript script;
    script.Reply("421 Too many users.\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    Ftp.SetPort(std::to_string(server.Port()));
    ASSERT_TRUE(Run([&] { Ftp.Connect(); }));
    PumpFor(200);
    ASSERT_EQ(Done.size(), 1u);
    EXPECT_EQ(Done.back().RqType, rqConnect);
    EXPECT_EQ(Done.back().Error, 421);
    EXPECT_EQ(Ftp.ErrorMessage(), "421 Too many users.");
    EXPECT_TRUE(Cmds(server).empty());
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// Abort during the lookup sets the engine back to ready at once and ends the Open later with 10004
// and its text.
TEST_F(ControlFault, AbortWhileResolvingEndsTheLookupWithTenThousandFour) {
    // A name (not a dotted address) is looked up off the thread: it is still pending here, since
    // nothing pumped the loop in between.
    Ftp.SetHostName("localhost");
    Ftp.Open();
    // The lookup has not been handed back, since nothing ran the loop after Open.
    ASSERT_EQ(Ftp.State(), ftpResolving);
    Ftp.Abort();
    EXPECT_TRUE(Done.empty()) << "completion inside the call";
    EXPECT_EQ(Ftp.State(), ftpReady);
    ASSERT_TRUE(WaitUntil([&] { return !Done.empty(); }, 5000));
    PumpFor(100);
    ASSERT_EQ(Done.size(), 1u);
    EXPECT_EQ(Done.back().RqType, rqOpen);
    EXPECT_EQ(Done.back().Error, 10004);
    EXPECT_EQ(Ftp.LastResponse(), "500 Interrupted system call (Winsock error #10004)");
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// An empty host name makes Connect throw before the request starts, leaving the result of the
// previous request in place; a later Open is a plain Open.
TEST_F(ControlFault, ConnectWithoutAHostNameLeavesNothingArmed) {
    TFtpScript script;
    script.Reply("220 ready\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    // The outcome of an earlier request, which the refused one must leave as it was.
    Ftp.SetPort(std::to_string(FreeLoopbackPort()));
    // A port with no listener makes this Open end with 10061, the earlier outcome that must
    // survive the refused Connect.
    ASSERT_TRUE(Run([&] { Ftp.Open(); }));
    ASSERT_EQ(Done.back().Error, 10061);
    const std::string refused = "500 Connection refused (Winsock error #10061)";
    ASSERT_EQ(Ftp.LastResponse(), refused);
    Done.clear();

    Ftp.SetPort(std::to_string(server.Port()));
    Ftp.SetHostName("");
    try {
        Ftp.Connect();
        ADD_FAILURE() << "an empty host name was taken";
    } catch (const ESocketException& E) {
        // The thrown type is ESocketException and its text is the lookup's refusal.
        EXPECT_STREQ(E.what(), "DNS lookup: invalid host name.");
    }
    // The request never started: the engine does not wait for a lookup that cannot answer, and
    // the caller reads what it read before, as after any other usage error.
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_EQ(Ftp.RequestType(), rqOpen);
    EXPECT_EQ(Ftp.LastResponse(), refused);
    EXPECT_EQ(Ftp.ErrorMessage(), refused);
    PumpFor(200);
    EXPECT_TRUE(Done.empty());

    // A plain Open afterwards is an Open: no login steps left over from the failed Connect.
    Ftp.SetHostName("127.0.0.1");
    ASSERT_TRUE(Run([&] { Ftp.Open(); }));
    EXPECT_EQ(Done.back().RqType, rqOpen);
    EXPECT_EQ(Done.back().Error, 0);
    EXPECT_EQ(Ftp.RequestType(), rqOpen);
    PumpFor(300);
    // The server received no command: USER and PASS left from the refused Connect did not run
    // after the Open.
    EXPECT_TRUE(Cmds(server).empty()) << server.Transcript();
    EXPECT_EQ(Done.size(), 1u);
}

// A Connect aborted while waiting for the greeting must not leave its login steps behind for the
// next request.
TEST_F(ControlFault, AbortedConnectLeavesNoStepsForTheNextOpen) {
    TFtpScript first;
    // The 3000 ms delay before the greeting keeps the Connect waiting when the abort comes.
    first.Delay(3000).Reply("220 late\r\n").Stall(3000);
    TScriptedFtpServer slow(first);
    Ftp.SetPort(std::to_string(slow.Port()));
    Ftp.Connect();
    // The abort comes once the control socket is connected and the greeting is still pending.
    ASSERT_TRUE(WaitUntil([&] { return Ftp.ControlSocket()->State() == wsConnected; }, 5000));
    Ftp.Abort();
    ASSERT_TRUE(WaitUntil([&] { return !Done.empty(); }, 5000));
    EXPECT_EQ(Done.back().RqType, rqConnect);
    EXPECT_EQ(Done.back().Error, 426);

    TFtpScript second;
    second.Reply("220 ready\r\n").Stall(3000);
    TScriptedFtpServer server(second);
    Ftp.SetPort(std::to_string(server.Port()));
    ASSERT_TRUE(Run([&] { Ftp.Open(); }));
    EXPECT_EQ(Done.back().RqType, rqOpen);
    EXPECT_EQ(Done.back().Error, 0);
    PumpFor(300);
    // The second server received nothing, so the Open sent no leftover USER.
    EXPECT_TRUE(Cmds(server).empty()) << server.Transcript();
}

// ---- Aborts

TEST_F(ControlFault, EveryAbortedRequestEndsWithFourTwentySix) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Script; // after the login
        std::function<void()> Prepare;
        TRequest Request;
        const char* Command; // the server has it when the abort comes; empty: the connection stands
        TFtpRequest RqType;
    };
    // The server answers PORT, then keeps the given data command unanswered for 5000 ms.
    const auto active = [](TFtpScript& S, const char* Command) {
        S.Expect("PORT").Active().Reply("200 ok\r\n").Expect(Command).Stall(5000);
    };
    // PortStep as a request of its own, so Retr and List run alone on its listener.
    const auto port = [this] {
        ASSERT_TRUE(Run([&] { Ftp.PortStep(); }));
        ASSERT_EQ(Done.back().Error, 0);
    };
    // The first case checks that a failed earlier request, the 550 to CWD, does not change how the
    // abort of the next one ends.
    const Case cases[] = {
        {"Pwd after a failure",
         [](TFtpScript& S) { S.Answer("CWD gone", "550 No such directory.\r\n").Expect("PWD").Stall(5000); },
         [this] {
             Ftp.SetHostDirName("gone");
             ASSERT_TRUE(Run([&] { Ftp.Cwd(); }));
             ASSERT_EQ(Done.back().Error, 550);
         },
         &TCustomFtpCli::Pwd, "PWD", rqPwd},
        {"Cwd", [](TFtpScript& S) { S.Expect("CWD pub").Stall(5000); }, [this] { Ftp.SetHostDirName("pub"); },
         &TCustomFtpCli::Cwd, "CWD pub", rqCwd},
        {"Retr alone", [&](TFtpScript& S) { active(S, "RETR f"); }, port, &TCustomFtpCli::Retr, "RETR f",
         rqGet},
        {"List alone", [&](TFtpScript& S) { active(S, "LIST f"); }, port, &TCustomFtpCli::List, "LIST f",
         rqDir},
        {"Open", nullptr, nullptr, &TCustomFtpCli::Open, "", rqOpen},
        {"Get",
         [](TFtpScript& S) { S.Expect("PORT").Active().Reply("200 ok\r\n").Expect("RETR f").Stall(5000); },
         nullptr, &TCustomFtpCli::Get, "RETR f", rqGet},
    };
    for (const Case& c : cases) {
        TFtpScript script;
        // The case's script follows a login; Open has none, and its server delays the greeting so
        // that the connection stands unanswered.
        if (c.Script)
            c.Script(script.Login());
        else
            script.Delay(3000).Reply("220 late\r\n").Stall(3000);
        TScriptedFtpServer server(script);
        // Abort and clearing Done start each case from a closed session with no completions.
        Ftp.Abort();
        Done.clear();
        Ftp.SetPort(std::to_string(server.Port()));
        // The Open case makes its own connection and so skips the login.
        if (c.Script) {
            ASSERT_TRUE(Connect(server.Port())) << c.Name;
        }
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        if (c.Prepare) c.Prepare();
        // Counted after Prepare, so Prepare's own completions are not taken for the aborted
        // request's.
        const size_t before = Done.size();
        (Ftp.*c.Request)();
        // The abort comes when the server has the command (or, for Open, the connection stands).
        const auto started = [&] {
            // An empty command means the abort waits only for the connected control socket.
            if (!*c.Command) return Ftp.ControlSocket()->State() == wsConnected;
            const auto commands = Cmds(server);
            return !commands.empty() && commands.back() == c.Command;
        };
        ASSERT_TRUE(WaitUntil(started, 5000)) << c.Name;
        // The request before may have failed and this one ends with 426: the abort itself worked.
        EXPECT_TRUE(Ftp.AbortSync()) << c.Name;
        ASSERT_TRUE(WaitUntil([&] { return Done.size() > before; }, 5000)) << c.Name;
        PumpFor(100);
        ASSERT_EQ(Done.size(), before + 1) << c.Name;
        EXPECT_EQ(Done.back().RqType, c.RqType) << c.Name;
        EXPECT_EQ(Done.back().Error, 426) << c.Name;
        EXPECT_EQ(Ftp.ErrorMessage(), "426 Operation aborted.") << c.Name;
        EXPECT_EQ(Ftp.State(), ftpReady) << c.Name;
        EXPECT_FALSE(Ftp.Connected()) << c.Name;
    }
}

// With no request running, AbortSync still returns true and closes the session, and no completion
// is reported.
TEST_F(ControlFault, AbortSyncWithNothingRunningSucceeds) {
    TFtpScript script;
    script.Login().Answer("CWD gone", "550 No such directory.\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostDirName("gone");
    ASSERT_TRUE(Run([&] { Ftp.Cwd(); }));
    ASSERT_EQ(Done.back().Error, 550);
    EXPECT_TRUE(Ftp.AbortSync());
    EXPECT_FALSE(Ftp.Connected());
    PumpFor(100);
    // Two completions, the Connect and the failed Cwd; the abort added none.
    EXPECT_EQ(Done.size(), 2u) << "nothing ran, nothing to report";
}

// ---- Usage errors

TEST_F(ControlFault, CompositeRequestsRefusedAtTheirFirstStepRaise) {
    const std::pair<const char*, TRequest> requests[] = {
        {"Get", &TCustomFtpCli::Get},         {"Put", &TCustomFtpCli::Put},
        {"Append", &TCustomFtpCli::Append},   {"Dir", &TCustomFtpCli::Dir},
        {"Ls", &TCustomFtpCli::Ls},           {"RestGet", &TCustomFtpCli::RestGet},
        {"RestPut", &TCustomFtpCli::RestPut}, {"Rename", &TCustomFtpCli::Rename},
    };
    Ftp.SetHostFileName("f");
    Ftp.SetLocalFileName(Path("f"));
    for (const auto& [name, request] : requests) {
        EXPECT_EQ(Raised([&] { (Ftp.*request)(); }), "FTP component not connected") << name;
        EXPECT_EQ(Ftp.State(), ftpReady) << name;
        EXPECT_EQ(Ftp.RequestType(), rqNone) << name;
    }
    std::vector<std::string> passed;
    Ftp.OnError = [&](TCustomFtpCli*, std::string& Msg) { passed.push_back(Msg); };
    for (const auto& [name, request] : requests)
        (Ftp.*request)();
    // One message per request, all the same not-connected text.
    EXPECT_EQ(passed, std::vector<std::string>(std::size(requests), "FTP component not connected"));
    // The engine is not left half in a request: a Quit (nothing to close) still runs and ends.
    ASSERT_TRUE(Run([&] { Ftp.Quit(); }));
    EXPECT_EQ(Done.size(), 1u);
    EXPECT_EQ(Done.back().RqType, rqQuit);
}

// A usage error in a step after the first ends the whole request once with 500 and the message as
// its text, after the earlier steps have gone to the server.
TEST_F(ControlFault, UsageErrorsInALaterStepEndTheRequestOnce) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Script;
        std::function<void(TCustomFtpCli&)> Prepare;
        TRequest Request;
        TFtpRequest RqType;
        const char* Message;
        std::vector<std::string> Commands;
    };
    // Connect checks the user name only at its USER step, after the greeting, and the password at
    // PASS after a 331; Get and RestGet check the local file name at RETR, after PORT.
    const Case cases[] = {
        {"Connect without a user name",
         [](TFtpScript& S) { S.Reply("220 ready\r\n").Stall(3000); },
         [](TCustomFtpCli& F) { F.SetUserName(""); },
         &TCustomFtpCli::Connect,
         rqConnect,
         "UserName emtpy",
         {}},
        {"Connect without a password",
         [](TFtpScript& S) { S.Reply("220 ready\r\n").Answer("USER dodad", "331 pw\r\n").Stall(3000); },
         [](TCustomFtpCli& F) { F.SetPassWord(""); },
         &TCustomFtpCli::Connect,
         rqConnect,
         "Password emtpy",
         {"USER dodad"}},
        // Nothing to resume, then RETR without a local file.
        {"RestGet without a local file",
         [](TFtpScript& S) { S.Login().Expect("PORT").Active().Reply("200 ok\r\n").Stall(3000); },
         [](TCustomFtpCli& F) { F.SetLocalFileName(""); },
         &TCustomFtpCli::RestGet,
         rqRestGet,
         "LocalFileName empty",
         {"USER dodad", "PASS secret", "PORT"}},
        {"Get without a local file",
         [](TFtpScript& S) { S.Login().Expect("PORT").Active().Reply("200 ok\r\n").Stall(3000); },
         [](TCustomFtpCli& F) { F.SetLocalFileName(""); },
         &TCustomFtpCli::Get,
         rqGet,
         "LocalFileName empty",
         {"USER dodad", "PASS secret", "PORT"}},
    };
    for (const Case& c : cases) {
        TFtpScript script;
        c.Script(script);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Ftp.SetUserName("dodad");
        Ftp.SetPassWord("secret");
        Ftp.SetHostFileName("f");
        // The Connect cases start the request under test from no session; the others log in first.
        const bool loginFirst = c.RqType != rqConnect;
        if (loginFirst) {
            ASSERT_TRUE(Connect(server.Port())) << c.Name;
        }
        // Cleared again so that only the completion of the request under test is counted.
        Done.clear();
        // Set after any login, so that the Connect cases also reach this case's server.
        Ftp.SetPort(std::to_string(server.Port()));
        c.Prepare(Ftp);
        ASSERT_TRUE(Run([&] { (Ftp.*c.Request)(); })) << c.Name;
        PumpFor(300);
        ASSERT_EQ(Done.size(), 1u) << c.Name;
        EXPECT_EQ(Done.back().RqType, c.RqType) << c.Name;
        EXPECT_EQ(Done.back().Error, 500) << c.Name;
        EXPECT_EQ(Ftp.ErrorMessage(), c.Message) << c.Name;
        EXPECT_EQ(Ftp.LastResponse(), std::string("500 ") + c.Message) << c.Name;
        EXPECT_EQ(Ftp.State(), ftpReady) << c.Name;
        auto commands = Cmds(server);
        for (auto& command : commands)
            if (command.rfind("PORT", 0) == 0) command = "PORT";
        EXPECT_EQ(commands, c.Commands) << c.Name;
    }
}

// A request started from OnCommand while Get is running is refused as not ready, and the Get still
// goes on to success.
TEST_F(ControlFault, ARequestStartedByAHandlerGetsItsOwnUsageError) {
    TFtpScript script;
    script.Login()
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Expect("RETR f")
        .Reply("150 go\r\n")
        .DataSend("abc")
        .Reply("226 done\r\n")
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    std::string inner;
    Ftp.OnCommand = [&](TCustomFtpCli*, std::string& Cmd) {
        // rfind at position 0 matches any PORT line whatever its arguments.
        if (Cmd.rfind("PORT", 0) == 0) inner = Raised([&] { Ftp.Pwd(); });
    };
    Ftp.SetHostFileName("f");
    Ftp.SetLocalFileName(Path("f"));
    ASSERT_TRUE(Run([&] { Ftp.Get(); })) << server.Transcript();
    EXPECT_EQ(inner, "FTP component not ready");
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f")), "abc");
}

// A CR, LF or NUL in any argument a request would send is refused when the request is called,
// before the connection is begun; a password is shown as PASS followed by four stars.
TEST_F(ControlFault, CompositeArgumentsThatWouldBreakTheLineAreRefusedFirst) {
    struct Case {
        const char* Name;
        std::function<void(TCustomFtpCli&)> Set;
        TRequest Request;
        // CR, LF and NUL appear as \r, \n and \0.
        const char* Shown; // the value as the message shows it
    };
    const Case cases[] = {
        {"user", [](TCustomFtpCli& F) { F.SetUserName("u\r\nDELE x"); }, &TCustomFtpCli::Connect,
         "u\\r\\nDELE x"},
        {"password", [](TCustomFtpCli& F) { F.SetPassWord("p\n"); }, &TCustomFtpCli::Connect, "PASS ****"},
        {"folder", [](TCustomFtpCli& F) { F.SetHostDirName(std::string("d\0x", 3)); },
         &TCustomFtpCli::SessionDirectory, "d\\0x"},
        {"host file", [](TCustomFtpCli& F) { F.SetHostFileName("f\rg"); }, &TCustomFtpCli::SessionDele,
         "f\\rg"},
        {"raw command", [](TCustomFtpCli& F) { F.SetLocalFileName("NOOP\nDELE x"); },
         &TCustomFtpCli::SessionQuote, "NOOP\\nDELE x"},
        {"raw password", [](TCustomFtpCli& F) { F.SetLocalFileName("pass se\ncret"); },
         &TCustomFtpCli::SessionQuote, "PASS ****"},
        {"proxy target",
         [](TCustomFtpCli& F) {
             F.SetConnectionType(ftpProxy);
             F.SetHostName("h\n");
         },
         &TCustomFtpCli::Connect, "h\\n"},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps one case's bad setting from reaching another.
        TFtpClient engine;
        engine.SetHostName("127.0.0.1");
        engine.SetUserName("dodad");
        engine.SetPassWord("secret");
        // Set for every case, so that the proxy case has a proxy to use.
        engine.SetProxyServer("127.0.0.1");
        c.Set(engine);
        EXPECT_EQ(Raised([&] { (engine.*c.Request)(); }),
                  std::string("Invalid command argument: CR, LF or NUL in '") + c.Shown + "'")
            << c.Name;
        // Not even the connection was begun.
        EXPECT_EQ(engine.ControlSocket()->State(), wsClosed) << c.Name;
        EXPECT_EQ(engine.State(), ftpReady) << c.Name;
    }
}

// Bad values in settings Connect does not send do not stop the Connect; the request that would
// send one still refuses it and sends nothing.
TEST_F(ControlFault, AStaleSettingThatConnectDoesNotSendDoesNotBlockIt) {
    TFtpScript script;
    script.Login().Stall(3000);
    TScriptedFtpServer server(script);
    Ftp.SetHostFileName("left\nover");
    Ftp.SetHostDirName("");
    Ftp.SetLocalFileName("also\r\nleft");
    ASSERT_TRUE(Connect(server.Port())) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqConnect);
    // A request that sends it still refuses it, and sends nothing.
    EXPECT_EQ(Raised([&] { Ftp.Get(); }), "Invalid command argument: CR, LF or NUL in 'left\\nover'");
    PumpFor(200);
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret"}));
}

// A refused PASS, given directly or as a raw command, shows as PASS followed by four stars and not
// with its argument; the raw command is recognised through a leading space and in lower case.
TEST_F(ControlFault, APasswordNeverShowsInTheUsageErrorOfItsCommand) {
    TFtpScript script;
    script.Login().Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    struct Case {
        const char* Name;
        std::function<void()> Call;
        const char* Shown;
    };
    const Case cases[] = {
        {"PASS",
         [&] {
             Ftp.SetPassWord("sec\r\nret");
             Ftp.Pass();
         },
         "PASS ****"},
        {"raw PASS",
         [&] {
             Ftp.SetLocalFileName("PASS sec\nret");
             Ftp.Quote();
         },
         "PASS ****"},
        {"raw PASS, line break first",
         [&] {
             Ftp.SetLocalFileName(" pass\nsecret");
             Ftp.Quote();
         },
         "PASS ****"},
        // Only the verb PASS hides its argument.
        {"raw other",
         [&] {
             Ftp.SetLocalFileName("PASSIVE\nx");
             Ftp.Quote();
         },
         "PASSIVE\\nx"},
    };
    // Each refusal shows the expected text, so a hidden password is never printed.
    for (const Case& c : cases)
        EXPECT_EQ(Raised(c.Call), std::string("Invalid command argument: CR, LF or NUL in '") + c.Shown + "'")
            << c.Name;
    PumpFor(200);
    // None of the refused commands reached the server.
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret"}));
    EXPECT_EQ(Done.size(), 1u);
}

// The exact texts of the usage errors raised by single steps, by changing the connection type of a
// live session, and by connecting twice.
TEST_F(ControlFault, RequestTextsOfUsageErrors) {
    TFtpScript script;
    script.Login().Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    struct Case {
        const char* Message;
        std::function<void()> Call;
    };
    const Case cases[] = {
        {"UserName emtpy",
         [&] {
             Ftp.SetUserName("");
             Ftp.User();
         }},
        {"Password emtpy",
         [&] {
             Ftp.SetPassWord("");
             Ftp.Pass();
         }},
        {"HostDirName emtpy",
         [&] {
             Ftp.SetHostDirName("");
             Ftp.Cwd();
         }},
        {"LocalFileName empty",
         [&] {
             Ftp.SetLocalFileName("");
             Ftp.Retr();
         }},
        {"FTP component connected", [&] { Ftp.SetConnectionType(ftpSocks5); }},
        {"FTP component already connected", [&] { Ftp.Connect(); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raised(c.Call), c.Message);
    // The refused change of connection type left the type unchanged.
    EXPECT_EQ(Ftp.ConnectionType(), ftpDirect);
    PumpFor(200);
    // Only the Connect completed: none of the refusals produced a completion.
    EXPECT_EQ(Done.size(), 1u);
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret"}));
}

// ---- Quit and ABOR without a connection

TEST_F(ControlFault, QuitWithoutAConnectionEndsAtOnce) {
    Ftp.Quit();
    EXPECT_TRUE(Done.empty()) << "completion inside the call";
    ASSERT_TRUE(WaitUntil([&] { return !Done.empty(); }, 5000));
    PumpFor(100);
    ASSERT_EQ(Done.size(), 1u);
    EXPECT_EQ(Done.back().RqType, rqQuit);
    EXPECT_EQ(Done.back().Error, 0);
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_TRUE(Ftp.QuitSync());
    EXPECT_EQ(Raised([&] { Ftp.Abor(); }), "FTP component not connected");
    PumpFor(100);
    // The Quit and the QuitSync are the two completions; Abor added none.
    EXPECT_EQ(Done.size(), 2u);
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// ---- Waiting

TEST_F(ControlFault, ReplyLinesPushTheWaitsDeadline) {
    // Five lines 400 ms apart: 1.6 s in all, never a second of silence.
    TFtpScript script;
    script.Login().Expect("PWD").Reply("257-one\r\n");
    for (const char* line : {"257-two\r\n", "257-three\r\n", "257-four\r\n", "257 \"/slow\"\r\n"})
        script.Delay(400).Reply(line);
    script.Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetTimeout(1);
    Ftp.Pwd();
    // Each line resets the deadline, so the wait ends when the last line does and not after one
    // second.
    EXPECT_TRUE(Ftp.WaitUntilReady()) << Ftp.ErrorMessage();
    EXPECT_EQ(Ftp.DirResult(), "/slow");
    EXPECT_TRUE(Ftp.Connected());
}

// Synchronize returns false when its request ends in a usage error passed to OnError; a request a
// handler starts inside the call is refused and does not end the one Synchronize is waiting for.
TEST_F(ControlFault, SynchronizeIsFalseForAUsageErrorPassedToOnError) {
    TFtpScript script;
    // The Hold keeps the second PWD's reply back until Release, after the Cwd has been checked.
    script.Login().Answer("PWD", "257 \"/\"\r\n").Hold().Answer("PWD", "257 \"/two\"\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    EXPECT_TRUE(Ftp.Synchronize(&TCustomFtpCli::Pwd));
    std::string usage;
    Ftp.OnError = [&](TCustomFtpCli*, std::string& Msg) { usage = Msg; };
    Ftp.SetHostDirName("");
    // The empty folder name is refused, so Synchronize has nothing to wait for and returns false.
    EXPECT_FALSE(Ftp.Synchronize(&TCustomFtpCli::Cwd));
    EXPECT_EQ(usage, "HostDirName emtpy");

    // A request a handler starts inside the call is refused, not the one Synchronize started:
    // that one runs, and Synchronize waits for it.
    usage.clear();
    Ftp.OnCommand = [&](TCustomFtpCli*, std::string& Cmd) {
        if (Cmd == "PWD") Ftp.Pwd();
    };
    const size_t before = Done.size();
    server.Release();
    EXPECT_TRUE(Ftp.Synchronize(&TCustomFtpCli::Pwd));
    // The refusal of the inner Pwd reached OnError.
    EXPECT_EQ(usage, "FTP component not ready");
    // Synchronize returned only after the outer PWD had completed.
    EXPECT_EQ(Done.size(), before + 1) << "returned before the end";
    // The result is the second PWD reply's folder.
    EXPECT_EQ(Ftp.DirResult(), "/two");
}

// Runs the test once with the engine's own multi-threaded pump and once with the application's
// loop.
class QuitDuringWait : public FtpClientTest, public ::testing::WithParamInterface<bool> {};

// The application's quit cannot be taken back: the quitting engine runs in a child process.
TEST_P(QuitDuringWait, EndsTheWaitLikeATimeout) {
    // The threadsafe style runs the child through a fresh execution of the test binary instead of
    // only forking the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool multiThreaded = GetParam();
    // Each failed check has its own exit code from 10 to 14, so the code the child exits with
    // shows which check failed.
    const auto outcome = [&]() -> int {
        TFtpScript script;
        script.Login().Expect("PWD").Stall(15000);
        TScriptedFtpServer server(script);
        if (!Connect(server.Port())) return 10;
        Ftp.SetMultiThreaded(multiThreaded);
        // 0 means no time limit here.
        Ftp.SetTimeout(0); // no limit: only the quit can end this wait before the server does
        Ftp.Pwd();
        // The quit is posted before the wait starts, so the wait finds it on its first pass
        // through the loop.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        if (Ftp.WaitUntilReady()) return 11;
        if (Ftp.ErrorMessage() != "426 Timeout") return 12;
        // Only the control socket's private loop notes the quit.
        if (Ftp.ControlSocket()->Terminated() != multiThreaded) return 13;
        if (Ftp.Connected()) return 14;
        return 0;
    };
    // _Exit skips destructors: the child's own temporary folder goes first.
    const auto child = [&] {
        const int code = outcome();
        Dir.remove();
        std::_Exit(code);
    };
    // The child must exit with 0; the empty pattern accepts any output on stderr.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The test names end with MultiThreaded or Application according to the parameter.
INSTANTIATE_TEST_SUITE_P(Pumps, QuitDuringWait, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "MultiThreaded" : "Application"; });

// ---- Stand-alone steps

TEST_F(ControlFault, PortAloneKeepsItsListeningSocketForTheDataCommand) {
    TFtpScript script;
    script.Login()
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Expect("RETR f")
        .Reply("150 go\r\n")
        .DataSend("data")
        .Reply("226 done\r\n")
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    ASSERT_TRUE(Run([&] { Ftp.PortStep(); }));
    EXPECT_EQ(Done.back().RqType, rqPort);
    EXPECT_EQ(Done.back().Error, 0);
    // The listener survives the end of the PortStep request.
    EXPECT_EQ(Ftp.DataSocket()->State(), wsListening);
    Ftp.SetHostFileName("f");
    Ftp.SetLocalFileName(Path("f"));
    ASSERT_TRUE(Run([&] { Ftp.Retr(); })) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f")), "data");
}

// Takes every free descriptor of the process while it lives, so that no socket can be made.
class TNoFreeDescriptors {
public:
    TNoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &FSaved);
        // The limit comes down to just above the highest open descriptor, and the gaps below fill.
        int highest = 2;
        for (const QString& name :
             QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            highest = std::max(highest, name.toInt());
        rlimit lowered = FSaved;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
        FLowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        // dup takes the lowest free number, so the loop fills the gaps until it fails.
        for (int fd; FLowered && (fd = dup(0)) >= 0;)
            FTaken.push_back(fd);
        // The last failed dup must have failed for lack of descriptors; any other reason leaves
        // Full false.
        FFull = FLowered && errno == EMFILE;
    }
    // The copies are closed before the limit goes back up, so the process leaves this object as it
    // found it.
    ~TNoFreeDescriptors() {
        for (int fd : FTaken)
            close(fd);
        if (FLowered) setrlimit(RLIMIT_NOFILE, &FSaved);
    }
    // Copying is removed because each object closes the descriptors it took.
    TNoFreeDescriptors(const TNoFreeDescriptors&) = delete;
    TNoFreeDescriptors& operator=(const TNoFreeDescriptors&) = delete;
    bool Full() const { return FFull; }

private:
    rlimit FSaved{};
    bool FLowered = false;
    bool FFull = false;
    std::vector<int> FTaken;
};

// With no descriptor free, PortStep cannot make its listener and ends as its own request with 550
// and an ESocketException text, sending no PORT.
TEST_F(ControlFault, PortStepThatCannotListenReportsItsOwnNumber) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime opens descriptors of its own to check a type the first time it
    // meets it, and takes their absence for a fault.
    GTEST_SKIP() << "needs a runtime that works without free descriptors";
#endif
    TFtpScript script;
    script.Login().Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    ASSERT_EQ(Ftp.RequestType(), rqConnect);
    const size_t before = Done.size();
    {
        TNoFreeDescriptors full;
        // If the descriptors could not all be taken, the test cannot tell what it means to.
        ASSERT_TRUE(full.Full());
        // Called while the descriptors are taken; the scope then ends, so they are free again
        // before the completion is awaited.
        Ftp.PortStep();
    }
    ASSERT_TRUE(WaitUntil([&] { return Done.size() > before; }, 5000));
    PumpFor(100);
    ASSERT_EQ(Done.size(), before + 1);
    EXPECT_EQ(Done.back().RqType, rqPort);
    EXPECT_EQ(Done.back().Error, 550);
    // The step ran as a request of its own, so the request type is rqPort and no longer rqConnect.
    EXPECT_EQ(Ftp.RequestType(), rqPort);
    EXPECT_EQ(Ftp.StatusCode(), 550);
    EXPECT_EQ(Ftp.LastResponse().rfind("550 ESocketException: ", 0), 0u) << Ftp.LastResponse();
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret"}));
}

// ---- The catalogue

TEST_F(ControlFault, RefusedDeleEndsAWholeSessionRequestWithoutQuit) {
    TFtpScript script;
    script.Login().Expect("DELE f").Reply("550 Permission denied.\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    Ftp.SetPort(std::to_string(server.Port()));
    Ftp.SetHostDirName("");
    Ftp.SetHostFileName("f");
    ASSERT_TRUE(Run([&] { Ftp.SessionDele(); }));
    EXPECT_EQ(Done.back().RqType, rqSessionDele);
    EXPECT_EQ(Done.back().Error, 550);
    EXPECT_EQ(Ftp.LastResponse(), "550 Permission denied.");
    EXPECT_EQ(Ftp.ErrorMessage(), "550 Permission denied.");
    PumpFor(300);
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret", "DELE f"}));
    EXPECT_TRUE(Ftp.Connected());
    EXPECT_EQ(Done.size(), 1u);
}

// The values a new engine starts with, before any setter is used.
TEST(FtpClientDefaults, AsTheEngineMakesThem) {
    TFtpClient ftp;
    EXPECT_EQ(ftp.Timeout(), 15);
    EXPECT_EQ(ftp.Port(), "ftp");
    EXPECT_EQ(ftp.LocalAddr(), "0.0.0.0");
    EXPECT_TRUE(ftp.Binary());
    EXPECT_EQ(ftp.Options(), TFtpOptions({ftpAcceptLF}));
    EXPECT_EQ(ftp.ShareMode(), ftpShareExclusive);
    EXPECT_EQ(ftp.ConnectionType(), ftpDirect);
    EXPECT_FALSE(ftp.DisplayFileFlag());
    EXPECT_FALSE(ftp.Passive());
    EXPECT_FALSE(ftp.MultiThreaded());
    EXPECT_EQ(ftp.ResumeAt(), 0);
    EXPECT_EQ(ftp.ProxyServer(), "");
    EXPECT_EQ(ftp.ProxyPort(), "ftp");
    EXPECT_EQ(ftp.State(), ftpReady);
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(ftp.RequestType(), rqNone);
    // Every text property starts empty.
    for (const std::string* text :
         {&ftp.HostName(), &ftp.UserName(), &ftp.PassWord(), &ftp.HostDirName(), &ftp.HostFileName(),
          &ftp.LocalFileName(), &ftp.LastResponse(), &ftp.ErrorMessage(), &ftp.DirResult()})
        EXPECT_EQ(*text, "");
}

// In proxy mode the target port is left out of the USER argument when it is 21 or the name ftp in
// any mix of case; any other value is written after a colon as given, case included.
TEST_F(ControlFault, ProxyLoginDropsTheStandardPortInAnyCase) {
    struct Case {
        const char* Port;
        const char* User;
    };
    const Case cases[] = {
        {"21", "USER dodad@target.example"},        {"ftp", "USER dodad@target.example"},
        {"FTP", "USER dodad@target.example"},       {"Ftp", "USER dodad@target.example"},
        {"2121", "USER dodad@target.example:2121"}, {"fTpS", "USER dodad@target.example:fTpS"}};
    Ftp.SetConnectionType(ftpProxy);
    Ftp.SetProxyServer("127.0.0.1");
    Ftp.SetHostName("target.example");
    for (const Case& c : cases) {
        TFtpScript script;
        // The proxy answers USER with 230, so the Connect sends only that one command.
        script.Reply("220 proxy\r\n").Answer("USER", "230 ok\r\n").Stall(3000);
        TScriptedFtpServer server(script);
        // Closes the previous case's session before this case connects.
        Ftp.Abort();
        Ftp.SetProxyPort(std::to_string(server.Port()));
        Ftp.SetPort(c.Port);
        ASSERT_TRUE(Run([&] { Ftp.Connect(); })) << c.Port;
        EXPECT_EQ(Done.back().Error, 0) << c.Port << "\n" << Transcript();
        EXPECT_EQ(Cmds(server), std::vector<std::string>({c.User})) << c.Port;
    }
}

// With SOCKS4A, the engine sends the request naming the target port, host and user code to the
// SOCKS server, which grants it and then answers as the FTP server on the same connection.
TEST_F(ControlFault, Socks4ACarriesTheTargetToTheSocksServer) {
    // The scripted SOCKS peer grants the connection and then plays the FTP server itself.
    const std::string request = Socks4ARequest(2121, "127.0.0.1", "anna");
    // The peer reads exactly as many bytes as each expected message is long, then sends its next
    // reply.
    TScriptedSocksPeer peer({TPeerScript()
                                 .Expect(request.size())
                                 .Send(Socks4Reply(90))
                                 .Send("220 through the proxy\r\n")
                                 .Expect(std::string("USER dodad\r\n").size())
                                 .Send("331 pw\r\n")
                                 .Expect(std::string("PASS secret\r\n").size())
                                 .Send("230 in\r\n")});
    Ftp.SetConnectionType(ftpSocks4A);
    Ftp.SetSocksServer("127.0.0.1");
    Ftp.SetSocksPort(std::to_string(peer.Port()));
    Ftp.SetSocksUserCode("anna");
    Ftp.SetPort("2121");
    ASSERT_TRUE(Run([&] { Ftp.Connect(); }));
    EXPECT_EQ(Done.back().Error, 0) << Transcript() << ::testing::PrintToString(peer.Faults());
    // The bytes received on the connection are the SOCKS request followed by USER and PASS, with
    // nothing between them.
    EXPECT_EQ(peer.Received(0), request + "USER dodad\r\nPASS secret\r\n");
    // A connection through SOCKS switches the engine to passive mode.
    EXPECT_TRUE(Ftp.Passive());
    EXPECT_TRUE(Ftp.Connected());
}

// ---- The operations a derived engine may change

// Records every request it is asked for, including the steps the sequencer runs; "override" on
// each of them makes sure they are virtual.
class TRecordingFtp : public TFtpClient {
public:
    std::vector<std::string> Calls;
    std::vector<std::string> FileLines;
    int Summaries = 0;
    int ReadyToTransmit = 0;
    int Waits = 0;

// Each recorded method notes its own name and then runs the base engine's version, so behaviour is
// unchanged apart from the record.
#define DODAD_RECORDED(Name)                                                                                 \
    void Name() override {                                                                                   \
        Calls.push_back(#Name);                                                                              \
        TFtpClient::Name();                                                                                  \
    }
    DODAD_RECORDED(Open)
    DODAD_RECORDED(User)
    DODAD_RECORDED(Pass)
    DODAD_RECORDED(Connect)
    DODAD_RECORDED(Quit)
    DODAD_RECORDED(Abort)
    DODAD_RECORDED(Get)
    DODAD_RECORDED(Retr)
    DODAD_RECORDED(SessionReceive)
    DODAD_RECORDED(Put)
    DODAD_RECORDED(Stor)
    DODAD_RECORDED(SessionTransmit)
    DODAD_RECORDED(Append)
    DODAD_RECORDED(Appe)
    DODAD_RECORDED(SessionAppend)
    DODAD_RECORDED(List)
    DODAD_RECORDED(Dir)
    DODAD_RECORDED(Nlst)
    DODAD_RECORDED(Ls)
    DODAD_RECORDED(TypeSet)
    DODAD_RECORDED(TypeBinary)
    DODAD_RECORDED(TypeAscii)
    DODAD_RECORDED(Pwd)
    DODAD_RECORDED(Cwd)
    DODAD_RECORDED(Cdup)
    DODAD_RECORDED(SessionDirectory)
    DODAD_RECORDED(SessionNames)
    DODAD_RECORDED(Syst)
    DODAD_RECORDED(SessionSystem)
    DODAD_RECORDED(Size)
    DODAD_RECORDED(SessionSize)
    DODAD_RECORDED(Mkd)
    DODAD_RECORDED(SessionMkd)
    DODAD_RECORDED(Rmd)
    DODAD_RECORDED(SessionRmd)
    DODAD_RECORDED(Dele)
    DODAD_RECORDED(SessionDele)
    DODAD_RECORDED(Rnfr)
    DODAD_RECORDED(Rnto)
    DODAD_RECORDED(Rename)
    DODAD_RECORDED(SessionRename)
    DODAD_RECORDED(Quote)
    DODAD_RECORDED(SessionQuote)
    DODAD_RECORDED(Abor)
    DODAD_RECORDED(Rest)
    DODAD_RECORDED(RestGet)
    DODAD_RECORDED(SessionRestGet)
    DODAD_RECORDED(RestPut)
    DODAD_RECORDED(SessionRestPut)
    DODAD_RECORDED(PortStep)
#undef DODAD_RECORDED

    bool WaitUntilReady() override {
        ++Waits;
        return TFtpClient::WaitUntilReady();
    }

protected:
    // Always cancels, so every upload ends before STOR's data is sent, and the count shows how
    // many uploads reached this point.
    void TriggerReadyToTransmit(bool& bCancel) override {
        ++ReadyToTransmit;
        bCancel = true;
    }
    // Keeps each line instead of passing it on to the base engine.
    void DisplayFile(const std::string& Line) override {
        FileLines.push_back(Line);
    }
    void TransferSummary() override {
        ++Summaries;
        TFtpClient::TransferSummary();
    }
};

// The sequencer calls each step of a composite request through the virtual methods, so a derived
// engine's overrides run for Connect, Dir, Put, Synchronize and QuitSync.
TEST(FtpClientVirtuals, TheSequencerRunsADerivedEnginesSteps) {
    TFtpScript script;
    script.Login()
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Expect("LIST")
        .Reply("150 here\r\n")
        .DataSend("a\r\nb\r\n")
        .Reply("226 done\r\n")
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Answer("PWD", "257 \"/\"\r\n")
        .Answer("QUIT", "221 bye\r\n")
        .ExpectClosed();
    TScriptedFtpServer server(script);
    TRecordingFtp ftp;
    std::vector<TDone> done;
    ftp.OnRequestDone = [&](TCustomFtpCli*, TFtpRequest RqType, uint16_t Error) {
        done.push_back({RqType, Error});
    };
    // True only when a new completion arrives within 10 s and its error is 0.
    const auto run = [&](TRequest Request) {
        const size_t before = done.size();
        (ftp.*Request)();
        return WaitUntil([&] { return done.size() > before; }, 10000) && done.back().Error == 0;
    };
    ftp.SetHostName("127.0.0.1");
    ftp.SetPort(std::to_string(server.Port()));
    ftp.SetUserName("dodad");
    ftp.SetPassWord("secret");
    ASSERT_TRUE(run(&TCustomFtpCli::Connect)) << server.Transcript();
    // Connect runs Open, User and Pass through the derived engine's overrides.
    EXPECT_EQ(ftp.Calls, std::vector<std::string>({"Connect", "Open", "User", "Pass"}));

    ftp.Calls.clear();
    ftp.SetDisplayFileFlag(true);
    ASSERT_TRUE(run(&TCustomFtpCli::Dir)) << server.Transcript();
    EXPECT_EQ(ftp.Calls, std::vector<std::string>({"Dir", "PortStep", "List"}));
    // With DisplayFileFlag set, each listing line reaches DisplayFile without its CR LF.
    EXPECT_EQ(ftp.FileLines, std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(ftp.Summaries, 1);

    ftp.Calls.clear();
    ftp.SetLocalFileName("never opened");
    ftp.SetHostFileName("up");
    // The overridden ready-to-transmit cancels, so the Put ends with 426 after PORT and STOR.
    ASSERT_FALSE(run(&TCustomFtpCli::Put));
    EXPECT_EQ(done.back().Error, 426);
    EXPECT_EQ(ftp.ReadyToTransmit, 1);
    EXPECT_EQ(ftp.Calls, std::vector<std::string>({"Put", "PortStep", "Stor"}));

    EXPECT_TRUE(ftp.Synchronize(&TCustomFtpCli::Pwd));
    EXPECT_TRUE(ftp.QuitSync());
    // Synchronize and QuitSync each wait through the overridden WaitUntilReady, once each.
    EXPECT_EQ(ftp.Waits, 2);
    EXPECT_TRUE(server.WaitFinished(5000));
    EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
}

} // namespace
