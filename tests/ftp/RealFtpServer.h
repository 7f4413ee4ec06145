// A real FTP server together with the login that may write on it, so that one test can run over
// both servers: pyftpdlib's user dodad and vsftpd's anonymous login, each writing in a folder
// "incoming" of its home.
#pragma once

#include "support/FtpServers.h"

#include <memory>
#include <ostream>
#include <string>

namespace dodad::test {

enum class TServerKind { PyFtpd, Vsftpd };

const char* ServerName(TServerKind Kind);
inline void PrintTo(TServerKind Kind, std::ostream* Os) {
    *Os << ServerName(Kind);
}

class TRealFtpServer {
public:
    explicit TRealFtpServer(TServerKind Kind, const TFtpServerOptions& Options = {});

    TServerKind Kind() const { return FKind; }
    TFtpServer& Server() const { return *FServer; }
    int Port() const { return FServer->Port(); }
    // The login that may write.
    std::string UserName() const;
    std::string PassWord() const;
    // The folder that login writes to: the server's name for it, and the local folder it is.
    std::string WriteDir() const;
    std::string LocalWriteDir() const;
    std::string Remote(const std::string& Name) const { return WriteDir() + "/" + Name; }
    std::string Local(const std::string& Name) const { return LocalWriteDir() + "/" + Name; }
    // Puts a file the server's login may also overwrite, append to and delete.
    bool PutWritable(const std::string& Name, const std::string& Bytes) const;

private:
    TServerKind FKind;
    std::unique_ptr<TFtpServer> FServer;
};

} // namespace dodad::test
