// The engine against the tests' scripted server: exact sequences, odd replies and faults.
#include "ftp/FtpClientFixture.h"
#include "support/ScriptedFtpServer.h"

#include <algorithm>

using namespace dodad::test;

namespace {

using Scripted = FtpClientTest;

// Hands back the command lines the scripted server has received so far, in the order they came, so
// that a test can compare them whole.
std::vector<std::string> Cmds(const TScriptedFtpServer& Server) {
    return Server.Commands();
}

// Every line of a multi-line reply comes in a reception of its own, some time after the one before:
// an engine that took a "nnn-" line for the end would go on (PASS, or the completion) before the
// next line is even shown.
TEST_F(Scripted, MultiLineReplyEndsAtItsLastLineAndTwoThirtySkipsPass) {
    // One login variant: the reply to USER is split into several lines, each written on its own,
    // and the case lists what the engine must log after USER and what the server must receive.
    struct Case {
        const char* Name;
        std::vector<std::string> Lines; // the reply to USER, one write each
        std::vector<std::string> After; // what follows "> USER dodad", in order
        // The command lines the server must have received in all; a single entry means the login
        // ended at USER and PASS was never sent.
        std::vector<std::string> Commands;
    };
    // Both cases use three-line replies and differ only in their code: 230 ends the Connect at
    // once, while 331 makes the engine send PASS and wait for the 230 that follows.
    const Case cases[] = {
        {"230 skips PASS",
         {"230-Welcome\r\n", "230-more\n", "230 Logged in\r\n"},
         {"< 230-Welcome", "< 230-more", "< 230 Logged in", DoneEvent(rqConnect, 0)},
         {"USER dodad"}},
        {"331 then PASS",
         {"331-Password\r\n", "331-is\n", "331 required\r\n"},
         {"< 331-Password", "< 331-is", "< 331 required", "> PASS secret", "< 230 in",
          DoneEvent(rqConnect, 0)},
         {"USER dodad", "PASS secret"}},
    };
    for (const Case& c : cases) {
        TFtpScript script;
        // The greeting ends in a bare LF, which the engine takes as a line end only because
        // ftpAcceptLF is in its default options.
        script.Reply("220 ready\n").Expect("USER");
        for (size_t i = 0; i < c.Lines.size(); ++i) {
            // The first line goes out right after USER and each later one 300 ms after the one
            // before, so a reception never holds more than one line.
            if (i > 0) script.Delay(300);
            script.Reply(c.Lines[i]);
        }
        // Only the 331 case has two expected commands; it alone scripts the PASS exchange, so the
        // 230 case gives a PASS nowhere to go.
        if (c.Commands.size() > 1) script.Expect("PASS").Reply("230 in\r\n");
        // The stall keeps the control connection open after the last reply, so the connected state
        // can still be checked.
        script.Stall(3000);
        TScriptedFtpServer server(script);
        // Abort closes the session left by the previous case and clearing Events keeps only this
        // case's entries, so the search for "> USER dodad" finds this case's USER.
        Ftp.Abort();
        Events.clear();
        ASSERT_TRUE(Connect(server.Port())) << c.Name << "\n" << Transcript();
        // The extra 100 ms gives a premature or extra event, such as a stray PASS, time to appear
        // before the comparison.
        PumpFor(100);
        const auto user = std::find(Events.begin(), Events.end(), "> USER dodad");
        ASSERT_NE(user, Events.end()) << c.Name;
        // The events after USER must match exactly: a completion or a PASS logged before the last
        // reply line arrived would change their order here.
        EXPECT_EQ(std::vector<std::string>(user + 1, Events.end()), c.After) << c.Name;
        EXPECT_EQ(Cmds(server), c.Commands) << c.Name;
        EXPECT_EQ(Ftp.State(), ftpReady) << c.Name;
        EXPECT_TRUE(Ftp.Connected()) << c.Name;
    }
}

// The greeting arrives in separate pieces with pauses between them; USER must not go out until the
// pieces have been joined into one reply line.
TEST_F(Scripted, SplitGreetingIsAssembledFirst) {
    TFtpScript script;
    script.ReplySplit("220 hello there\r\n", {4, 3}, 80)
        .Expect("USER")
        .Reply("331 pw\r\n")
        .Expect("PASS")
        .Reply("230 ok\r\n")
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port())) << Transcript();
    // The greeting is logged as one whole line, not as its pieces.
    EXPECT_TRUE(Logged("< 220 hello there"));
    // Reaching PASS shows that the joined greeting was read as a 220 and the login went on from
    // it.
    EXPECT_TRUE(Logged("> PASS secret"));
}

