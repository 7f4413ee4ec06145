// The engine's request catalogue: each request sets its step and starts its command, or starts
// the sequencer with its steps.
#include "ftp/FtpCli.h"

#include <strings.h>

namespace {

// Compares case-insensitively with POSIX strcasecmp, so "FTP" matches "ftp".
bool SameText(const std::string& A, const char* B) {
    return strcasecmp(A.c_str(), B) == 0;
}

} // namespace

void TCustomFtpCli::User() {
    if (FUserName.empty()) {
        HandleError("UserName emtpy");
        return;
    }
    std::string command = "USER " + FUserName;
    // In proxy mode the target host rides in the user name, and the port is added only when it is
    // neither "ftp" nor "21" in any letter case: user "u", host "h" and port "2121" give "USER
    // u@h:2121", while port "21" gives "USER u@h".
    if (FConnectionType == ftpProxy) {
        command += "@" + FHostName;
        if (!SameText(FPort, "ftp") && !SameText(FPort, "21")) command += ":" + FPort;
    }
    ExecAsync(rqUser, ftpFctUser, command, {331, 230});
}

void TCustomFtpCli::Pass() {
    // An empty password stops the request through HandleError before anything is sent; User and
    // Cwd check their own field the same way.
    if (FPassWord.empty()) {
        HandleError("Password emtpy");
        return;
    }
    ExecAsync(rqPass, ftpFctPass, "PASS " + FPassWord, {230});
}

void TCustomFtpCli::Cwd() {
    if (FHostDirName.empty()) {
        HandleError("HostDirName emtpy");
        return;
    }
    ExecAsync(rqCwd, ftpFctCwd, "CWD " + FHostDirName, {200, 250, 257});
}

void TCustomFtpCli::Cdup() {
    ExecAsync(rqCdup, ftpFctCDup, "CDUP", {250, 257});
}
void TCustomFtpCli::Pwd() {
    ExecAsync(rqPwd, ftpFctPwd, "PWD", {250, 257});
}
void TCustomFtpCli::Syst() {
    ExecAsync(rqSyst, ftpFctSyst, "SYST", {215});
}
void TCustomFtpCli::Abor() {
    ExecAsync(rqAbor, ftpFctAbor, "ABOR", {});
}
void TCustomFtpCli::Mkd() {
    // Mkd, Rmd, Dele and Rnfr all take their argument from FHostFileName, which must be set before
    // the call.
    ExecAsync(rqMkd, ftpFctMkd, "MKD " + FHostFileName, {250, 257});
}
void TCustomFtpCli::Rmd() {
    ExecAsync(rqRmd, ftpFctRmd, "RMD " + FHostFileName, {250, 257});
}
void TCustomFtpCli::Dele() {
    ExecAsync(rqDele, ftpFctDele, "DELE " + FHostFileName, {250, 257});
}
void TCustomFtpCli::Rnfr() {
    ExecAsync(rqRnfr, ftpFctRenFrom, "RNFR " + FHostFileName, {350});
}
void TCustomFtpCli::Rnto() {
    // The new name comes from FLocalFileName, not FHostFileName, so a rename needs the old name in
    // FHostFileName and the new one in FLocalFileName.
    ExecAsync(rqRnto, ftpFctRenTo, "RNTO " + FLocalFileName, {200, 250, 257});
}
void TCustomFtpCli::Quote() {
    // FLocalFileName is sent whole as the command line, with no verb added.
    ExecAsync(rqQuote, ftpFctQuote, FLocalFileName, {});
}
void TCustomFtpCli::TypeSet() {
    ExecAsync(rqTypeSet, ftpFctTypeSet, std::string("TYPE ") + FType, {200});
}

void TCustomFtpCli::Size() {
    // Cleared first so that a SIZE that fails leaves 0 rather than an earlier result.
    FSizeResult = 0;
    ExecAsync(rqSize, ftpFctSize, "SIZE " + FHostFileName, {213});
}

void TCustomFtpCli::TypeBinary() {
    // SetBinary runs first, so whatever it changes is in place before TypeSet builds the TYPE
    // line.
    SetBinary(true);
    TypeSet();
}

void TCustomFtpCli::TypeAscii() {
    SetBinary(false);
    TypeSet();
}

void TCustomFtpCli::Rest() {
    DoRest();
}

void TCustomFtpCli::Retr() {
    // Retr, List and Nlst share DataReceive and differ only in the command word, request and step;
    // Stor and Appe do the same through DataSend.
    DataReceive("RETR", rqGet, ftpFctGet);
}
void TCustomFtpCli::List() {
    DataReceive("LIST", rqDir, ftpFctDir);
}
void TCustomFtpCli::Nlst() {
    DataReceive("NLST", rqLs, ftpFctLs);
}
void TCustomFtpCli::Stor() {
    DataSend("STOR", rqPut, ftpFctPut);
}
void TCustomFtpCli::Appe() {
    DataSend("APPE", rqAppend, ftpFctAppend);
}

