// The data connection against the tests' scripted server: transfers that stop early, refusals,
// the order of the final reply and the data close, stale offsets, hostile listings, and local
// files that fail or are held by another open.
#include "ftp/FtpClientFixture.h"
#include "ftp/FtpSizes.h"
#include "ftp/LocalFile.h"
#include "support/ScriptedFtpServer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>

using namespace dodad::test;

namespace {

using DataFault = FtpClientTest;

// Bytes that differ from one position to the next, without CR or LF.
std::string Pattern(size_t Size) {
    std::string bytes(Size, '\0');
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
    return Text.rfind(Prefix, 0) == 0;
}

// The usage error a call reports, empty when it reports none.
std::string UsageError(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const FtpException& E) {
        return E.what();
    }
    return {};
}

// ---- Offsets: a REST offset reaches only the download it was meant for

// After the failed request: a listing into a file that holds older, longer bytes, then an upload.
void ListThenUpload(TFtpScript& Script, const std::string& Listing) {
    Script.Expect("PORT").Active().Reply("200 ok\r\n").Expect("LIST").Reply("150 here\r\n");
    Script.DataSend(Listing).Reply("226 done\r\n");
    Script.Expect("PORT").Active().Reply("200 ok\r\n").Expect("STOR up.bin").Reply("150 go\r\n");
    Script.DataReceive().Reply("226 done\r\n").Stall(3000);
}

TEST_F(DataFault, AnOffsetLeftByAFailedResumedDownloadReachesNoLaterRequest) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Fails; // the script of the failing RestGet, after the login
        bool Passive;
        bool Abort;        // the test aborts once the go-ahead is in
        bool NewSession;   // the failure ends the session
        bool AsTheWindows; // ftpNoAutoResumeAt and ResumeAt = the local size, before RestGet
        uint16_t Error;
    };
    const Case cases[] = {
        {"PORT refused", [](TFtpScript& S) { S.Expect("PORT").Reply("500 PORT not allowed.\r\n"); }, false,
         false, false, true, 500},
        {"passive connection refused",
         [](TFtpScript& S) {
             S.Expect("PASV").PassiveRefused().Expect("REST 1000").Reply("350 Restarting\r\n");
         },
         true, false, false, false, 550},
        {"aborted after the go-ahead",
         [](TFtpScript& S) {
             S.Expect("PORT").Active().Reply("200 ok\r\n").Expect("REST 1000").Reply("350 Restarting\r\n");
             S.Expect("RETR f.bin").Reply("150 go\r\n").NextSession().Login();
         },
         false, true, true, false, 426},
    };
    const std::string listing = "-rw-r--r-- 1 u g 5 Mar 07 2001 a\r\n";
    const std::string upload = Pattern(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login();
        c.Fails(script);
        ListThenUpload(script, listing);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Log.clear();
        Ftp.SetOptions({ftpAcceptLF});
        ASSERT_TRUE(Connect(server.Port()));
        WriteFile(Path("f.bin"), std::string(1000, 'o'));
        WriteFile(Path("list.txt"), std::string(3000, 'z'));
        WriteFile(Path("up.bin"), upload);
        if (c.AsTheWindows) {
            Ftp.SetOptions({ftpNoAutoResumeAt});
            Ftp.SetResumeAt(1000);
        }
        Ftp.SetPassive(c.Passive);
        Ftp.SetHostFileName("f.bin");
        Ftp.SetLocalFileName(Path("f.bin"));
        Ftp.RestGet();
        if (c.Abort) {
            ASSERT_TRUE(WaitUntil([&] { return Logged("< 150 go"); }, 5000)) << server.Transcript();
            Ftp.Abort();
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000)) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, rqRestGet);
        EXPECT_EQ(Done.back().Error, c.Error) << Transcript();
        EXPECT_EQ(Ftp.ResumeAt(), 0);

        if (c.NewSession) {
            ASSERT_TRUE(Connect(server.Port())) << server.Transcript();
        }
        Ftp.SetPassive(false);
        Ftp.SetHostFileName("");
        Ftp.SetLocalFileName(Path("list.txt"));
        ASSERT_TRUE(Run([&] { Ftp.Dir(); })) << server.Transcript();
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        EXPECT_EQ(ReadFile(Path("list.txt")), listing);

        Ftp.SetHostFileName("up.bin");
        Ftp.SetLocalFileName(Path("up.bin"));
        ASSERT_TRUE(Run([&] { Ftp.Put(); })) << server.Transcript();
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        EXPECT_TRUE(server.Uploaded() == upload) << server.Uploaded().size() << " bytes uploaded";
        EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
    }
}

