// The engine's data connection: the PORT or PASV step, REST, the receiving data commands (LIST,
// NLST, RETR) and the sending ones (STOR, APPE), progress, and the end of a transfer.
#include "ftp/FtpCli.h"

#include "ftp/FtpReply.h"
#include "ftp/FtpSizes.h"
#include "platform/Ticks.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string Dotted(const sockaddr_in& Address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &Address.sin_addr, text, sizeof text);
    return text;
}

} // namespace

// ---- PORT / PASV

void TCustomFtpCli::PortStep() {
    if (!CheckReady()) return;
    if (!FConnected) {
        HandleError("FTP component not connected");
        return;
    }
    if (!FHighLevelFlag) FRequestType = rqPort;
    // A reply of an earlier PASV names a port of an earlier transfer: only this step's reply counts.
    FPasvResponse.clear();
    TWSocket& data = *FDataSocket;
    if (data.State() != wsClosed) data.Abort();
    data.OnSessionAvailable = nullptr;
    data.OnSessionClosed = nullptr;
    data.OnDataAvailable = nullptr;
    data.OnDataSent = nullptr;
    data.OnSessionConnected = nullptr;
    // A server may connect as soon as it has the PORT (pyftpdlib does), before the data command
    // says which way the bytes go: the connection waits in the listen queue until that command.
    FAcceptPending = false;
    if (!FPassive) data.OnSessionAvailable = [this](TCustomWSocket*, uint16_t) { FAcceptPending = true; };
    std::string command = "PASV";
    try {
        data.SetSocksServer("");
        data.SetProto("tcp");
        data.SetAddr("0.0.0.0");
        data.SetPort("0");
        if (!FPassive) {
            data.SetLingerOnOff(wsLingerOn);
            data.SetLingerTimeout(10);
            data.Listen();
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            data.SockName(bound, length);
            const uint16_t port = ntohs(bound.sin_port);
            sockaddr_in local{};
            length = sizeof local;
            FControlSocket->SockName(local, length);
            command = FDnsResult == "127.0.0.1" ? FtpReply::PortCommand("127.0.0.1", port)
                                                : FtpReply::PortCommand(Dotted(local), port);
        }
    } catch (const std::exception& E) {
        FailRequest(550, "550 " + ExceptionName(E) + ": " + E.what());
        ArmCompletion();
        TriggerRequestDone(550);
        return;
    }
    FByteCount = 0;
    ExecAsync(rqPort, ftpFctPort, command, {200, 227});
}

bool TCustomFtpCli::ConnectPassive(int ErrorCode) {
    std::string offered;
    const auto port = FtpReply::PassivePort(FPasvResponse, &offered);
    if (!port) {
        // No data connection can be made: a data-connection failure, whichever way the bytes go.
        FailRequest(550, "550 Unusable passive reply: '" + FPasvResponse + "'");
        Display("! " + FLastResponse);
        FDataSocket->Close();
        TriggerRequestDone(550);
        return false;
    }
    const std::string code = std::to_string(ErrorCode);
    // The data connection goes where the control connection went: an address in the reply could
    // send it anywhere (to another host, or to a service behind the firewall).
    const std::string target = FDnsResult;
    if (offered != target && !UsesSocks())
        Display("! Passive reply names " + offered + "; connecting to " + target + " instead");
    TWSocket& data = *FDataSocket;
    try {
        ApplySocks(data);
        data.SetAddr(target);
        data.SetPort(std::to_string(*port));
        data.SetLocalAddr(FLocalAddr);
        data.SetLingerOnOff(wsLingerOff);
        data.SetLingerTimeout(0);
        data.SetComponentOptions({wsoNoReceiveLoop});
        data.OnSessionConnected = [this](TCustomWSocket*, uint16_t Error) {
            FReceiving ? DataSessionConnected(Error) : UploadSessionConnected(Error);
        };
        data.Connect();
    } catch (const std::exception& E) {
        FailRequest(ErrorCode, code + " " + ExceptionName(E) + ": " + E.what());
        data.Close();
        TriggerRequestDone(static_cast<uint16_t>(ErrorCode));
        return false;
    }
    return true;
}

