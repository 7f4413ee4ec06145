// The FTP client engine: a control connection whose commands and replies it sequences, and a data
// connection per listing or transfer. Every request returns at once and ends with exactly one
// OnRequestDone, posted through the engine's hidden window. Owns its two sockets and its local file.
#pragma once

#include "ftp/LocalFile.h"
#include "net/WSocket.h"
#include "platform/HiddenWindow.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A usage error of the engine (a request in the wrong state or without a needed setting).
class FtpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TFtpClientState {
    ftpDisconnected = 0,
    ftpReady = 1,
    ftpStepReady = 2,
    ftpResolving = 3,
    ftpConnected = 4,
    ftpAborting = 5,
    ftpAwaitingGreeting = 7,
    ftpAwaitingReply = 8,
    ftpPassiveReplied = 9,
};

enum TFtpRequest {
    rqNone = 0,
    rqOpen = 1,
    rqUser = 2,
    rqPass = 3,
    rqCwd = 4,
    rqConnect = 5,
    rqSessionReceive = 6,
    rqDir = 7,
    rqLs = 8,
    rqPort = 9,
    rqGet = 10,
    rqSessionDirectory = 11,
    rqSessionNames = 12,
    rqSessionSystem = 13,
    rqSyst = 14,
    rqQuit = 15,
    rqAbor = 16,
    rqSize = 17,
    rqPut = 18,
    rqAppend = 19,
    rqMkd = 22,
    rqRmd = 23,
    rqSessionRename = 24,
    rqDele = 25,
    rqRename = 26,
    rqRnto = 27,
    rqRnfr = 28,
    rqSessionDele = 29,
    rqSessionMkd = 30,
    rqSessionRmd = 31,
    rqPwd = 32,
    rqQuote = 33,
    rqCdup = 34,
    rqSessionQuote = 35,
    rqSessionTransmit = 36,
    rqTypeSet = 37,
    rqRest = 38,
    rqRestGet = 39,
    rqSessionRestGet = 40,
    rqRestPut = 41,
    rqSessionRestPut = 42,
};

enum TFtpOption { ftpAcceptLF, ftpNoAutoResumeAt };

class TFtpOptions {
public:
    TFtpOptions() = default;
    TFtpOptions(std::initializer_list<TFtpOption> Options) {
        for (TFtpOption Option : Options)
            Bits |= 1u << Option;
    }
    bool Contains(TFtpOption Option) const { return (Bits & (1u << Option)) != 0; }
    bool operator==(const TFtpOptions&) const = default;

private:
    unsigned Bits = 0;
};

enum TFtpConnectionType { ftpDirect, ftpProxy, ftpSocks4, ftpSocks4A, ftpSocks5 };

// The steps of composite requests, in the fixed order the sequencer takes them.
enum TFtpFct {
    ftpFctOpen,
    ftpFctUser,
    ftpFctPass,
    ftpFctCwd,
    ftpFctCDup,
    ftpFctTypeSet,
    ftpFctPort,
    ftpFctRest,
    ftpFctGet,
    ftpFctPut,
    ftpFctAppend,
    ftpFctDir,
    ftpFctLs,
    ftpFctSyst,
    ftpFctMkd,
    ftpFctRmd,
    ftpFctRenFrom,
    ftpFctRenTo,
    ftpFctSize,
    ftpFctDele,
    ftpFctPwd,
    ftpFctAbor,
    ftpFctQuote,
    ftpFctQuit,
    ftpFctNone,
};

class TCustomFtpCli;

using TFtpDisplay = std::function<void(TCustomFtpCli* Sender, std::string& Msg)>;
using TFtpProgress = std::function<void(TCustomFtpCli* Sender, int64_t Count, bool& Abort)>;
using TFtpSessionEvent = std::function<void(TCustomFtpCli* Sender, uint16_t Error)>;
using TFtpRequestDone = std::function<void(TCustomFtpCli* Sender, TFtpRequest RqType, uint16_t Error)>;
using TFtpNotify = std::function<void(TCustomFtpCli* Sender)>;
using TFtpReadyToTransmit = std::function<void(TCustomFtpCli* Sender, bool& bCancel)>;
using TFtpBgException = std::function<void(TCustomFtpCli* Sender, const std::exception& E, bool& CanClose)>;

class TCustomFtpCli {
public:
    TCustomFtpCli();
    virtual ~TCustomFtpCli();
    TCustomFtpCli(const TCustomFtpCli&) = delete;
    TCustomFtpCli& operator=(const TCustomFtpCli&) = delete;