TEST_F(DataFault, RestAloneLeavesAnOffsetOnlyAfterA350) {
    struct Case {
        const char* RestReply;
        uint16_t RestError;
        int64_t ResumeAt; // after the REST
        const char* Sent; // what the server sends for RETR
    };
    for (const Case& c :
         {Case{"502 REST not implemented\r\n", 502, 0, "ABCDEFGH"},
          Case{"200 Whatever\r\n", 0, 0, "ABCDEFGH"}, Case{"350 Restarting at 4\r\n", 0, 4, "EFGH"}}) {
        SCOPED_TRACE(c.RestReply);
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("REST 4").Reply(c.RestReply);
        script.Expect("RETR f.bin").Reply("150 go\r\n").DataSend(c.Sent).Reply("226 done\r\n").Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        WriteFile(Path("f.bin"), "ABCD");
        Ftp.SetHostFileName("f.bin");
        Ftp.SetLocalFileName(Path("f.bin"));
        // Step by step, active: the listening socket of the PORT waits through the REST.
        ASSERT_TRUE(Run([&] { Ftp.PortStep(); }));
        EXPECT_EQ(Done.back().Error, 0);
        ASSERT_TRUE(Run([&] { Ftp.Rest(); }));
        EXPECT_EQ(Done.back().RqType, rqRest);
        EXPECT_EQ(Done.back().Error, c.RestError);
        EXPECT_EQ(Ftp.ResumeAt(), c.ResumeAt);
        ASSERT_TRUE(Run([&] { Ftp.Retr(); })) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, rqGet);
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        EXPECT_EQ(ReadFile(Path("f.bin")), "ABCDEFGH");
        EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
    }
}

TEST_F(DataFault, AnOffsetTheCallerSetOutlivesFailuresOfRequestsThatDoNotUseIt) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Fails; // after the login
        std::function<void()> Request;
        bool Abort; // the test aborts once the server has the command
        uint16_t Error;
    };
    const Case cases[] = {
        {"TYPE refused", [](TFtpScript& S) { S.Answer("TYPE I", "504 Type not supported.\r\n"); },
         [this] { Ftp.TypeSet(); }, false, 504},
        {"CWD aborted", [](TFtpScript& S) { S.Expect("CWD pub").NextSession().Login(); },
         [this] {
             Ftp.SetHostDirName("pub");
             Ftp.Cwd();
         },
         true, 426},
    };
    const std::string bytes = Pattern(5000);
    WriteFile(Path("up.bin"), bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login();
        c.Fails(script);
        script.Expect("PORT").Active().Reply("200 ok\r\n").Expect("REST 3000").Reply("350 Restarting\r\n");
        script.Expect("STOR up.bin").Reply("150 go\r\n").DataReceive().Reply("226 done\r\n").Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        // As the windows resume an upload: the offset first, then the type, then the transfer.
        Ftp.SetResumeAt(3000);
        const size_t before = Done.size();
        c.Request();
        if (c.Abort) {
            ASSERT_TRUE(WaitUntil([&] { return server.Commands().size() == 3; }, 5000))
                << server.Transcript();
            Ftp.Abort();
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.size() > before; }, 5000)) << server.Transcript();
        EXPECT_EQ(Done.back().Error, c.Error);
        EXPECT_EQ(Ftp.ResumeAt(), 3000);
        if (c.Abort) {
            ASSERT_TRUE(Connect(server.Port())) << server.Transcript();
        }
        Ftp.SetHostFileName("up.bin");
        Ftp.SetLocalFileName(Path("up.bin"));
        ASSERT_TRUE(Run([&] { Ftp.RestPut(); })) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, rqRestPut);
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        EXPECT_TRUE(server.Uploaded() == bytes.substr(3000)) << server.Uploaded().size() << " bytes uploaded";
        EXPECT_EQ(Ftp.ResumeAt(), 0);
        EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
    }
}

