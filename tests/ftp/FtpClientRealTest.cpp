// The engine against vsftpd and pyftpdlib: logging in, navigation, listings, file operations and
// quitting.
#include "ftp/RealFtpFixture.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace dodad::test;

namespace {

// The two server kinds that each suite below using ValuesIn(Servers) runs against, one instance
// per kind.
constexpr TServerKind Servers[] = {TServerKind::PyFtpd, TServerKind::Vsftpd};

// Gives each test instance its server's name, so a failing instance shows which server it ran
// against.
std::string KindName(const ::testing::TestParamInfo<TServerKind>& Info) {
    return ServerName(Info.param);
}

// The lines of a listing, whatever its line ends.
std::vector<std::string> Lines(const std::string& Text) {
    // Splits on '\n' only, as getline does, so a CRLF listing and an LF listing give the same
    // lines.
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(Text);
    while (std::getline(in, line)) {
        // Drops the '\r' left by a CRLF end. Empty lines are then skipped, so "a\r\n\r\nb\r\n"
        // gives {"a", "b"}.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Takes the vector by value and sorts that copy, so listings whose order is up to the server can
// be compared without touching the caller's vector.
std::vector<std::string> Sorted(std::vector<std::string> Items) {
    std::sort(Items.begin(), Items.end());
    return Items;
}

bool EndsWith(const std::string& Text, const std::string& End) {
    // The size check comes first, so the start offset Text.size() - End.size() can never wrap
    // below zero.
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// ---- Logging in

using RealLogin = RealFtpTest;

// Password login against pyftpdlib: the greeting, the 331 to USER and the final 230 must all
// appear, and the engine must end up connected and ready.
TEST_F(RealLogin, ConnectWithAPassword) {
    TPyFtpd server;
    DODAD_REQUIRE_SERVER(server);
    ASSERT_TRUE(Connect(server.Port())) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqConnect);
    // Exactly these two commands, in this order: Connect sends nothing besides the login.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"USER dodad", "PASS secret"}));
    EXPECT_TRUE(LoggedStart("< 220")) << Transcript();
    EXPECT_TRUE(LoggedStart("< 331")) << Transcript();
    EXPECT_EQ(Ftp.StatusCode(), 230);
    EXPECT_EQ(Ftp.LastResponse().substr(0, 4), "230 ");
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_TRUE(Ftp.Connected());
}

// A refused password fails Connect but does not wedge the engine. The request still finishes as
// rqConnect, carries the server's 530 as its error, and the engine returns to ftpReady.
TEST_F(RealLogin, AWrongPasswordEndsWithTheServersRefusal) {
    TPyFtpd server;
    DODAD_REQUIRE_SERVER(server);
    Ftp.SetPassWord("not the password");
    EXPECT_FALSE(Connect(server.Port()));
    // Done.back() below needs at least one finished request.
    ASSERT_FALSE(Done.empty());
    EXPECT_EQ(Done.back().RqType, rqConnect);
    EXPECT_EQ(Done.back().Error, 530);
    EXPECT_EQ(Ftp.ErrorMessage().substr(0, 4), "530 ");
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// Anonymously: pyftpdlib asks for a password (331), vsftpd lets the login in at USER (230) and
// the engine then sends no PASS.
class AnonymousLogin : public RealFtpTest, public ::testing::WithParamInterface<TServerKind> {};

TEST_P(AnonymousLogin, ConnectsReadsItsHomeAndNamesTheSystem) {
    TRealFtpServer real(GetParam());
    TFtpServer& server = real.Server();
    DODAD_REQUIRE_SERVER(server);
    ASSERT_TRUE(PutServedFile(server.AnonymousRoot() + "/readme.txt", "anonymous can read this\r\n"));
    Ftp.SetUserName("anonymous");
    Ftp.SetPassWord("guest@example.org");
    ASSERT_TRUE(Connect(server.Port())) << Transcript();
    // Which login path to expect follows from the server kind, as the comment on AnonymousLogin
    // describes.
    const bool asksPassword = GetParam() == TServerKind::PyFtpd;
    const std::vector<std::string> login =
        asksPassword ? std::vector<std::string>{"USER anonymous", "PASS guest@example.org"}
                     : std::vector<std::string>{"USER anonymous"};
    EXPECT_EQ(Sent(), login);
    EXPECT_EQ(Ftp.StatusCode(), 230);

    // SYST after an anonymous login; both servers answer with the same line.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Syst)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqSyst);
    EXPECT_EQ(Ftp.LastResponse(), "215 UNIX Type: L8");
    EXPECT_TRUE(Logged("< 215 UNIX Type: L8"));

    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Pwd)) << Transcript();
    // PWD before any CWD names the anonymous home directory.
    EXPECT_EQ(Ftp.DirResult(), server.HomeDir());

    // A name relative to the current directory, which is still the home directory.
    Ftp.SetHostFileName("readme.txt");
    Ftp.SetLocalFileName(Path("readme.txt"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Get)) << Transcript();
    // The bytes arrive as they were served, the CRLF included.
    EXPECT_EQ(ReadFile(Path("readme.txt")), "anonymous can read this\r\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, AnonymousLogin, ::testing::ValuesIn(Servers), KindName);

// ---- Navigation

class Navigation : public RealFtpTest, public ::testing::WithParamInterface<TServerKind> {};

TEST_P(Navigation, PwdCwdCdupGiveTheDirectory) {
    TRealFtpServer real(GetParam());
    TFtpServer& server = real.Server();
    DODAD_REQUIRE_SERVER(server);
    // A name with a space and double quotes: PWD doubles the quotes, DirResult undoes that.
    const std::string odd = "odd \"quoted\" dir";
    // Each directory gets a file inside, so both sub/inner and the odd name exist on the server
    // before the login.
    ASSERT_TRUE(PutServedFile(server.AnonymousRoot() + "/sub/inner/f.txt", "f"));
    ASSERT_TRUE(PutServedFile(server.AnonymousRoot() + "/sub/" + odd + "/g.txt", "g"));
    Ftp.SetUserName("anonymous");
    Ftp.SetPassWord("guest@example.org");
    ASSERT_TRUE(Connect(server.Port())) << Transcript();
    // pyftpdlib names the new directory in its CWD and CDUP replies; vsftpd does not, which
    // leaves DirResult empty.
    const bool named = GetParam() == TServerKind::PyFtpd;
    // Each call runs PWD, checks that it finished as rqPwd, and returns the directory the engine
    // read from the reply.
    auto pwd = [&] {
        EXPECT_TRUE(Succeeds(&TCustomFtpCli::Pwd)) << Transcript();
        EXPECT_EQ(Done.back().RqType, rqPwd);
        return Ftp.DirResult();
    };

    EXPECT_EQ(pwd(), server.HomeDir());
    Ftp.SetHostDirName("sub");
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cwd)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqCwd);
    // CWD to "sub" from home: DirResult is the new path on pyftpdlib and empty on vsftpd.
    EXPECT_EQ(Ftp.DirResult(), named ? server.RemotePath("sub") : "");
    EXPECT_EQ(pwd(), server.RemotePath("sub"));

    Ftp.SetHostDirName("inner");
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cwd)) << Transcript();
    EXPECT_EQ(pwd(), server.RemotePath("sub/inner"));
    // CDUP from sub/inner goes back to sub.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cdup)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqCdup);
    EXPECT_EQ(Ftp.DirResult(), named ? server.RemotePath("sub") : "");
    EXPECT_EQ(pwd(), server.RemotePath("sub"));