// With ftpAcceptLF cleared, a greeting that ends in a bare LF is never a whole line, so the Open
// can only end through the time-out.
TEST_F(Scripted, WithoutAcceptLFAnLFOnlyServerNeverCompletes) {
    TFtpScript script;
    script.Reply("220 ready\n").Stall(3000);
    TScriptedFtpServer server(script);
    // An empty set drops ftpAcceptLF, which the defaults test shows is on when the engine is made.
    Ftp.SetOptions({});
    // A time-out of one second ends the wait well before the server's 3000 ms stall closes
    // anything.
    Ftp.SetTimeout(1);
    Ftp.SetPort(std::to_string(server.Port()));
    // Open alone waits only for the greeting, so the unfinished line is the one thing that keeps
    // it from completing.
    Ftp.Open();
    EXPECT_FALSE(Ftp.WaitUntilReady());
    EXPECT_EQ(Ftp.ErrorMessage(), "426 Timeout");
    EXPECT_EQ(Ftp.StatusCode(), 426);
}

// Every usage error here must be refused before anything is written to the control connection,
// whether it is raised or passed to OnError.
TEST_F(Scripted, UsageErrorsSendNothing) {
    TFtpScript script;
    script.Login().Expect("PWD").Delay(300).Reply("257 \"/\"\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    Ftp.SetPort(std::to_string(server.Port()));

    // Not connected yet, so the argument check itself refuses, before any connection is made.
    const std::string nul("x\0y", 3);
    Ftp.SetHostDirName(nul);
    // The refusal shows the NUL as the two characters \0, and it comes from the argument check
    // even though no connection exists yet.
    EXPECT_EQ(Raised([&] { Ftp.SessionDirectory(); }), "Invalid command argument: CR, LF or NUL in 'x\\0y'");
    EXPECT_EQ(Ftp.State(), ftpReady);
    // The control socket is still closed: the refused SessionDirectory never began to connect.
    EXPECT_EQ(Ftp.ControlSocket()->State(), wsClosed);
    // The empty folder name is set here so that the later Cwd meets the empty-name check rather
    // than the NUL check.
    Ftp.SetHostDirName("");

    ASSERT_TRUE(Connect(server.Port()));
    // A second Connect on a live session is refused without disturbing it.
    EXPECT_EQ(Raised([&] { Ftp.Connect(); }), "FTP component already connected");
    Ftp.Pwd();
    // The PWD reply is held back 300 ms by the script, so Pwd is still running and Syst is refused
    // as not ready.
    EXPECT_EQ(Raised([&] { Ftp.Syst(); }), "FTP component not ready");
    // Two completions are the Connect and the PWD; the refused Syst adds none.
    ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000));
    EXPECT_EQ(Ftp.DirResult(), "/");

    std::string usage;
    // With OnError set, the later usage errors reach the handler instead of being raised, which is
    // why Cwd, Dele and SessionDirectory are called bare.
    Ftp.OnError = [&](TCustomFtpCli*, std::string& Msg) { usage = Msg; };
    Ftp.Cwd();
    EXPECT_EQ(usage, "HostDirName emtpy");
    Ftp.SetHostFileName("a.txt\r\nDELE important");
    Ftp.Dele();
    // The message shows the whole command line it would have sent, DELE with its argument, with CR
    // and LF written as \r and \n.
    EXPECT_EQ(usage, "Invalid command argument: CR, LF or NUL in 'DELE a.txt\\r\\nDELE important'");
    Ftp.SessionDirectory();
    EXPECT_EQ(usage, "FTP component already connected");
    PumpFor(200);
    // None of the three refused requests produced a completion.
    EXPECT_EQ(Done.size(), 2u);
    // The server saw only the login and the PWD: no line of any refused request went out.
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret", "PWD"}));
}