TEST_F(DataFault, RestAloneWithoutALocalFileHasNothingToResume) {
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("RETR f.bin").Reply("150 go\r\n");
    script.DataSend("whole").Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("f.bin");
    Ftp.SetLocalFileName(Path("f.bin"));
    ASSERT_TRUE(Run([&] { Ftp.PortStep(); }));
    ASSERT_TRUE(Run([&] { Ftp.Rest(); }));
    EXPECT_EQ(Done.back().RqType, rqRest);
    EXPECT_EQ(Done.back().Error, 0);
    EXPECT_EQ(Ftp.ResumeAt(), 0);
    std::vector<int64_t> counts;
    Ftp.OnProgress = [&](TCustomFtpCli*, int64_t Count, bool&) { counts.push_back(Count); };
    ASSERT_TRUE(Run([&] { Ftp.Retr(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f.bin")), "whole");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 0);
    EXPECT_EQ(server.Commands().size(), 4u) << server.Transcript(); // USER PASS PORT RETR
}

TEST_F(DataFault, NothingToResumeSendsNoRestAndCompletesFromTheLoop) {
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("RETR f.bin").Reply("150 go\r\n");
    script.DataSend("whole").Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("f.bin");
    Ftp.SetLocalFileName(Path("f.bin"));
    ASSERT_TRUE(Run([&] { Ftp.PortStep(); }));
    Ftp.SetOptions({ftpAcceptLF, ftpNoAutoResumeAt});
    Ftp.SetResumeAt(0);
    const size_t before = Done.size();
    Ftp.Rest();
    // Still running when the call returns: nothing has ended, the listening socket stands.
    EXPECT_NE(Ftp.State(), ftpReady);
    EXPECT_EQ(Done.size(), before);
    EXPECT_EQ(Ftp.DataSocket()->State(), wsListening);
    ASSERT_TRUE(WaitUntil([&] { return Done.size() > before; }, 5000));
    EXPECT_EQ(Done.back().RqType, rqRest);
    EXPECT_EQ(Done.back().Error, 0);
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_EQ(Ftp.DataSocket()->State(), wsListening);
    ASSERT_TRUE(Run([&] { Ftp.Retr(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f.bin")), "whole");
    EXPECT_EQ(server.Commands().size(), 4u) << server.Transcript(); // USER PASS PORT RETR
}

TEST_F(DataFault, ResumedRequestsWithNothingToResumeOrARefusedRestMoveTheWholeFile) {
    struct Case {
        const char* Name;
        bool Upload;
        std::function<void()> Prepare;
        const char* Rest; // the REST the server expects and its reply; none when empty
    };
    const Case cases[] = {
        {"download, ResumeAt 0 as the windows set it", false,
         [this] {
             WriteFile(Path("f.bin"), "old bytes, longer than the file");
             Ftp.SetOptions({ftpNoAutoResumeAt});
             Ftp.SetResumeAt(0);
         },
         ""},
        {"download, no local file", false, [] {}, ""},
        {"upload, REST refused", true,
         [this] {
             WriteFile(Path("f.bin"), "the whole file");
             Ftp.SetResumeAt(3);
         },
         "502 REST not implemented\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n");
        if (*c.Rest) script.Expect("REST 3").Reply(c.Rest);
        if (c.Upload)
            script.Expect("STOR f.bin").Reply("150 go\r\n").DataReceive().Reply("226 done\r\n");
        else
            script.Expect("RETR f.bin").Reply("150 go\r\n").DataSend("the whole file").Reply("226 done\r\n");
        script.Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Ftp.SetOptions({ftpAcceptLF});
        QFile::remove(QString::fromStdString(Path("f.bin")));
        ASSERT_TRUE(Connect(server.Port()));
        c.Prepare();
        Ftp.SetHostFileName("f.bin");
        Ftp.SetLocalFileName(Path("f.bin"));
        ASSERT_TRUE(Run([&] { c.Upload ? Ftp.RestPut() : Ftp.RestGet(); })) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, c.Upload ? rqRestPut : rqRestGet);
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        if (c.Upload)
            EXPECT_EQ(server.Uploaded(), "the whole file");
        else
            EXPECT_EQ(ReadFile(Path("f.bin")), "the whole file");
        EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
    }
}

// ---- Requests that meet a running one

TEST_F(DataFault, DataCommandsAndRestRefuseWhileAnotherRequestRuns) {
    TFtpScript script;
    script.Login().Expect("PWD").Reply("257 \"/home\"\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    WriteFile(Path("keep.txt"), "keep");
    Ftp.SetHostFileName("keep.txt");
    Ftp.SetLocalFileName(Path("keep.txt"));
    Ftp.SetOptions({ftpAcceptLF, ftpNoAutoResumeAt}); // REST with nothing to resume
    Ftp.SetResumeAt(0);
    Ftp.Pwd();
    struct Case {
        const char* Name;
        void (TCustomFtpCli::*Request)();
    };
    for (const Case& c : {Case{"List", &TCustomFtpCli::List}, Case{"Nlst", &TCustomFtpCli::Nlst},
                          Case{"Retr", &TCustomFtpCli::Retr}, Case{"Stor", &TCustomFtpCli::Stor},
                          Case{"Appe", &TCustomFtpCli::Appe}, Case{"Rest", &TCustomFtpCli::Rest}})
        EXPECT_EQ(UsageError([&] { (Ftp.*c.Request)(); }), "FTP component not ready") << c.Name;
    // The running request gets its own reply, and the local file was left alone.
    ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000)) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqPwd);
    EXPECT_EQ(Done.back().Error, 0);
    EXPECT_EQ(Ftp.DirResult(), "/home");
    PumpFor(100);
    EXPECT_EQ(Done.size(), 2u);
    EXPECT_EQ(server.Commands(), std::vector<std::string>({"USER dodad", "PASS secret", "PWD"}));
    EXPECT_EQ(ReadFile(Path("keep.txt")), "keep");
}

// ---- Refusals and failures of the data connection

TEST_F(DataFault, RefusedDownloadRepliesEndTheRequestWithTheirCode) {
    struct Case {
        const char* Name;
        bool Listing;
        std::function<void(TFtpScript&)> Replies; // after the data command
        uint16_t Error;
        const char* ErrorMessage;
        bool FailedLine; // "! RETR/LIST/NLST Failed"
        const char* File;
    };
    const Case cases[] = {
        {"RETR answered 425", false, [](TFtpScript& S) { S.Reply("425 Can't open data connection.\r\n"); },
         425, "425 Can't open data connection.", false, ""},
        {"RETR: data, then 451", false,
         [](TFtpScript& S) { S.Reply("150 go\r\n").DataSend("part").Hold().Reply("451 Local error.\r\n"); },
         451, "451 Local error.", true, "part"},
        {"LIST: data, then 451", true,
         [](TFtpScript& S) { S.Reply("150 go\r\n").DataSend("part").Hold().Reply("451 Local error.\r\n"); },
         451, "451 Local error.", true, "part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect(c.Listing ? "LIST" : "RETR f");
        c.Replies(script);
        script.Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Log.clear();
        ASSERT_TRUE(Connect(server.Port()));
        QFile::remove(QString::fromStdString(Path("f")));
        Ftp.SetHostFileName(c.Listing ? "" : "f");
        Ftp.SetLocalFileName(Path("f"));
        c.Listing ? Ftp.Dir() : Ftp.Get();
        if (*c.File) {
            // The refusal comes once the data is in: what arrived is kept.
            ASSERT_TRUE(WaitUntil([&] { return ReadFile(Path("f")) == c.File; }, 5000))
                << server.Transcript();
            server.Release();
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000)) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, c.Listing ? rqDir : rqGet);
        EXPECT_EQ(Done.back().Error, c.Error) << Transcript();
        EXPECT_EQ(Ftp.ErrorMessage(), c.ErrorMessage);
        EXPECT_EQ(Logged("! RETR/LIST/NLST Failed"), c.FailedLine) << Transcript();
        EXPECT_FALSE(LoggedStart("! RETR Failed") || LoggedStart("! LIST Failed"));
        EXPECT_EQ(ReadFile(Path("f")), c.File);
        EXPECT_EQ(Ftp.State(), ftpReady);
        EXPECT_TRUE(Ftp.Connected());
    }
}

TEST_F(DataFault, DownloadReplacesTheLocalFileOnlyWhenTheServerSendsIt) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Replies; // after PORT: the data command and what follows
        bool Resume;                              // RestGet, from the local file's size
        uint16_t Error;
        std::string File; // the local file afterwards
    };
    const std::string old = "precious old bytes";
    const Case cases[] = {
        {"refused", [](TFtpScript& S) { S.Answer("RETR f", "550 No such file.\r\n"); }, false, 550, old},
        // A server that connects before the data command, then refuses it and closes.
        {"refused after the data connection",
         [](TFtpScript& S) {
             S.DataOpen().Expect("RETR f").DataClose().Delay(200).Reply("550 No such file.\r\n");
         },
         false, 550, old},
        {"sent",
         [](TFtpScript& S) { S.Expect("RETR f").Reply("150 go\r\n").DataSend("new").Reply("226 done\r\n"); },
         false, 0, "new"},
        {"bytes before the go-ahead",
         [](TFtpScript& S) {
             S.Expect("RETR f")
                 .DataWrite("new")
                 .Delay(200)
                 .Reply("150 go\r\n")
                 .DataClose()
                 .Reply("226 done\r\n");
         },
         false, 0, "new"},
        {"empty, closed before the go-ahead",
         [](TFtpScript& S) {
             S.Expect("RETR f").DataClose().Delay(200).Reply("150 go\r\n").Reply("226 done\r\n");
         },
         false, 0, ""},
        {"empty, final reply at once",
         [](TFtpScript& S) { S.Expect("RETR f").DataClose().Reply("226 Transfer complete.\r\n"); }, false, 0,
         ""},
        {"resumed",
         [](TFtpScript& S) {
             S.Answer("REST 18", "350 Restarting\r\n").Expect("RETR f").Reply("150 go\r\n");
             S.DataSend(" and new ones").Reply("226 done\r\n");
         },
         true, 0, old + " and new ones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n");
        c.Replies(script);
        script.Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        WriteFile(Path("f"), old);
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        ASSERT_TRUE(Run([&] { c.Resume ? Ftp.RestGet() : Ftp.Get(); })) << server.Transcript();
        EXPECT_EQ(Done.back().Error, c.Error) << Transcript();
        EXPECT_EQ(ReadFile(Path("f")), c.File);
        EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
        // The file is closed, whatever the outcome.
        TLocalFile other;
        EXPECT_TRUE(other.OpenWriteAt(Path("f"), ftpShareExclusive, 0));
    }
}

TEST_F(DataFault, PassiveReplyOfAnEarlierTransferIsNeverUsedAgain) {
    TFtpScript script;
    script.Login().Expect("PASV").Passive().Expect("RETR a").Reply("150 go\r\n").DataSend("first");
    script.Reply("226 done\r\n").Expect("PASV").Reply("200 OK\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetPassive(true);
    Ftp.SetHostFileName("a");
    Ftp.SetLocalFileName(Path("a"));
    ASSERT_TRUE(Run([&] { Ftp.Get(); })) << server.Transcript();
    ASSERT_EQ(Done.back().Error, 0) << Transcript();
    Ftp.SetHostFileName("b");
    Ftp.SetLocalFileName(Path("b"));
    ASSERT_TRUE(Run([&] { Ftp.Get(); })) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_EQ(Done.back().Error, 550);
    EXPECT_EQ(Ftp.LastResponse(), "550 Unusable passive reply: ''");
    EXPECT_EQ(Ftp.ErrorMessage(), "550 Unusable passive reply: ''");
    PumpFor(100);
    EXPECT_EQ(server.Commands(),
              std::vector<std::string>({"USER dodad", "PASS secret", "PASV", "RETR a", "PASV"}));
    EXPECT_EQ(Ftp.State(), ftpReady);
}

TEST_F(DataFault, RefusedPassiveConnectionSendsNoDataCommandAndLeavesNoReplyBehind) {
    struct Case {
        const char* Name;
        void (TCustomFtpCli::*Request)();
    };
    for (const Case& c : {Case{"Get", &TCustomFtpCli::Get}, Case{"Dir", &TCustomFtpCli::Dir},
                          Case{"Put", &TCustomFtpCli::Put}}) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login().Expect("PASV").PassiveRefused().Expect("PWD").Reply("257 \"/home\"\r\n").Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        WriteFile(Path("f"), "file");
        Ftp.SetPassive(true);
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        ASSERT_TRUE(Run([&] { (Ftp.*c.Request)(); })) << server.Transcript();
        EXPECT_EQ(Done.back().Error, 550);
        EXPECT_EQ(Ftp.StatusCode(), 550);
        EXPECT_EQ(Ftp.LastResponse(), "Unable to establish data connection, error #10061");
        EXPECT_EQ(Ftp.ErrorMessage(), "Unable to establish data connection, error #10061");
        // The next request gets its own reply, not one the server owed a data command.
        ASSERT_TRUE(Run([&] { Ftp.Pwd(); })) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, rqPwd);
        EXPECT_EQ(Done.back().Error, 0);
        EXPECT_EQ(Ftp.DirResult(), "/home");
        EXPECT_EQ(server.Commands(), std::vector<std::string>({"USER dodad", "PASS secret", "PASV", "PWD"}));
    }
}

TEST_F(DataFault, UnusablePassiveReplyIsADataConnectionFailureBothWays) {
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        TFtpScript script;
        script.Login().Expect("PASV").Reply("227 Entering Passive Mode 127,0,0,1,4,5\r\n").Stall(2000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        WriteFile(Path("f"), "file");
        Ftp.SetPassive(true);
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        ASSERT_TRUE(Run([&] { upload ? Ftp.Put() : Ftp.Get(); }));
        EXPECT_EQ(Done.back().Error, 550);
        EXPECT_EQ(Ftp.StatusCode(), 550);
        EXPECT_TRUE(StartsWith(Ftp.LastResponse(), "550 Unusable passive reply: '227 Entering"))
            << Ftp.LastResponse();
        EXPECT_EQ(server.Commands().size(), 3u) << server.Transcript(); // USER PASS PASV
    }
}

TEST_F(DataFault, GoAheadAndNothingMoreEndsByTheTimeOutOrAnAbort) {
    struct Case {
        const char* Name;
        bool Passive;
        bool TimeOut;
    };
    for (const Case& c : {Case{"active, time-out", false, true}, Case{"passive, time-out", true, true},
                          Case{"active, abort", false, false}, Case{"passive, abort", true, false}}) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login();
        if (c.Passive)
            script.Expect("PASV").Passive();
        else
            script.Expect("PORT").Active().Reply("200 ok\r\n");
        script.Expect("RETR f").Reply("150 go\r\n").Stall(5000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Log.clear();
        Ftp.SetTimeout(10);
        ASSERT_TRUE(Connect(server.Port()));
        Ftp.SetPassive(c.Passive);
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        if (c.TimeOut) {
            Ftp.SetTimeout(1);
            Ftp.Get();
            EXPECT_FALSE(Ftp.WaitUntilReady());
            EXPECT_EQ(Ftp.ErrorMessage(), "426 Timeout");
        } else {
            Ftp.Get();
            ASSERT_TRUE(WaitUntil([&] { return Logged("< 150 go"); }, 5000)) << server.Transcript();
            Ftp.Abort();
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000));
        PumpFor(100);
        ASSERT_EQ(Done.size(), 2u);
        EXPECT_EQ(Done.back().RqType, rqGet);
        EXPECT_EQ(Done.back().Error, 426);
        EXPECT_EQ(Ftp.State(), ftpReady);
        EXPECT_FALSE(Ftp.Connected());
        EXPECT_EQ(Ftp.DataSocket()->State(), wsClosed);
        // The local file is closed: another open may hold it exclusively.
        TLocalFile other;
        EXPECT_TRUE(other.Create(Path("f"), ftpShareExclusive));
    }
}