    // ---- Settings.
    const std::string& HostName() const { return FHostName; }
    void SetHostName(const std::string& Value) { FHostName = Value; }
    const std::string& Port() const { return FPort; }
    void SetPort(const std::string& Value) { FPort = Value; }
    const std::string& LocalAddr() const { return FLocalAddr; }
    void SetLocalAddr(const std::string& Value) { FLocalAddr = Value; }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(const std::string& Value) { FUserName = Value; }
    const std::string& PassWord() const { return FPassWord; }
    void SetPassWord(const std::string& Value) { FPassWord = Value; }
    const std::string& HostDirName() const { return FHostDirName; }
    void SetHostDirName(const std::string& Value) { FHostDirName = Value; }
    const std::string& HostFileName() const { return FHostFileName; }
    void SetHostFileName(const std::string& Value) { FHostFileName = Value; }
    const std::string& LocalFileName() const { return FLocalFileName; }
    void SetLocalFileName(const std::string& Value) { FLocalFileName = Value; }
    bool DisplayFileFlag() const { return FDisplayFileFlag; }
    void SetDisplayFileFlag(bool Value) { FDisplayFileFlag = Value; }
    bool Binary() const { return FType == 'I'; }
    void SetBinary(bool Value) { FType = Value ? 'I' : 'A'; }
    bool Passive() const { return FPassive; }
    void SetPassive(bool Value);
    TFtpShareMode ShareMode() const;
    void SetShareMode(TFtpShareMode Value) { FShareMode = Value; }
    TFtpOptions Options() const { return FOptions; }
    void SetOptions(TFtpOptions Value) { FOptions = Value; }
    int64_t ResumeAt() const { return FResumeAt; }
    void SetResumeAt(int64_t Value) { FResumeAt = Value; }
    TFtpConnectionType ConnectionType() const { return FConnectionType; }
    void SetConnectionType(TFtpConnectionType Value);
    const std::string& ProxyServer() const { return FProxyServer; }
    void SetProxyServer(const std::string& Value) { FProxyServer = Value; }
    // The FTP proxy's port, "ftp" unless set (a proxy on another port).
    const std::string& ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const std::string& Value) { FProxyPort = Value; }
    std::string SocksServer() const;
    void SetSocksServer(const std::string& Value);
    std::string SocksPort() const;
    void SetSocksPort(const std::string& Value);
    std::string SocksUserCode() const;
    void SetSocksUserCode(const std::string& Value);
    std::string SocksPassword() const;
    void SetSocksPassword(const std::string& Value);
    int Timeout() const { return FTimeout; }
    void SetTimeout(int Seconds) { FTimeout = Seconds; }
    bool MultiThreaded() const { return FMultiThreaded; }
    void SetMultiThreaded(bool Value);

    // ---- Results and state.
    TFtpClientState State() const { return FState; }
    bool Connected() const { return FControlSocket->State() != wsClosed; }
    int StatusCode() const { return FStatusCode; }
    const std::string& LastResponse() const { return FLastResponse; }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    const std::string& DirResult() const { return FDirResult; }
    int64_t SizeResult() const { return FSizeResult; }
    TFtpRequest RequestType() const { return FRequestType; }
    TWSocket* ControlSocket() const { return FControlSocket.get(); }
    TWSocket* DataSocket() const { return FDataSocket.get(); }

    // ---- Events (each called only when assigned).
    TFtpDisplay OnDisplay;
    TFtpDisplay OnDisplayFile;
    TFtpDisplay OnCommand;
    TFtpNotify OnResponse;
    TFtpProgress OnProgress;
    TFtpSessionEvent OnSessionConnected;
    TFtpSessionEvent OnSessionClosed;
    TFtpRequestDone OnRequestDone;
    TFtpNotify OnStateChange;
    TFtpReadyToTransmit OnReadyToTransmit;
    TFtpBgException OnBgException;
    TFtpDisplay OnError; // usage errors go here instead of an exception when assigned

    // ---- Requests (virtual: a derived engine may change one, and the sequencer then runs its
    // version as the step).
    virtual void Open();
    virtual void User();
    virtual void Pass();
    virtual void Connect();
    virtual void Quit();
    virtual void Abort();
    virtual void Get();
    virtual void Retr();
    virtual void SessionReceive();
    virtual void Put();
    virtual void Stor();
    virtual void SessionTransmit();
    virtual void Append();
    virtual void Appe();
    virtual void SessionAppend();
    virtual void List();
    virtual void Dir();
    virtual void Nlst();
    virtual void Ls();
    virtual void TypeSet();
    virtual void TypeBinary();
    virtual void TypeAscii();
    virtual void Pwd();
    virtual void Cwd();
    virtual void Cdup();
    virtual void SessionDirectory();
    virtual void SessionNames();
    virtual void Syst();
    virtual void SessionSystem();
    virtual void Size();
    virtual void SessionSize();
    virtual void Mkd();
    virtual void SessionMkd();
    virtual void Rmd();
    virtual void SessionRmd();
    virtual void Dele();
    virtual void SessionDele();
    virtual void Rnfr();
    virtual void Rnto();
    virtual void Rename();
    virtual void SessionRename();
    virtual void Quote();
    virtual void SessionQuote();
    virtual void Abor();
    virtual void Rest();
    virtual void RestGet();
    virtual void SessionRestGet();
    virtual void RestPut();
    virtual void SessionRestPut();
    virtual void PortStep(); // the PORT or PASV step alone (request 9)

