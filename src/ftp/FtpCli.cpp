// The engine's core: the control connection, reply assembly and judging, the sequencer of
// composite requests, completion, opening, closing, aborting and waiting.
#include "ftp/FtpCli.h"

#include "ftp/FtpReply.h"
#include "ftp/FtpSizes.h"
#include "net/QuitWatch.h"
#include "net/WSocketErrors.h"
#include "platform/Ticks.h"
#include "platform/Wait.h"

#include <cctype>
#include <strings.h>
#include <typeinfo>

namespace {

std::string WinsockText(int Error) {
    return WSocketErrorDesc(Error) + " (Winsock error #" + std::to_string(Error) + ")";
}

// While an event handler runs, a request it starts is its own: that request's usage errors go to
// its caller, not to the composite step that happens to be starting, nor to the request whose
// call the handler runs in.
class TOutsideStep {
public:
    TOutsideStep(std::string*& Slot, int& Depth) : FSlot(Slot), FSaved(Slot), FDepth(Depth) {
        Slot = nullptr;
        ++Depth;
    }
    ~TOutsideStep() {
        FSlot = FSaved;
        --FDepth;
    }
    TOutsideStep(const TOutsideStep&) = delete;
    TOutsideStep& operator=(const TOutsideStep&) = delete;

private:
    std::string*& FSlot;
    std::string* const FSaved;
    int& FDepth;
};

// The requests that set the offset or transfer from it: only their failure makes it stale.
bool UsesOffset(TFtpRequest RqType) {
    switch (RqType) {
    case rqRest:
    case rqGet:
    case rqPut:
    case rqAppend:
    case rqRestGet:
    case rqRestPut:
    case rqSessionReceive:
    case rqSessionTransmit:
    case rqSessionRestGet:
    case rqSessionRestPut:
        return true;
    default:
        return false;
    }
}

// A command as a usage error shows it: the argument of PASS never appears.
std::string ShownCommand(const std::string& Cmd) {
    const size_t verb = Cmd.find_first_not_of(" \t");
    const bool pass = verb != std::string::npos && strncasecmp(Cmd.c_str() + verb, "PASS", 4) == 0 &&
                      (verb + 4 == Cmd.size() || !std::isalnum(static_cast<unsigned char>(Cmd[verb + 4])));
    return pass ? "PASS ****" : FtpReply::Visible(Cmd);
}

} // namespace

std::string TCustomFtpCli::ExceptionName(const std::exception& E) {
    if (const auto* socketError = dynamic_cast<const ESocketException*>(&E)) return socketError->ClassName();
    if (dynamic_cast<const FtpException*>(&E)) return "FtpException";
    return "Exception";
}

TCustomFtpCli::TCustomFtpCli()
    : FControlSocket(std::make_unique<TWSocket>()), FDataSocket(std::make_unique<TWSocket>()),
      FWindow(std::make_unique<THiddenWindow>()),
      FTransferBuffer(std::make_unique_for_overwrite<char[]>(FtpTransferBlockSize)) {
    FWindow->OnMessage = [this](unsigned Msg, uintptr_t WParam, intptr_t LParam) {
        try {
            WndProc(Msg, WParam, LParam);
        } catch (const std::exception& E) {
            HandleBackGroundException(E);
        }
    };
    FControlSocket->OnDnsLookupDone = [this](TCustomWSocket*, uint16_t Error) {
        ControlDnsLookupDone(Error);
    };
    FControlSocket->OnSessionConnected = [this](TCustomWSocket*, uint16_t Error) {
        ControlSessionConnected(Error);
    };
    FControlSocket->OnDataAvailable = [this](TCustomWSocket*, uint16_t Error) {
        ControlDataAvailable(Error);
    };
    FControlSocket->OnSessionClosed = [this](TCustomWSocket*, uint16_t Error) {
        ControlSessionClosed(Error);
    };
}

TCustomFtpCli::~TCustomFtpCli() {
    // The sockets report their closing while the engine is being torn down: nobody listens any more.
    OnRequestDone = nullptr;
    OnSessionClosed = nullptr;
    OnDisplay = nullptr;
    OnStateChange = nullptr;
    FControlSocket->OnSessionClosed = nullptr;
    FDataSocket->OnSessionClosed = nullptr;
    FLocalFile.Close();
}

// ---- Settings

void TCustomFtpCli::SetPassive(bool Value) {
    FPassive = FConnectionType != ftpDirect ? true : Value;
}

