// Transfers against vsftpd and pyftpdlib, active and passive, directly and through SOCKS
// servers: every byte arrives unchanged, and a cut copy is finished where it stopped.
#include "ftp/RealFtpFixture.h"
#include "support/SocksServers.h"

#include <memory>

using namespace dodad::test;

namespace {

// A few MiB, not a multiple of any block size.
constexpr size_t BigSize = (3u << 20) + 4321;
// 1048576 + 777 = 1049353 bytes.
constexpr size_t MidSize = (1u << 20) + 777;

// Compares without printing megabytes: where the first difference is.
::testing::AssertionResult SameBytes(const std::string& Actual, const std::string& Expected) {
    // Equal data returns early, without building a message.
    if (Actual == Expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    // Stops at the first mismatch or at the end of the shorter string. If one string is a prefix
    // of the other, the offset is the shorter length.
    while (at < Actual.size() && at < Expected.size() && Actual[at] == Expected[at])
        ++at;
    return ::testing::AssertionFailure() << Actual.size() << " bytes instead of " << Expected.size()
                                         << ", first difference at offset " << at;
}

std::string ModeName(bool Passive) {
    // Used in the test instance names.
    return Passive ? "Passive" : "Active";
}

// ---- Byte-identical transfers

struct TTransferCase {
    TServerKind Kind;
    bool Passive;
    bool Binary; // TYPE I, or TYPE A on vsftpd, which converts nothing either
};

void PrintTo(const TTransferCase& Case, std::ostream* Os) {
    *Os << ServerName(Case.Kind) << (Case.Passive ? " passive" : " active")
        << (Case.Binary ? " TYPE I" : " TYPE A");
}

// The transfer type is set once, then Put, Get, and Put followed by Append, each checked byte for
// byte.
class Transfer : public RealFtpTest, public ::testing::WithParamInterface<TTransferCase> {};

TEST_P(Transfer, PutGetAppendKeepEveryByte) {
    TRealFtpServer real(GetParam().Kind);
    DODAD_REQUIRE_SERVER(real.Server());
    ASSERT_TRUE(Login(real)) << Transcript();
    Ftp.SetPassive(GetParam().Passive);
    EXPECT_EQ(Ftp.Passive(), GetParam().Passive);
    Ftp.SetBinary(GetParam().Binary);
    // TypeSet sends TYPE according to SetBinary, as the last sent command shows.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeSet)) << Transcript();
    EXPECT_EQ(Sent().back(), GetParam().Binary ? "TYPE I" : "TYPE A");
    const std::string content = BinaryContent(BigSize);

    WriteFile(Path("up.bin"), content);
    Ftp.SetLocalFileName(Path("up.bin"));
    Ftp.SetHostFileName(real.Remote("copy.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Put)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqPut);
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("copy.bin")), content));
    // The log names the exact count, 3150049 bytes (3 << 20 is 3145728, +4321).
    EXPECT_TRUE(LoggedStart("! " + std::to_string(BigSize) + " bytes sent in ")) << Transcript();

    Ftp.SetLocalFileName(Path("down.bin"));
    // Get reuses copy.bin, the host name set for the Put.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Get)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_TRUE(SameBytes(ReadFile(Path("down.bin")), content));
    EXPECT_TRUE(LoggedStart("! " + std::to_string(BigSize) + " bytes received in ")) << Transcript();

    // A file made of two uploads: the first half by Put, the rest by Append.
    const size_t half = 1000003;
    // 1000003 bytes by Put and 3150049 - 1000003 = 2150046 by Append; only the two together give
    // the content.
    WriteFile(Path("first.bin"), content.substr(0, half));
    WriteFile(Path("rest.bin"), content.substr(half));
    Ftp.SetHostFileName(real.Remote("joined.bin"));
    Ftp.SetLocalFileName(Path("first.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Put)) << Transcript();
    Ftp.SetLocalFileName(Path("rest.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Append)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqAppend);
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("joined.bin")), content));

    const std::vector<std::string> sent = Sent();
    const auto pasv = std::count(sent.begin(), sent.end(), "PASV");
    const auto port =
        std::count_if(sent.begin(), sent.end(), [](auto& c) { return c.rfind("PORT ", 0) == 0; });
    // Four data transfers (Put, Get, Put, Append), each set up by one PASV or one PORT, never
    // both.
    EXPECT_EQ(pasv, GetParam().Passive ? 4 : 0);
    EXPECT_EQ(port, GetParam().Passive ? 0 : 4);
    EXPECT_EQ(Ftp.State(), ftpReady);
}

// pyftpdlib turns line ends around in TYPE A: only TYPE I keeps every byte there.
INSTANTIATE_TEST_SUITE_P(Servers, Transfer,
                         ::testing::Values(TTransferCase{TServerKind::PyFtpd, false, true},
                                           TTransferCase{TServerKind::PyFtpd, true, true},
                                           TTransferCase{TServerKind::Vsftpd, false, true},
                                           TTransferCase{TServerKind::Vsftpd, true, true},
                                           TTransferCase{TServerKind::Vsftpd, false, false},
                                           TTransferCase{TServerKind::Vsftpd, true, false}),
                         [](const auto& Info) {
                             return std::string(ServerName(Info.param.Kind)) + ModeName(Info.param.Passive) +
                                    (Info.param.Binary ? "TypeI" : "TypeA");
                         });

// pyftpdlib connects in active mode as soon as it has the PORT, before the data command: the
// engine must keep that connection for the command that follows, whichever way it goes.
using EarlyConnection = RealFtpTest;

// Against pyftpdlib only, active mode. The data connection arrives early both inside Get/Put and
// between the separate step requests.
TEST_F(EarlyConnection, ActiveConnectionMadeAtPortServesTheNextDataCommand) {
    TRealFtpServer real(TServerKind::PyFtpd);
    DODAD_REQUIRE_SERVER(real.Server());
    ASSERT_TRUE(Login(real)) << Transcript();
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeBinary)) << Transcript();
    const std::string content = BinaryContent(MidSize);
    ASSERT_TRUE(real.PutWritable("early.bin", content));
    WriteFile(Path("up.bin"), content);

