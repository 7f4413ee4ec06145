#include "net/CustomWSocket.h"

#include "net/AsyncLookup.h"
#include "net/NetSizes.h"
#include "net/QuitWatch.h"
#include "net/Resolve.h"
#include "net/SocketWatch.h"
#include "platform/Wait.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>

std::atomic<int> TCustomWSocket::FLiveCount{0};

namespace {

// Rounds of the private message loop in one ProcessMessages: a socket that keeps posting must not
// hold the caller for ever.
constexpr int MaxPrivateLoopRounds = 1000;

int LastSocketError() {
    return WSocketErrorFromErrno(errno);
}

template <class TEvent, class... TArgs> bool Fire(bool Destroying, const TEvent& Event, TArgs... Args) {
    if (!Event || Destroying) return false;
    // A copy: the handler may assign the event anew while it runs.
    const TEvent Handler = Event;
    Handler(Args...);
    return true;
}

} // namespace

TCustomWSocket::TBusy::TBusy(TCustomWSocket& Socket) : FSocket(Socket) {
    ++FSocket.FBusyDepth;
}

TCustomWSocket::TBusy::~TBusy() {
    if (--FSocket.FBusyDepth == 0 && FSocket.FFreePending) {
        FSocket.FFreePending = false;
        FSocket.FWindowHandle->PostMessage(WM_WSOCKET_RELEASE);
    }
}

TCustomWSocket::TCustomWSocket() : FBufSize(NetSizes::SendBlockSize) {
    ++FLiveCount;
    WatchApplicationQuit();
    TCustomWSocket::AllocateSocketHWnd();
    FLookup = std::make_unique<TAsyncLookup>(*FWindowHandle);
    TCustomWSocket::AssignDefaultValue();
}

TCustomWSocket::~TCustomWSocket() {
    FDestroying = true;
    try {
        CancelDnsLookup();
    } catch (...) {
    }
    try {
        if (FState != wsClosed) Close();
    } catch (...) {
    }
    StopWatch();
    if (FHSocket != INVALID_SOCKET) ::close(FHSocket);
    FLookup.reset();
    TCustomWSocket::DeallocateSocketHWnd();
    --FLiveCount;
}

void TCustomWSocket::AllocateSocketHWnd() {
    FWindowHandle = std::make_unique<THiddenWindow>(
        [this](unsigned Msg, uintptr_t WParam, intptr_t LParam) { Dispatch(Msg, WParam, LParam); });
}

void TCustomWSocket::DeallocateSocketHWnd() {
    FWindowHandle.reset();
}

void TCustomWSocket::AssignDefaultValue() {
    FAddrNum = {};
    FAddrAssigned = false;
    FAddrResolved = false;
    FPortAssigned = false;
    FPortResolved = false;
    FLocalPortResolved = false;
    FProtoStr = "tcp";
    FProto = IPPROTO_TCP;
    FType = SOCK_STREAM;
    FProtoAssigned = true;
    FProtoResolved = true;
    FLocalPortStr = "0";
    FLocalAddr = "0.0.0.0";
    FLingerOnOff = wsLingerOn;
    FLingerTimeout = 0;
    FHSocket = INVALID_SOCKET;
    FState = wsClosed;
    // Bytes queued for the connection that ended must never reach a later one.
    FBufList.clear();
    FAllSent = true;
    FPaused = false;
    FReadCount = 0;
    FCloseInvoked = false;
    FShutSend = false;
    FFlushTimeout = 60;
    FHeldEvents.clear();
}

// --- Messages ---

void TCustomWSocket::Dispatch(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    if (Msg == WM_WSOCKET_RELEASE) {
        // Deleted only from the loop itself: a frame of this socket further up the stack would
        // find it gone. The last such frame posts the message again as it leaves.
        if (FBusyDepth == 0)
            delete this;
        else
            FFreePending = true;
        return;
    }
    TBusy Busy(*this);
    try {
        WndProc(Msg, WParam, LParam);
    } catch (const std::exception& E) {
        HandleBackGroundException(E);
    } catch (...) {
        HandleBackGroundException(ESocketException("Unknown exception"));
    }
}