// SessionDirectory connects, logs in and sends CWD; a 550 to that CWD ends the whole request
// there, with no QUIT and with the session left open.
TEST_F(Scripted, RefusedCwdEndsAWholeSessionRequestWithoutQuit) {
    TFtpScript script;
    script.Login().Expect("CWD nope").Reply("550 No such directory.\r\n").Stall(2000);
    TScriptedFtpServer server(script);
    Ftp.SetPort(std::to_string(server.Port()));
    Ftp.SetHostDirName("nope");
    Ftp.SetLocalFileName(Path("list.txt"));
    ASSERT_TRUE(Run([&] { Ftp.SessionDirectory(); }));
    // The completion carries the session request type together with the server's code, not the
    // code of a single step.
    EXPECT_EQ(Done.back().RqType, rqSessionDirectory);
    EXPECT_EQ(Done.back().Error, 550);
    // The reply line, without its CR LF, is kept both as the last response and as the error
    // message.
    EXPECT_EQ(Ftp.LastResponse(), "550 No such directory.");
    EXPECT_EQ(Ftp.ErrorMessage(), "550 No such directory.");
    EXPECT_TRUE(Ftp.Connected());
    // Time for a QUIT that should not come to reach the server.
    PumpFor(300);
    // Only the login and the CWD reached the server: neither a listing step nor a QUIT followed
    // the refusal.
    EXPECT_EQ(Cmds(server), std::vector<std::string>({"USER dodad", "PASS secret", "CWD nope"}));
    EXPECT_TRUE(Ftp.Connected());
    EXPECT_EQ(Done.size(), 1u);
}

// The server closes the control connection on receiving PWD, so the PWD ends with a 500 and the
// session with it.
TEST_F(Scripted, LostControlConnectionFailsTheRequest) {
    TFtpScript script;
    script.Login().Expect("PWD").CloseControl();
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // Starting at 1 tells a call with 0 apart from no call at all.
    uint16_t closedWith = 1;
    Ftp.OnSessionClosed = [&](TCustomFtpCli*, uint16_t Error) { closedWith = Error; };
    ASSERT_TRUE(Run([&] { Ftp.Pwd(); }));
    EXPECT_EQ(Done.back().Error, 500);
    // Only the start of the text is fixed, since the rest follows from how the socket saw the
    // close.
    EXPECT_EQ(Ftp.LastResponse().rfind("500 Control connection closed. ", 0), 0u) << Ftp.LastResponse();
    // An orderly close from the server reaches OnSessionClosed with error 0.
    EXPECT_EQ(closedWith, 0);
    EXPECT_FALSE(Ftp.Connected());
    PumpFor(100);
    // Two completions, the Connect and the PWD: the close did not end the PWD a second time.
    EXPECT_EQ(Done.size(), 2u);
}

// The server sends a large file slowly, and the progress handler aborts the download part way
// through; the Get must then end once, with 426.
TEST_F(Scripted, AbortDuringGetEndsItOnceWith426) {
    TFtpScript script;
    script.Login()
        .Expect("PASV")
        .Passive()
        .Expect("RETR")
        .Reply("150 go\r\n")
        .DataWriteSlow(std::string(100000, 'x'), 1000, 20);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetPassive(true);
    Ftp.SetHostFileName("big.bin");
    Ftp.SetLocalFileName(Path("big.bin"));
    Ftp.OnProgress = [&](TCustomFtpCli*, int64_t Count, bool&) {
        // The state checks keep the handler from calling Abort again while the abort is under way
        // or after the engine is back to ready.
        if (Count > 3000 && Ftp.State() != ftpAborting && Ftp.State() != ftpReady) Ftp.Abort();
    };
    ASSERT_TRUE(Run([&] { Ftp.Get(); }));
    PumpFor(200);
    // The Connect and the Get: the abort produced exactly one completion for the download.
    ASSERT_EQ(Done.size(), 2u);
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_EQ(Done.back().Error, 426);
    EXPECT_EQ(Ftp.ErrorMessage(), "426 Operation aborted.");
    EXPECT_EQ(Ftp.State(), ftpReady);
    // The abort closes the session as well as the transfer.
    EXPECT_FALSE(Ftp.Connected());
}

// The server answers REST with 502; the engine goes on to RETR all the same and writes the
// download into an emptied file.
TEST_F(Scripted, RestNotAnswered350RestartsFromAnEmptiedFile) {
    TFtpScript script;
    script.Login()
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Expect("REST 1000")
        .Reply("502 REST not implemented\r\n")
        .Expect("RETR f.bin")
        .Reply("150 go\r\n")
        .DataSend("whole file")
        .Reply("226 done\r\n")
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // A local file of 1000 bytes makes the resume offset 1000, which is why the script expects
    // REST 1000.
    WriteFile(Path("f.bin"), std::string(1000, 'o'));
    Ftp.SetHostFileName("f.bin");
    Ftp.SetLocalFileName(Path("f.bin"));
    ASSERT_TRUE(Run([&] { Ftp.RestGet(); })) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqRestGet);
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    // The 1000 bytes of 'o' are gone: the file holds only the bytes downloaded after the refused
    // REST.
    EXPECT_EQ(ReadFile(Path("f.bin")), "whole file");
}