bool TCustomFtpCli::AcceptFromControlPeer(TSocket& Accepted) {
    Accepted = FDataSocket->Accept();
    if (Accepted == INVALID_SOCKET) return false;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const std::string from =
        getpeername(Accepted, reinterpret_cast<sockaddr*>(&peer), &length) == 0 ? Dotted(peer) : "";
    if (from != FDnsResult) {
        // Only the server may bring the data: anybody else who reached the port first is turned away.
        Display("! Data connection from " + from + " refused: the server is " + FDnsResult);
        close(Accepted);
        return false;
    }
    return true;
}

// ---- REST

void TCustomFtpCli::DoRest() {
    if (!CheckReady()) return;
    if (!FConnected) {
        HandleError("FTP component not connected");
        return;
    }
    // A local file that does not exist yet has nothing to resume: a download then starts at 0.
    if (FRequestType != rqRestPut && FRequestType != rqSessionRestPut &&
        !FOptions.Contains(ftpNoAutoResumeAt))
        FResumeAt = std::max<int64_t>(TLocalFile::FileSize(FLocalFileName), 0);
    if (FResumeAt > 0) {
        const std::string command = "REST " + std::to_string(FResumeAt);
        // Inside a resumed transfer, whatever the answer, the transfer goes on: from the offset
        // after 350, from the start otherwise (a server without REST must not fail it). Alone,
        // a refusal is the request's result.
        if (FHighLevelFlag)
            ExecAsync(rqRest, ftpFctRest, command, {AnyReply}, &TCustomFtpCli::NextRest);
        else
            ExecAsync(rqRest, ftpFctRest, command, {}, &TCustomFtpCli::NextRest);
        return;
    }
    // Nothing to resume: the step succeeds without a command, reported from the loop like any
    // other completion, never from inside this call.
    if (!FHighLevelFlag) FRequestType = rqRest;
    FFctPrv = ftpFctRest;
    FStatusCode = 0;
    FRequestResult = 0;
    ArmCompletion();
    // The completion belongs to this step alone: a command started before it is handled (a
    // QUIT or ABOR, even from the state change below) ends by its own reply.
    const uint64_t step = FCommandSerial;
    FErrorMessage.clear();
    SetState(ftpAwaitingReply);
    FWindow->PostMessage(WM_FTP_STEP_DONE, static_cast<uintptr_t>(step));
}

