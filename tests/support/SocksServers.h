// Real SOCKS servers for the socket layer's tests, each started on a free loopback port for one
// test and stopped with the object. Use:
//     TMicrosocks Proxy("user", "secret");
//     DODAD_REQUIRE_SERVER(Proxy);
//     ... connect through 127.0.0.1:Proxy.Port() ...
// Both work as root (CI) and as an ordinary user; all they write stays in their private folder.
#pragma once

#include "support/ServerFixture.h"

#include <string>

namespace dodad::test {

// microsocks: SOCKS5 only (no SOCKS4, no BIND). With a user name, it offers user/password
// authentication only and answers method 255 to a client that offers none; without one, it asks
// for none.
class TMicrosocks final : public TServerFixture {
public:
    explicit TMicrosocks(const std::string& User = {}, const std::string& Password = {});
};

// dante: SOCKS4 and SOCKS5 CONNECT and BIND without authentication (no SOCKS4A). Its rules pass
// targets on 127.0.0.0/8 only, so a request for any other address is refused by the ruleset
// (SOCKS5 reply 2, SOCKS4 reply 91) and nothing leaves the machine. Its user-name method checks
// system accounts and needs root, so it is not offered here. It forks worker processes; they are
// in its process group and stop with it. Its log, pid file and scratch files go to the fixture's
// folder (TMPDIR is pointed there for it).
class TDante final : public TServerFixture {
public:
    TDante();
    // What dante wrote to its log file.
    std::string Log() const;

private:
    std::string MoreDiagnostics() const override;
    std::string LogPath() const { return FProcess.Folder() + "danted.log"; }
};

} // namespace dodad::test