void TCustomWSocket::WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    switch (Msg) {
    case WM_ASYNCSELECT:
        HandleNotification(WParam, LParam);
        break;
    case WM_ASYNCGETHOSTBYNAME:
        HandleLookupDone(WParam, true);
        break;
    case WM_ASYNCGETHOSTBYADDR:
        HandleLookupDone(WParam, false);
        break;
    case WM_CLOSE_DELAYED:
        // Only the connection that asked: a later one on the same object stays open.
        if (WParam == FSerial) Close();
        break;
    case WM_TRIGGER_EXCEPTION:
        throw ESocketException("Test exception in WSocket");
    default:
        break;
    }
}

void TCustomWSocket::HandleNotification(uintptr_t WParam, intptr_t LParam) {
    const uint32_t Serial = SocketEventSerial(LParam);
    if (FHSocket == INVALID_SOCKET || static_cast<TSocket>(WParam) != FHSocket || Serial != FSerial) return;
    const int Event = SocketEventKind(LParam);
    const auto Error = static_cast<uint16_t>(SocketEventError(LParam));
    const bool ReadKind = Event == FD_READ || Event == FD_ACCEPT || Event == FD_CLOSE;
    // Whatever happens below, the watch of this handle learns that its read event was handled.
    struct TReadDone {
        TCustomWSocket& Socket;
        bool Active;
        uint32_t Serial;
        ~TReadDone() {
            if (Active && Socket.FSerial == Serial && Socket.FWatch) Socket.FWatch->ReadEventHandled();
        }
    } ReadDone{*this, ReadKind, Serial};

    if (FPaused) {
        // Data and connections are seen again on resuming; the other events would be lost.
        if (Event != FD_READ && Event != FD_ACCEPT) FHeldEvents.push_back(LParam);
        return;
    }
    switch (Event) {
    case FD_CONNECT:
        if (FState != wsConnected) {
            ChangeState(wsConnected);
            TriggerSessionConnected(Error);
            if (Error != 0 && FState != wsClosed) Close();
        }
        break;
    case FD_READ:
        if (FState != wsConnected) {
            ChangeState(wsConnected);
            TriggerSessionConnected(Error);
        }
        ASyncReceive(Error, FComponentOptions);
        break;
    case FD_WRITE:
        TryToSend();
        // A send step that ended the connection dropped the queue; it did not send it.
        if (FAllSent && FSerial == Serial && FHSocket != INVALID_SOCKET) TriggerDataSent(Error);
        break;
    case FD_ACCEPT:
        TriggerSessionAvailable(Error);
        break;
    case FD_CLOSE:
        if (FState != wsConnecting) {
            TWSocketOptions Options = FComponentOptions;
            Options.Exclude(wsoNoReceiveLoop);
            ASyncReceive(0, Options);
            // A handler that closed (or reconnected) while reading has already reported the close.
            if (FSerial != Serial || FHSocket == INVALID_SOCKET) break;
            if (!FCloseInvoked) {
                FCloseInvoked = true;
                TriggerSessionClosed(Error);
            }
            if (FState != wsClosed && FSerial == Serial) Close();
        }
        break;
    default:
        break;
    }
}

void TCustomWSocket::PostSocketEvent(int Event, int Error) {
    FWindowHandle->PostMessage(WM_ASYNCSELECT, static_cast<uintptr_t>(FHSocket),
                               SocketEventParam(Event, Error, FSerial));
}

void TCustomWSocket::StartWatch(int Mode) {
    FWatch = std::make_unique<TSocketWatch>(FHSocket, FSerial, *FWindowHandle, IsStream(),
                                            static_cast<TSocketWatch::TMode>(Mode));
    if (FPaused) FWatch->SetPaused(true);
}

void TCustomWSocket::StopWatch() {
    FWatch.reset();
}

// --- Properties ---

void TCustomWSocket::SetAddr(const std::string& Value) {
    const std::string New = WSocketTrim(Value);
    if (FAddrAssigned && New == FAddrStr) return;
    if (FState != wsClosed) {
        RaiseException("Cannot change Addr if not closed");
        return;
    }
    FAddrStr = New;
    FAddrAssigned = !New.empty();
    FAddrResolved = false;
}

