/*
 * Starts real FTP servers on loopback for tests, each in its own process folder. TFtpServer makes
 * the anonymous root. TPyFtpd writes a pyftpdlib script and runs it with python3, and TVsftpd
 * writes a vsftpd configuration. Both hand Launch a function that builds the arguments for a given
 * port. PutServedFile puts a file, and any missing folders above it, into a served tree with
 * permissions the server's account can read.
 */
#include "support/FtpServers.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodad::test {

namespace {

const char* const PythonProgram = "/usr/bin/python3";
const char* const VsftpdProgram = "/usr/sbin/vsftpd";
// Searched for in the server's log to tell a missing pyftpdlib apart from other start-up failures.
const char* const MissingModule = "No module named 'pyftpdlib'";

// The server's script, written into the fixture's folder at each start. A turned-off mode is
// refused with 502 rather than left to the "command not understood" path, so a client sees a
// plain refusal.
const char* const PyFtpdScript = R"(import argparse, logging, signal, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--anonymous-root", required=True)
parser.add_argument("--user-root", required=True)
parser.add_argument("--no-passive", action="store_true")
parser.add_argument("--no-active", action="store_true")
args = parser.parse_args()


class Handler(FTPHandler):
    pass


def refuse(self, line):
    self.respond("502 Command disabled on this server.")


if args.no_passive:
    Handler.ftp_PASV = Handler.ftp_EPSV = refuse
if args.no_active:
    Handler.ftp_PORT = Handler.ftp_EPRT = refuse

authorizer = DummyAuthorizer()
authorizer.add_anonymous(args.anonymous_root)
authorizer.add_user("dodad", "secret", args.user_root, perm="elradfmwMT")
Handler.authorizer = authorizer
# A wrong password is answered at once instead of after 3 seconds.
Handler.auth_failed_timeout = 0
logging.basicConfig(level=logging.DEBUG, stream=sys.stderr)
server = FTPServer(("127.0.0.1", args.port), Handler)
print("port %d" % server.socket.getsockname()[1], flush=True)
# serve_forever closes every connection and returns on SystemExit.
signal.signal(signal.SIGTERM, lambda *unused: sys.exit(0))
server.serve_forever()
)";