    // Within Get and Put: the connection is announced while the PORT reply is handled, before
    // the data command goes out.
    Ftp.OnResponse = [&](TCustomFtpCli*) {
        // A prefix test on the reply: when the PORT reply is handled, the pump runs, so pyftpdlib
        // connects before RETR or STOR is sent.
        if (Ftp.LastResponse().rfind("200 Active", 0) == 0) PumpFor(200);
    };
    Ftp.SetHostFileName(real.Remote("early.bin"));
    Ftp.SetLocalFileName(Path("got.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Get)) << Transcript();
    EXPECT_TRUE(SameBytes(ReadFile(Path("got.bin")), content));
    Ftp.SetHostFileName(real.Remote("put.bin"));
    Ftp.SetLocalFileName(Path("up.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Put)) << Transcript();
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("put.bin")), content));
    // Cleared so that the separate steps below wait only where portThenWait does.
    Ftp.OnResponse = nullptr;

    // The data commands alone, each after a PORT request of its own, with time for the server to
    // connect between the two.
    auto portThenWait = [&] {
        // PortStep sends only the PORT. The 200 reply text shows pyftpdlib has already connected.
        ASSERT_TRUE(Succeeds(&TCustomFtpCli::PortStep)) << Transcript();
        EXPECT_EQ(Done.back().RqType, rqPort);
        EXPECT_EQ(Ftp.LastResponse(), "200 Active data connection established.");
        PumpFor(200);
    };
    portThenWait();
    Ftp.SetHostFileName(real.Remote("early.bin"));
    Ftp.SetLocalFileName(Path("down.bin"));
    // RETR alone, on the connection made during the wait; it still finishes as rqGet.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Retr)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqGet);
    EXPECT_TRUE(SameBytes(ReadFile(Path("down.bin")), content));

    portThenWait();
    Ftp.SetHostFileName(real.Remote("stored.bin"));
    Ftp.SetLocalFileName(Path("up.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Stor)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqPut);
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("stored.bin")), content));

