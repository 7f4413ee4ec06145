// TCustomWSocket: the event-driven TCP and UDP socket at the root of the socket class chain. Every
// operation returns at once; connect, read, write, accept and close are reported later through
// events fired from the socket's hidden window, on the thread that made the socket.
//
// Ownership: whoever creates a socket owns it. A socket must not be deleted from inside one of
// its own event handlers; FreeLater does that safely, and then the socket must have been made
// with new (FreeLater deletes it).
#pragma once

#include "net/SocketEvents.h"
#include "net/WSockBuf.h"
#include "net/WSocketErrors.h"
#include "platform/HiddenWindow.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <vector>

class TSocketWatch;
class TAsyncLookup;

using TSocket = int;
constexpr TSocket INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

enum TSocketState {
    wsInvalidState,
    wsOpened,
    wsBound,
    wsConnecting,
    wsConnected,
    wsAccepting,
    wsListening,
    wsClosed
};
enum TSocketSendFlags { wsSendNormal, wsSendUrgent };
enum TSocketLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };
enum TWSocketOption { wsoNoReceiveLoop, wsoTcpNoDelay };

// A set of TWSocketOption.
class TWSocketOptions {
public:
    TWSocketOptions() = default;
    TWSocketOptions(std::initializer_list<TWSocketOption> Options) {
        for (TWSocketOption Option : Options)
            Include(Option);
    }
    bool Contains(TWSocketOption Option) const { return (FBits & Bit(Option)) != 0; }
    void Include(TWSocketOption Option) { FBits |= Bit(Option); }
    void Exclude(TWSocketOption Option) { FBits &= ~Bit(Option); }
    bool operator==(const TWSocketOptions&) const = default;

private:
    static unsigned Bit(TWSocketOption Option) { return 1u << static_cast<unsigned>(Option); }
    unsigned FBits = 0;
};

// Messages of the socket's hidden window.
constexpr unsigned WM_ASYNCSELECT = WM_USER + 1;        // socket notification
constexpr unsigned WM_ASYNCGETHOSTBYNAME = WM_USER + 2; // name lookup done
constexpr unsigned WM_ASYNCGETHOSTBYADDR = WM_USER + 3; // address lookup done
constexpr unsigned WM_CLOSE_DELAYED = WM_USER + 4;      // CloseLater
constexpr unsigned WM_WSOCKET_RELEASE = WM_USER + 5;    // FreeLater
constexpr unsigned WM_TRIGGER_EXCEPTION = WM_USER + 6;  // raises a test exception

class TCustomWSocket;

using TSocketErrorEvent = std::function<void(TCustomWSocket* Sender, uint16_t Error)>;
using TSendDataEvent = std::function<void(TCustomWSocket* Sender, int64_t BytesSent)>;
using TChangeStateEvent =
    std::function<void(TCustomWSocket* Sender, TSocketState OldState, TSocketState NewState)>;
using TNotifyEvent = std::function<void(TCustomWSocket* Sender)>;
using TBgExceptionEvent =
    std::function<void(TCustomWSocket* Sender, const std::exception& E, bool& CanClose)>;

class TCustomWSocket {
public:
    TCustomWSocket();
    virtual ~TCustomWSocket();
    TCustomWSocket(const TCustomWSocket&) = delete;
    TCustomWSocket& operator=(const TCustomWSocket&) = delete;

    // Sockets alive in the process.
    static int LiveCount() { return FLiveCount.load(); }

