// The whole-session requests against vsftpd and pyftpdlib: each opens, logs in, does its work,
// quits, and reports the reply of its last step before QUIT.
#include "ftp/RealFtpFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>

using namespace dodad::test;

namespace {

// SessionSize expects the reply "213 300007", so this size and that string must change together.
constexpr size_t ContentSize = 300007;
// Content is split at this offset: the first 123457 bytes go to one side and the remaining 176550
// to the other, so that a whole copy proves the split was joined correctly.
constexpr size_t Cut = 123457; // an odd place to cut a copy at

// What one case prepares and checks; Local is the test's own folder.
struct TSessionEnv {
    // Used to place files on the server and to find them there afterwards.
    TFtpClient& Ftp;
    const TRealFtpServer& Server;
    std::string Local;
};

// One whole-session request: how to prepare for it, what it must send and report, and how to check
// its effect.
struct TSessionCase {
    const char* Name;
    // The request to start, called through Succeeds.
    void (TCustomFtpCli::*Request)();
    // The type the single completion must carry; SessionAppend reports rqSessionTransmit and
    // SessionSize reports rqSize.
    TFtpRequest RqType;
    const char* Verbs;     // the commands after the login, verbs only
    const char* LastReply; // how the reply of the step before QUIT starts
    bool OnPyFtpd;         // pyftpdlib refuses SIZE in TYPE A, which SessionSize never leaves
    // Prepare runs before the request and Check only after it has succeeded.
    std::function<void(TSessionEnv&)> Prepare;
    std::function<void(TSessionEnv&)> Check;
};

// Built once, so Prepare and Check compare against the very same bytes.
const std::string& Content() {
    static const std::string content = BinaryContent(ContentSize);
    return content;
}

// A file that cannot be opened reads as "<missing>", so it never compares equal to an expected
// content, not even an empty one.
std::string ReadAll(const std::string& Path) {
    QFile file(QString::fromStdString(Path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// An ASSERT failure here only returns from this helper; the test detects it with HasFatalFailure
// after Prepare.
void WriteAll(const std::string& Path, const std::string& Bytes) {
    QFile file(QString::fromStdString(Path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes.data(), static_cast<qint64>(Bytes.size())), static_cast<qint64>(Bytes.size()));
}

void Nothing(TSessionEnv&) {}

// Shared by SessionDirectory and SessionNames: an empty host file name, with the listing written
// to a local file.
void ListingPrepare(TSessionEnv& E) {
    ASSERT_TRUE(E.Server.PutWritable("listed.txt", "x"));
    E.Ftp.SetHostFileName("");
    E.Ftp.SetLocalFileName(E.Local + "/listing.txt");
}

// Looks for "listed.txt" followed by CRLF, which matches both a LIST line, which ends with the
// name, and an NLST line, which is only the name.
void ListingCheck(TSessionEnv& E) {
    EXPECT_NE(ReadAll(E.Local + "/listing.txt").find("listed.txt\r\n"), std::string::npos);
}

const TSessionCase SessionCases[] = {
    {"SessionSystem", &TCustomFtpCli::SessionSystem, rqSessionSystem, "SYST QUIT", "215 UNIX", true, Nothing,
     Nothing},
    {"SessionDirectory", &TCustomFtpCli::SessionDirectory, rqSessionDirectory, "CWD PORT LIST QUIT", "226 ",
     true, ListingPrepare, ListingCheck},
    {"SessionNames", &TCustomFtpCli::SessionNames, rqSessionNames, "CWD PORT NLST QUIT", "226 ", true,
     ListingPrepare, ListingCheck},
    {"SessionReceive", &TCustomFtpCli::SessionReceive, rqSessionReceive, "CWD TYPE PORT RETR QUIT", "226 ",
     true,
     [](TSessionEnv& E) {
         ASSERT_TRUE(E.Server.PutWritable("get.bin", Content()));
         E.Ftp.SetHostFileName("get.bin");
         E.Ftp.SetLocalFileName(E.Local + "/got.bin");
     },
     [](TSessionEnv& E) { EXPECT_TRUE(ReadAll(E.Local + "/got.bin") == Content()); }},
    {"SessionTransmit", &TCustomFtpCli::SessionTransmit, rqSessionTransmit, "CWD TYPE PORT STOR QUIT", "226 ",
     true,
     [](TSessionEnv& E) {
         WriteAll(E.Local + "/put.bin", Content());
         E.Ftp.SetHostFileName("put.bin");
         E.Ftp.SetLocalFileName(E.Local + "/put.bin");
     },
     [](TSessionEnv& E) { EXPECT_TRUE(ReadAll(E.Server.Local("put.bin")) == Content()); }},
    {"SessionAppend", &TCustomFtpCli::SessionAppend, rqSessionTransmit, "CWD TYPE PORT APPE QUIT", "226 ",
     true,
     [](TSessionEnv& E) {
         // The server holds the first Cut bytes and the local file holds the rest; APPE must leave
         // the whole content on the server.
         ASSERT_TRUE(E.Server.PutWritable("app.bin", Content().substr(0, Cut)));
         WriteAll(E.Local + "/rest.bin", Content().substr(Cut));
         E.Ftp.SetHostFileName("app.bin");
         E.Ftp.SetLocalFileName(E.Local + "/rest.bin");
     },
     [](TSessionEnv& E) { EXPECT_TRUE(ReadAll(E.Server.Local("app.bin")) == Content()); }},
    {"SessionSize", &TCustomFtpCli::SessionSize, rqSize, "CWD SIZE QUIT", "213 300007", false,
     [](TSessionEnv& E) {
         ASSERT_TRUE(E.Server.PutWritable("sized.bin", Content()));
         E.Ftp.SetHostFileName("sized.bin");
     },
     [](TSessionEnv& E) { EXPECT_EQ(E.Ftp.SizeResult(), static_cast<int64_t>(ContentSize)); }},
    {"SessionMkd", &TCustomFtpCli::SessionMkd, rqSessionMkd, "CWD MKD QUIT", "257 ", true,
     [](TSessionEnv& E) { E.Ftp.SetHostFileName("newdir"); },
     [](TSessionEnv& E) {
         EXPECT_TRUE(QFileInfo(QString::fromStdString(E.Server.Local("newdir"))).isDir());
         EXPECT_EQ(E.Ftp.DirResult(), E.Server.Remote("newdir"));
     }},
    {"SessionRmd", &TCustomFtpCli::SessionRmd, rqSessionRmd, "CWD RMD QUIT", "250 ", true,
     [](TSessionEnv& E) {
         ASSERT_TRUE(QDir().mkpath(QString::fromStdString(E.Server.Local("olddir"))));
         E.Ftp.SetHostFileName("olddir");
     },
     [](TSessionEnv& E) { EXPECT_FALSE(Exists(E.Server.Local("olddir"))); }},
    {"SessionDele", &TCustomFtpCli::SessionDele, rqSessionDele, "CWD DELE QUIT", "250 ", true,
     [](TSessionEnv& E) {
         ASSERT_TRUE(E.Server.PutWritable("gone.bin", "bye"));
         E.Ftp.SetHostFileName("gone.bin");
     },
     [](TSessionEnv& E) { EXPECT_FALSE(Exists(E.Server.Local("gone.bin"))); }},
    {"SessionRename", &TCustomFtpCli::SessionRename, rqSessionRename, "CWD RNFR RNTO QUIT", "250 ", true,
     [](TSessionEnv& E) {
         ASSERT_TRUE(E.Server.PutWritable("old.bin", "moved"));
         E.Ftp.SetHostFileName("old.bin");
         E.Ftp.SetLocalFileName("new.bin");
     },
     [](TSessionEnv& E) {
         EXPECT_FALSE(Exists(E.Server.Local("old.bin")));
         EXPECT_EQ(ReadAll(E.Server.Local("new.bin")), "moved");
     }},
    {"SessionQuote", &TCustomFtpCli::SessionQuote, rqSessionQuote, "CWD NOOP QUIT", "200 ", true,
     [](TSessionEnv& E) { E.Ftp.SetLocalFileName("NOOP"); }, Nothing},
    {"SessionRestGet", &TCustomFtpCli::SessionRestGet, rqSessionRestGet, "CWD TYPE PORT REST RETR QUIT",
     "226 ", true,
     [](TSessionEnv& E) {
         // The local file already holds the first Cut bytes; Check expects the whole content
         // afterwards, so only the missing part may be added.
         ASSERT_TRUE(E.Server.PutWritable("whole.bin", Content()));
         WriteAll(E.Local + "/cut.bin", Content().substr(0, Cut));
         E.Ftp.SetHostFileName("whole.bin");
         E.Ftp.SetLocalFileName(E.Local + "/cut.bin");
     },
     [](TSessionEnv& E) { EXPECT_TRUE(ReadAll(E.Local + "/cut.bin") == Content()); }},
    {"SessionRestPut", &TCustomFtpCli::SessionRestPut, rqSessionRestPut, "CWD TYPE PORT REST STOR QUIT",
     "226 ", true,
     [](TSessionEnv& E) {
         ASSERT_TRUE(E.Server.PutWritable("cut.bin", Content().substr(0, Cut)));
         WriteAll(E.Local + "/whole.bin", Content());
         E.Ftp.SetHostFileName("cut.bin");
         E.Ftp.SetLocalFileName(E.Local + "/whole.bin");
         // The upload's restart offset is set explicitly to Cut, the size already on the server.
         E.Ftp.SetResumeAt(static_cast<int64_t>(Cut));
     },
     [](TSessionEnv& E) { EXPECT_TRUE(ReadAll(E.Server.Local("cut.bin")) == Content()); }},
};

struct TSessionParam {
    TServerKind Kind;
    const TSessionCase* Case;
};

// Each case runs on vsftpd, and on pyftpdlib as well unless OnPyFtpd is false: the 14 cases give
// 27 parameters, since only SessionSize is left out.
std::vector<TSessionParam> SessionParams() {
    std::vector<TSessionParam> params;
    for (const TSessionCase& c : SessionCases) {
        // Storing &c is valid because SessionCases has static storage and outlives every test.
        params.push_back({TServerKind::Vsftpd, &c});
        if (c.OnPyFtpd) params.push_back({TServerKind::PyFtpd, &c});
    }
    return params;
}

// Lets gtest print a parameter as "<case> on <server>" instead of raw bytes.
void PrintTo(const TSessionParam& Param, std::ostream* Os) {
    *Os << Param.Case->Name << " on " << ServerName(Param.Kind);
}

class WholeSession : public RealFtpTest, public ::testing::WithParamInterface<TSessionParam> {};

TEST_P(WholeSession, EndsWithQuitAndReportsTheStepBeforeIt) {
    const TSessionCase& c = *GetParam().Case;
    TRealFtpServer real(GetParam().Kind);
    DODAD_REQUIRE_SERVER(real.Server());
    Ftp.SetPort(std::to_string(real.Port()));
    Ftp.SetUserName(real.UserName());
    Ftp.SetPassWord(real.PassWord());
    // Every request starts with CWD into this writable folder, which is why each expected verb
    // list begins with CWD after the login.
    Ftp.SetHostDirName(real.WriteDir());
    TSessionEnv env{Ftp, real, Dir.path().toStdString()};
    c.Prepare(env);
    // An ASSERT that fails inside Prepare only leaves that function, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;

    ASSERT_TRUE(Succeeds(c.Request)) << Transcript();
    EXPECT_EQ(Done.back().RqType, c.RqType);
    // A whole session reports exactly one completion, not one per step.
    EXPECT_EQ(Done.size(), 1u);

    // The commands after the login, by verb: the steps in their fixed order, then QUIT.
    std::string verbs;
    for (const std::string& command : Sent()) {
        // The verb is the text before the first space, or the whole command when there is none, so
        // "CWD /x" gives "CWD" and "QUIT" stays "QUIT".
        const std::string verb = command.substr(0, command.find(' '));
        if (verb == "USER" || verb == "PASS") continue;
        verbs += (verbs.empty() ? "" : " ") + verb;
    }
    EXPECT_EQ(verbs, c.Verbs) << Transcript();

    // LastResponse is the reply of the last step before QUIT, not QUIT's 221.
    const auto quit = std::find(Log.rbegin(), Log.rend(), "> QUIT");
    ASSERT_NE(quit, Log.rend()) << Transcript();
    // Starting at QUIT and moving backwards, the first "< " line found is the last reply received
    // before QUIT was sent.
    const auto before =
        std::find_if(quit, Log.rend(), [](const std::string& l) { return l.rfind("< ", 0) == 0; });
    ASSERT_NE(before, Log.rend());
    // substr(2) strips the "< " prefix from the log line.
    EXPECT_EQ(Ftp.LastResponse(), before->substr(2));
    // rfind with a start position of 0 returns 0 only when the reply begins with LastReply.
    EXPECT_EQ(Ftp.LastResponse().rfind(c.LastReply, 0), 0u) << Ftp.LastResponse();
    // The status code is the reply's first three digits, e.g. "213 300007" gives 213.
    EXPECT_EQ(Ftp.StatusCode(), std::stoi(Ftp.LastResponse().substr(0, 3)));
    // QUIT's 221 reply must still have arrived, even though it is not kept as LastResponse.
    EXPECT_TRUE(std::any_of(Log.begin(), Log.end(), [](const std::string& l) {
        return l.rfind("< 221", 0) == 0;
    })) << Transcript();
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_EQ(Ftp.State(), ftpReady);
    c.Check(env);
}

// Each test name joins the case name and the server name, so every run on every server is named
// separately.
INSTANTIATE_TEST_SUITE_P(Servers, WholeSession, ::testing::ValuesIn(SessionParams()), [](const auto& Info) {
    return std::string(Info.param.Case->Name) + ServerName(Info.param.Kind);
});

} // namespace