    Ftp.SetHostDirName(odd);
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cwd)) << Transcript();
    EXPECT_EQ(pwd(), server.RemotePath("sub/" + odd));
    // Back in sub before the refused CWD, so the unchanged directory checked after it is sub.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cdup)) << Transcript();

    // A refused CWD reports the server's code and leaves the directory as it was.
    Ftp.SetHostDirName("missing");
    // ErrorOf gives the error of a request that fails. Here it is the server's 550 for a directory
    // that does not exist.
    EXPECT_EQ(ErrorOf(&TCustomFtpCli::Cwd), 550) << Transcript();
    EXPECT_EQ(Ftp.ErrorMessage().substr(0, 4), "550 ");
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_EQ(pwd(), server.RemotePath("sub"));
}

INSTANTIATE_TEST_SUITE_P(Servers, Navigation, ::testing::ValuesIn(Servers), KindName);

// ---- Listings

struct TListingCase {
    // Which server the listing test runs against.
    TServerKind Kind;
    // true: data connections through PASV; false: active, through PORT.
    bool Passive;
};

// Lets googletest print a case as, for example, the server name followed by " passive".
void PrintTo(const TListingCase& Case, std::ostream* Os) {
    *Os << ServerName(Case.Kind) << (Case.Passive ? " passive" : " active");
}