TFtpShareMode TCustomFtpCli::ShareMode() const {
    switch (FShareMode) {
    case ftpShareCompat:
    case ftpShareExclusive:
    case ftpShareDenyWrite:
    case ftpShareDenyRead:
    case ftpShareDenyNone:
        return FShareMode;
    }
    return ftpShareExclusive;
}

void TCustomFtpCli::SetConnectionType(TFtpConnectionType Value) {
    if (FConnected) {
        HandleError("FTP component connected");
        return;
    }
    switch (Value) {
    case ftpProxy:
    case ftpSocks4:
    case ftpSocks4A:
    case ftpSocks5:
        FConnectionType = Value;
        break;
    default:
        FConnectionType = ftpDirect;
        break;
    }
    if (FConnectionType != ftpDirect) FPassive = true;
}

std::string TCustomFtpCli::SocksServer() const {
    return FSocksServer;
}
void TCustomFtpCli::SetSocksServer(const std::string& Value) {
    FSocksServer = Value;
}
std::string TCustomFtpCli::SocksPort() const {
    return FSocksPort;
}
void TCustomFtpCli::SetSocksPort(const std::string& Value) {
    FSocksPort = Value;
}
std::string TCustomFtpCli::SocksUserCode() const {
    return FSocksUserCode;
}
void TCustomFtpCli::SetSocksUserCode(const std::string& Value) {
    FSocksUserCode = Value;
}
std::string TCustomFtpCli::SocksPassword() const {
    return FSocksPassword;
}
void TCustomFtpCli::SetSocksPassword(const std::string& Value) {
    FSocksPassword = Value;
}

void TCustomFtpCli::SetMultiThreaded(bool Value) {
    FMultiThreaded = Value;
    FControlSocket->SetMultiThreaded(Value);
    FDataSocket->SetMultiThreaded(Value);
}

bool TCustomFtpCli::UsesSocks() const {
    return FConnectionType == ftpSocks4 || FConnectionType == ftpSocks4A || FConnectionType == ftpSocks5;
}

void TCustomFtpCli::ApplySocks(TWSocket& Socket) {
    // A socket forgets its SOCKS settings when it closes: they are given again before every connection.
    if (!UsesSocks()) {
        Socket.SetSocksServer("");
        Socket.SetSocksAuthentication(socksNoAuthentication);
        return;
    }
    Socket.SetSocksLevel(FConnectionType == ftpSocks4 ? "4" : FConnectionType == ftpSocks4A ? "4A" : "5");
    Socket.SetSocksServer(FSocksServer);
    Socket.SetSocksPort(FSocksPort);
    Socket.SetSocksUsercode(FSocksUserCode);
    Socket.SetSocksPassword(FSocksPassword);
    Socket.SetSocksAuthentication(FSocksUserCode.empty() ? socksNoAuthentication : socksAuthenticateUsercode);
}

// ---- Basics

void TCustomFtpCli::SetState(TFtpClientState Value) {
    if (FState == Value) return;
    FState = Value;
    if (!OnStateChange) return;
    TOutsideStep outside(FStepUsageError, FHandlerDepth);
    OnStateChange(this);
}

void TCustomFtpCli::HandleError(const std::string& Msg) {
    if (FStepUsageError) {
        // A composite request's step is starting: its sequencer decides where the error goes.
        if (FStepUsageError->empty()) *FStepUsageError = Msg;
        return;
    }
    if (OnError) {
        TOutsideStep outside(FStepUsageError, FHandlerDepth);
        std::string text = Msg;
        OnError(this, text);
        return;
    }
    throw FtpException(Msg);
}

bool TCustomFtpCli::CheckReady() {
    const bool ready = FState == ftpReady || FState == ftpStepReady ||
                       (FHighLevelFlag && FState == ftpPassiveReplied); // REST after PASV
    if (!ready) HandleError("FTP component not ready");
    return ready;
}

bool TCustomFtpCli::ArgumentsValid(std::initializer_list<const std::string*> Arguments) {
    for (const std::string* argument : Arguments) {
        if (FtpReply::HasLineBreak(*argument)) {
            // The raw command of Quote may be a PASS too.
            const std::string shown = argument == &FPassWord        ? "PASS ****"
                                      : argument == &FLocalFileName ? ShownCommand(*argument)
                                                                    : FtpReply::Visible(*argument);
            HandleError("Invalid command argument: CR, LF or NUL in '" + shown + "'");
            return false;
        }
    }
    return true;
}

