/*
 * Launch checks that the program is executable, then starts it on a free loopback port through
 * FProcess; Error turns the recorded state into one message, adding the process log and the
 * subclass's diagnostics.
 */
#include "support/ServerFixture.h"

#include <unistd.h>

namespace dodad::test {

void TServerFixture::Launch(const std::string& Program,
                            const std::function<std::vector<std::string>(int Port)>& ArgsForPort,
                            const std::vector<std::string>& Env) {
    FInstalled = access(Program.c_str(), X_OK) == 0;
    if (!FInstalled) {
        FError = Program + " is not installed (scripts/setup installs it)";
        return;
    }
    FStarted = FProcess.StartListening(Program, ArgsForPort, Env);
    if (!FStarted) FError = Program + ": " + FProcess.Error();
}

std::string TServerFixture::Error() const {
    // A missing program reports only its reason, because no process ran and there is no log to
    // add.
    if (!FInstalled) return FError;
    if (Ok()) return {};
    std::string Text = FError.empty() ? "the server has stopped" : FError;
    const std::string Output = FProcess.Log();
    if (!Output.empty()) Text += "\n--- output ---\n" + Output;
    const std::string More = MoreDiagnostics();
    if (!More.empty()) Text += "\n" + More;
    return Text;
}

} // namespace dodad::test