void TCustomWSocket::SetPort(const std::string& Value) {
    const std::string New = WSocketTrim(Value);
    if (FPortAssigned && New == FPortStr) return;
    if (FState != wsClosed) {
        RaiseException("Cannot change Port if not closed");
        return;
    }
    FPortStr = New;
    FPortAssigned = !New.empty();
    FPortResolved = false;
}

void TCustomWSocket::SetProto(const std::string& Value) {
    const std::string New = WSocketTrim(Value);
    if (FProtoAssigned && New == FProtoStr) return;
    if (FState != wsClosed) {
        RaiseException("Cannot change Proto if not closed");
        return;
    }
    FProtoStr = New;
    FProtoAssigned = !New.empty();
    FProtoResolved = false;
}

void TCustomWSocket::SetLocalAddr(const std::string& Value) {
    if (FState != wsClosed) {
        RaiseException("Cannot change LocalAddr if not closed");
        return;
    }
    const std::string New = WSocketTrim(Value);
    FLocalAddr = New.empty() ? "0.0.0.0" : New;
}

void TCustomWSocket::SetLocalPort(const std::string& Value) {
    if (FState != wsClosed) {
        RaiseException("Cannot change LocalPort if not closed");
        return;
    }
    FLocalPortStr = WSocketTrim(Value);
    FLocalPortResolved = false;
}

void TCustomWSocket::SetLingerOnOff(TSocketLingerOnOff Value) {
    FLingerOnOff = Value;
    // Otherwise the close of the open connection would still follow the former setting.
    if (FHSocket != INVALID_SOCKET && IsStream()) SetLingerOption();
}

void TCustomWSocket::SetLingerTimeout(int Value) {
    FLingerTimeout = Value;
    if (FHSocket != INVALID_SOCKET && IsStream()) SetLingerOption();
}

TSocketSendFlags TCustomWSocket::SendFlags() {
    switch (FSendFlags) {
    case 0:
        return wsSendNormal;
    case MSG_OOB:
        return wsSendUrgent;
    default:
        RaiseException("Invalid internal SendFlags");
        return wsSendNormal;
    }
}

void TCustomWSocket::SetSendFlags(TSocketSendFlags Value) {
    switch (Value) {
    case wsSendNormal:
        FSendFlags = 0;
        break;
    case wsSendUrgent:
        FSendFlags = MSG_OOB;
        break;
    default:
        RaiseException("Invalid SendFlags");
        break;
    }
}

std::string TCustomWSocket::PeerAddr() {
    sockaddr_in Name{};
    socklen_t Len = sizeof Name;
    if (FState != wsConnected || getpeername(FHSocket, reinterpret_cast<sockaddr*>(&Name), &Len) != 0)
        return "error";
    return WSocketDotted(Name.sin_addr);
}

std::string TCustomWSocket::PeerPort() {
    sockaddr_in Name{};
    socklen_t Len = sizeof Name;
    if (FState != wsConnected || getpeername(FHSocket, reinterpret_cast<sockaddr*>(&Name), &Len) != 0)
        return "error";
    return std::to_string(ntohs(Name.sin_port));
}

int TCustomWSocket::GetPeerName(sockaddr_in& Name, socklen_t& NameLen) {
    if (FState != wsConnected) {
        FLastError = WSAENOTCONN;
        return SOCKET_ERROR;
    }
    if (getpeername(FHSocket, reinterpret_cast<sockaddr*>(&Name), &NameLen) != 0) {
        FLastError = LastSocketError();
        return SOCKET_ERROR;
    }
    return 0;
}

int TCustomWSocket::SockName(sockaddr_in& Name, socklen_t& NameLen) {
    if (getsockname(FHSocket, reinterpret_cast<sockaddr*>(&Name), &NameLen) != 0) {
        FLastError = LastSocketError();
        return SOCKET_ERROR;
    }
    return 0;
}

std::string TCustomWSocket::BoundPort() {
    sockaddr_in Name{};
    socklen_t Len = sizeof Name;
    if ((FState != wsBound && FState != wsConnected && FState != wsListening) || SockName(Name, Len) != 0)
        return "error";
    return std::to_string(ntohs(Name.sin_port));
}