protected:
    // ---- Virtual operations.
    virtual void SendCommand(const std::string& Cmd);
    virtual void Display(const std::string& Msg);
    virtual void TriggerReadyToTransmit(bool& bCancel);
    virtual void DisplayFile(const std::string& Line);
    virtual void HandleError(const std::string& Msg);
    virtual void TriggerProgress(int64_t Count, bool& Abort);
    virtual void TransferSummary();
    virtual void WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam);
    virtual void HandleBackGroundException(const std::exception& E);

    void SetState(TFtpClientState Value);
    bool CheckReady();

private:
    using TNext = void (TCustomFtpCli::*)();
    static constexpr int AnyReply = -1; // in an accepted-code list: every final reply is accepted
    // Messages of the engine's hidden window.
    static constexpr unsigned WM_FTP_REQUEST_DONE = WM_USER + 1;
    static constexpr unsigned WM_FTP_SENDDATA = WM_USER + 2;
    static constexpr unsigned WM_FTP_STEP_DONE = WM_USER + 3; // a step that needed no command
    // The class name an exception shows in a reply text.
    static std::string ExceptionName(const std::exception& E);
    struct TStepSet {
        uint32_t Bits = 0;
        bool Has(TFtpFct Fct) const { return (Bits & (1u << Fct)) != 0; }
        void Add(TFtpFct Fct) { Bits |= 1u << Fct; }
        void Remove(TFtpFct Fct) { Bits &= ~(1u << Fct); }
        bool Empty() const { return Bits == 0; }
    };

    // Control connection and replies.
    void ExecAsync(TFtpRequest RqType, TFtpFct Fct, const std::string& Cmd,
                   std::initializer_list<int> OkResponses, TNext DoneHook = nullptr);
    void ControlDnsLookupDone(uint16_t Error);
    void ControlSessionConnected(uint16_t Error);
    void ControlSessionClosed(uint16_t Error);
    void ControlDataAvailable(uint16_t Error);
    void HandleLine(const std::string& Line, uint16_t Error);
    void NextExecAsync();
    void NextQuit();
    void FailRequest(int Code, const std::string& Response);
    void TriggerRequestDone(uint16_t Error);
    void SetErrorMessage();
    void ParseResults();
    void ArmCompletion();
    void HighLevelAsync(TFtpRequest RqType, std::initializer_list<TFtpFct> Fcts);
    void HighLevelNext();
    void RunStep(TFtpFct Fct);
    void CallStep(TFtpFct Fct);
    void AbandonComposite();
    void GiveBackComposite();
    void SetAborted();
    bool ArgumentsValid(std::initializer_list<const std::string*> Arguments);
    void CloseControl();
    bool UsesSocks() const;
    void ApplySocks(TWSocket& Socket);

    // Data connection and transfers (FtpData.cpp).
    void DoRest();
    void NextRest();
    void SendReceiveCommand();
    void DataReceive(const std::string& Verb, TFtpRequest RqType, TFtpFct Fct);
    void DataSend(const std::string& Verb, TFtpRequest RqType, TFtpFct Fct);
    bool ConnectPassive(int ErrorCode);
    void DisplayFileLines(const char* Data, int64_t Len, bool Flush);
    void DiscardData(uint16_t Error);
    void KeepReceivedData();
    // Fires the progress event; true when its handler asked to abort (the data connection is then closed).
    bool ProgressAborted();
    // Writes received bytes to the local file, emptying it first when that is still due.
    bool WriteReceived(const char* Data, int64_t Len);
    bool EmptyLocalFileIfDue();
    void NextGetDataCommand();
    void NextPutDataCommand();
    void TakePendingConnection();
    void DataSessionAvailable(uint16_t Error);
    void DataSessionConnected(uint16_t Error);
    void DataSessionClosed(uint16_t Error);
    void DataAvailable(uint16_t Error);
    void UploadSessionAvailable(uint16_t Error);
    void UploadSessionConnected(uint16_t Error);
    void SendNextBlock(uint16_t Error);
    void StartSending();
    void TransferEnd();
    bool AcceptFromControlPeer(TSocket& Accepted);

    // Settings.
    std::string FHostName;
    std::string FPort = "ftp";
    std::string FLocalAddr = "0.0.0.0";
    std::string FUserName;
    std::string FPassWord;
    std::string FHostDirName;
    std::string FHostFileName;
    std::string FLocalFileName;
    std::string FProxyServer;
    std::string FProxyPort = "ftp";
    std::string FSocksServer;
    std::string FSocksPort;
    std::string FSocksUserCode;
    std::string FSocksPassword;
    bool FDisplayFileFlag = false;
    char FType = 'I';
    bool FPassive = false;
    TFtpShareMode FShareMode = ftpShareExclusive;
    TFtpOptions FOptions{ftpAcceptLF};
    TFtpConnectionType FConnectionType = ftpDirect;
    int64_t FResumeAt = 0;
    int FTimeout = 15;
    bool FMultiThreaded = false;

    // Results.
    TFtpClientState FState = ftpReady;
    int FStatusCode = 0;
    std::string FLastResponse;
    std::string FErrorMessage;
    std::string FDirResult;
    int64_t FSizeResult = 0;
    TFtpRequest FRequestType = rqNone;
    int FRequestResult = 0;
    bool FConnected = false;

    // Machinery.
    std::unique_ptr<TWSocket> FControlSocket;
    std::unique_ptr<TWSocket> FDataSocket;
    std::unique_ptr<THiddenWindow> FWindow;
    std::string FReceiveBuffer; // bytes of the control connection not yet cut into lines
    bool FInMultiLine = false;  // inside a "nnn-" reply, whose middle lines need not start with digits
    TNext FNext = nullptr;
    TNext FDoneAsync = nullptr;
    TNext FNextRequest = nullptr; // the sequencer while a composite request runs
    int FOkResponses[16] = {};
    int FOkCount = 0;
    bool FRequestDoneFlag = true; // no request runs
    TStepSet FFctSet;
    TFtpFct FFctPrv = ftpFctNone;
    bool FHighLevelFlag = false;
    int FHighLevelResult = 0;
    std::string FSavedLastResponse;
    int FSavedStatusCode = -1;
    std::string FPasvResponse;
    std::string FDnsResult;
    bool FClosingOurselves = false;         // the engine itself closes the control connection (QUIT, errors)
    std::string* FStepUsageError = nullptr; // where the starting step's usage error goes
    TFtpRequest FSavedRequestType = rqNone; // given back when a composite request cannot start
    std::string FSavedErrorMessage;
    int64_t FReplyLines = 0;     // reply lines received: a reply coming in is progress too
    uint64_t FCommandSerial = 0; // one more for every command or step that starts
    uint64_t FRequestsEnded = 0; // completions posted (WM_FTP_REQUEST_DONE)
    int FHandlerDepth = 0;       // event handlers running, one inside another

    // Transfers.
    TLocalFile FLocalFile;
    int64_t FByteCount = 0;
    uint32_t FStartTime = 0;
    bool FFinalReplied = false;
    bool FDataClosed = false;
    bool FDataEstablished = false;
    bool FGoAhead = false; // the data command's first reply said go
    bool FEof = false;
    bool FSendStarted = false;
    bool FAcceptPending = false; // active mode: the server connected before the data command
    bool FReceiving = false;
    bool FEmptyDue = false;      // a download replaces the local file, but only once the server sends it
    std::string FLocalError;     // the local file failed during the transfer
    std::string FDisplayPartial; // a listing line cut by the end of a reception
    uint16_t FDataCloseError = 0;
    std::string FDataVerb;
    std::unique_ptr<char[]> FTransferBuffer;

    friend class TFtpClient;
};

class TFtpClient : public TCustomFtpCli {
public:
    // Waits, pumping messages, until the running request ends; false on failure, time-out or the
    // application's quit (the session is then aborted and ErrorMessage is "426 Timeout").
    virtual bool WaitUntilReady();
    // Runs a request and waits for it; false when it failed or raised a usage error.
    virtual bool Synchronize(void (TCustomFtpCli::*Request)());
    bool QuitSync();
    // True when the abort took effect: the engine is ready with its connection closed.
    bool AbortSync();
    bool ConnectSync();

protected:
    void TriggerProgress(int64_t Count, bool& Abort) override;
    void HandleError(const std::string& Msg) override;

private:
    int64_t FProgressSeen = 0;
    int64_t FUsageErrors = 0; // usage errors that reached the caller of a request
    int FCallerDepth = 0;     // the handler depth Synchronize's request is started at
};
