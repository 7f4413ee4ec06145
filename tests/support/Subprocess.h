// A helper program (a test server) run as a child process of the test: in its own process group,
// output to a log file in a private temporary folder, stopped by its id with SIGTERM, then SIGKILL.
#pragma once

#include <QTemporaryDir>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dodad::test {

class TSubprocess {
public:
    TSubprocess();
    ~TSubprocess() { Stop(); }
    TSubprocess(const TSubprocess&) = delete;
    TSubprocess& operator=(const TSubprocess&) = delete;

    // The private folder (mode 0700, removed with the object) that holds the log; fixtures keep
    // their configuration and the server's own files here too. Ends with "/".
    std::string Folder() const;

    // Starts Program (a full path) with Args; Env entries "NAME=value" are set on top of the
    // test's environment. Standard input is /dev/null; standard output and error go to the log.
    bool Start(const std::string& Program, const std::vector<std::string>& Args,
               const std::vector<std::string>& Env = {});

    // Makes later starts open Path read-write (created when missing) as standard input instead of
    // /dev/null, for servers that write their fatal messages to file descriptor 0.
    void SetInputFile(const std::string& Path) { FInputFile = Path; }

    // Polls a connection to 127.0.0.1:Port every 20 ms until one is accepted (true), the child
    // exits, or TimeoutMs passes.
    bool WaitForPort(int Port, int TimeoutMs = DefaultStartTimeoutMs);
    // True once the child's process group holds the socket listening on Port; false when the child
    // exits first or TimeoutMs pass (another program took the port).
    bool OwnsPort(int Port, int TimeoutMs = DefaultStartTimeoutMs) const;

    // Starts Program listening on a free loopback port: ArgsForPort(Port) gives its arguments and
    // may write its configuration. A child that exits before its port accepts (another process took
    // the port first) is started again on a new port, up to three times.
    bool StartListening(const std::string& Program,
                        const std::function<std::vector<std::string>(int Port)>& ArgsForPort,
                        const std::vector<std::string>& Env = {}, int TimeoutMs = DefaultStartTimeoutMs);

    // SIGTERM to the child's process group, up to GraceMs for the child to exit, then SIGKILL to
    // whatever is left of the group; the child is reaped. Nothing happens when nothing runs.
    void Stop(int GraceMs = 5000);

    bool Running() const;
    pid_t Pid() const { return FPid; }
    int Port() const { return FPort; }
    // Why the last start failed, empty when it did not.
    const std::string& Error() const { return FError; }
    std::string LogPath() const { return Folder() + "output.log"; }
    // What the child wrote to its standard output and error.
    std::string Log() const;

    static constexpr int DefaultStartTimeoutMs = 10000;

private:
    // True once the child has exited; it stays a zombie until Stop reaps it, so its process
    // group id cannot be taken by another process meanwhile.
    bool Exited() const;

    QTemporaryDir FFolder;
    pid_t FPid = -1;
    int FPort = 0;
    std::string FError;
    std::string FInputFile;
};

// The full path of Name found on PATH, or empty.
std::string FindProgram(const std::string& Name);

// The contents of a file, or empty when it cannot be read.
std::string ReadTextFile(const std::string& Path);

} // namespace dodad::test