void TCustomFtpCli::NextRest() {
    // Only a 350 says where the server will start: any other answer must not leave an offset that
    // a later download would write at or an upload would read from.
    if (FStatusCode != 350) FResumeAt = 0;
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

// ---- Receiving: LIST, NLST, RETR

void TCustomFtpCli::DataReceive(const std::string& Verb, TFtpRequest RqType, TFtpFct Fct) {
    if (!CheckReady()) return;
    if (!FConnected) {
        HandleError(Verb + ": not connected");
        return;
    }
    if (FLocalFileName.empty() && !FDisplayFileFlag) {
        HandleError("LocalFileName empty");
        return;
    }
    if (!ArgumentsValid({&FHostFileName})) return;
    if (!FHighLevelFlag) FRequestType = RqType;
    FFctPrv = Fct;
    FReceiving = true;
    FGoAhead = FFinalReplied = FDataClosed = false;
    ArmCompletion();
    FByteCount = 0;
    FDataCloseError = 0;
    FLocalError.clear();
    FErrorMessage.clear();
    FDisplayPartial.clear();
    FDataVerb = Verb;
    // A listing is made afresh every time: only a download resumes where a REST left it.
    if (Fct != ftpFctGet) FResumeAt = 0;
    FDataSocket->OnSessionAvailable = [this](TCustomWSocket*, uint16_t Error) {
        DataSessionAvailable(Error);
    };

    FEmptyDue = false;
    if (!FDisplayFileFlag) {
        // Opened now, so that a file that cannot be written fails before anything is sent. A
        // download empties the file it replaces only when the server sends it: a refusal leaves
        // the user's file as it was. A listing file is the program's own, made afresh each time.
        bool opened = false;
        if (FResumeAt > 0)
            opened = FLocalFile.OpenWriteAt(FLocalFileName, ShareMode(), FResumeAt);
        else if (Fct == ftpFctGet)
            opened = FEmptyDue = FLocalFile.OpenWrite(FLocalFileName, ShareMode());
        else
            opened = FLocalFile.Create(FLocalFileName, ShareMode());
        if (!opened) {
            FailRequest(550, "Unable to open local file " + FLocalFileName);
            FDataSocket->Close();
            TriggerRequestDone(550);
            return;
        }
    }
    FNext = &TCustomFtpCli::NextGetDataCommand;
    SetState(ftpAwaitingReply);
    if (FPassive) {
        // The command follows once the data connection stands: sent before, a failed connection
        // would leave the server's answer to it on its way to the next request.
        ConnectPassive(550);
        return;
    }
    SendReceiveCommand();
    TakePendingConnection();
}

void TCustomFtpCli::SendReceiveCommand() {
    SetState(ftpAwaitingReply);
    SendCommand(FHostFileName.empty() ? FDataVerb : FDataVerb + " " + FHostFileName);
}

void TCustomFtpCli::NextGetDataCommand() {
    Display("< " + FLastResponse);
    const int code = FStatusCode;
    const bool final = code == 125 || code == 226 || code == 250;
    if (!FGoAhead) {
        if (code == 125 || code / 10 == 15) {
            FGoAhead = true;
            EmptyLocalFileIfDue();
            return;
        }
        // A server that answers the data command with its final reply at once has nothing to add.
        if (code != 226 && code != 250) {
            FRequestResult = code;
            SetErrorMessage();
            FDataSocket->Close();
            FLocalFile.Close();
            FResumeAt = 0;
            TriggerRequestDone(static_cast<uint16_t>(code));
            return;
        }
        FGoAhead = true;
        EmptyLocalFileIfDue();
    }
    if (!final) {
        FRequestResult = code;
        SetErrorMessage();
        KeepReceivedData();
        FLocalFile.Close();
        FDataSocket->Close();
        Display("! RETR/LIST/NLST Failed");
        TriggerRequestDone(static_cast<uint16_t>(code));
        return;
    }
    FFinalReplied = true;
    if (FDataClosed) TransferEnd();
}

void TCustomFtpCli::TakePendingConnection() {
    // The socket announces a waiting connection once, until it is accepted. The request may have
    // ended as its command went out (a reset): the listening socket is closed then, and nothing
    // is left to take.
    if (!FAcceptPending || FDataSocket->State() != wsListening) return;
    FAcceptPending = false;
    FDataSocket->OnSessionAvailable(FDataSocket.get(), 0);
}

void TCustomFtpCli::DataSessionAvailable(uint16_t) {
    TSocket accepted = INVALID_SOCKET;
    if (!AcceptFromControlPeer(accepted)) return;
    TWSocket& data = *FDataSocket;
    data.Close(); // the listening socket: one data connection per transfer
    data.OnSessionClosed = [this](TCustomWSocket*, uint16_t Error) { DataSessionClosed(Error); };
    data.OnDataAvailable = [this](TCustomWSocket*, uint16_t Error) { DataAvailable(Error); };
    data.Dup(accepted);
    data.SetComponentOptions({wsoNoReceiveLoop});
    FStartTime = GetTickCount();
}

void TCustomFtpCli::DataSessionConnected(uint16_t Error) {
    if (Error != 0) {
        FailRequest(550, "Unable to establish data connection, error #" + std::to_string(Error));
        FDataSocket->Close();
        TriggerRequestDone(550);
        return;
    }
    FDataSocket->OnSessionClosed = [this](TCustomWSocket*, uint16_t E) { DataSessionClosed(E); };
    FDataSocket->OnDataAvailable = [this](TCustomWSocket*, uint16_t E) { DataAvailable(E); };
    FStartTime = GetTickCount();
    SendReceiveCommand();
}

bool TCustomFtpCli::ProgressAborted() {
    bool abort = false;
    TriggerProgress(FByteCount + FResumeAt, abort);
    if (!abort) return false;
    Display("! Abort requested");
    // The server may have sent (or taken) everything already and answer 226: the file is cut all
    // the same.
    FLocalError = "426 Operation aborted.";
    FDataSocket->Close();
    return true;
}

void TCustomFtpCli::DataAvailable(uint16_t) {
    if (ProgressAborted()) return;
    TWSocket& data = *FDataSocket;
    const int64_t n = data.Receive(FTransferBuffer.get(), static_cast<int64_t>(FtpTransferBlockSize));
    if (n > 0) {
        FByteCount += n;
        if (FLocalFile.IsOpen() && !WriteReceived(FTransferBuffer.get(), n)) data.Shutdown(SHUT_RDWR);
        if (FDisplayFileFlag) DisplayFileLines(FTransferBuffer.get(), n, false);
    } else if (n < 0 && data.State() == wsConnected && data.LastError() != 10035) {
        Display("! Data: Receive error " + std::to_string(data.LastError()));
        data.Shutdown(SHUT_RDWR);
    }
}

bool TCustomFtpCli::EmptyLocalFileIfDue() {
    if (!FEmptyDue || !FLocalFile.IsOpen()) return true;
    FEmptyDue = false;
    if (FLocalFile.Truncate()) {
        if (FDataClosed) FLocalFile.Close(); // an empty file: nothing more will come
        return true;
    }
    Display("! Error writing local file");
    FLocalError = "550 Error writing local file " + FLocalFileName;
    FLocalFile.Close();
    return false;
}

bool TCustomFtpCli::WriteReceived(const char* Data, int64_t Len) {
    // The bytes may come before the go-ahead reply has been read: they empty the file first.
    if (!EmptyLocalFileIfDue()) return false;
    if (FLocalFile.Write(Data, Len)) return true;
    Display("! Error writing local file");
    FLocalError = "550 Error writing local file " + FLocalFileName;
    FLocalFile.Close();
    return false;
}

void TCustomFtpCli::KeepReceivedData() {
    // What already arrived belongs in the file even when the transfer failed: a resumed download
    // can start from it.
    if (!FReceiving || !FLocalFile.IsOpen()) return;
    for (;;) {
        const int64_t n =
            FDataSocket->Receive(FTransferBuffer.get(), static_cast<int64_t>(FtpTransferBlockSize));
        if (n <= 0 || !WriteReceived(FTransferBuffer.get(), n)) break;
        FByteCount += n;
    }
}

void TCustomFtpCli::DisplayFileLines(const char* Data, int64_t Len, bool Flush) {
    // Lines are assembled across receptions, so a line cut by the network still shows whole; a
    // line that reaches the size limit goes out as it stands, so a listing without line ends
    // costs neither unbounded memory nor a new scan of what came before.
    const auto deliver = [this] {
        if (FDisplayPartial.empty()) return; // runs of CR and LF give no empty lines
        std::string line = std::move(FDisplayPartial);
        FDisplayPartial.clear();
        DisplayFile(line);
    };
    const char* next = Data;
    const char* const end = Data + Len;
    while (next < end) {
        const size_t room = FtpDisplayLineSize - FDisplayPartial.size();
        const char* const stop = next + std::min(room, static_cast<size_t>(end - next));
        const char* const lineEnd = std::find_if(next, stop, [](char c) { return c == '\r' || c == '\n'; });
        FDisplayPartial.append(next, lineEnd);
        if (lineEnd < stop) {
            deliver();
            next = lineEnd + 1;
            continue;
        }
        next = stop;
        if (FDisplayPartial.size() >= FtpDisplayLineSize) deliver();
    }
    if (Flush) deliver();
}

void TCustomFtpCli::DataSessionClosed(uint16_t Error) {
    if (FDisplayFileFlag && FReceiving) DisplayFileLines("", 0, true);
    // Before the go-ahead, an empty transfer and a refusal look alike here: the file stays open
    // until the reply says whether it is to be emptied.
    if (!FEmptyDue) FLocalFile.Close();
    FDataClosed = true;
    FDataCloseError = Error;
    if (FFinalReplied) TransferEnd();
}

// ---- Sending: STOR, APPE

void TCustomFtpCli::DataSend(const std::string& Verb, TFtpRequest RqType, TFtpFct Fct) {
    if (!CheckReady()) return;
    if (!FConnected) {
        HandleError("STOR/APPE: not connected");
        return;
    }
    if (FLocalFileName.empty()) {
        HandleError("LocalFileName empty");
        return;
    }
    if (!ArgumentsValid({&FHostFileName})) return;
    if (!FHighLevelFlag) FRequestType = RqType;
    FFctPrv = Fct;
    FReceiving = false;
    FGoAhead = FFinalReplied = FDataClosed = FDataEstablished = FEof = FSendStarted = false;
    ArmCompletion();
    FStartTime = 0;
    FByteCount = 0;
    FDataCloseError = 0;
    FLocalError.clear();
    FDataVerb = Verb;

    bool cancel = false;
    TriggerReadyToTransmit(cancel);
    if (cancel) {
        FErrorMessage = "426 Transmit cancelled by application";
        FStatusCode = 426;
        FRequestResult = 426;
        Display("! " + FErrorMessage);
        TriggerRequestDone(426);
        return;
    }
    FDataSocket->OnSessionAvailable = [this](TCustomWSocket*, uint16_t Error) {
        UploadSessionAvailable(Error);
    };
    if (!FLocalFile.OpenRead(FLocalFileName, ShareMode(), FResumeAt)) {
        FErrorMessage = "426 Unable to open local file " + FLocalFileName;
        FStatusCode = 426;
        FRequestResult = 426;
        Display("! " + FErrorMessage);
        FDataSocket->Close();
        TriggerRequestDone(426);
        return;
    }
    FNext = &TCustomFtpCli::NextPutDataCommand;
    FErrorMessage.clear();
    SetState(ftpAwaitingReply);
    if (FPassive) {
        ConnectPassive(426); // the command follows once the data connection stands
        return;
    }
    SendCommand(Verb + " " + FHostFileName);
    TakePendingConnection();
}

void TCustomFtpCli::NextPutDataCommand() {
    Display("< " + FLastResponse);
    const int code = FStatusCode;
    if (!FGoAhead) {
        // A server that answers the data command with its final reply at once has taken that
        // reply as its go-ahead too: the file goes, and the data close ends the transfer.
        const bool finalFirst = code == 226 || code == 250;
        if (code == 150 || code == 125 || finalFirst) {
            FGoAhead = true;
            if (finalFirst) {
                FFinalReplied = true;
                if (FDataClosed) {
                    TransferEnd();
                    return;
                }
            }
            if (FPassive) {
                FDataSocket->OnDataSent = [this](TCustomWSocket*, uint16_t Error) { SendNextBlock(Error); };
                StartSending();
            } else if (FDataEstablished && !FSendStarted) {
                FSendStarted = true;
                FWindow->PostMessage(WM_FTP_SENDDATA);
            }
            return;
        }
        FRequestResult = code;
        SetErrorMessage();
        FDataSocket->Close();
        FLocalFile.Close();
        FResumeAt = 0;
        TriggerRequestDone(static_cast<uint16_t>(code));
        return;
    }
    if (code != 226 && code != 250) {
        FRequestResult = code;
        SetErrorMessage();
        FLocalFile.Close();
        FDataSocket->Close();
        Display("! STOR Failed");
        TriggerRequestDone(static_cast<uint16_t>(code));
        return;
    }
    FFinalReplied = true;
    if (FDataClosed) TransferEnd();
}

void TCustomFtpCli::DiscardData(uint16_t) {
    char scratch[FtpDiscardSize];
    FDataSocket->Receive(scratch, sizeof scratch);
}

void TCustomFtpCli::UploadSessionAvailable(uint16_t) {
    TSocket accepted = INVALID_SOCKET;
    if (!AcceptFromControlPeer(accepted)) return;
    TWSocket& data = *FDataSocket;
    data.Close();
    data.OnSessionClosed = [this](TCustomWSocket*, uint16_t Error) { DataSessionClosed(Error); };
    data.OnDataAvailable = [this](TCustomWSocket*, uint16_t Error) { DiscardData(Error); };
    data.OnDataSent = [this](TCustomWSocket*, uint16_t Error) { SendNextBlock(Error); };
    // Before the adoption, which applies it: closing the listener brought back the default
    // (on, 0 seconds), an abortive close that would cut the end of the upload.
    data.SetLingerOnOff(wsLingerOff);
    data.SetLingerTimeout(10);
    data.Dup(accepted);
    data.SetComponentOptions({wsoNoReceiveLoop});
    int sendBuffer = 0;
    socklen_t length = sizeof sendBuffer;
    if (getsockopt(data.HSocket(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length) != 0) {
        // A connection whose options cannot be read cannot be trusted with the file: the request
        // ends here rather than waiting for a go-ahead it could never follow.
        const std::string text = "winsock.getsockopt(SO_SNDBUF) failed";
        FailRequest(550, "550 " + text);
        TriggerRequestDone(550);
        HandleError(text);
        return;
    }
    FDataEstablished = true;
    if (FGoAhead && !FSendStarted) {
        FSendStarted = true;
        FWindow->PostMessage(WM_FTP_SENDDATA);
    }
}

void TCustomFtpCli::UploadSessionConnected(uint16_t Error) {
    if (Error != 0) {
        FailRequest(550, "Unable to establish data connection, error #" + std::to_string(Error));
        FDataSocket->Close();
        FLocalFile.Close();
        TriggerRequestDone(550);
        return;
    }
    FDataSocket->OnSessionClosed = [this](TCustomWSocket*, uint16_t E) { DataSessionClosed(E); };
    FDataSocket->OnDataAvailable = [this](TCustomWSocket*, uint16_t E) { DiscardData(E); };
    FDataSocket->OnDataSent = nullptr;
    FDataEstablished = true;
    FStartTime = GetTickCount();
    SetState(ftpAwaitingReply);
    SendCommand(FDataVerb + " " + FHostFileName);
}

void TCustomFtpCli::StartSending() {
    FSendStarted = true;
    FStartTime = GetTickCount();
    SendNextBlock(0);
}

void TCustomFtpCli::SendNextBlock(uint16_t Error) {
    if (!FLocalFile.IsOpen()) return;
    if (ProgressAborted()) return;
    if (Error != 0) {
        Display("! Error #" + std::to_string(Error) + " sending data");
        FDataSocket->Close();
        return;
    }
    // One block in flight: a notification that comes while a block is still queued waits its turn.
    if (FEof || !FGoAhead || !FDataEstablished || FDataSocket->BufferedByteCount() > 0) return;
    const int64_t n = FLocalFile.Read(FTransferBuffer.get(), static_cast<int64_t>(FtpUploadBlockSize));
    if (n < 0) {
        Display("! Error reading file");
        FLocalError = "426 Error reading local file " + FLocalFileName;
        FDataSocket->Close();
        return;
    }
    if (n == 0) {
        // Everything is queued and the queue has drained: the close tells the server the file ended.
        FEof = true;
        FDataSocket->CloseLater();
        return;
    }
    FByteCount += n;
    FDataSocket->Send(FTransferBuffer.get(), n);
}

// ---- End of a transfer

void TCustomFtpCli::TransferEnd() {
    TransferSummary();
    FResumeAt = 0;
    int result = FDataCloseError;
    // The server may stop reading before the end of the file (a quota, say) and still call the
    // transfer complete: what it holds is not the file.
    if (FLocalError.empty() && result == 0 && !FReceiving && !FEof)
        FLocalError = "426 Data connection closed before the end of the file";
    if (!FLocalError.empty()) {
        // The server saw a whole transfer, but the local file did not get (or give) every byte.
        result = std::stoi(FLocalError.substr(0, 3));
        FailRequest(result, FLocalError);
    }
    FRequestResult = result;
    TriggerRequestDone(static_cast<uint16_t>(result));
}