TEST_F(DataFault, UploadCutShortByTheServerFails) {
    struct Case {
        const char* Name;
        std::function<void(TFtpScript&)> Cut; // after the go-ahead
        const char* Final;
        uint16_t Error;
        const char* ErrorMessage;
        bool StorFailed; // "! STOR Failed"
    };
    const Case cases[] = {
        {"closed early, then 426", [](TFtpScript& S) { S.DataReceive(64 * 1024); },
         "426 Connection closed; transfer aborted.\r\n", 426, "426 Connection closed; transfer aborted.",
         true},
        {"reset, then 426", [](TFtpScript& S) { S.DataOpen().DataReset(); },
         "426 Connection closed; transfer aborted.\r\n", 426, "426 Connection closed; transfer aborted.",
         true},
        // The server stops reading without a reset and still calls the transfer complete.
        {"ended early, then 226", [](TFtpScript& S) { S.DataOpen().DataHalfClose().DataReceive(); },
         "226 Transfer complete.\r\n", 426, "426 Data connection closed before the end of the file", false},
    };
    const std::string bytes = Pattern(16 * 1024 * 1024);
    WriteFile(Path("up.bin"), bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("STOR up.bin").Reply("150 go\r\n");
        c.Cut(script);
        script.Reply(c.Final).Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Log.clear();
        ASSERT_TRUE(Connect(server.Port()));
        Ftp.SetHostFileName("up.bin");
        Ftp.SetLocalFileName(Path("up.bin"));
        ASSERT_TRUE(Run([&] { Ftp.Put(); })) << server.Transcript();
        EXPECT_EQ(Done.back().RqType, rqPut);
        EXPECT_EQ(Done.back().Error, c.Error) << Transcript();
        EXPECT_EQ(Ftp.ErrorMessage(), c.ErrorMessage);
        EXPECT_EQ(Logged("! STOR Failed"), c.StorFailed) << Transcript();
        EXPECT_LT(server.Uploaded().size(), bytes.size());
        EXPECT_EQ(Ftp.State(), ftpReady);
        EXPECT_TRUE(Ftp.Connected());
    }
}

