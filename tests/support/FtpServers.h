// Real FTP servers for the engine's tests, each started for one test on a free loopback port, in a
// private folder holding its configuration, the folders it serves and its log; stopped with the
// object. Use:
//     TPyFtpd Server;
//     DODAD_REQUIRE_SERVER(Server);
//     PutServedFile(Server.AnonymousRoot() + "/a.txt", "hello");
//     ... connect to 127.0.0.1:Server.Port() ...
//
// Logins offered:
//   TPyFtpd  anonymous (USER anonymous, then any PASS): read only, on AnonymousRoot();
//            user "dodad", password "secret": read and write, on UserRoot().
//   TVsftpd  anonymous only (USER anonymous or ftp): read on AnonymousRoot(), write (STOR, APPE,
//            REST+STOR, MKD, RMD, DELE, RNFR/RNTO) in its subfolder "incoming", IncomingDir().
//            USER anonymous is answered 230 at once, without PASS, unless the options ask for a
//            password (then 331 and any PASS gives 230). Any other user gets 530.
// Both offer passive (PASV, EPSV) and active (PORT, EPRT to ports of 1024 and up) mode unless the
// options turn one off; a turned-off mode is refused with a 5xx reply.
// Representation: both start in TYPE A. vsftpd sends and stores bytes unchanged in TYPE A as in
// TYPE I; pyftpdlib turns LF into CR LF on RETR and CR LF into LF on STOR in TYPE A, so a byte-exact
// transfer to it needs TYPE I first.
// Go-ahead replies: vsftpd answers 150; pyftpdlib answers 125 when the data connection is already
// there (a passive client connected before its command; in active mode it connects on PORT).
//
// Root and ordinary user: both servers run as either. vsftpd run as root confines the anonymous
// login to AnonymousRoot() (the server's "/") and works there as the system's "ftp" account, which
// owns IncomingDir(); the fixture makes no account and changes nothing outside its folder. Run as
// an ordinary user, vsftpd cannot confine the login: its paths are then absolute local paths
// (PWD answers AnonymousRoot() itself) and every folder of the user is writable; Confined() tells
// which. HomeDir() and RemotePath() give the server's names either way. Files a test puts under a
// root must be readable by the ftp account: PutServedFile makes them so.
#pragma once

#include "support/ServerFixture.h"

#include <string>
#include <string_view>

namespace dodad::test {

struct TFtpServerOptions {
    bool Passive = true;
    bool Active = true;
    // vsftpd only: USER anonymous is answered 331 and wants a PASS (any text) before 230.
    bool AnonymousPassword = false;
};

// What both fixtures share: the folders they serve and the server's names for them.
class TFtpServer : public TServerFixture {
public:
    // The local folder the anonymous login sees as its home (no trailing "/").
    std::string AnonymousRoot() const { return FAnonymousRoot; }
    // What PWD answers right after an anonymous login.
    std::string HomeDir() const { return FHomeDir; }
    // The server's name for Relative (a path under the anonymous home, without a leading "/").
    std::string RemotePath(const std::string& Relative) const;
    // What the server wrote to its output.
    std::string Log() const { return FProcess.Log(); }

protected:
    TFtpServer();

    std::string FAnonymousRoot;
    std::string FHomeDir = "/";
};

// pyftpdlib, run by /usr/bin/python3 with a script of the fixture's own. Skipped when python3 or
// its pyftpdlib module is missing.
class TPyFtpd final : public TFtpServer {
public:
    static constexpr const char* User = "dodad";
    static constexpr const char* Password = "secret";

    explicit TPyFtpd(const TFtpServerOptions& Options = {});
    // The local folder of the user dodad (the server's "/" for that login).
    std::string UserRoot() const { return FUserRoot; }

private:
    std::string FUserRoot;
};

// vsftpd 3.0.3 in the foreground with a configuration file of this run.
class TVsftpd final : public TFtpServer {
public:
    explicit TVsftpd(const TFtpServerOptions& Options = {});
    // The local folder the anonymous login may write to; the server names it RemotePath("incoming").
    std::string IncomingDir() const { return FAnonymousRoot + "/incoming"; }
    // True when run as root: the login is confined to AnonymousRoot() and may write in IncomingDir()
    // only. Otherwise it may write anywhere the test's user may.
    bool Confined() const { return FConfined; }

private:
    bool FConfined = false;
};

// Writes Bytes to Path, making the missing folders on the way; files and folders get modes 0644 and
// 0755 so that a server working as another account can read them. False on failure.
bool PutServedFile(const std::string& Path, std::string_view Bytes);

} // namespace dodad::test