    // --- Properties ---
    const std::string& Addr() const { return FAddrStr; }
    void SetAddr(const std::string& Value);
    const std::string& Port() const { return FPortStr; }
    virtual void SetPort(const std::string& Value);
    const std::string& Proto() const { return FProtoStr; }
    virtual void SetProto(const std::string& Value);
    const std::string& LocalAddr() const { return FLocalAddr; }
    void SetLocalAddr(const std::string& Value);
    const std::string& LocalPort() const { return FLocalPortStr; }
    void SetLocalPort(const std::string& Value);
    virtual std::string PeerAddr();
    virtual std::string PeerPort();
    const std::string& DnsResult() const { return FDnsResult; }
    const std::vector<std::string>& DnsResultList() const { return FDnsResultList; }
    int64_t ReadCount() const { return FReadCount; }
    int64_t RcvdCount() { return GetRcvdCount(); }
    int LastError() const { return FLastError; }
    TSocketState State() const { return FState; }
    TSocket HSocket() const { return FHSocket; }
    // The hidden window that receives this socket's messages.
    THiddenWindow* Handle() const { return FWindowHandle.get(); }
    bool MultiThreaded() const { return FMultiThreaded; }
    void SetMultiThreaded(bool Value) { FMultiThreaded = Value; }
    // Set when the private message loop saw the application's quit.
    bool Terminated() const { return FTerminated; }
    bool MultiCast() const { return FMultiCast; }
    void SetMultiCast(bool Value) { FMultiCast = Value; }
    const std::string& MultiCastAddrStr() const { return FMultiCastAddrStr; }
    void SetMultiCastAddrStr(const std::string& Value) { FMultiCastAddrStr = Value; }
    int MultiCastIpTTL() const { return FMultiCastIpTTL; }
    void SetMultiCastIpTTL(int Value) { FMultiCastIpTTL = Value; }
    bool ReuseAddr() const { return FReuseAddr; }
    void SetReuseAddr(bool Value) { FReuseAddr = Value; }
    TWSocketOptions ComponentOptions() const { return FComponentOptions; }
    void SetComponentOptions(TWSocketOptions Value) { FComponentOptions = Value; }
    TSocketSendFlags SendFlags();
    void SetSendFlags(TSocketSendFlags Value);
    // The linger option of each new TCP socket; a change on an open one applies to it at once.
    TSocketLingerOnOff LingerOnOff() const { return FLingerOnOff; }
    void SetLingerOnOff(TSocketLingerOnOff Value);
    int LingerTimeout() const { return FLingerTimeout; }
    void SetLingerTimeout(int Value);
    int FlushTimeout() const { return FFlushTimeout; }
    void SetFlushTimeout(int Value) { FFlushTimeout = Value; }
    // Bytes queued and not yet handed to the system.
    int64_t BufferedByteCount() const;

    // --- Events (each called only when assigned) ---
    TSocketErrorEvent OnSessionConnected;
    TSocketErrorEvent OnSessionClosed;
    TSocketErrorEvent OnSessionAvailable;
    TSocketErrorEvent OnDataAvailable;
    TSocketErrorEvent OnDataSent;
    TSendDataEvent OnSendData;
    TChangeStateEvent OnChangeState;
    TSocketErrorEvent OnDnsLookupDone;
    TNotifyEvent OnError;
    TBgExceptionEvent OnBgException;

