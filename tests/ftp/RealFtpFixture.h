// The engine's fixture for tests against the real servers: logging in, running a request to its
// end, and contents that catch any change of a byte.
#pragma once

#include "ftp/FtpClientFixture.h"
#include "ftp/RealFtpServer.h"

#include <string>

namespace dodad::test {

bool Exists(const std::string& Path);

// Size bytes holding every byte value, CR and LF alone and in pairs included, in no simple order.
std::string BinaryContent(size_t Size);

class RealFtpTest : public FtpClientTest {
protected:
    // Connects with the login of Server that may write.
    bool Login(const TRealFtpServer& Server) {
        Ftp.SetUserName(Server.UserName());
        Ftp.SetPassWord(Server.PassWord());
        return Connect(Server.Port());
    }

    // Runs a request of the engine to its end: true when it ended without an error.
    bool Succeeds(void (TCustomFtpCli::*Request)()) {
        return Run([&] { (Ftp.*Request)(); }, 20000) && Done.back().Error == 0;
    }

    // The error the request ended with; -1 when it did not end.
    int ErrorOf(void (TCustomFtpCli::*Request)()) {
        return Run([&] { (Ftp.*Request)(); }, 20000) ? Done.back().Error : -1;
    }

    // The commands the engine sent, in order, without their "> ".
    std::vector<std::string> Sent() const {
        std::vector<std::string> commands;
        for (const auto& line : Log)
            if (line.rfind("> ", 0) == 0) commands.push_back(line.substr(2));
        return commands;
    }
};

} // namespace dodad::test