// A folder that already exists is accepted, and its mode is set to 0755 either way.
bool MakeServedFolder(const std::string& Path) {
    if (mkdir(Path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // The umask may have taken bits away.
    return chmod(Path.c_str(), 0755) == 0;
}

// The flush result catches a failed open or write, since the stream only records these as failure
// flags.
bool WriteWholeFile(const std::string& Path, const std::string& Text) {
    std::ofstream File(Path, std::ios::binary | std::ios::trunc);
    File << Text;
    return static_cast<bool>(File.flush());
}

} // namespace

TFtpServer::TFtpServer() {
    // The fixture's own folder is private (0700): as root the servers reach the roots through it
    // before dropping to the ftp account, and confine the login inside.
    FAnonymousRoot = FProcess.Folder() + "anonymous";
    MakeServedFolder(FAnonymousRoot);
}

// Joins with a single slash whether FHomeDir ends in one or not: "/a/" or "/a" with "b" both give
// "/a/b".
std::string TFtpServer::RemotePath(const std::string& Relative) const {
    return FHomeDir.back() == '/' ? FHomeDir + Relative : FHomeDir + "/" + Relative;
}

TPyFtpd::TPyFtpd(const TFtpServerOptions& Options) {
    const std::string Folder = FProcess.Folder();
    FUserRoot = Folder + "user";
    MakeServedFolder(FUserRoot);
    const std::string Script = Folder + "pyftpd_server.py";
    if (!WriteWholeFile(Script, PyFtpdScript)) {
        NotInstalled("cannot write " + Script);
        return;
    }
    // Turned-off modes are passed as the --no-passive and --no-active flags, which make the script
    // answer those commands with 502.
    std::vector<std::string> Args{Script, "--anonymous-root", FAnonymousRoot, "--user-root", FUserRoot};
    if (!Options.Passive) Args.push_back("--no-passive");
    if (!Options.Active) Args.push_back("--no-active");
    // Args is captured by reference and copied on each call, so every port gets a fresh list
    // ending in --port and its number.
    Launch(PythonProgram, [&](int Port) {
        std::vector<std::string> WithPort = Args;
        WithPort.insert(WithPort.end(), {"--port", std::to_string(Port)});
        return WithPort;
    });
    // Only when python3 exists but the server did not come up and its log names the missing
    // module. The server then counts as not installed rather than failed.
    if (Installed() && !Ok() && FProcess.Log().find(MissingModule) != std::string::npos)
        NotInstalled(std::string("pyftpdlib is not importable by ") + PythonProgram +
                     " (scripts/setup installs python3-pyftpdlib)");
}

TVsftpd::TVsftpd(const TFtpServerOptions& Options) {
    const std::string Folder = FProcess.Folder();
    const std::string Empty = Folder + "empty";
    const std::string Incoming = IncomingDir();
    MakeServedFolder(Empty);
    MakeServedFolder(Incoming);
    // Running as root changes both the account that owns the incoming folder and the
    // run_as_launching_user line written to the configuration.
    FConfined = geteuid() == 0;
    if (FConfined) {
        // As root the anonymous session works as the ftp account: it must own the folder it writes
        // to, and must not be able to write to its root, which vsftpd refuses to confine a login in.
        const passwd* Ftp = getpwnam("ftp");
        if (!Ftp) {
            NotInstalled("vsftpd needs the system account \"ftp\" (made by the vsftpd package)");
            return;
        }
        if (chown(Incoming.c_str(), Ftp->pw_uid, Ftp->pw_gid) != 0) {
            NotInstalled("cannot give " + Incoming + " to the ftp account");
            return;
        }
    } else {
        // Not running as root, the remote home is the anonymous root itself, which RemotePath
        // builds on.
        FHomeDir = FAnonymousRoot;
    }
    // vsftpd writes its fatal "500 OOPS" messages to file descriptor 0.
    FProcess.SetInputFile(FProcess.LogPath());
    const std::string Config = Folder + "vsftpd.conf";
    // Rewrites the configuration for each port it is called with. no_anon_password is the inverse
    // of AnonymousPassword, and the passive and active switches follow the options.
    Launch(VsftpdProgram, [&](int Port) {
        std::ofstream File(Config, std::ios::trunc);
        auto YesNo = [](bool Value) { return Value ? "YES" : "NO"; };
        File << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << Port << "\n"
             << "background=NO\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
             << (FConfined ? "" : "run_as_launching_user=YES\n") << "secure_chroot_dir=" << Empty << "\n"
             << "anonymous_enable=YES\nno_anon_password=" << YesNo(!Options.AnonymousPassword) << "\n"
             << "anon_root=" << FAnonymousRoot << "\n"
             << "local_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
             << "anon_other_write_enable=YES\nanon_umask=022\n"
             << "pasv_enable=" << YesNo(Options.Passive) << "\npasv_address=127.0.0.1\n"
             << "port_enable=" << YesNo(Options.Active) << "\nconnect_from_port_20=NO\n"
             << "xferlog_enable=NO\n";
        return std::vector<std::string>{Config};
    });
}

bool PutServedFile(const std::string& Path, std::string_view Bytes) {
    // Starts at index 1 to skip a leading slash. For "/t/a/b.txt" it checks "/t" and then "/t/a",
    // making only the ones that do not exist.
    for (auto Slash = Path.find('/', 1); Slash != std::string::npos; Slash = Path.find('/', Slash + 1)) {
        const std::string Parent = Path.substr(0, Slash);
        struct stat Info {};
        if (stat(Parent.c_str(), &Info) == 0) continue;
        if (!MakeServedFolder(Parent)) return false;
    }
    // Mode 0644 at creation may be cut by the umask, so fchmod sets it again.
    const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) return false;
    bool Ok = fchmod(Fd, 0644) == 0;
    std::string_view Left = Bytes;
    // Loops over partial writes and retries on EINTR. A write that gives 0 or fails with another
    // error stops the loop with failure.
    while (Ok && !Left.empty()) {
        const ssize_t Written = write(Fd, Left.data(), Left.size());
        if (Written < 0 && errno == EINTR) continue;
        Ok = Written > 0;
        if (Ok) Left.remove_prefix(static_cast<std::size_t>(Written));
    }
    // A failed close also makes the call fail, and the file is closed even when a write failed.
    return close(Fd) == 0 && Ok;
}

} // namespace dodad::test