    portThenWait();
    Ftp.SetHostFileName(real.Remote("stored.bin"));
    Ftp.SetLocalFileName(Path("up.bin"));
    // APPE onto stored.bin, which already holds one copy, so the file must end up as two copies.
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Appe)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqAppend);
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("stored.bin")), content + content));
}

// ---- Aborting from the progress event

struct TAbortCase {
    // Which server the abort test runs against.
    TServerKind Kind;
    // true: PASV data connections; false: PORT.
    bool Passive;
    // true: Put from the local file; false: Get to the local file.
    bool Upload;
};

void PrintTo(const TAbortCase& Case, std::ostream* Os) {
    *Os << ServerName(Case.Kind) << (Case.Passive ? " passive" : " active")
        << (Case.Upload ? " upload" : " download");
}

class ProgressAbort : public RealFtpTest, public ::testing::WithParamInterface<TAbortCase> {};

TEST_P(ProgressAbort, FailsTheTransferAndKeepsTheSession) {
    TRealFtpServer real(GetParam().Kind);
    DODAD_REQUIRE_SERVER(real.Server());
    const std::string content = BinaryContent(MidSize);
    ASSERT_TRUE(real.PutWritable("source.bin", content));
    WriteFile(Path("source.bin"), content);
    ASSERT_TRUE(Login(real)) << Transcript();
    Ftp.SetPassive(GetParam().Passive);
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeBinary)) << Transcript();

    // Stopped once some bytes have moved: the file is not whole, whatever the server saw.
    Ftp.OnProgress = [](TCustomFtpCli*, int64_t Count, bool& Abort) { Abort = Count > 0; };
    // A member pointer, so the aborted request and the retry below are the same one.
    const auto request = GetParam().Upload ? &TCustomFtpCli::Put : &TCustomFtpCli::Get;
    Ftp.SetHostFileName(real.Remote(GetParam().Upload ? "target.bin" : "source.bin"));
    Ftp.SetLocalFileName(Path(GetParam().Upload ? "source.bin" : "target.bin"));
    // The aborted request must fail with a nonzero error.
    const int error = ErrorOf(request);
    EXPECT_GT(error, 0) << Transcript();
    EXPECT_TRUE(Logged("! Abort requested")) << Transcript();
    EXPECT_EQ(Ftp.State(), ftpReady);
    // Read on the receiving side: the server's copy after an upload, the local file after a
    // download.
    const std::string partial = ReadFile(GetParam().Upload ? real.Local("target.bin") : Path("target.bin"));
    EXPECT_LT(partial.size(), content.size());

    // The session goes on: the same transfer, left alone, brings every byte.
    Ftp.OnProgress = nullptr;
    // The same request again, now left alone; it overwrites the partial file with every byte.
    ASSERT_TRUE(Succeeds(request)) << Transcript();
    EXPECT_TRUE(
        SameBytes(ReadFile(GetParam().Upload ? real.Local("target.bin") : Path("target.bin")), content));
}

// Each server once in each direction, with passive and active split across the cases.
INSTANTIATE_TEST_SUITE_P(Servers, ProgressAbort,
                         ::testing::Values(TAbortCase{TServerKind::PyFtpd, false, false},
                                           TAbortCase{TServerKind::PyFtpd, true, true},
                                           TAbortCase{TServerKind::Vsftpd, true, false},
                                           TAbortCase{TServerKind::Vsftpd, false, true}),
                         [](const auto& Info) {
                             return std::string(ServerName(Info.param.Kind)) + ModeName(Info.param.Passive) +
                                    (Info.param.Upload ? "Upload" : "Download");
                         });

// ---- Resuming

struct TResumeCase {
    TServerKind Kind;
    bool Passive;
    bool AsTheWindowsDo; // RestGet: ftpNoAutoResumeAt and ResumeAt = the local size; else automatic
};

void PrintTo(const TResumeCase& Case, std::ostream* Os) {
    *Os << ServerName(Case.Kind) << (Case.Passive ? " passive" : " active")
        << (Case.AsTheWindowsDo ? " given offset" : " automatic offset");
}