void TCustomFtpCli::Display(const std::string& Msg) {
    if (!OnDisplay) return;
    TOutsideStep outside(FStepUsageError, FHandlerDepth);
    std::string text = Msg;
    OnDisplay(this, text);
}

void TCustomFtpCli::SendCommand(const std::string& Cmd) {
    std::string command = Cmd;
    if (OnCommand) {
        TOutsideStep outside(FStepUsageError, FHandlerDepth);
        OnCommand(this, command);
    }
    Display("> " + command);
    if (FControlSocket->State() == wsConnected) FControlSocket->SendStr(command + "\r\n");
}

void TCustomFtpCli::TriggerReadyToTransmit(bool& bCancel) {
    if (!OnReadyToTransmit) return;
    TOutsideStep outside(FStepUsageError, FHandlerDepth);
    OnReadyToTransmit(this, bCancel);
}

void TCustomFtpCli::DisplayFile(const std::string& Line) {
    if (!OnDisplayFile) return;
    TOutsideStep outside(FStepUsageError, FHandlerDepth);
    std::string text = Line;
    OnDisplayFile(this, text);
}

void TCustomFtpCli::TriggerProgress(int64_t Count, bool& Abort) {
    if (!OnProgress) return;
    TOutsideStep outside(FStepUsageError, FHandlerDepth);
    OnProgress(this, Count, Abort);
}

void TCustomFtpCli::TransferSummary() {
    Display(FtpReply::Summary(FByteCount, FReceiving, static_cast<int64_t>(GetTickCount() - FStartTime)));
}

void TCustomFtpCli::HandleBackGroundException(const std::exception& E) {
    bool canClose = true;
    if (OnBgException) {
        try {
            OnBgException(this, E, canClose);
        } catch (...) {
        }
    }
}

void TCustomFtpCli::WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    switch (Msg) {
    case WM_FTP_REQUEST_DONE:
        if (OnRequestDone)
            OnRequestDone(this, static_cast<TFtpRequest>(WParam), static_cast<uint16_t>(LParam));
        break;
    case WM_FTP_SENDDATA:
        StartSending();
        break;
    case WM_FTP_STEP_DONE:
        // Only for the step that posted it: the request may have ended otherwise since (an abort, a
        // lost connection), and a command started since (QUIT, ABOR) ends by its own reply.
        if (WParam == FCommandSerial) TriggerRequestDone(0);
        break;
    default:
        break;
    }
}

// ---- Single commands and their replies

void TCustomFtpCli::ExecAsync(TFtpRequest RqType, TFtpFct Fct, const std::string& Cmd,
                              std::initializer_list<int> OkResponses, TNext DoneHook) {
    // ABOR, STAT and QUIT may go while another command awaits its reply, but nothing goes without a
    // connection: nobody would answer, and the request would wait forever.
    if (Cmd != "ABOR" && Cmd != "STAT" && Cmd != "QUIT" && !CheckReady()) return;
    if (!FConnected) {
        HandleError("FTP component not connected");
        return;
    }
    if (FtpReply::HasLineBreak(Cmd)) {
        HandleError("Invalid command argument: CR, LF or NUL in '" + ShownCommand(Cmd) + "'");
        return;
    }
    if (!FHighLevelFlag) FRequestType = RqType;
    FFctPrv = Fct;
    FOkCount = 0;
    for (int code : OkResponses)
        if (FOkCount < 16) FOkResponses[FOkCount++] = code;
    ArmCompletion();
    FRequestResult = 0;
    FNext = &TCustomFtpCli::NextExecAsync;
    FDoneAsync = DoneHook;
    FErrorMessage.clear();
    SetState(ftpAwaitingReply);
    SendCommand(Cmd);
}

void TCustomFtpCli::SetErrorMessage() {
    if (FErrorMessage.empty()) FErrorMessage = FLastResponse;
}

void TCustomFtpCli::FailRequest(int Code, const std::string& Response) {
    FLastResponse = Response;
    FStatusCode = Code;
    FRequestResult = Code;
    SetErrorMessage();
}

