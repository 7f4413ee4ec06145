/*
 * Runs a server program as a child in its own process group, with input from /dev/null or a chosen
 * file and output appended to a log in a private temporary folder. StartListening drives the
 * steps: it picks a free loopback port, Start spawns the program with that port's arguments,
 * WaitForPort polls until the port accepts, and OwnsPort checks through /proc that the listener
 * belongs to the child's group. Stop signals the whole group and reaps the child; Exited only
 * peeks, so the pid and group id stay reserved until Stop.
 */
#include "support/Subprocess.h"
#include "support/LoopbackSockets.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dodad::test {

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto PollInterval = std::chrono::milliseconds(20);
constexpr int StartAttempts = 3;

// The test's environment with Overrides ("NAME=value") replacing or adding entries.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& Overrides) {
    std::vector<std::string> Result;
    // NameOf keeps the text before the first '=': "PATH=/bin" gives "PATH"; an entry without '='
    // is its own name.
    auto NameOf = [](const std::string& Entry) { return Entry.substr(0, Entry.find('=')); };
    for (char** Entry = environ; *Entry; ++Entry) {
        const std::string Text = *Entry;
        bool Replaced = false;
        for (const auto& Override : Overrides)
            Replaced = Replaced || NameOf(Override) == NameOf(Text);
        if (!Replaced) Result.push_back(Text);
    }
    // Overrides go last, each as given, so an override of TMPDIR drops the inherited TMPDIR and
    // adds its own.
    Result.insert(Result.end(), Overrides.begin(), Overrides.end());
    return Result;
}

std::vector<char*> Pointers(std::vector<std::string>& Texts) {
    std::vector<char*> Result;
    for (auto& Text : Texts)
        Result.push_back(Text.data());
    // The pointers alias the strings' buffers, so Texts must outlive the array; the trailing null
    // ends the argv or envp list.
    Result.push_back(nullptr);
    return Result;
}

std::string DescribeStatus(const siginfo_t& Info) {
    if (Info.si_code == CLD_EXITED) return "exited with status " + std::to_string(Info.si_status);
    return "was ended by signal " + std::to_string(Info.si_status);
}

} // namespace

TSubprocess::TSubprocess() : FFolder(QDir::tempPath() + "/dodad-server-XXXXXX") {}

std::string TSubprocess::Folder() const {
    return QFile::encodeName(FFolder.path()).toStdString() + "/";
}

bool TSubprocess::Start(const std::string& Program, const std::vector<std::string>& Args,
                        const std::vector<std::string>& Env) {
    // An earlier child is stopped and reaped first, so one object tracks at most one child.
    Stop();
    FError.clear();
    if (!FFolder.isValid()) {
        FError = "no temporary folder: " + FFolder.errorString().toStdString();
        return false;
    }
    // Everything the child needs is prepared here: between fork and exec only the spawn call runs.
    std::vector<std::string> ArgTexts{Program};
    ArgTexts.insert(ArgTexts.end(), Args.begin(), Args.end());
    std::vector<std::string> EnvTexts = MergedEnvironment(Env);
    std::vector<char*> Argv = Pointers(ArgTexts);
    std::vector<char*> Envp = Pointers(EnvTexts);
    const std::string Log = LogPath();

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (FInputFile.empty())
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_addopen(&Actions, 0, FInputFile.c_str(), O_RDWR | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard error duplicates descriptor 1 after the log is opened there, so both streams append
    // to the same file.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    // The test's sockets and files stay out of the server.
    posix_spawn_file_actions_addclosefrom_np(&Actions, 3);

    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    // Its own process group, so Stop reaches the workers a server forks; default signal handling
    // and an empty mask, whatever the test program changed for itself (an ignored SIGPIPE survives
    // exec otherwise).
    posix_spawnattr_setflags(&Attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's process group id equal its own pid, which kill(-FPid) and
    // GroupHoldsSocket rely on.
    posix_spawnattr_setpgroup(&Attributes, 0);
    sigset_t Signals;
    sigemptyset(&Signals);
    posix_spawnattr_setsigmask(&Attributes, &Signals);
    // Signals was handed to setsigmask while still empty; it is filled only now, for the set reset
    // to default handling.
    for (const int Signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&Signals, Signal);
    posix_spawnattr_setsigdefault(&Attributes, &Signals);

    pid_t Pid = -1;
    const int Result = posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), Envp.data());
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
    if (Result != 0) {
        FError = "cannot start " + Program + ": " + std::strerror(Result);
        return false;
    }
    FPid = Pid;
    return true;
}