std::string ResumeName(const ::testing::TestParamInfo<TResumeCase>& Info) {
    return std::string(ServerName(Info.param.Kind)) + ModeName(Info.param.Passive) +
           (Info.param.AsTheWindowsDo ? "GivenOffset" : "AutoOffset");
}

// A given offset for every server and mode pair; the automatic offset only for two of the pairs.
constexpr TResumeCase ResumeCases[] = {
    {TServerKind::PyFtpd, false, true}, {TServerKind::PyFtpd, true, true},
    {TServerKind::Vsftpd, false, true}, {TServerKind::Vsftpd, true, true},
    {TServerKind::PyFtpd, true, false}, {TServerKind::Vsftpd, false, false},
};

class Resume : public RealFtpTest, public ::testing::WithParamInterface<TResumeCase> {
protected:
    // Login, data mode and TYPE I, then a progress handler that keeps only the first count. An
    // ASSERT here returns only from Start, so callers check HasFatalFailure.
    void Start(TRealFtpServer& Real) {
        ASSERT_TRUE(Login(Real)) << Transcript();
        Ftp.SetPassive(GetParam().Passive);
        ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeBinary)) << Transcript();
        Ftp.OnProgress = [this](TCustomFtpCli*, int64_t Count, bool&) {
            if (FirstCount < 0) FirstCount = Count;
        };
    }
    // -1 until the first progress call.
    int64_t FirstCount = -1;
};

TEST_P(Resume, RestGetFinishesACutDownload) {
    TRealFtpServer real(GetParam().Kind);
    DODAD_REQUIRE_SERVER(real.Server());
    const std::string content = BinaryContent(MidSize);
    // The local file keeps the first 300001 bytes.
    const size_t cut = 300001;
    ASSERT_TRUE(real.PutWritable("whole.bin", content));
    WriteFile(Path("cut.bin"), content.substr(0, cut));
    Start(real);
    if (HasFatalFailure()) return;

    Ftp.SetHostFileName(real.Remote("whole.bin"));
    Ftp.SetLocalFileName(Path("cut.bin"));
    if (GetParam().AsTheWindowsDo) {
        // A given offset turns automatic resuming off and passes the local size, 300001. Otherwise
        // ResumeAt stays 0, yet the REST check below needs the same offset.
        Ftp.SetOptions({ftpNoAutoResumeAt});
        Ftp.SetResumeAt(static_cast<int64_t>(ReadFile(Path("cut.bin")).size()));
    } else {
        Ftp.SetResumeAt(0);
    }
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::RestGet)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqRestGet);
    EXPECT_TRUE(SameBytes(ReadFile(Path("cut.bin")), content));
    // REST 300001 either way.
    EXPECT_TRUE(Logged("> REST " + std::to_string(cut))) << Transcript();
    EXPECT_TRUE(LoggedStart("< 350 ")) << Transcript();
    // Only the missing part moves: 1049353 - 300001 = 749352 bytes.
    EXPECT_TRUE(LoggedStart("! " + std::to_string(MidSize - cut) + " bytes received in ")) << Transcript();
    // Progress counts the whole file, the part that was there included.
    EXPECT_GE(FirstCount, static_cast<int64_t>(cut));
    // ResumeAt is back at 0 after the resumed transfer.
    EXPECT_EQ(Ftp.ResumeAt(), 0);
}

// An upload's offset is always given: the size of the remote copy.
class ResumeUpload : public Resume {};