std::string TCustomWSocket::BoundAddr() {
    sockaddr_in Name{};
    socklen_t Len = sizeof Name;
    if ((FState != wsBound && FState != wsConnected && FState != wsListening) || SockName(Name, Len) != 0)
        return "error";
    return WSocketDotted(Name.sin_addr);
}

bool TCustomWSocket::TimerIsSet(const timeval& Tv) {
    return Tv.tv_sec != 0 || Tv.tv_usec != 0;
}

int TCustomWSocket::TimerCmp(const timeval& A, const timeval& B) {
    if (A.tv_sec != B.tv_sec) return A.tv_sec < B.tv_sec ? -1 : 1;
    if (A.tv_usec != B.tv_usec) return A.tv_usec < B.tv_usec ? -1 : 1;
    return 0;
}

void TCustomWSocket::TimerClear(timeval& Tv) {
    Tv = {};
}

// --- Failure handling ---

void TCustomWSocket::RaiseException(const std::string& Msg) {
    if (OnError && !FDestroying) {
        TriggerError();
        return;
    }
    throw ESocketException(Msg);
}

void TCustomWSocket::RaiseExceptionFmt(const char* Fmt, ...) {
    char Text[512];
    va_list Args;
    va_start(Args, Fmt);
    std::vsnprintf(Text, sizeof Text, Fmt, Args);
    va_end(Args);
    RaiseException(Text);
}

void TCustomWSocket::SocketError(const std::string& FuncName, int Error) {
    const std::string Line =
        "Error " + std::to_string(Error) + " in function " + FuncName + "\r\n" + WSocketErrorDesc(Error);
    if (Error == WSAECONNRESET || Error == WSAENOTCONN) {
        const bool Ending = FHSocket != INVALID_SOCKET || FState != wsClosed;
        if (FHSocket != INVALID_SOCKET) {
            StopWatch();
            ::close(FHSocket);
            FHSocket = INVALID_SOCKET;
        }
        const uint32_t Serial = FSerial;
        // A handler that connected anew keeps its new connection.
        const auto Replaced = [&] { return FSerial != Serial || FHSocket != INVALID_SOCKET; };
        if (FState != wsClosed) {
            FCloseInvoked = true;
            TriggerSessionClosed(static_cast<uint16_t>(Error));
            if (!Replaced()) ChangeState(wsClosed);
        }
        // As after any other close: the next connection starts from the defaults.
        if (Ending && !Replaced()) {
            try {
                AssignDefaultValue();
            } catch (...) {
            }
        }
    }
    FLastError = Error;
    RaiseException(Line);
}

void TCustomWSocket::HandleBackGroundException(const std::exception& E) {
    bool CanClose = true;
    if (OnBgException) {
        try {
            const TBgExceptionEvent Handler = OnBgException;
            Handler(this, E, CanClose);
        } catch (...) {
        }
    }
    if (CanClose) {
        try {
            Abort();
        } catch (...) {
        }
    }
}

// --- Event triggers ---

bool TCustomWSocket::TriggerDataAvailable(uint16_t Error) {
    return Fire(FDestroying, OnDataAvailable, this, Error);
}

void TCustomWSocket::TriggerSessionAvailable(uint16_t Error) {
    Fire(FDestroying, OnSessionAvailable, this, Error);
}

void TCustomWSocket::TriggerSessionConnected(uint16_t Error) {
    Fire(FDestroying, OnSessionConnected, this, Error);
}

void TCustomWSocket::TriggerSessionClosed(uint16_t Error) {
    Fire(FDestroying, OnSessionClosed, this, Error);
}

void TCustomWSocket::TriggerDataSent(uint16_t Error) {
    Fire(FDestroying, OnDataSent, this, Error);
}

void TCustomWSocket::TriggerChangeState(TSocketState OldState, TSocketState NewState) {
    Fire(FDestroying, OnChangeState, this, OldState, NewState);
}

void TCustomWSocket::TriggerDNSLookupDone(uint16_t Error) {
    Fire(FDestroying, OnDnsLookupDone, this, Error);
}

void TCustomWSocket::TriggerError() {
    Fire(FDestroying, OnError, this);
}

void TCustomWSocket::ChangeState(TSocketState NewState) {
    const TSocketState OldState = FState;
    FState = NewState;
    TriggerChangeState(OldState, NewState);
}