bool TSubprocess::WaitForPort(int Port, int TimeoutMs) {
    if (FPid <= 0) {
        FError = "no server was started";
        return false;
    }
    const auto Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (Exited()) {
            siginfo_t Info{};
            // WNOWAIT reads the exit status without reaping, so Stop can still reap the child
            // later.
            waitid(P_PID, static_cast<id_t>(FPid), &Info, WEXITED | WNOHANG | WNOWAIT);
            FError = "the server " + DescribeStatus(Info) + " before port " + std::to_string(Port) +
                     " accepted connections";
            return false;
        }
        // Only an accepted connection counts; a refusal means the server is not listening yet, so
        // the loop sleeps and retries.
        if (ConnectToLoopback(Port).Valid()) return true;
        if (TClock::now() >= Deadline) break;
        std::this_thread::sleep_for(PollInterval);
    }
    FError = "port " + std::to_string(Port) + " accepted no connection within " + std::to_string(TimeoutMs) +
             " ms";
    return false;
}

namespace {

// The inode of the socket listening on 127.0.0.1:Port, 0 when none.
unsigned long ListenerInode(int Port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
    // /proc/net/tcp writes the local address and port in upper-case hex, so port 8080 is matched
    // as 0100007F:1F90.
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", Port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        // The tenth column is the socket's inode; state 0A is how this file writes the listening
        // state.
        if (local == wanted && state == "0A") return inode;
    }
    return 0;
}

// True when a process of the group Pgid holds the socket Inode: the port is really our server's,
// not another test's server that took the same free port a moment earlier.
bool GroupHoldsSocket(pid_t Pgid, unsigned long Inode) {
    const std::string target = "socket:[" + std::to_string(Inode) + "]";
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        // atoi gives 0 for names that are not numbers, such as "self" or ".", so only process
        // folders pass.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || getpgid(pid) != Pgid) continue;
        const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;
        while (const dirent* fd = readdir(fds)) {
            char link[64] = {};
            const std::string path = fdDir + "/" + fd->d_name;
            // Each fd entry is a link; a socket reads as socket:[inode], and the last buffer byte
            // stays zero so link is a terminated string.
            if (readlink(path.c_str(), link, sizeof link - 1) > 0 && target == link) found = true;
        }
        closedir(fds);
        if (found) break;
    }
    closedir(proc);
    return found;
}

} // namespace

bool TSubprocess::OwnsPort(int Port, int TimeoutMs) const {
    const auto deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    while (TClock::now() < deadline && !Exited()) {
        const unsigned long inode = ListenerInode(Port);
        // Both checks are needed: the inode shows a socket listens on the port, the group scan
        // shows it is this child's and not another program's that took the same port.
        if (inode != 0 && GroupHoldsSocket(FPid, inode)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool TSubprocess::StartListening(const std::string& Program,
                                 const std::function<std::vector<std::string>(int Port)>& ArgsForPort,
                                 const std::vector<std::string>& Env, int TimeoutMs) {
    FPort = 0;
    for (int Attempt = 0; Attempt < StartAttempts; ++Attempt) {
        const int Port = FreeLoopbackPort();
        if (Port == 0) {
            FError = std::string("no free loopback port: ") + std::strerror(errno);
            return false;
        }
        // ArgsForPort runs anew for each attempt, so a fixture that writes its configuration there
        // gets each new port.
        if (!Start(Program, ArgsForPort(Port), Env)) return false;
        if (WaitForPort(Port, TimeoutMs) && OwnsPort(Port, TimeoutMs)) {
            FPort = Port;
            return true;
        }
        const bool Died = Exited();
        const std::string Reason = FError;
        Stop();
        FError = Reason;
        // The reason is kept across Stop; only a child that died is started again on a new port,
        // at most three times in all.
        if (!Died) return false;
    }
    return false;
}

bool TSubprocess::Exited() const {
    siginfo_t Info{};
    return waitid(P_PID, static_cast<id_t>(FPid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           Info.si_pid == FPid;
}

bool TSubprocess::Running() const {
    return FPid > 0 && !Exited();
}

void TSubprocess::Stop(int GraceMs) {
    if (FPid <= 0) return;
    // The negative pid sends the signal to the whole process group, including workers the server
    // forked.
    kill(-FPid, SIGTERM);
    const auto Deadline = TClock::now() + std::chrono::milliseconds(GraceMs);
    while (!Exited() && TClock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The child is not reaped yet, so the group id is still ours: workers that outlived it go too.
    kill(-FPid, SIGKILL);
    int Status = 0;
    while (waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    FPort = 0;
}

std::string TSubprocess::Log() const {
    return ReadTextFile(LogPath());
}

std::string FindProgram(const std::string& Name) {
    const char* Path = std::getenv("PATH");
    // Without PATH the search uses /usr/bin and /bin; an empty entry, as in "a::b", means the
    // current folder.
    std::istringstream Folders(Path ? Path : "/usr/bin:/bin");
    std::string Folder;
    while (std::getline(Folders, Folder, ':')) {
        const std::string Candidate = (Folder.empty() ? "." : Folder) + "/" + Name;
        if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
    }
    return {};
}

std::string ReadTextFile(const std::string& Path) {
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Text;
    // An unopened file yields no characters, so the result is empty rather than an error.
    Text << File.rdbuf();
    return Text.str();
}

} // namespace dodad::test