class Listing : public RealFtpTest, public ::testing::WithParamInterface<TListingCase> {
protected:
    // A folder of Names, enough of them (with long names) for a listing of several receptions.
    static std::vector<std::string> MakeFolder(const std::string& Folder) {
        std::vector<std::string> names{"alpha.txt", "beta with spaces.bin", "gamma"};
        // Three short names plus 300 names of 74 characters each (for example "file-1000-" + 60
        // 'x' + ".dat"). The listing is then tens of KiB, more than a single read.
        for (int i = 0; i < 300; ++i)
            names.push_back("file-" + std::to_string(1000 + i) + "-" + std::string(60, 'x') + ".dat");
        for (const auto& name : names)
            EXPECT_TRUE(PutServedFile(Folder + "/" + name, name));
        return names;
    }
};

TEST_P(Listing, DirAndLsToAFileAndToTheDisplay) {
    TRealFtpServer real(GetParam().Kind);
    TFtpServer& server = real.Server();
    DODAD_REQUIRE_SERVER(server);
    const std::vector<std::string> names = MakeFolder(server.AnonymousRoot() + "/listed");
    Ftp.SetUserName("anonymous");
    Ftp.SetPassWord("guest@example.org");
    ASSERT_TRUE(Connect(server.Port())) << Transcript();
    Ftp.SetHostDirName("listed");
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cwd)) << Transcript();
    Ftp.SetPassive(GetParam().Passive);
    // An empty host file name, so DIR and LS list the current directory, "listed".
    Ftp.SetHostFileName("");

    Ftp.SetLocalFileName(Path("dir.txt"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Dir)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqDir);
    const std::vector<std::string> dirLines = Lines(ReadFile(Path("dir.txt")));
    // One line per file and nothing else, so every line can be matched to a name.
    ASSERT_EQ(dirLines.size(), names.size()) << ReadFile(Path("dir.txt"));
    // A long listing puts permissions, sizes and dates before the name, so each name must end
    // exactly one line, after a space.
    for (const auto& name : names)
        EXPECT_EQ(
            std::count_if(dirLines.begin(), dirLines.end(), [&](auto& l) { return EndsWith(l, " " + name); }),
            1)
            << name;

    Ftp.SetLocalFileName(Path("ls.txt"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Ls)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqLs);
    // NLST order is the server's own, so both sides are sorted before comparing.
    EXPECT_EQ(Sorted(Lines(ReadFile(Path("ls.txt")))), Sorted(names));

    // To the display: whole lines through OnDisplayFile, and no local file at all.
    std::vector<std::string> shown;
    // Each line reaches the handler on its own.
    Ftp.OnDisplayFile = [&](TCustomFtpCli*, std::string& Line) { shown.push_back(Line); };
    Ftp.SetDisplayFileFlag(true);
    Ftp.SetLocalFileName(Path("not-written.txt"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Dir)) << Transcript();
    // Same lines and same order as the DIR file. dirLines has no CR and no empty lines, so the
    // lines shown carry no line ends either.
    EXPECT_EQ(shown, dirLines);
    shown.clear();
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Ls)) << Transcript();
    EXPECT_EQ(Sorted(shown), Sorted(names));
    // With the display flag set, the local file name is ignored and nothing is written.
    EXPECT_FALSE(Exists(Path("not-written.txt")));

    const std::vector<std::string> sent = Sent();
    // PASV appears among the sent commands exactly when passive mode is on.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PASV") > 0, GetParam().Passive);
}

// All four server and mode pairs. Each instance name is the server name followed by Active or
// Passive.
INSTANTIATE_TEST_SUITE_P(
    Servers, Listing,
    ::testing::Values(TListingCase{TServerKind::PyFtpd, false}, TListingCase{TServerKind::PyFtpd, true},
                      TListingCase{TServerKind::Vsftpd, false}, TListingCase{TServerKind::Vsftpd, true}),
    [](const auto& Info) {
        return std::string(ServerName(Info.param.Kind)) + (Info.param.Passive ? "Passive" : "Active");
    });

// ---- File operations

class FileOperations : public RealFtpTest, public ::testing::WithParamInterface<TServerKind> {};