TEST_F(DataFault, UploadAnsweredWithItsFinalReplyFirstSendsTheFileAndSucceeds) {
    for (const bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        TFtpScript script;
        script.Login();
        if (passive)
            script.Expect("PASV").Passive();
        else
            script.Expect("PORT").Active().Reply("200 ok\r\n");
        script.Expect("STOR up.bin").Reply("226 Transfer complete.\r\n").DataReceive().Stall(3000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Log.clear();
        ASSERT_TRUE(Connect(server.Port()));
        const std::string bytes = Pattern(300000);
        WriteFile(Path("up.bin"), bytes);
        Ftp.SetPassive(passive);
        Ftp.SetHostFileName("up.bin");
        Ftp.SetLocalFileName(Path("up.bin"));
        ASSERT_TRUE(Run([&] { Ftp.Put(); })) << server.Transcript();
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        // The server had answered already: it reads on after the engine's close.
        ASSERT_TRUE(
            WaitUntil([&] { return server.Transcript().find("= data received") != std::string::npos; }, 5000))
            << server.Transcript();
        EXPECT_TRUE(server.Uploaded() == bytes) << server.Uploaded().size() << " bytes uploaded";
        EXPECT_TRUE(LoggedStart("! 300000 bytes sent in ")) << Transcript();
    }
}

// ---- The local file

TEST_F(DataFault, LocalFileThatCannotBeOpenedFailsBeforeTheDataCommand) {
    struct Case {
        bool Upload;
        uint16_t Error;
        std::string Response;
    };
    const std::string name = Path("missing/f.bin");
    for (const Case& c : {Case{false, 550, "Unable to open local file " + name},
                          Case{true, 426, "426 Unable to open local file " + name}}) {
        SCOPED_TRACE(c.Upload ? "upload" : "download");
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Stall(2000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        Log.clear();
        ASSERT_TRUE(Connect(server.Port()));
        Ftp.SetHostFileName("f.bin");
        Ftp.SetLocalFileName(name);
        ASSERT_TRUE(Run([&] { c.Upload ? Ftp.Put() : Ftp.Get(); }));
        EXPECT_EQ(Done.back().Error, c.Error);
        EXPECT_EQ(Ftp.StatusCode(), c.Error);
        EXPECT_EQ(Ftp.ErrorMessage(), c.Response);
        // An upload says so in the log; a download's caller shows its LastResponse.
        if (c.Upload) {
            EXPECT_TRUE(Logged("! " + c.Response)) << Transcript();
        } else {
            EXPECT_EQ(Ftp.LastResponse(), c.Response);
            EXPECT_FALSE(LoggedStart("! Unable")) << Transcript();
        }
        PumpFor(100);
        EXPECT_EQ(server.Commands().size(), 3u) << server.Transcript(); // USER PASS PORT
    }
}

TEST_F(DataFault, LocalReadFailureFailsTheUpload) {
    // A folder opens for reading, but every read of it fails.
    ASSERT_TRUE(QDir(QString::fromStdString(Path(""))).mkdir("folder"));
    const std::string name = Path("folder");
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("STOR up.bin").Reply("150 go\r\n");
    script.DataReceive().Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("up.bin");
    Ftp.SetLocalFileName(name);
    ASSERT_TRUE(Run([&] { Ftp.Put(); })) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqPut);
    EXPECT_EQ(Done.back().Error, 426) << Transcript();
    EXPECT_EQ(Ftp.ErrorMessage(), "426 Error reading local file " + name);
    EXPECT_TRUE(Logged("! Error reading file")) << Transcript();
    EXPECT_EQ(server.Uploaded(), "");
    EXPECT_EQ(Ftp.State(), ftpReady);
}

TEST_F(DataFault, LocalWriteFailureFailsTheDownload) {
    // A file on a full disk: every write fails with "no space left".
    const std::string name = Path("full.bin");
    ASSERT_TRUE(QFile::link("/dev/full", QString::fromStdString(name)));
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("RETR f.bin").Reply("150 go\r\n");
    script.DataSend(Pattern(64 * 1024)).Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetShareMode(ftpShareDenyNone); // no lock on a device the whole system shares
    Ftp.SetHostFileName("f.bin");
    Ftp.SetLocalFileName(name);
    ASSERT_TRUE(Run([&] { Ftp.Get(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 550) << Transcript();
    EXPECT_EQ(Ftp.ErrorMessage(), "550 Error writing local file " + name);
    EXPECT_TRUE(Logged("! Error writing local file")) << Transcript();
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// Sharing modes are advisory locks: another open that asks for a mode the holder excludes fails,
// and a failed creation leaves the held file as it was.
TEST_F(DataFault, LocalFileThatAnotherOpenExcludesCannotBeOpened) {
    const std::string path = Path("f.bin");
    enum TOpen { Create, Read, WriteAt };
    const auto openAs = [&](TLocalFile& File, TOpen How, TFtpShareMode Mode) {
        switch (How) {
        case Create:
            return File.Create(path, Mode);
        case Read:
            return File.OpenRead(path, Mode, 0);
        case WriteAt:
            return File.OpenWriteAt(path, Mode, 2);
        }
        return false;
    };
    struct Case {
        TOpen HolderOpen;
        TFtpShareMode HolderMode;
        TOpen SecondOpen;
        TFtpShareMode SecondMode;
        bool Opens;
    };
    const Case cases[] = {
        {Create, ftpShareExclusive, Read, ftpShareDenyWrite, false},
        {Create, ftpShareExclusive, Create, ftpShareExclusive, false},
        {Create, ftpShareExclusive, Read, ftpShareDenyNone, true}, // asks for no lock at all
        {Read, ftpShareDenyWrite, Read, ftpShareDenyWrite, true},  // readers share
        {Read, ftpShareDenyWrite, Create, ftpShareDenyWrite, false},
        {Read, ftpShareDenyWrite, WriteAt, ftpShareExclusive, false},
        {Read, ftpShareDenyRead, Read, ftpShareDenyWrite, false},
        {Read, ftpShareCompat, Create, ftpShareExclusive, true},
        {Read, ftpShareDenyNone, WriteAt, ftpShareDenyWrite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "holder " << c.HolderOpen << "/" << c.HolderMode << ", second "
                                        << c.SecondOpen << "/" << c.SecondMode);
        WriteFile(path, "held bytes");
        TLocalFile holder;
        ASSERT_TRUE(openAs(holder, c.HolderOpen, c.HolderMode));
        if (c.HolderOpen == Create) {
            ASSERT_TRUE(holder.Write("held bytes", 10));
        }
        TLocalFile second;
        EXPECT_EQ(openAs(second, c.SecondOpen, c.SecondMode), c.Opens);
        EXPECT_EQ(second.IsOpen(), c.Opens);
        if (!c.Opens) {
            EXPECT_EQ(ReadFile(path), "held bytes");
        }
        second.Close();
        holder.Close();
        // Once the holder is gone, the same open succeeds.
        EXPECT_TRUE(openAs(second, c.SecondOpen, c.SecondMode));
    }
}

TEST_F(DataFault, TransfersOfAFileHeldByAnotherOpenFail) {
    struct Case {
        bool Upload;
        TFtpShareMode HolderMode;
        uint16_t Error;
    };
    for (const Case& c : {Case{false, ftpShareExclusive, 550}, Case{true, ftpShareExclusive, 426},
                          Case{false, ftpShareDenyWrite, 550}}) {
        SCOPED_TRACE(testing::Message() << (c.Upload ? "upload" : "download") << ", holder " << c.HolderMode);
        TFtpScript script;
        script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Stall(2000);
        TScriptedFtpServer server(script);
        Ftp.Abort();
        Done.clear();
        ASSERT_TRUE(Connect(server.Port()));
        WriteFile(Path("held.bin"), "held bytes");
        TLocalFile holder;
        ASSERT_TRUE(c.HolderMode == ftpShareExclusive ? holder.OpenWriteAt(Path("held.bin"), c.HolderMode, 0)
                                                      : holder.OpenRead(Path("held.bin"), c.HolderMode, 0));
        Ftp.SetShareMode(ftpShareExclusive);
        Ftp.SetHostFileName("held.bin");
        Ftp.SetLocalFileName(Path("held.bin"));
        ASSERT_TRUE(Run([&] { c.Upload ? Ftp.Put() : Ftp.Get(); }));
        EXPECT_EQ(Done.back().Error, c.Error);
        EXPECT_TRUE(StartsWith(Ftp.ErrorMessage(),
                               c.Upload ? "426 Unable to open local file " : "Unable to open local file "))
            << Ftp.ErrorMessage();
        EXPECT_EQ(ReadFile(Path("held.bin")), "held bytes");
        PumpFor(100);
        EXPECT_EQ(server.Commands().size(), 3u) << server.Transcript(); // nothing after the PORT
    }
}

// ---- Listings shown line by line

TEST_F(DataFault, ListingWithoutLineEndsIsShownWholeInBoundedPieces) {
    const std::string endless = Pattern(5 * 1024 * 1024 + 123);
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("LIST").Reply("150 here\r\n");
    script.DataSend(endless + "\r\nlast line\r\n").Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    std::vector<std::string> shown;
    Ftp.OnDisplayFile = [&](TCustomFtpCli*, std::string& Line) { shown.push_back(Line); };
    Ftp.SetDisplayFileFlag(true);
    Ftp.SetLocalFileName(Path("list.txt"));
    ASSERT_TRUE(Run([&] { Ftp.Dir(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), "last line");
    shown.pop_back();
    // Every piece but the last is exactly as long as the limit, wherever the receptions ended.
    std::string joined;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i + 1 < shown.size()) {
            ASSERT_EQ(shown[i].size(), FtpDisplayLineSize) << "piece " << i;
        } else {
            ASSERT_LE(shown[i].size(), FtpDisplayLineSize);
        }
        joined += shown[i];
    }
    EXPECT_TRUE(joined == endless) << joined.size() << " bytes shown";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("list.txt"))));
}

// ---- The final reply and the data close

TEST_F(DataFault, DownloadThatHasItsFinalReplyEndsOnlyAtTheDataClose) {
    // The server goes on sending after its 226: every byte belongs in the file, and nothing ends
    // before the close.
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("RETR f.txt").Reply("150 go\r\n");
    script.DataWrite("before the reply;").Reply("226 done\r\n").Hold().DataWrite(" after it").DataClose();
    script.Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("f.txt");
    Ftp.SetLocalFileName(Path("f.txt"));
    Ftp.Get();
    ASSERT_TRUE(WaitUntil([&] { return Logged("< 226 done"); }, 5000)) << server.Transcript();
    PumpFor(100);
    EXPECT_EQ(Done.size(), 1u) << "ended at the 226";
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000)) << server.Transcript();
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f.txt")), "before the reply; after it");
    EXPECT_TRUE(LoggedStart("! 26 bytes received in ")) << Transcript();
}

