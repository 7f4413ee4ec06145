#include "support/SocksServers.h"

#include <fstream>
#include <sys/stat.h>

namespace dodad::test {

namespace {

const char* const MicrosocksProgram = "/usr/bin/microsocks";
const char* const DanteProgram = "/usr/sbin/danted";

// Clients and targets on the loopback only: a request for any other address is refused by the rules.
const char* const DanteRules = R"(external: 127.0.0.1
clientmethod: none
socksmethod: none
client pass {
  from: 127.0.0.0/8 to: 127.0.0.0/8
  log: error
}
socks pass {
  from: 127.0.0.0/8 to: 127.0.0.0/8
  command: bind connect
  log: error
}
)";

} // namespace

TMicrosocks::TMicrosocks(const std::string& User, const std::string& Password) {
    Launch(MicrosocksProgram, [&](int Port) {
        std::vector<std::string> Args{"-i", "127.0.0.1", "-p", std::to_string(Port)};
        if (!User.empty()) Args.insert(Args.end(), {"-u", User, "-P", Password});
        return Args;
    });
}

TDante::TDante() {
    const std::string Folder = FProcess.Folder();
    const std::string Scratch = Folder + "tmp";
    mkdir(Scratch.c_str(), 0700);
    const std::string Config = Folder + "danted.conf";
    Launch(DanteProgram,
           [&](int Port) {
               std::ofstream File(Config, std::ios::trunc);
               File << "logoutput: " << LogPath() << "\n"
                    << "internal: 127.0.0.1 port = " << Port << "\n"
                    << DanteRules;
               // Without -D dante stays in the foreground, as a child of the test.
               return std::vector<std::string>{"-f", Config, "-p", Folder + "danted.pid"};
           },
           // Dante makes its shared-memory scratch files under TMPDIR.
           {"TMPDIR=" + Scratch});
}

std::string TDante::Log() const {
    return ReadTextFile(LogPath());
}

std::string TDante::MoreDiagnostics() const {
    const std::string Text = Log();
    return Text.empty() ? std::string() : "--- danted.log ---\n" + Text;
}

} // namespace dodad::test