// --- Connecting, listening, accepting ---

bool TCustomWSocket::ResolveForConnect() {
    try {
        if (!FProtoResolved) {
            FProto = WSocketResolveProto(FProtoStr);
            FType = FProto == IPPROTO_TCP ? SOCK_STREAM : FProto == IPPROTO_UDP ? SOCK_DGRAM : SOCK_RAW;
            FProtoResolved = true;
        }
        if (!FPortResolved) {
            FPortNum = WSocketResolvePort(FPortStr, FProtoStr);
            FPortResolved = true;
        }
        if (!FLocalPortResolved) {
            FLocalPortNum = WSocketResolvePort(FLocalPortStr, FProtoStr);
            FLocalPortResolved = true;
        }
        if (!FAddrResolved) {
            FAddrNum = WSocketResolveHost(FAddrStr);
            FAddrResolved = true;
        }
    } catch (const ESocketException& E) {
        RaiseException("connect: " + E.Msg());
        return false;
    }
    return true;
}

bool TCustomWSocket::OpenHandle(const char* FailureName) {
    // A handle left over by a failed start would otherwise leak.
    if (FHSocket != INVALID_SOCKET) {
        StopWatch();
        ::close(FHSocket);
        FHSocket = INVALID_SOCKET;
    }
    const TSocket Handle = ::socket(AF_INET, FType | SOCK_NONBLOCK | SOCK_CLOEXEC, FProto);
    if (Handle < 0) {
        SocketError(FailureName, LastSocketError());
        return false;
    }
    FHSocket = Handle;
    ++FSerial;
    FShutSend = false;
    // A close reported for an earlier connection must not silence this one's.
    FCloseInvoked = false;
    return true;
}

sockaddr_in TCustomWSocket::Destination() const {
    sockaddr_in Sin{};
    Sin.sin_family = AF_INET;
    Sin.sin_port = htons(FPortNum);
    Sin.sin_addr = FAddrNum;
    return Sin;
}

bool TCustomWSocket::BindSocket() {
    sockaddr_in Sin{};
    Sin.sin_family = AF_INET;
    Sin.sin_port = htons(FLocalPortNum);
    try {
        Sin.sin_addr = WSocketResolveHost(FLocalAddr);
    } catch (const ESocketException& E) {
        RaiseException(E.Msg());
        return false;
    }
    if (::bind(FHSocket, reinterpret_cast<const sockaddr*>(&Sin), sizeof Sin) != 0) {
        FLastError = LastSocketError();
        RaiseExceptionFmt("winsock.bind failed, error #%d", FLastError);
        return false;
    }
    socklen_t Len = sizeof Sin;
    if (getsockname(FHSocket, reinterpret_cast<sockaddr*>(&Sin), &Len) != 0) {
        FLastError = LastSocketError();
        RaiseExceptionFmt("winsock.getsockname failed, error #%d", FLastError);
        return false;
    }
    FLocalPortNum = ntohs(Sin.sin_port);
    FLocalPortStr = std::to_string(FLocalPortNum);
    FLocalPortResolved = true;
    return true;
}

void TCustomWSocket::SetLingerOption() {
    if (FLingerOnOff == wsLingerNoSet) return;
    if (FHSocket == INVALID_SOCKET) {
        RaiseException("Cannot set linger option at this time");
        return;
    }
    const linger Linger{FLingerOnOff == wsLingerOn ? 1 : 0, FLingerTimeout};
    if (setsockopt(FHSocket, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger) != 0)
        SocketError("setsockopt(SO_LINGER)", LastSocketError());
}

namespace {

bool SetIntOption(int Handle, int Level, int Name, int Value) {
    return setsockopt(Handle, Level, Name, &Value, sizeof Value) == 0;
}

// Outcomes of a connection attempt that this system may give at once, where the other one always
// reports them later through the connect event.
bool IsConnectOutcome(int Errno) {
    return Errno == ECONNREFUSED || Errno == ENETUNREACH || Errno == EHOSTUNREACH || Errno == ETIMEDOUT ||
           Errno == ECONNRESET;
}

} // namespace