// After REST 4 is answered with 350, the received bytes go after the 4 local ones, and progress
// counts from that offset.
TEST_F(Scripted, ResumedDownloadWritesFromTheOffsetAndCountsFromIt) {
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("REST 4").Reply("350 Restarting\r\n");
    script.Expect("RETR f.bin").Reply("150 go\r\n").DataSend("EFGH").Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // Four local bytes give the offset 4, so REST 4 goes out and EFGH lands after ABCD, giving
    // ABCDEFGH.
    WriteFile(Path("f.bin"), "ABCD");
    // -1 marks that no progress has been seen yet, so the handler keeps only the first count.
    int64_t firstCount = -1;
    Ftp.OnProgress = [&](TCustomFtpCli*, int64_t Count, bool&) {
        if (firstCount < 0) firstCount = Count;
    };
    Ftp.SetHostFileName("f.bin");
    Ftp.SetLocalFileName(Path("f.bin"));
    ASSERT_TRUE(Run([&] { Ftp.RestGet(); }));
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f.bin")), "ABCDEFGH");
    // The first count is already at least 4: the bytes kept from before are part of the count.
    EXPECT_GE(firstCount, 4);
}

// STOR of an empty local file opens the data connection, sends no bytes, and still ends in success
// with the summary logged.
TEST_F(Scripted, EmptyUploadSendsNothingAndSucceeds) {
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("STOR empty.txt").Reply("150 go\r\n");
    script.DataReceive().Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    WriteFile(Path("empty.txt"), "");
    Ftp.SetHostFileName("empty.txt");
    Ftp.SetLocalFileName(Path("empty.txt"));
    ASSERT_TRUE(Run([&] { Ftp.Put(); })) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqPut);
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(server.Uploaded(), "");
    // The summary line reports zero bytes; only the start of the line is checked.
    EXPECT_TRUE(LoggedStart("! 0 bytes sent in 0 seconds"));
}