TEST_F(DataFault, DownloadWhoseDataClosedEndsOnlyAtTheFinalReply) {
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("RETR f.txt").Reply("150 go\r\n");
    script.DataSend("all the data").Hold().Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    Ftp.SetHostFileName("f.txt");
    Ftp.SetLocalFileName(Path("f.txt"));
    Ftp.Get();
    // Once the server has closed, the engine's data socket is closed only when it has seen the close.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return server.Transcript().find("= data connection closed") != std::string::npos &&
                   Ftp.DataSocket()->State() == wsClosed;
        },
        5000))
        << server.Transcript();
    PumpFor(100);
    EXPECT_EQ(Done.size(), 1u) << "ended at the data close";
    EXPECT_EQ(Ftp.State(), ftpAwaitingReply);
    server.Release();
    ASSERT_TRUE(WaitUntil([&] { return Done.size() == 2; }, 5000)) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_EQ(ReadFile(Path("f.txt")), "all the data");
}

// ---- PORT: the address the server is told

TEST_F(DataFault, PortNamesLoopbackForAServerAtLoopbackAndTheLocalAddressOtherwise) {
    struct Case {
        const char* Server;
        const char* LocalAddr;
        const char* Port; // what the PORT command starts with
    };
    // The control connection comes from another address than the server's, so the two rules
    // name different addresses.
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.2", "PORT 127,0,0,1,"},
                          Case{"127.0.0.2", "127.0.0.3", "PORT 127,0,0,3,"}}) {
        SCOPED_TRACE(c.Server);
        TFtpScript script;
        script.Login().Expect(c.Port).Active(c.Server).Reply("200 ok\r\n").Expect("RETR f");
        script.Reply("150 go\r\n").DataSend("data").Reply("226 done\r\n").Stall(3000);
        TScriptedFtpServer server(script, c.Server);
        ASSERT_TRUE(server.Ok()) << server.Transcript();
        Ftp.Abort();
        Done.clear();
        Ftp.SetHostName(c.Server);
        Ftp.SetLocalAddr(c.LocalAddr);
        ASSERT_TRUE(Connect(server.Port())) << server.Transcript();
        Ftp.SetHostFileName("f");
        Ftp.SetLocalFileName(Path("f"));
        ASSERT_TRUE(Run([&] { Ftp.Get(); })) << server.Transcript();
        EXPECT_EQ(Done.back().Error, 0) << Transcript();
        EXPECT_EQ(ReadFile(Path("f")), "data");
        EXPECT_TRUE(server.Failures().empty()) << server.Transcript();
        EXPECT_NE(server.Transcript().find("= control connection from " + std::string(c.LocalAddr) + ":"),
                  std::string::npos)
            << server.Transcript();
    }
}

} // namespace