bool TCustomWSocket::CanConnect() {
    if (FHSocket != INVALID_SOCKET && FState != wsClosed) {
        RaiseException("Connect: Socket already in use");
        return false;
    }
    if (!FPortAssigned) {
        RaiseException("Connect: No Port Specified");
        return false;
    }
    if (!FAddrAssigned) {
        RaiseException("Connect: No IP Address Specified");
        return false;
    }
    if (!FProtoAssigned) {
        RaiseException("Connect: No Protocol Specified");
        return false;
    }
    return true;
}

void TCustomWSocket::Connect() {
    if (!CanConnect() || !ResolveForConnect()) return;
    DeleteBufferedData();
    if (!OpenHandle("Connect (socket)")) return;
    ChangeState(wsOpened);
    if (FState != wsOpened) {
        SocketError("Connect (Invalid operation in OnChangeState)", WSAEINVAL);
        return;
    }
    if (FType == SOCK_DGRAM) {
        if (!BindSocket()) return;
        if (FMultiCast) {
            if (FMultiCastIpTTL != 1 &&
                !SetIntOption(FHSocket, IPPROTO_IP, IP_MULTICAST_TTL, FMultiCastIpTTL)) {
                SocketError("setsockopt(IP_MULTICAST_TTL)", LastSocketError());
                return;
            }
            if (FLocalAddr != "0.0.0.0") {
                in_addr Interface{};
                try {
                    Interface = WSocketResolveHost(FLocalAddr);
                } catch (const ESocketException& E) {
                    RaiseException(E.Msg());
                    return;
                }
                if (setsockopt(FHSocket, IPPROTO_IP, IP_MULTICAST_IF, &Interface, sizeof Interface) != 0) {
                    SocketError("setsockopt(IP_MULTICAST_IF)", LastSocketError());
                    return;
                }
            }
        }
        if (FAddrNum.s_addr == INADDR_BROADCAST && !SetIntOption(FHSocket, SOL_SOCKET, SO_BROADCAST, 1)) {
            SocketError("setsockopt(SO_BROADCAST)", LastSocketError());
            return;
        }
    } else {
        if (!SetIntOption(FHSocket, SOL_SOCKET, SO_REUSEADDR, 1)) {
            SocketError("setsockopt(SO_REUSEADDR)", LastSocketError());
            return;
        }
        if (FComponentOptions.Contains(wsoTcpNoDelay) &&
            !SetIntOption(FHSocket, IPPROTO_TCP, TCP_NODELAY, 1)) {
            SocketError("setsockopt(IPPROTO_TCP, TCP_NODELAY)", LastSocketError());
            return;
        }
        SetLingerOption();
        if (!SetIntOption(FHSocket, SOL_SOCKET, SO_KEEPALIVE, 1)) {
            SocketError("setsockopt(SO_KEEPALIVE)", LastSocketError());
            return;
        }
        if ((FLocalPortNum != 0 || FLocalAddr != "0.0.0.0") && !BindSocket()) return;
    }

    if (FType == SOCK_DGRAM) {
        StartWatch(TSocketWatch::wmConnected);
        ChangeState(wsConnected);
        TriggerSessionConnected(0);
        return;
    }
    const sockaddr_in Sin = Destination();
    int Result;
    do {
        Result = ::connect(FHSocket, reinterpret_cast<const sockaddr*>(&Sin), sizeof Sin);
    } while (Result != 0 && errno == EINTR);
    const uint32_t Serial = FSerial;
    if (Result == 0 || errno == EINPROGRESS || errno == EAGAIN) {
        ChangeState(wsConnecting);
        if (FSerial == Serial && FHSocket != INVALID_SOCKET) StartWatch(TSocketWatch::wmConnecting);
    } else if (IsConnectOutcome(errno)) {
        const int Error = LastSocketError();
        ChangeState(wsConnecting);
        if (FSerial == Serial && FHSocket != INVALID_SOCKET) PostSocketEvent(FD_CONNECT, Error);
    } else {
        FLastError = LastSocketError();
        SocketError("Connect", FLastError);
    }
}