    // --- Operations ---
    virtual void Connect();
    virtual void Close();
    // Close, or delete, from the message loop: safe from inside an event handler.
    virtual void CloseLater();
    virtual void FreeLater();
    virtual void Abort();
    virtual void Flush();
    virtual void DrainUntilClosed();
    virtual void Listen();
    virtual TSocket Accept();
    virtual int64_t Receive(void* Buffer, int64_t BufferSize);
    virtual std::string ReceiveStr();
    virtual int64_t ReceiveFrom(void* Buffer, int64_t BufferSize, sockaddr_in& From, socklen_t& FromLen);
    virtual int64_t Send(const void* Data, int64_t Len);
    virtual int64_t SendTo(const sockaddr_in& Dest, socklen_t DestLen, const void* Data, int64_t Len);
    virtual int64_t SendStr(const std::string& Str);
    virtual void DnsLookup(const std::string& HostName);
    virtual void ReverseDnsLookup(const std::string& HostAddr);
    virtual void CancelDnsLookup();
    virtual int GetPeerName(sockaddr_in& Name, socklen_t& NameLen);
    virtual std::string BoundPort();
    virtual std::string BoundAddr();
    virtual bool TimerIsSet(const timeval& Tv);
    virtual int TimerCmp(const timeval& A, const timeval& B);
    virtual void TimerClear(timeval& Tv);
    virtual int SockName(sockaddr_in& Name, socklen_t& NameLen);
    virtual void Dup(TSocket NewHSocket);
    virtual void Shutdown(int How);
    virtual void Pause();
    virtual void Resume();
    virtual void ProcessMessages();

protected:
    virtual void WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam);
    virtual void AllocateSocketHWnd();
    virtual void DeallocateSocketHWnd();
    virtual void AssignDefaultValue();
    // Dup puts a new connection in place: what the layers above keep of the former one goes.
    virtual void ConnectionReplaced() {}
    virtual void InternalClose(bool bShut, uint16_t Error);
    virtual int64_t GetRcvdCount();
    // Binds to LocalAddr and LocalPort and reads back the port bound; false after a report.
    virtual bool BindSocket();
    // One system send of the given pieces; the count taken, or -1 with the WinSock error in Error.
    virtual int64_t RealSend(const struct iovec* Parts, int Count, int& Error);
    virtual void RaiseExceptionFmt(const char* Fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual void RaiseException(const std::string& Msg);
    virtual void HandleBackGroundException(const std::exception& E);
    // False when no handler is assigned.
    virtual bool TriggerDataAvailable(uint16_t Error);
    virtual void TriggerSessionAvailable(uint16_t Error);
    virtual void TriggerSessionConnected(uint16_t Error);
    virtual void TriggerSessionClosed(uint16_t Error);
    virtual void TriggerDataSent(uint16_t Error);
    virtual void TriggerChangeState(TSocketState OldState, TSocketState NewState);
    virtual void TriggerDNSLookupDone(uint16_t Error);
    virtual void TriggerError();
    // Raw receive: the system's bytes; the count, 0 at the peer's close, or -1 with LastError set.
    virtual int64_t DoRecv(void* Buffer, int64_t BufferSize, int Flags);
    virtual int64_t DoRecvFrom(void* Buffer, int64_t BufferSize, sockaddr_in& From, socklen_t& FromLen);

    // Builds "Error N in function Name" with the error's text and reports it; 10054 and 10057
    // also end the connection at once.
    void SocketError(const std::string& FuncName, int Error);
    // Reports why Connect cannot start (socket in use, no port, address or protocol).
    bool CanConnect();
    void ChangeState(TSocketState NewState);
    // Runs the send step: hands queued bytes to the system until it would block.
    void TryToSend();
    // One system send: the count taken; 0 when the system takes nothing now (a write event
    // follows); -1 when the connection ended or failed (reported).
    int64_t SendOnce(const struct iovec* Parts, int Count);
    void TriggerSendData(int64_t BytesSent);
    void PutDataInSendBuffer(const void* Data, int64_t Len);
    void DeleteBufferedData();
    // Fires data-available until nothing is pending (or once with wsoNoReceiveLoop).
    void ASyncReceive(uint16_t Error, TWSocketOptions Options);
    // The system's pending byte count, or -1 with LastError set.
    int64_t SystemRcvdCount();
    // Posts a notification for the current handle, as the system would.
    void PostSocketEvent(int Event, int Error);
    void SetLingerOption();
    bool Destroying() const { return FDestroying; }
    bool IsStream() const { return FType == SOCK_STREAM; }
    // Dispatching: every frame that may run the message loop holds one, so that FreeLater
    // deletes the socket only when none of its own frames is on the stack.
    class TBusy {
    public:
        explicit TBusy(TCustomWSocket& Socket);
        ~TBusy();
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TCustomWSocket& FSocket;
    };

    TSocket FHSocket = INVALID_SOCKET;
    uint32_t FSerial = 0; // counts the handles this socket has had
    std::string FAddrStr;
    in_addr FAddrNum{};
    bool FAddrAssigned = false;
    bool FAddrResolved = false;
    std::string FPortStr;
    uint16_t FPortNum = 0; // host order
    bool FPortAssigned = false;
    bool FPortResolved = false;
    std::string FLocalPortStr = "0";
    uint16_t FLocalPortNum = 0;
    bool FLocalPortResolved = false;
    std::string FLocalAddr = "0.0.0.0";
    std::string FProtoStr = "tcp";
    int FProto = IPPROTO_TCP;
    int FType = SOCK_STREAM;
    bool FProtoAssigned = true;
    bool FProtoResolved = true;
    TSocketState FState = wsClosed;
    int FLastError = 0;
    int64_t FReadCount = 0;
    uint64_t FRecvCalls = 0; // receives made; the receive loop stops on a pass that made none
    bool FPaused = false;
    bool FAllSent = true;
    bool FCloseInvoked = false;
    bool FShutSend = false;
    bool FDestroying = false;
    bool FMultiThreaded = false;
    bool FTerminated = false;
    bool FMultiCast = false;
    std::string FMultiCastAddrStr;
    int FMultiCastIpTTL = 1;
    bool FReuseAddr = false;
    TWSocketOptions FComponentOptions;
    int FSendFlags = 0;
    TSocketLingerOnOff FLingerOnOff = wsLingerOn;
    int FLingerTimeout = 0;
    int FFlushTimeout = 60;
    std::string FDnsResult;
    std::vector<std::string> FDnsResultList;
    std::deque<std::unique_ptr<TBuffer>> FBufList;
    int64_t FBufSize;

private:
    void Dispatch(unsigned Msg, uintptr_t WParam, intptr_t LParam);
    void HandleNotification(uintptr_t WParam, intptr_t LParam);
    void HandleLookupDone(uint64_t Id, bool ByName);
    void StartWatch(int Mode);
    void StopWatch();
    bool ResolveForConnect();
    // Connect and listen share the creation of the handle.
    bool OpenHandle(const char* FailureName);
    sockaddr_in Destination() const;

    std::unique_ptr<THiddenWindow> FWindowHandle;
    std::unique_ptr<TSocketWatch> FWatch;
    std::unique_ptr<TAsyncLookup> FLookup;
    std::vector<intptr_t> FHeldEvents; // notifications that came while paused
    int FBusyDepth = 0;
    bool FFreePending = false;

    static std::atomic<int> FLiveCount;
};