TEST_P(ResumeUpload, RestPutFinishesACutUpload) {
    TRealFtpServer real(GetParam().Kind);
    DODAD_REQUIRE_SERVER(real.Server());
    const std::string content = BinaryContent(MidSize);
    // The server's copy holds the first 250001 bytes.
    const size_t cut = 250001;
    ASSERT_TRUE(real.PutWritable("cut.bin", content.substr(0, cut)));
    WriteFile(Path("whole.bin"), content);
    Start(real);
    if (HasFatalFailure()) return;

    // As the windows do: the size of the remote copy, then TYPE, then RestPut from there.
    Ftp.SetHostFileName(real.Remote("cut.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Size)) << Transcript();
    EXPECT_EQ(Ftp.SizeResult(), static_cast<int64_t>(cut));
    // The offset comes from SIZE: 250001.
    Ftp.SetResumeAt(Ftp.SizeResult());
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeSet)) << Transcript();
    Ftp.SetLocalFileName(Path("whole.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::RestPut)) << Transcript();
    EXPECT_EQ(Done.back().RqType, rqRestPut);
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("cut.bin")), content));
    EXPECT_TRUE(Logged("> REST " + std::to_string(cut))) << Transcript();
    // 1049353 - 250001 = 799352 bytes sent.
    EXPECT_TRUE(LoggedStart("! " + std::to_string(MidSize - cut) + " bytes sent in ")) << Transcript();
    EXPECT_GE(FirstCount, static_cast<int64_t>(cut));
    EXPECT_EQ(Ftp.ResumeAt(), 0);
}

// Downloads run all six cases; uploads run only the four with a given offset.
INSTANTIATE_TEST_SUITE_P(Servers, Resume, ::testing::ValuesIn(ResumeCases), ResumeName);
INSTANTIATE_TEST_SUITE_P(Servers, ResumeUpload,
                         ::testing::Values(TResumeCase{TServerKind::PyFtpd, false, true},
                                           TResumeCase{TServerKind::PyFtpd, true, true},
                                           TResumeCase{TServerKind::Vsftpd, false, true},
                                           TResumeCase{TServerKind::Vsftpd, true, true}),
                         ResumeName);

// ---- Through SOCKS servers

enum class TProxyKind { Microsocks, MicrosocksWithPassword, Dante4, Dante5 };

struct TSocksCase {
    TProxyKind Proxy;
    TServerKind Kind;
};

const char* ProxyName(TProxyKind Proxy) {
    // Names for instances and for PrintTo. The final empty string is reached only for a value
    // outside the four cases.
    switch (Proxy) {
    case TProxyKind::Microsocks:
        return "Microsocks";
    case TProxyKind::MicrosocksWithPassword:
        return "MicrosocksWithPassword";
    case TProxyKind::Dante4:
        return "Dante4";
    case TProxyKind::Dante5:
        return "Dante5";
    }
    return "";
}

// Dante4 and Dante5 start the same proxy. UseProxy decides whether it is spoken to over SOCKS4 or
// SOCKS5.
std::unique_ptr<TServerFixture> StartProxy(TProxyKind Proxy) {
    if (Proxy == TProxyKind::Microsocks) return std::make_unique<TMicrosocks>();
    if (Proxy == TProxyKind::MicrosocksWithPassword)
        return std::make_unique<TMicrosocks>("socksuser", "sockspass");
    return std::make_unique<TDante>();
}

void PrintTo(const TSocksCase& Case, std::ostream* Os) {
    *Os << ProxyName(Case.Proxy) << " to " << ServerName(Case.Kind);
}

class SocksTest : public RealFtpTest {
protected:
    // Both sockets go through the proxy; each count is one SOCKS connection.
    void UseProxy(const TServerFixture& Proxy, TProxyKind Kind) {
        // Only Dante4 uses SOCKS4; every other kind uses SOCKS5.
        Ftp.SetConnectionType(Kind == TProxyKind::Dante4 ? ftpSocks4 : ftpSocks5);
        Ftp.SetSocksServer("127.0.0.1");
        Ftp.SetSocksPort(std::to_string(Proxy.Port()));
        if (Kind == TProxyKind::MicrosocksWithPassword) {
            Ftp.SetSocksUserCode("socksuser");
            Ftp.SetSocksPassword("sockspass");
        }
        // The counters rise only on SOCKS connections that succeed.
        Ftp.ControlSocket()->OnSocksConnected = [this](TCustomWSocket*, uint16_t Error) {
            if (Error == 0) ++ControlThroughProxy;
        };
        Ftp.DataSocket()->OnSocksConnected = [this](TCustomWSocket*, uint16_t Error) {
            if (Error == 0) ++DataThroughProxy;
        };
    }
    int ControlThroughProxy = 0;
    int DataThroughProxy = 0;
};

class ThroughSocks : public SocksTest, public ::testing::WithParamInterface<TSocksCase> {};