void TCustomWSocket::Listen() {
    if (!FPortAssigned) {
        SocketError("listen: port not assigned", WSAEINVAL);
        return;
    }
    if (!FProtoAssigned) {
        SocketError("listen: protocol not assigned", WSAEINVAL);
        return;
    }
    if (!FAddrAssigned) {
        SocketError("listen: address not assigned", WSAEINVAL);
        return;
    }
    try {
        if (!FProtoResolved) {
            FProto = WSocketResolveProto(FProtoStr);
            FType = FProto == IPPROTO_UDP ? SOCK_DGRAM : SOCK_STREAM;
            FProtoResolved = true;
        }
        if (!FPortResolved) {
            FPortNum = WSocketResolvePort(FPortStr, FProtoStr);
            FPortResolved = true;
        }
        if (!FAddrResolved) {
            FAddrNum = WSocketResolveHost(FAddrStr);
            FAddrResolved = true;
        }
    } catch (const ESocketException& E) {
        RaiseException("listen: " + E.Msg());
        return;
    }
    DeleteBufferedData();
    if (!OpenHandle("socket")) return;
    if (FType == SOCK_DGRAM && FReuseAddr && !SetIntOption(FHSocket, SOL_SOCKET, SO_REUSEADDR, 1)) {
        SocketError("setsockopt(SO_REUSEADDR)", LastSocketError());
        return;
    }
    const sockaddr_in Sin = Destination();
    if (::bind(FHSocket, reinterpret_cast<const sockaddr*>(&Sin), sizeof Sin) != 0) {
        const int Error = LastSocketError();
        // Closed before the report, which may not return: the handle must not outlive it.
        ::close(FHSocket);
        FHSocket = INVALID_SOCKET;
        SocketError("Bind", Error);
        return;
    }
    const uint32_t Serial = FSerial;
    // A handler of OnChangeState that closed the socket ends the start here.
    const auto Gone = [&] { return FHSocket == INVALID_SOCKET || FSerial != Serial; };
    ChangeState(wsBound);
    if (Gone()) return;
    if (FType == SOCK_DGRAM && FMultiCast) {
        ip_mreq Request{};
        try {
            Request.imr_multiaddr = WSocketResolveHost(FMultiCastAddrStr);
        } catch (const ESocketException& E) {
            RaiseException("listen: " + E.Msg());
            return;
        }
        Request.imr_interface = FAddrNum;
        if (setsockopt(FHSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &Request, sizeof Request) != 0) {
            SocketError("setsockopt(IP MULTICAST)", LastSocketError());
            return;
        }
    }
    if (FType == SOCK_DGRAM) {
        ChangeState(wsListening);
        if (Gone()) return;
        ChangeState(wsConnected);
        if (Gone()) return;
        StartWatch(TSocketWatch::wmConnected);
        TriggerSessionConnected(0);
        return;
    }
    if (::listen(FHSocket, 5) != 0) {
        SocketError("Listen", LastSocketError());
        return;
    }
    ChangeState(wsListening);
    if (!Gone()) StartWatch(TSocketWatch::wmListening);
}

