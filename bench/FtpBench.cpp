// Drives the FTP engine alone from the command line: one download, upload or listing, for
// benchmarks and for trying the engine against any server. Prints the engine's transfer summary;
// on failure prints the server's last reply and exits non-zero.
//
// Usage: ftpbench [--verbose] [--passive] --get URL -o FILE
//        ftpbench [--verbose] [--passive] --put FILE URL
//        ftpbench [--verbose] [--passive] --list URL -o FILE
// URL: ftp://user:password@host:port/path (anonymous and port 21 when left out).
#include "ftp/FtpCli.h"
#include "ftp/FtpUrl.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A request that moves nothing for this long has stalled.
constexpr int SilenceLimitMs = 60 * 1000;

enum class TMode { None, Get, Put, List };

struct TArguments {
    TMode Mode = TMode::None;
    std::string Url;
    std::string LocalFile;
    bool Passive = false;
    bool Verbose = false;
};

const char* const Usage = "usage: ftpbench [--verbose] [--passive] --get URL -o FILE\n"
                          "       ftpbench [--verbose] [--passive] --put FILE URL\n"
                          "       ftpbench [--verbose] [--passive] --list URL -o FILE\n"
                          "URL: ftp://user:password@host:port/path\n";

bool ParseArguments(int argc, char** argv, TArguments& Args) {
    std::string Output;
    auto SetMode = [&](TMode Mode) {
        if (Args.Mode != TMode::None) return false;
        Args.Mode = Mode;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        const bool HasValue = i + 1 < argc;
        if (Arg == "--verbose") {
            Args.Verbose = true;
        } else if (Arg == "--passive") {
            Args.Passive = true;
        } else if ((Arg == "--get" || Arg == "--list") && HasValue) {
            if (!SetMode(Arg == "--get" ? TMode::Get : TMode::List)) return false;
            Args.Url = argv[++i];
        } else if (Arg == "--put" && i + 2 < argc) {
            if (!SetMode(TMode::Put)) return false;
            Args.LocalFile = argv[++i];
            Args.Url = argv[++i];
        } else if (Arg == "-o" && HasValue) {
            Output = argv[++i];
        } else {
            return false;
        }
    }
    // An upload names its file before the address; the others name theirs with -o.
    if (Args.Mode != TMode::Put) Args.LocalFile = Output;
    return Args.Mode != TMode::None && !Args.LocalFile.empty() && (Args.Mode != TMode::Put || Output.empty());
}

std::string BaseName(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

class TBench {
public:
    explicit TBench(const TArguments& Args) : FArgs(Args) {
        FFtp.OnDisplay = [this](TCustomFtpCli*, std::string& Msg) { Displayed(Msg); };
        FFtp.OnProgress = [this](TCustomFtpCli*, int64_t, bool&) { ++FProgress; };
        FFtp.OnRequestDone = [this](TCustomFtpCli*, TFtpRequest, uint16_t Error) {
            FDone = true;
            FError = Error;
            WakeWaits();
        };
    }

    int Run(const TFtpUrl& Url) {
        FFtp.SetHostName(Url.HostName);
        FFtp.SetPort(Url.Port);
        FFtp.SetUserName(Url.UserName);
        FFtp.SetPassWord(Url.PassWord);
        FFtp.SetPassive(FArgs.Passive);
        FFtp.SetBinary(true);
        if (!Request(&TCustomFtpCli::Connect, "connect")) return 1;
        int Result = Transfer(Url) ? 0 : 1;
        if (FFtp.Connected() && !FFtp.QuitSync() && Result == 0) {
            Failed("quit");
            Result = 1;
        }
        return Result;
    }

private:
    bool Transfer(const TFtpUrl& Url) {
        if (!Request(&TCustomFtpCli::TypeSet, "type")) return false;
        // Changing to the folder first works with every server; some refuse paths in RETR or STOR.
        const std::string Folder = Url.Folder();
        if (!Folder.empty()) {
            FFtp.SetHostDirName(Folder);
            if (!Request(&TCustomFtpCli::Cwd, "cwd")) return false;
        }
        std::string Name = Url.FileName();
        if (FArgs.Mode == TMode::Put && Name.empty()) Name = BaseName(FArgs.LocalFile);
        if (FArgs.Mode == TMode::Get && Name.empty()) {
            std::fprintf(stderr, "ftpbench: the address names no file to get\n");
            return false;
        }
        FFtp.SetHostFileName(Name);
        FFtp.SetLocalFileName(FArgs.LocalFile);

        QElapsedTimer Clock;
        Clock.start();
        const bool Ok = FArgs.Mode == TMode::Get   ? Request(&TCustomFtpCli::Get, "get")
                        : FArgs.Mode == TMode::Put ? Request(&TCustomFtpCli::Put, "put")
                                                   : Request(&TCustomFtpCli::Dir, "list");
        if (!Ok) return false;
        const double Seconds = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
        std::printf("%s\n", FSummary.c_str());
        if (FBytes > 0 && Seconds > 0)
            std::printf("%lld bytes in %.3f s: %.1f MiB/s\n", static_cast<long long>(FBytes), Seconds,
                        static_cast<double>(FBytes) / (1024.0 * 1024.0) / Seconds);
        return true;
    }

    // Starts one request and pumps messages until it is done or has been silent too long.
    bool Request(void (TCustomFtpCli::*Start)(), const char* What) {
        FDone = false;
        FError = 0;
        try {
            (FFtp.*Start)();
        } catch (const FtpException& E) {
            std::fprintf(stderr, "ftpbench: %s: %s\n", What, E.what());
            return false;
        }
        if (!WaitUntil([this] { return FDone; }, SilenceLimitMs, [this] { return FProgress; })) {
            FFtp.Abort();
            std::fprintf(stderr, "ftpbench: %s: no progress for %d s\n", What, SilenceLimitMs / 1000);
            return false;
        }
        if (FError != 0) {
            Failed(What);
            return false;
        }
        return true;
    }

    void Failed(const char* What) {
        std::fprintf(stderr, "ftpbench: %s failed (error %u)\n  LastResponse: %s\n  ErrorMessage: %s\n", What,
                     static_cast<unsigned>(FError), FFtp.LastResponse().c_str(), FFtp.ErrorMessage().c_str());
    }

    void Displayed(const std::string& Msg) {
        // The engine's summary: "! N bytes received in S seconds (R Bytes/sec)".
        const char* Marker = std::strstr(Msg.c_str(), " bytes received in ");
        if (!Marker) Marker = std::strstr(Msg.c_str(), " bytes sent in ");
        if (Msg.rfind("! ", 0) == 0 && Marker) {
            FSummary = Msg;
            FBytes = std::stoll(Msg.substr(2));
        }
        if (!FArgs.Verbose) return;
        // The log may be shared: the password stays out of it.
        const bool Password = Msg.rfind("> PASS ", 0) == 0;
        std::fprintf(stderr, "%s\n", Password ? "> PASS ****" : Msg.c_str());
    }

    const TArguments& FArgs;
    TFtpClient FFtp;
    bool FDone = false;
    uint16_t FError = 0;
    int64_t FProgress = 0;
    std::string FSummary;
    int64_t FBytes = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    TArguments Args;
    if (!ParseArguments(argc, argv, Args)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::string Error;
    const auto Url = ParseFtpUrl(Args.Url, &Error);
    if (!Url) {
        std::fprintf(stderr, "ftpbench: %s: %s\n", Args.Url.c_str(), Error.c_str());
        return 2;
    }
    return TBench(Args).Run(*Url);
}