// Cancelling in OnReadyToTransmit ends the Put with 426 before STOR is sent; the script only ever
// answers the PORT.
TEST_F(Scripted, ReadyToTransmitCanCancelBeforeStor) {
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Stall(2000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    WriteFile(Path("a.txt"), "abc");
    Ftp.SetHostFileName("a.txt");
    Ftp.SetLocalFileName(Path("a.txt"));
    Ftp.OnReadyToTransmit = [](TCustomFtpCli*, bool& Cancel) { Cancel = true; };
    ASSERT_TRUE(Run([&] { Ftp.Put(); }));
    EXPECT_EQ(Done.back().Error, 426);
    EXPECT_EQ(Ftp.ErrorMessage(), "426 Transmit cancelled by application");
    PumpFor(100);
    // rfind with position 0 tests whether a command starts with STOR; no command may.
    for (const auto& c : Cmds(server))
        EXPECT_NE(c.rfind("STOR", 0), 0u);
}

// Each 227 reply has something the engine cannot turn into an address and port: no parentheses, a
// byte of 300, which is above 255, or the port bytes 0,0, which make port 0 because the port is
// the first byte times 256 plus the second.
TEST_F(Scripted, PassiveRepliesTheEngineCannotUse) {
    struct Case {
        const char* Reply;
    };
    for (const Case& c : {Case{"227 Entering Passive Mode 127,0,0,1,4,5\r\n"},
                          Case{"227 (127,0,0,1,300,1)\r\n"}, Case{"227 (127,0,0,1,0,0)\r\n"}}) {
        TFtpScript script;
        script.Login().Expect("PASV").Reply(c.Reply).Stall(2000);
        TScriptedFtpServer server(script);
        // Abort and clearing Done give each case a new session and only its own completions.
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        Ftp.SetPassive(true);
        Ftp.SetHostFileName("x");
        Ftp.SetLocalFileName(Path("x"));
        ASSERT_TRUE(Run([&] { Ftp.Get(); })) << c.Reply;
        EXPECT_EQ(Done.back().Error, 550) << c.Reply;
        // The Get ends with 550, and the response starts with the engine's own text for an
        // unusable passive reply.
        EXPECT_EQ(Ftp.LastResponse().rfind("550 Unusable passive reply", 0), 0u) << Ftp.LastResponse();
        // Closes this case's session before its scripted server goes out of scope.
        Ftp.Abort();
    }
}

TEST_F(Scripted, PassiveDataGoesToTheControlHostWhateverTheReplySays) {
    TFtpScript script;
    script.Login()
        .Expect("PASV")
        .Passive([](int Port) { return Reply227(Port, "10,9,8,7"); })
        .Expect("LIST")
        .Reply("150 here\r\n")
        .DataSend("-rw-r--r-- 1 u g 5 Mar 07 2001 a\r\n")
        .Reply("226 done\r\n")
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetPassive(true);
    Ftp.SetLocalFileName(Path("list.txt"));
    ASSERT_TRUE(Run([&] { Ftp.Dir(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    // The log line names both the address from the reply and the one actually used.
    EXPECT_TRUE(LoggedStart("! Passive reply names 10.9.8.7; connecting to 127.0.0.1"));
    // The listing arrives byte for byte through the connection made to 127.0.0.1.
    EXPECT_EQ(ReadFile(Path("list.txt")), "-rw-r--r-- 1 u g 5 Mar 07 2001 a\r\n");
}

TEST_F(Scripted, ActiveDataFromAnotherPeerIsTurnedAway) {
    TFtpScript script;
    script.Login()
        .Expect("PORT")
        .Active()
        .Reply("200 ok\r\n")
        .Expect("RETR f")
        .Intruder("127.0.0.2", "evil")
        .ExpectIntruderClosed()
        .Reply("150 go\r\n")
        .DataSend("good")
        .Reply("226 done\r\n")
        .Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("f");
    Ftp.SetLocalFileName(Path("f"));
    ASSERT_TRUE(Run([&] { Ftp.Get(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    // The intruder's bytes never reach the file: only the server's data is written.
    EXPECT_EQ(ReadFile(Path("f")), "good");
    EXPECT_TRUE(LoggedStart("! Data connection from 127.0.0.2 refused"));
    // An empty failure list means the server also saw the intruder's connection closed, as the
    // script required.
    EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
}

// Each greeting is something other than an FTP reply: an SSH banner, a line with a NUL in it, and
// a 5000-character line that never ends; each fails the Connect with 500 and leaves no session.
TEST_F(Scripted, RepliesThatAreNotFtpFailTheRequest) {
    struct Case {
        std::string Greeting;
        std::string Response;
    };
    const Case cases[] = {
        {"SSH-2.0-OpenSSH_9.2\r\n", "500 Not an FTP server: 'SSH-2.0-OpenSSH_9.2'"},
        {std::string("220 hel\0lo\r\n", 12), "500 Invalid reply from server: NUL byte in a reply line"},
        {"220 " + std::string(5000, 'x'), "500 Reply line too long"},
    };
    for (const Case& c : cases) {
        TFtpScript script;
        script.Reply(c.Greeting).Stall(3000);
        TScriptedFtpServer server(script);
        Done.clear();
        Ftp.SetPort(std::to_string(server.Port()));
        // A 5000 ms limit for the Connect, and the case's expected text is printed if it fails.
        ASSERT_TRUE(Run([&] { Ftp.Connect(); }, 5000)) << c.Response;
        EXPECT_EQ(Done.back().Error, 500);
        // Only the start of the response is fixed, which is the part that tells the three cases
        // apart.
        EXPECT_EQ(Ftp.LastResponse().rfind(c.Response, 0), 0u) << Ftp.LastResponse();
        EXPECT_FALSE(Ftp.Connected());
        EXPECT_EQ(Ftp.State(), ftpReady);
    }
}

// The data arrives but the final reply does not come as success: either a 451 or a closed control
// connection; the Get fails with that code or 500, and the received bytes stay in the local file.
TEST_F(Scripted, DownloadWithoutItsFinalReplyIsAnErrorAndKeepsTheBytes) {
    struct Case {
        const char* Name;
        bool Reply451;
    };
    for (const Case& c : {Case{"451 after the data", true}, Case{"control closed", false}}) {
        TFtpScript script;
        script.Login()
            .Expect("PORT")
            .Active()
            .Reply("200 ok\r\n")
            .Expect("RETR")
            .Reply("150 go\r\n")
            .DataSend("partial")
            .Delay(300);
        if (c.Reply451)
            script.Reply("451 Local error in processing.\r\n").Stall(3000);
        else
            script.CloseControl();
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port())) << c.Name;
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        ASSERT_TRUE(Run([&] { Ftp.Get(); })) << c.Name;
        // A 451 keeps its own code; a closed control connection is reported as 500.
        EXPECT_EQ(Done.back().Error, c.Reply451 ? 451 : 500) << c.Name << "\n" << Transcript();
        EXPECT_EQ(ReadFile(Path("f")), "partial") << c.Name;
    }
}

// 5368709120 is 5 times 1073741824, larger than 4294967296, the first value a 32-bit count cannot
// hold, so SizeResult must keep all 64 bits.
TEST_F(Scripted, SizesAreSixtyFourBits) {
    TFtpScript script;
    script.Login().Expect("SIZE big.iso").Reply("213 5368709120\r\n").Stall(2000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("big.iso");
    ASSERT_TRUE(Run([&] { Ftp.Size(); }));
    EXPECT_EQ(Done.back().RqType, rqSize);
    EXPECT_EQ(Ftp.SizeResult(), int64_t{5368709120});
}

// The server stays silent after PWD for 5 s; with a one-second time-out the wait ends first with
// 426, the session closes, and the PWD completes later as a failure.
TEST_F(Scripted, StalledServerLeavesATimeout) {
    TFtpScript script;
    script.Login().Expect("PWD").Stall(5000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    // Set after the connect, so only the PWD wait is limited to one second.
    Ftp.SetTimeout(1);
    Ftp.Pwd();
    // WaitUntilReady returns false when its time runs out, before the PWD has completed.
    EXPECT_FALSE(Ftp.WaitUntilReady());
    EXPECT_EQ(Ftp.ErrorMessage(), "426 Timeout");
    EXPECT_EQ(Ftp.StatusCode(), 426);
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_FALSE(Ftp.Connected());
    // The aborted PWD still ends, once, as a failure.
    ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000));
    PumpFor(100);
    ASSERT_EQ(Done.size(), 2u);
    EXPECT_EQ(Done.back().RqType, rqPwd);
    EXPECT_EQ(Done.back().Error, 426);
    EXPECT_EQ(Ftp.ErrorMessage(), "426 Timeout");
}

// In proxy mode the engine connects to the proxy and puts the target host and its port into the
// USER argument after the user name.
TEST_F(Scripted, ProxyLoginNamesTheTargetAndItsPort) {
    TFtpScript script;
    script.Reply("220 proxy\r\n")
        .Expect("USER")
        .Reply("331 pw\r\n")
        .Expect("PASS")
        .Reply("230 ok\r\n")
        .Stall(2000);
    TScriptedFtpServer server(script);
    Ftp.SetConnectionType(ftpProxy);
    Ftp.SetProxyServer("127.0.0.1");
    Ftp.SetProxyPort(std::to_string(server.Port()));
    Ftp.SetHostName("target.example");
    // 2121 is not the standard port, so it shows after the host name with a colon.
    Ftp.SetPort("2121");
    ASSERT_TRUE(Run([&] { Ftp.Connect(); }));
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(Cmds(server).front(), "USER dodad@target.example:2121");
    // The proxy connection switches the engine to passive mode.
    EXPECT_TRUE(Ftp.Passive());
}

// With an empty local file name, Rename still sends RNTO, with a single space and no name after
// it.
TEST_F(Scripted, RenameWithAnEmptyNewNameSendsRntoAlone) {
    TFtpScript script;
    script.Login()
        .Expect("RNFR old")
        .Reply("350 ready\r\n")
        .Expect("RNTO")
        .Reply("250 renamed\r\n")
        .Stall(2000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("old");
    Ftp.SetLocalFileName("");
    ASSERT_TRUE(Run([&] { Ftp.Rename(); }));
    EXPECT_EQ(Done.back().RqType, rqRename);
    // The space after RNTO is kept on the line the server receives.
    EXPECT_EQ(Cmds(server).back(), "RNTO ");
}

// QuitSync sends QUIT, waits for the 221 and closes the connection; the server's script also
// expects the close.
TEST_F(Scripted, QuitSyncClosesAfterTwoTwentyOne) {
    TFtpScript script;
    script.Login().Expect("QUIT").Reply("221 bye\r\n").ExpectClosed();
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    EXPECT_TRUE(Ftp.QuitSync());
    EXPECT_FALSE(Ftp.Connected());
    PumpFor(100);
    EXPECT_EQ(Done.back().RqType, rqQuit);
    EXPECT_EQ(Done.back().Error, 0);
    // The script can finish only after the engine has closed the control connection.
    EXPECT_TRUE(server.WaitFinished(3000));
    EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
}

} // namespace