TSocket TCustomWSocket::Accept() {
    if (FState != wsListening) {
        SocketError("not a listening socket", WSAEINVAL);
        return INVALID_SOCKET;
    }
    sockaddr_in From{};
    socklen_t Len = sizeof From;
    TSocket Handle;
    do {
        Handle = ::accept4(FHSocket, reinterpret_cast<sockaddr*>(&From), &Len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (Handle < 0 && errno == EINTR);
    const int Error = LastSocketError();
    if (FWatch) FWatch->Rearm();
    if (Handle < 0) {
        SocketError("Accept", Error);
        return INVALID_SOCKET;
    }
    return Handle;
}

void TCustomWSocket::Dup(TSocket NewHSocket) {
    if (NewHSocket == 0 || NewHSocket == INVALID_SOCKET) {
        SocketError("Dup", WSAEINVAL);
        return;
    }
    if (FState != wsClosed) {
        StopWatch();
        const int Result = ::close(FHSocket);
        const int Error = LastSocketError();
        FHSocket = INVALID_SOCKET;
        if (Result != 0) {
            SocketError("Dup (closesocket)", Error);
            return;
        }
        ChangeState(wsClosed);
    } else if (FHSocket != INVALID_SOCKET) {
        StopWatch();
        ::close(FHSocket);
    }
    FHSocket = NewHSocket;
    ++FSerial;
    FShutSend = false;
    // A fresh connection: nothing of the former one's queue or close goes with it.
    FCloseInvoked = false;
    DeleteBufferedData();
    ConnectionReplaced();
    // A handle accepted elsewhere may be blocking; this socket never waits in the system.
    const int Flags = fcntl(FHSocket, F_GETFL);
    if (Flags >= 0) fcntl(FHSocket, F_SETFL, Flags | O_NONBLOCK);
    SetLingerOption();
    if (FHSocket == INVALID_SOCKET) return;
    StartWatch(TSocketWatch::wmConnected);
    // As on the other system, an adopted connection is writable at once.
    PostSocketEvent(FD_WRITE, 0);
    ChangeState(wsConnected);
}

// --- Closing ---

void TCustomWSocket::Shutdown(int How) {
    if (FHSocket == INVALID_SOCKET) return;
    ::shutdown(FHSocket, How);
    if (How == SHUT_WR || How == SHUT_RDWR) FShutSend = true;
}

void TCustomWSocket::Close() {
    InternalClose(true, 0);
}

void TCustomWSocket::Abort() {
    CancelDnsLookup();
    DeleteBufferedData();
    if (FState == wsConnected && FProto == IPPROTO_TCP) {
        FLingerOnOff = wsLingerOff;
        try {
            SetLingerOption();
        } catch (const ESocketException&) {
        }
    }
    InternalClose(false, 0);
}

void TCustomWSocket::CloseLater() {
    FWindowHandle->PostMessage(WM_CLOSE_DELAYED, FSerial);
}

void TCustomWSocket::FreeLater() {
    FWindowHandle->PostMessage(WM_WSOCKET_RELEASE);
}

void TCustomWSocket::InternalClose(bool bShut, uint16_t Error) {
    if (FHSocket == INVALID_SOCKET) {
        if (FState != wsClosed) {
            ChangeState(wsClosed);
            AssignDefaultValue();
        }
        return;
    }
    if (FState == wsClosed) return;
    if (bShut) Shutdown(SHUT_WR);
    // With lingering on, the system's close is abortive for a timeout of 0 (a reset that throws
    // away what is still on its way) and holds this thread until the peer acknowledges for a
    // longer one. A graceful close lets the system finish in the background; Abort only avoids
    // the wait.
    if (FLingerOnOff == wsLingerOn && (bShut || FLingerTimeout > 0)) {
        const linger Off{0, 0};
        setsockopt(FHSocket, SOL_SOCKET, SO_LINGER, &Off, sizeof Off);
    }
    StopWatch();
    // The descriptor is released even when close reports an error, so it is never closed twice.
    const int Result = ::close(FHSocket);
    const int CloseErrno = errno;
    FHSocket = INVALID_SOCKET;
    const uint32_t Serial = FSerial;
    ChangeState(wsClosed);
    if (!FDestroying && !FCloseInvoked) {
        FCloseInvoked = true;
        TriggerSessionClosed(Error);
    }
    // A handler that connected anew keeps its new connection.
    if (FSerial == Serial && FHSocket == INVALID_SOCKET) {
        try {
            AssignDefaultValue();
        } catch (...) {
        }
    }
    if (Result != 0 && CloseErrno != EINTR)
        SocketError("Disconnect (closesocket)", WSocketErrorFromErrno(CloseErrno));
}

// --- Pause and the message pump ---

void TCustomWSocket::Pause() {
    FPaused = true;
    if (FWatch) FWatch->SetPaused(true);
}

void TCustomWSocket::Resume() {
    FPaused = false;
    if (FWatch) FWatch->SetPaused(false);
    for (const intptr_t Param : FHeldEvents)
        FWindowHandle->PostMessage(WM_ASYNCSELECT, static_cast<uintptr_t>(FHSocket), Param);
    FHeldEvents.clear();
}

void TCustomWSocket::ProcessMessages() {
    if (!FMultiThreaded) {
        ::ProcessMessages();
        return;
    }
    TBusy Busy(*this);
    QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance();
    for (int Round = 0; Dispatcher && Round < MaxPrivateLoopRounds; ++Round)
        if (!Dispatcher->processEvents(QEventLoop::AllEvents)) break;
    if (ApplicationQuitRequested()) FTerminated = true;
}