TEST_P(ThroughSocks, PassiveTransfersArriveIntact) {
    const std::unique_ptr<TServerFixture> proxy = StartProxy(GetParam().Proxy);
    DODAD_REQUIRE_SERVER(*proxy);
    TRealFtpServer real(GetParam().Kind);
    DODAD_REQUIRE_SERVER(real.Server());
    UseProxy(*proxy, GetParam().Proxy);
    // Asks for active mode, yet Passive() must stay true with a SOCKS connection type.
    Ftp.SetPassive(false);
    EXPECT_TRUE(Ftp.Passive()) << "a SOCKS connection is always passive";
    ASSERT_TRUE(Login(real)) << Transcript();
    // The login made exactly one control connection through the proxy.
    EXPECT_EQ(ControlThroughProxy, 1);
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::TypeBinary)) << Transcript();

    const std::string content = BinaryContent(MidSize);
    WriteFile(Path("up.bin"), content);
    Ftp.SetLocalFileName(Path("up.bin"));
    Ftp.SetHostFileName(real.Remote("socks.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Put)) << Transcript();
    EXPECT_TRUE(SameBytes(ReadFile(real.Local("socks.bin")), content));
    Ftp.SetLocalFileName(Path("down.bin"));
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Get)) << Transcript();
    EXPECT_TRUE(SameBytes(ReadFile(Path("down.bin")), content));
    Ftp.SetHostFileName("");
    Ftp.SetLocalFileName(Path("listing.txt"));
    Ftp.SetHostDirName(real.WriteDir());
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Cwd)) << Transcript();
    ASSERT_TRUE(Succeeds(&TCustomFtpCli::Ls)) << Transcript();
    // The write directory holds only socks.bin, and LS writes the server's line with its CRLF.
    EXPECT_EQ(ReadFile(Path("listing.txt")), "socks.bin\r\n");

    // Put, Get and LS each opened one data connection through the proxy, each after a PASV, and no
    // PORT went out.
    EXPECT_EQ(DataThroughProxy, 3);
    EXPECT_EQ(ControlThroughProxy, 1);
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PASV"), 3);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](auto& c) { return c.rfind("PORT", 0) == 0; }));
    EXPECT_TRUE(Ftp.QuitSync()) << Transcript();
}

// Each proxy kind with at least one server; Dante4 with both.
INSTANTIATE_TEST_SUITE_P(
    Proxies, ThroughSocks,
    ::testing::Values(TSocksCase{TProxyKind::Microsocks, TServerKind::Vsftpd},
                      TSocksCase{TProxyKind::MicrosocksWithPassword, TServerKind::PyFtpd},
                      TSocksCase{TProxyKind::Dante4, TServerKind::Vsftpd},
                      TSocksCase{TProxyKind::Dante4, TServerKind::PyFtpd},
                      TSocksCase{TProxyKind::Dante5, TServerKind::PyFtpd}),
    [](const auto& Info) { return std::string(ProxyName(Info.param.Proxy)) + ServerName(Info.param.Kind); });

using SocksRefusal = SocksTest;

TEST_F(SocksRefusal, AWrongSocksPasswordStopsTheConnection) {
    TMicrosocks proxy("socksuser", "sockspass");
    DODAD_REQUIRE_SERVER(proxy);
    TPyFtpd server;
    DODAD_REQUIRE_SERVER(server);
    UseProxy(proxy, TProxyKind::MicrosocksWithPassword);
    // The proxy expects "sockspass"; this password must stop the connection at the proxy.
    Ftp.SetSocksPassword("wrong");
    EXPECT_FALSE(Connect(server.Port()));
    ASSERT_FALSE(Done.empty());
    EXPECT_EQ(Done.back().RqType, rqConnect);
    EXPECT_NE(Done.back().Error, 0);
    // No FTP reply ever arrives, yet StatusCode is 500.
    EXPECT_EQ(Ftp.StatusCode(), 500);
    // No FTP command was sent, since the SOCKS step failed first.
    EXPECT_TRUE(Sent().empty()) << Transcript();
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_EQ(Ftp.State(), ftpReady);
}

} // namespace