void TCustomFtpCli::NextExecAsync() {
    Display("< " + FLastResponse);
    if (!FtpReply::IsFinal(FLastResponse)) return;
    const int code = FStatusCode;
    bool ok = code < 500;
    if (FOkCount > 0) {
        ok = false;
        for (int i = 0; i < FOkCount; ++i)
            ok = ok || FOkResponses[i] == code || FOkResponses[i] == AnyReply;
    }
    FRequestResult = ok ? 0 : code;
    if (!ok) SetErrorMessage();
    if (FPassive && code == 227) {
        SetState(ftpPassiveReplied);
        FPasvResponse = FLastResponse;
    }
    if (FRequestResult == 0) ParseResults();
    if (FDoneAsync)
        (this->*FDoneAsync)();
    else
        TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

void TCustomFtpCli::ParseResults() {
    switch (FFctPrv) {
    case ftpFctSize:
        FSizeResult = FtpReply::SizeValue(FLastResponse);
        break;
    case ftpFctCwd:
    case ftpFctMkd:
    case ftpFctPwd:
    case ftpFctCDup:
        FDirResult = FtpReply::QuotedDir(FLastResponse);
        break;
    default:
        break;
    }
}

void TCustomFtpCli::ArmCompletion() {
    FRequestDoneFlag = false;
    ++FCommandSerial;
}

void TCustomFtpCli::TriggerRequestDone(uint16_t Error) {
    if (FRequestDoneFlag) return;
    FRequestDoneFlag = true;
    if (Error == 0 && FNextRequest) {
        if (FState != ftpAborting && FState != ftpPassiveReplied) SetState(ftpStepReady);
        (this->*FNextRequest)();
        return;
    }
    SetState(ftpReady);
    // An offset that a failed transfer or REST leaves behind must not reach the next one; a request
    // that never touched it leaves the caller's setting alone.
    if (Error != 0 && UsesOffset(FRequestType)) FResumeAt = 0;
    // A PORT request alone keeps its listening socket, and so does a REST after it, whatever its
    // answer: the data command that follows needs it.
    const bool portListening = ((FRequestType == rqPort && Error == 0) || FRequestType == rqRest) &&
                               FDataSocket->State() == wsListening;
    if (FDataSocket->State() != wsClosed && !portListening) FDataSocket->Close();
    FLocalFile.Close();
    if (FHighLevelFlag && FSavedStatusCode >= 0) {
        FLastResponse = FSavedLastResponse;
        FStatusCode = FSavedStatusCode;
    }
    FHighLevelFlag = false;
    FNextRequest = nullptr;
    FRequestResult = Error;
    ++FRequestsEnded;
    FWindow->PostMessage(WM_FTP_REQUEST_DONE, static_cast<uintptr_t>(FRequestType), Error);
}

void TCustomFtpCli::ControlDataAvailable(uint16_t Error) {
    const size_t room = FtpReplyBufferSize - 1 - FReceiveBuffer.size();
    if (room == 0) {
        // A line of the buffer's whole size without an end: no FTP server sends that.
        FailRequest(500, "500 Reply line too long (" + std::to_string(FtpReplyBufferSize - 1) +
                             " bytes without an end)");
        CloseControl();
        return;
    }
    char buffer[FtpReplyBufferSize];
    const int64_t n = FControlSocket->Receive(buffer, static_cast<int64_t>(room));
    if (n == 0) {
        // The server closed. The socket reports that close itself, with its error (a reset is
        // 10054), once this handler returns; closing here would report it first, without the error.
        // The posted close only makes sure the socket ends up closed.
        FControlSocket->CloseLater();
        return;
    }
    if (n < 0) return;
    FReceiveBuffer.append(buffer, static_cast<size_t>(n));

    const bool acceptLF = FOptions.Contains(ftpAcceptLF);
    while (!FReceiveBuffer.empty()) {
        const size_t end = acceptLF ? FReceiveBuffer.find('\n') : FReceiveBuffer.find("\r\n");
        if (end == std::string::npos) break;
        std::string line = FReceiveBuffer.substr(0, end);
        FReceiveBuffer.erase(0, end + (acceptLF ? 1 : 2));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        ++FReplyLines;
        FLastResponse = line;
        if (line.find('\0') != std::string::npos) {
            // A NUL has no place in a reply: the server is broken or hostile.
            FReceiveBuffer.clear();
            FailRequest(500, "500 Invalid reply from server: NUL byte in a reply line");
            Display("! " + FLastResponse);
            CloseControl();
            return;
        }
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') FStatusCode = FtpReply::StatusCode(line);
        if (OnResponse) {
            TOutsideStep outside(FStepUsageError, FHandlerDepth);
            OnResponse(this);
        }
        HandleLine(line, Error);
        if (FControlSocket->State() == wsClosed) break;
    }
}

void TCustomFtpCli::HandleLine(const std::string& Line, uint16_t Error) {
    const bool startsWithDigit = !Line.empty() && Line[0] >= '0' && Line[0] <= '9';
    switch (FState) {
    case ftpAwaitingGreeting: {
        Display("< " + Line);
        if (!FInMultiLine && !(Line.size() >= 3 && startsWithDigit && Line[1] >= '0' && Line[1] <= '9' &&
                               Line[2] >= '0' && Line[2] <= '9')) {
            // Whatever answers is not an FTP server; waiting for a greeting would wait forever.
            FailRequest(500, "500 Not an FTP server: '" + Line.substr(0, 200) + "'");
            CloseControl();
            return;
        }
        if (!FtpReply::IsFinal(Line)) {
            if (startsWithDigit) FInMultiLine = true;
            return;
        }
        FInMultiLine = false;
        if (FStatusCode == 220) {
            SetState(ftpConnected);
            if (OnSessionConnected) {
                TOutsideStep outside(FStepUsageError, FHandlerDepth);
                OnSessionConnected(this, Error);
            }
            TriggerRequestDone(0);
        } else {
            SetErrorMessage();
            FRequestResult = FStatusCode;
            CloseControl();
        }
        return;
    }
    case ftpAwaitingReply:
        if (!FtpReply::IsFinal(Line)) {
            Display("< " + Line);
            return;
        }
        if (!FNext) {
            HandleError("Program error: FNext is nil");
            return;
        }
        (this->*FNext)();
        return;
    default:
        Display("< " + Line);
        return;
    }
}

void TCustomFtpCli::CloseControl() {
    FClosingOurselves = true;
    if (FControlSocket->State() != wsClosed) FControlSocket->Close();
}

// ---- Opening and closing the control connection

void TCustomFtpCli::Open() {
    if (!CheckReady()) return;
    if (FConnected) {
        HandleError("FTP component already connected");
        return;
    }
    const TFtpClientState stateBefore = FState;
    const TFtpRequest typeBefore = FRequestType;
    const bool doneBefore = FRequestDoneFlag;
    if (!FHighLevelFlag) FRequestType = rqOpen;
    FFctPrv = ftpFctOpen;
    ArmCompletion();
    FReceiveBuffer.clear();
    FInMultiLine = false;
    FClosingOurselves = false;
    FRequestResult = 0;
    FErrorMessage.clear();
    FDnsResult.clear();
    SetState(ftpResolving);
    try {
        FControlSocket->DnsLookup(FConnectionType == ftpProxy ? FProxyServer : FHostName);
    } catch (...) {
        // The lookup could not start (an empty host name): neither did the request, and no answer
        // will ever come to end ftpResolving.
        FRequestDoneFlag = doneBefore;
        FRequestType = typeBefore;
        SetState(stateBefore);
        throw;
    }
}

void TCustomFtpCli::ControlDnsLookupDone(uint16_t Error) {
    if (Error != 0) {
        FailRequest(500, "500 " + WinsockText(Error));
        TriggerRequestDone(Error);
        return;
    }
    FDnsResult = FControlSocket->DnsResult();
    try {
        ApplySocks(*FControlSocket);
        FControlSocket->SetAddr(FDnsResult);
        FControlSocket->SetLocalAddr(FLocalAddr);
        FControlSocket->SetProto("tcp");
        FControlSocket->SetPort(FConnectionType == ftpProxy ? FProxyPort : FPort);
        SetState(ftpAwaitingGreeting);
        FControlSocket->Connect();
    } catch (const std::exception& E) {
        FailRequest(500, "500 " + ExceptionName(E) + ": " + E.what());
        TriggerRequestDone(500);
    }
}

void TCustomFtpCli::ControlSessionConnected(uint16_t Error) {
    if (Error != 0) {
        FailRequest(500, "500 " + WinsockText(Error));
        FNextRequest = nullptr;
        TriggerRequestDone(Error);
        CloseControl();
        SetState(ftpReady);
        return;
    }
    FConnected = true;
}

void TCustomFtpCli::ControlSessionClosed(uint16_t Error) {
    const TFtpClientState before = FState;
    const bool aborting = before == ftpAborting;
    if (FConnected) {
        FConnected = false;
        if (!aborting) SetState(ftpDisconnected);
        // The close may come inside a step (a reset seen while its command goes out).
        if (OnSessionClosed) {
            TOutsideStep outside(FStepUsageError, FHandlerDepth);
            OnSessionClosed(this, Error);
        }
    }
    if (!aborting) SetState(ftpStepReady);
    if (aborting) {
        // Abort closed the connection under the running request: whatever its replies said so
        // far, it did not finish.
        if (!FRequestDoneFlag) SetAborted();
    } else if (Error != 0) {
        FailRequest(500, "500 Control connection closed. " + WinsockText(Error));
    } else if (!FRequestDoneFlag && !FClosingOurselves && before != ftpResolving) {
        // The server left in the middle of a request (a transfer without its final reply, say):
        // that request failed, whatever its replies said so far.
        FailRequest(500, "500 Control connection closed. ");
    }
    FClosingOurselves = false;
    KeepReceivedData();
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
    // Closed while no request ran (the server ended an idle session, or left after its final
    // reply): nothing to report, and the engine is ready for a new connection.
    if (FState == ftpStepReady && !FNextRequest) SetState(ftpReady);
}

void TCustomFtpCli::Quit() {
    if (!FConnected) {
        // Nothing is left to close: the request ends at once, reported from the loop like any other.
        if (!CheckReady()) return;
        if (!FHighLevelFlag) FRequestType = rqQuit;
        FFctPrv = ftpFctQuit;
        FRequestResult = 0;
        FErrorMessage.clear();
        ArmCompletion();
        TriggerRequestDone(0);
        return;
    }
    ExecAsync(rqQuit, ftpFctQuit, "QUIT", {221}, &TCustomFtpCli::NextQuit);
}

void TCustomFtpCli::NextQuit() {
    CloseControl();
}

void TCustomFtpCli::Abort() {
    const TFtpClientState before = FState;
    SetState(ftpAborting);
    FLocalFile.Close();
    if (before == ftpResolving) FControlSocket->CancelDnsLookup();
    if (FControlSocket->State() != wsClosed) FControlSocket->Close();
    if (FDataSocket->State() != wsClosed) FDataSocket->Close();
    FLocalFile.Close();
    FConnected = false;
    // The server forgets a REST with the session, and a transfer cut short leaves no offset to
    // go on from; an offset the caller set for a later transfer stays.
    if (UsesOffset(FRequestType)) FResumeAt = 0;
    // A request that the closes did not end (none was open, or a step's completion was still
    // queued) ends here; either way the composite request is over.
    if (!FRequestDoneFlag) {
        SetAborted();
        TriggerRequestDone(426);
    }
    AbandonComposite();
    SetState(ftpReady);
}

// ---- Composite requests

void TCustomFtpCli::HighLevelAsync(TFtpRequest RqType, std::initializer_list<TFtpFct> Fcts) {
    TStepSet set;
    for (TFtpFct fct : Fcts)
        set.Add(fct);
    if (FConnected && set.Has(ftpFctOpen)) {
        HandleError("FTP component already connected");
        return;
    }
    if (!CheckReady()) return;
    // What the steps will send is checked before anything goes out; a setting this request does
    // not send (left over from another one) is none of its business.
    if (set.Has(ftpFctUser) && !ArgumentsValid({&FUserName})) return;
    if (set.Has(ftpFctUser) && FConnectionType == ftpProxy && !ArgumentsValid({&FHostName, &FPort})) return;
    if (set.Has(ftpFctPass) && !ArgumentsValid({&FPassWord})) return;
    if (set.Has(ftpFctCwd) && !ArgumentsValid({&FHostDirName})) return;
    const bool sendsHostFile = set.Has(ftpFctGet) || set.Has(ftpFctPut) || set.Has(ftpFctAppend) ||
                               set.Has(ftpFctDir) || set.Has(ftpFctLs) || set.Has(ftpFctMkd) ||
                               set.Has(ftpFctRmd) || set.Has(ftpFctRenFrom) || set.Has(ftpFctSize) ||
                               set.Has(ftpFctDele);
    if (sendsHostFile && !ArgumentsValid({&FHostFileName})) return;
    if ((set.Has(ftpFctRenTo) || set.Has(ftpFctQuote)) && !ArgumentsValid({&FLocalFileName})) return;
    FSavedLastResponse = FLastResponse;
    FSavedStatusCode = -1;
    FSavedRequestType = FRequestType;
    FSavedErrorMessage = FErrorMessage;
    FRequestType = RqType;
    FRequestResult = 0;
    FFctSet = set;
    FFctPrv = ftpFctNone;
    FHighLevelResult = 0;
    FHighLevelFlag = true;
    FLastResponse.clear();
    FErrorMessage.clear();
    HighLevelNext();
}

void TCustomFtpCli::HighLevelNext() {
    if (FState == ftpAborting) {
        FFctSet = {};
        FHighLevelResult = 426;
        FErrorMessage = "426 Operation aborted.";
    }
    FNextRequest = &TCustomFtpCli::HighLevelNext;
    if (FRequestResult == 0) ParseResults();

    static constexpr TFtpFct order[] = {ftpFctOpen,    ftpFctUser,    ftpFctPass,  ftpFctCwd,  ftpFctCDup,
                                        ftpFctTypeSet, ftpFctPort,    ftpFctRest,  ftpFctGet,  ftpFctPut,
                                        ftpFctAppend,  ftpFctDir,     ftpFctLs,    ftpFctSyst, ftpFctMkd,
                                        ftpFctRmd,     ftpFctRenFrom, ftpFctRenTo, ftpFctSize, ftpFctDele,
                                        ftpFctPwd,     ftpFctAbor,    ftpFctQuote, ftpFctQuit};
    for (TFtpFct fct : order) {
        if (!FFctSet.Has(fct)) continue;
        FFctSet.Remove(fct);
        if (fct == ftpFctPass && FFctPrv == ftpFctUser && FStatusCode != 331)
            continue; // 230 needs no password
        if (fct == ftpFctCwd && FHostDirName.empty()) continue;
        if (fct == ftpFctGet && !(FFctPrv == ftpFctRest && FStatusCode == 350)) FResumeAt = 0;
        // An upload resumes only where the server agreed to: anything else sends the whole file.
        if (fct == ftpFctPut && FFctPrv == ftpFctRest && FStatusCode != 350) FResumeAt = 0;
        if (fct == ftpFctQuit) {
            FSavedLastResponse = FLastResponse;
            FSavedStatusCode = FStatusCode;
        }
        RunStep(fct);
        return;
    }
    FFctSet = {};
    FNextRequest = nullptr;
    FRequestDoneFlag = false;
    TriggerRequestDone(static_cast<uint16_t>(FHighLevelResult));
}

void TCustomFtpCli::RunStep(TFtpFct Fct) {
    // Before the request's first command nothing has happened yet: a usage error there is the
    // caller's, as for a single request. Later, the request already talks to the server and ends
    // with 500 instead of hanging.
    const bool firstStep = FFctPrv == ftpFctNone;
    // The request may end inside the step (the connection reset as its command went out): it has
    // its completion then, and the step reports nothing more, nor touches what a handler may have
    // started since.
    const uint64_t endedBefore = FRequestsEnded;
    const auto ended = [&] { return FRequestsEnded != endedBefore; };
    // Each step has its own slot: a step that starts inside another one (a completion that came
    // inside the call) reports its error once, and the outer step does not report it again.
    std::string usageError;
    std::string* const outer = FStepUsageError;
    FStepUsageError = &usageError;
    try {
        CallStep(Fct);
    } catch (const std::exception& E) {
        FStepUsageError = outer;
        if (firstStep) {
            if (!ended()) GiveBackComposite();
            throw;
        }
        if (ended()) return;
        usageError = ExceptionName(E) + ": " + E.what();
    } catch (...) {
        FStepUsageError = outer;
        if (ended()) throw;
        if (firstStep)
            GiveBackComposite();
        else
            AbandonComposite();
        throw;
    }
    FStepUsageError = outer;
    if (usageError.empty() || ended()) return;
    if (firstStep) {
        GiveBackComposite();
        HandleError(usageError);
        return;
    }
    FErrorMessage = usageError;
    FLastResponse = "500 " + usageError;
    FStatusCode = 500;
    FRequestResult = 500;
    FNextRequest = nullptr;
    FRequestDoneFlag = false;
    TriggerRequestDone(500);
}

void TCustomFtpCli::CallStep(TFtpFct Fct) {
    switch (Fct) {
    case ftpFctOpen:
        Open();
        break;
    case ftpFctUser:
        User();
        break;
    case ftpFctPass:
        Pass();
        break;
    case ftpFctCwd:
        Cwd();
        break;
    case ftpFctCDup:
        Cdup();
        break;
    case ftpFctTypeSet:
        TypeSet();
        break;
    case ftpFctPort:
        PortStep();
        break;
    case ftpFctRest:
        Rest();
        break;
    case ftpFctGet:
        Retr();
        break;
    case ftpFctPut:
        Stor();
        break;
    case ftpFctAppend:
        Appe();
        break;
    case ftpFctDir:
        List();
        break;
    case ftpFctLs:
        Nlst();
        break;
    case ftpFctSyst:
        Syst();
        break;
    case ftpFctMkd:
        Mkd();
        break;
    case ftpFctRmd:
        Rmd();
        break;
    case ftpFctRenFrom:
        Rnfr();
        break;
    case ftpFctRenTo:
        Rnto();
        break;
    case ftpFctSize:
        Size();
        break;
    case ftpFctDele:
        Dele();
        break;
    case ftpFctPwd:
        Pwd();
        break;
    case ftpFctAbor:
        Abor();
        break;
    case ftpFctQuote:
        Quote();
        break;
    case ftpFctQuit:
        Quit();
        break;
    case ftpFctNone:
        break;
    }
}

void TCustomFtpCli::AbandonComposite() {
    FFctSet = {};
    FNextRequest = nullptr;
    FHighLevelFlag = false;
}

void TCustomFtpCli::GiveBackComposite() {
    // The request never started: everything the caller reads is as before the call.
    AbandonComposite();
    FRequestType = FSavedRequestType;
    FLastResponse = FSavedLastResponse;
    FErrorMessage = FSavedErrorMessage;
}

void TCustomFtpCli::SetAborted() {
    FRequestResult = 426;
    FErrorMessage = "426 Operation aborted.";
}

// ---- Waiting

bool TFtpClient::WaitUntilReady() {
    const auto ready = [this] { return FState == ftpReady || FState == ftpStepReady; };
    const auto leave = [this, &ready] {
        // With MultiThreaded the control socket's private loop pumps as well: on a thread of its
        // own, it is the loop that sees the application's quit.
        if (FMultiThreaded) FControlSocket->ProcessMessages();
        return ready() || ApplicationQuitRequested() || (FMultiThreaded && FControlSocket->Terminated());
    };
    // The limit measures silence: a reply line or a moving transfer pushes it.
    WaitUntil(leave, FTimeout > 0 ? FTimeout * 1000 : -1, [this] { return FProgressSeen + FReplyLines; });
    if (ready()) return FRequestResult == 0;
    Abort();
    FErrorMessage = "426 Timeout";
    FStatusCode = 426;
    return false;
}

void TFtpClient::TriggerProgress(int64_t Count, bool& Abort) {
    ++FProgressSeen; // a moving transfer pushes the wait's deadline
    TCustomFtpCli::TriggerProgress(Count, Abort);
}

void TFtpClient::HandleError(const std::string& Msg) {
    // One that reaches the caller of the request: that request did not start. A step's error is
    // its sequencer's to judge, and a request a handler started inside the call is the handler's.
    if (!FStepUsageError && FHandlerDepth == FCallerDepth) ++FUsageErrors;
    TCustomFtpCli::HandleError(Msg);
}

bool TFtpClient::Synchronize(void (TCustomFtpCli::*Request)()) {
    const int outerDepth = FCallerDepth;
    FCallerDepth = FHandlerDepth;
    const int64_t usageErrors = FUsageErrors;
    bool started = false;
    try {
        (this->*Request)();
        // A usage error passed to OnError raises nothing, but the request did not run either.
        started = FUsageErrors == usageErrors;
    } catch (const std::exception&) {
    }
    FCallerDepth = outerDepth;
    if (!started) return false;
    try {
        return WaitUntilReady();
    } catch (const std::exception&) {
        return false;
    }
}

bool TFtpClient::QuitSync() {
    return Synchronize(&TCustomFtpCli::Quit);
}

bool TFtpClient::AbortSync() {
    // The aborted request ends with 426, and the one before may have failed: neither says
    // whether the abort worked. It did when the engine is ready with its connection closed.
    try {
        Abort();
        WaitUntilReady();
    } catch (const std::exception&) {
        return false;
    }
    return FState == ftpReady && !Connected();
}

bool TFtpClient::ConnectSync() {
    return Synchronize(&TCustomFtpCli::Connect);
}