// ---- Composite requests

void TCustomFtpCli::Connect() {
    // The step order follows the login dialogue: the connection first, then USER, then PASS.
    HighLevelAsync(rqConnect, {ftpFctOpen, ftpFctUser, ftpFctPass});
}
void TCustomFtpCli::Get() {
    // Each transfer lists ftpFctPort ahead of its transfer step; the restart variants place
    // ftpFctRest between the two.
    HighLevelAsync(rqGet, {ftpFctPort, ftpFctGet});
}
void TCustomFtpCli::Put() {
    HighLevelAsync(rqPut, {ftpFctPort, ftpFctPut});
}
void TCustomFtpCli::Append() {
    HighLevelAsync(rqAppend, {ftpFctPort, ftpFctAppend});
}
void TCustomFtpCli::Dir() {
    HighLevelAsync(rqDir, {ftpFctPort, ftpFctDir});
}
void TCustomFtpCli::Ls() {
    HighLevelAsync(rqLs, {ftpFctPort, ftpFctLs});
}
void TCustomFtpCli::Rename() {
    HighLevelAsync(rqRename, {ftpFctRenFrom, ftpFctRenTo});
}
void TCustomFtpCli::RestGet() {
    HighLevelAsync(rqRestGet, {ftpFctPort, ftpFctRest, ftpFctGet});
}
void TCustomFtpCli::RestPut() {
    HighLevelAsync(rqRestPut, {ftpFctPort, ftpFctRest, ftpFctPut});
}

void TCustomFtpCli::SessionReceive() {
    // Most session requests wrap their action steps between login (open, USER, PASS, then CWD) and
    // ftpFctQuit; the transfer sessions add ftpFctTypeSet before ftpFctPort, while the directory
    // and name listings do not.
    HighLevelAsync(rqSessionReceive, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctTypeSet,
                                      ftpFctPort, ftpFctGet, ftpFctQuit});
}

void TCustomFtpCli::SessionDirectory() {
    HighLevelAsync(rqSessionDirectory,
                   {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctPort, ftpFctDir, ftpFctQuit});
}

void TCustomFtpCli::SessionNames() {
    HighLevelAsync(rqSessionNames,
                   {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctPort, ftpFctLs, ftpFctQuit});
}

void TCustomFtpCli::SessionSystem() {
    // Unlike the other sessions, this one has no ftpFctCwd step.
    HighLevelAsync(rqSessionSystem, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctSyst, ftpFctQuit});
}

void TCustomFtpCli::SessionSize() {
    HighLevelAsync(rqSize, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctSize, ftpFctQuit});
}

void TCustomFtpCli::SessionRename() {
    // Needs FHostDirName, FHostFileName and FLocalFileName all set, since Cwd rejects an empty
    // folder name.
    HighLevelAsync(rqSessionRename,
                   {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctRenFrom, ftpFctRenTo, ftpFctQuit});
}

void TCustomFtpCli::SessionDele() {
    HighLevelAsync(rqSessionDele, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctDele, ftpFctQuit});
}

void TCustomFtpCli::SessionMkd() {
    HighLevelAsync(rqSessionMkd, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctMkd, ftpFctQuit});
}

void TCustomFtpCli::SessionRmd() {
    HighLevelAsync(rqSessionRmd, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctRmd, ftpFctQuit});
}

void TCustomFtpCli::SessionQuote() {
    HighLevelAsync(rqSessionQuote, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctQuote, ftpFctQuit});
}

void TCustomFtpCli::SessionTransmit() {
    HighLevelAsync(rqSessionTransmit, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctTypeSet,
                                       ftpFctPort, ftpFctPut, ftpFctQuit});
}

void TCustomFtpCli::SessionAppend() {
    HighLevelAsync(rqSessionTransmit, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctTypeSet,
                                       ftpFctPort, ftpFctAppend, ftpFctQuit});
}

void TCustomFtpCli::SessionRestGet() {
    HighLevelAsync(rqSessionRestGet, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctTypeSet,
                                      ftpFctPort, ftpFctRest, ftpFctGet, ftpFctQuit});
}

void TCustomFtpCli::SessionRestPut() {
    HighLevelAsync(rqSessionRestPut, {ftpFctOpen, ftpFctUser, ftpFctPass, ftpFctCwd, ftpFctTypeSet,
                                      ftpFctPort, ftpFctRest, ftpFctPut, ftpFctQuit});
}
