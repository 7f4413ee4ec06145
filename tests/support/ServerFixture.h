// Common ground of the fixtures that run a real server program on a free loopback port for one
// test: whether the program is installed, whether it started, its port, and why not.
#pragma once

#include "support/Subprocess.h"

#include <gtest/gtest.h>
#include <string>

namespace dodad::test {

class TServerFixture {
public:
    virtual ~TServerFixture() = default;
    TServerFixture(const TServerFixture&) = delete;
    TServerFixture& operator=(const TServerFixture&) = delete;

    // False when the program is missing (the test is then skipped with Error()).
    bool Installed() const { return FInstalled; }
    // True while the server runs and accepts connections on Port().
    bool Ok() const { return FStarted && FProcess.Running(); }
    // Why the server is not there, with what it wrote; empty when it runs.
    std::string Error() const;
    int Port() const { return FProcess.Port(); }
    // Stops the server now (the destructor does it otherwise); Ok() is false afterwards.
    void Stop() { FProcess.Stop(); }

protected:
    TServerFixture() = default;

    // Starts Program (an absolute path) with the arguments ArgsForPort gives for the chosen port.
    void Launch(const std::string& Program,
                const std::function<std::vector<std::string>(int Port)>& ArgsForPort,
                const std::vector<std::string>& Env = {});
    // For a server that needs more than its program (a library, an account): marks it not
    // installed, so that its tests are skipped with Why.
    void NotInstalled(const std::string& Why) {
        FInstalled = false;
        FError = Why;
    }
    // Texts added to Error(), such as the server's own log file.
    virtual std::string MoreDiagnostics() const { return {}; }

    TSubprocess FProcess;

private:
    bool FInstalled = false;
    bool FStarted = false;
    std::string FError;
};

} // namespace dodad::test

// Skips the test when the server's program is not installed (scripts/setup installs it) and fails
// it when the server did not start.
#define DODAD_REQUIRE_SERVER(Server)                                                                         \
    do {                                                                                                     \
        if (!(Server).Installed()) GTEST_SKIP() << (Server).Error();                                         \
        ASSERT_TRUE((Server).Ok()) << (Server).Error();                                                      \
    } while (false)
