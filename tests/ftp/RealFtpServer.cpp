#include "ftp/RealFtpServer.h"

#include <sys/stat.h>

namespace dodad::test {

const char* ServerName(TServerKind Kind) {
    return Kind == TServerKind::PyFtpd ? "PyFtpd" : "Vsftpd";
}

TRealFtpServer::TRealFtpServer(TServerKind Kind, const TFtpServerOptions& Options) : FKind(Kind) {
    if (Kind == TServerKind::PyFtpd) {
        auto server = std::make_unique<TPyFtpd>(Options);
        // pyftpdlib's user writes anywhere in its root; a folder of the same name as vsftpd's keeps
        // the tests alike.
        mkdir((server->UserRoot() + "/incoming").c_str(), 0755);
        FServer = std::move(server);
    } else {
        FServer = std::make_unique<TVsftpd>(Options);
    }
}

std::string TRealFtpServer::UserName() const {
    return FKind == TServerKind::PyFtpd ? TPyFtpd::User : "anonymous";
}

std::string TRealFtpServer::PassWord() const {
    return FKind == TServerKind::PyFtpd ? TPyFtpd::Password : "guest@example.org";
}

std::string TRealFtpServer::WriteDir() const {
    return FKind == TServerKind::PyFtpd ? "/incoming" : FServer->RemotePath("incoming");
}

std::string TRealFtpServer::LocalWriteDir() const {
    if (FKind == TServerKind::PyFtpd) return static_cast<TPyFtpd&>(*FServer).UserRoot() + "/incoming";
    return static_cast<TVsftpd&>(*FServer).IncomingDir();
}

bool TRealFtpServer::PutWritable(const std::string& Name, const std::string& Bytes) const {
    // vsftpd works as the ftp account, which must be able to write to a file the test made.
    const std::string path = Local(Name);
    return PutServedFile(path, Bytes) && chmod(path.c_str(), 0666) == 0;
}

} // namespace dodad::test