TEST_P(FileOperations, MkdSizeRenameDeleRmd) {
    TRealFtpServer real(GetParam());
    DODAD_REQUIRE_SERVER(real.Server());
    // A 12345-byte file for SIZE and the rename.
    ASSERT_TRUE(real.PutWritable("sized.bin", BinaryContent(12345)));
    // Sizes beyond 4 GiB: a sparse file takes no room on the disk.
    const int64_t huge = (int64_t{5} << 30) + 3;
    ASSERT_TRUE(real.PutWritable("huge.bin", ""));
    // Extends the empty file to that length without writing any data.
    std::filesystem::resize_file(real.Local("huge.bin"), static_cast<uintmax_t>(huge));
    ASSERT_TRUE(Login(real)) << Transcript();
    // pyftpdlib refuses SIZE in TYPE A.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeBinary)) << Transcript();

    Ftp.SetHostFileName(real.Remote("made"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Mkd)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqMkd);
    // The MKD reply names the directory it made, and DirResult reads it from there.
    EXPECT_EQ(Ftp.DirResult(), real.Remote("made"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(real.Local("made"))).isDir());

    Ftp.SetHostFileName(real.Remote("sized.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Size)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqSize);
    EXPECT_EQ(Ftp.SizeResult(), 12345);
    Ftp.SetHostFileName(real.Remote("huge.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Size)) << Transcript();
    EXPECT_EQ(Ftp.SizeResult(), huge);
    Ftp.SetHostFileName(real.Remote("missing.bin"));
    EXPECT_EQ(ErrorOf(&TCustomFtpCli::Size), 550) << Transcript();
    // A refused SIZE leaves SizeResult at 0, not at the size from the call before.
    EXPECT_EQ(Ftp.SizeResult(), 0);

    Ftp.SetHostFileName(real.Remote("sized.bin"));
    // Rename takes the old name from the host file name and the new name from the local file name,
    // which here holds a remote path.
    Ftp.SetLocalFileName(real.Remote("renamed.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Rename)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqRename);
    EXPECT_FALSE(Exists(real.Local("sized.bin")));
    EXPECT_EQ(ReadFile(real.Local("renamed.bin")), BinaryContent(12345));

    Ftp.SetHostFileName(real.Remote("renamed.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Dele)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqDele);
    EXPECT_FALSE(Exists(real.Local("renamed.bin")));
    // The two servers may refuse with different 5xx codes, so only the class is checked.
    EXPECT_GE(ErrorOf(&TCustomFtpCli::Dele), 500) << "a second DELE of the same file";

    Ftp.SetHostFileName(real.Remote("made"));
    // RMD also takes its directory from the host file name.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Rmd)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqRmd);
    EXPECT_FALSE(Exists(real.Local("made")));
    // After a refused SIZE and a refused DELE the session is still usable.
    EXPECT_EQ(Ftp.State(), ftpReady);
    EXPECT_TRUE(Ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(Servers, FileOperations, ::testing::ValuesIn(Servers), KindName);

// ---- Quitting

class Quitting : public RealFtpTest, public ::testing::WithParamInterface<TServerKind> {};

TEST_P(Quitting, QuitSyncClosesTheSession) {
    TRealFtpServer real(GetParam());
    DODAD_REQUIRE_SERVER(real.Server());
    ASSERT_TRUE(Login(real)) << Transcript();
    bool closed = false;
    // closed becomes true only when the session closes with no error.
    Ftp.OnSessionClosed = [&](TCustomFtpCli*, uint16_t Error) { closed = Error == 0; };
    // QuitSync returns after the 221 reply. By then the engine is disconnected, has called
    // OnSessionClosed and is ready again.
    EXPECT_TRUE(Ftp.QuitSync()) << Transcript();
    EXPECT_EQ(Sent().back(), "QUIT");
    EXPECT_EQ(Ftp.StatusCode(), 221);
    EXPECT_EQ(Ftp.LastResponse().substr(0, 4), "221 ");
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_TRUE(closed);
    EXPECT_EQ(Ftp.State(), ftpReady);
    // The rqQuit entry is only checked after the message pump has run.
    ProcessMessages();
    ASSERT_FALSE(Done.empty());
    EXPECT_EQ(Done.back().RqType, rqQuit);
    EXPECT_EQ(Done.back().Error, 0);
    // The engine connects again after a quit.
    ASSERT_TRUE(Login(real)) << Transcript();
}

INSTANTIATE_TEST_SUITE_P(Servers, Quitting, ::testing::ValuesIn(Servers), KindName);

} // namespace
