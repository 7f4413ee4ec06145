// The send queue and the receive path of TCustomWSocket, with the waits built on them.
#include "net/CustomWSocket.h"

#include "net/NetSizes.h"
#include "net/SocketWatch.h"
#include "platform/Wait.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/uio.h>

namespace {

// Flush and DrainUntilClosed look at the socket themselves at least this often, so that they
// finish even while the socket is paused and hears nothing.
constexpr int WaitRoundMs = 50;

int64_t PendingBytes(TSocket Handle) {
    int Count = 0;
    if (Handle == INVALID_SOCKET || ioctl(Handle, FIONREAD, &Count) != 0) return -1;
    return Count;
}

} // namespace

// --- Sending ---

int64_t TCustomWSocket::BufferedByteCount() const {
    int64_t Count = 0;
    for (const auto& Block : FBufList)
        Count += Block->Size();
    return Count;
}

void TCustomWSocket::DeleteBufferedData() {
    FBufList.clear();
    FAllSent = true;
}

void TCustomWSocket::PutDataInSendBuffer(const void* Data, int64_t Len) {
    const char* Bytes = static_cast<const char*>(Data);
    if (FBufList.empty()) FBufList.push_back(std::make_unique<TBuffer>(FBufSize));
    int64_t Written = FBufList.back()->Write(Bytes, Len);
    while (Written < Len) {
        FBufList.push_back(std::make_unique<TBuffer>(FBufSize));
        Written += FBufList.back()->Write(Bytes + Written, Len - Written);
    }
}

int64_t TCustomWSocket::RealSend(const iovec* Parts, int Count, int& Error) {
    ssize_t Sent;
    do {
        if (FType == SOCK_DGRAM) {
            const sockaddr_in To = Destination();
            Sent = ::sendto(FHSocket, Parts[0].iov_base, Parts[0].iov_len, MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&To), sizeof To);
        } else if (Count == 1) {
            Sent = ::send(FHSocket, Parts[0].iov_base, Parts[0].iov_len, FSendFlags | MSG_NOSIGNAL);
        } else {
            msghdr Message{};
            Message.msg_iov = const_cast<iovec*>(Parts);
            Message.msg_iovlen = static_cast<size_t>(Count);
            Sent = ::sendmsg(FHSocket, &Message, FSendFlags | MSG_NOSIGNAL);
        }
    } while (Sent < 0 && errno == EINTR);
    if (Sent < 0) {
        // After our own shutdown the system says "broken pipe", as it does after a reset.
        Error = errno == EPIPE && FShutSend ? WSAESHUTDOWN : WSocketErrorFromErrno(errno);
        return -1;
    }
    return Sent;
}

int64_t TCustomWSocket::SendOnce(const iovec* Parts, int Count) {
    int Error = 0;
    const int64_t Sent = RealSend(Parts, Count, Error);
    if (Sent >= 0) return Sent;
    switch (Error) {
    case WSAEWOULDBLOCK:
        if (FWatch) FWatch->WantWrite();
        return 0;
    case WSAEINVAL:
    case WSAENOTSOCK:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENOTCONN:
        FCloseInvoked = true;
        Close();
        TriggerSessionClosed(static_cast<uint16_t>(Error));
        return -1;
    default:
        SocketError("TryToSend failed", Error);
        return -1;
    }
}

void TCustomWSocket::TriggerSendData(int64_t BytesSent) {
    if (OnSendData && !FDestroying) {
        const TSendDataEvent Handler = OnSendData;
        Handler(this, BytesSent);
    }
}

void TCustomWSocket::TryToSend() {
    if (FHSocket == INVALID_SOCKET || FBufList.empty()) return;
    const uint32_t Serial = FSerial;
    // Stream bytes go to the system many blocks at a time: one call per 1460-byte block would
    // cost a system call per segment. Datagrams and urgent data go one block per call.
    const int MaxParts = FType == SOCK_STREAM && FSendFlags == 0 ? NetSizes::MaxBlocksPerSend : 1;
    std::vector<iovec> Parts;
    for (;;) {
        while (FBufList.size() > 1 && FBufList.front()->Size() == 0)
            FBufList.pop_front();
        if (FBufList.front()->Size() == 0) {
            FAllSent = true;
            return;
        }
        Parts.clear();
        int64_t Total = 0;
        for (const auto& Block : FBufList) {
            if (static_cast<int>(Parts.size()) == MaxParts) break;
            int64_t Len;
            const char* Data = Block->Peek(Len);
            if (Len == 0) continue;
            Parts.push_back({const_cast<char*>(Data), static_cast<size_t>(Len)});
            Total += Len;
        }
        const int64_t Sent = SendOnce(Parts.data(), static_cast<int>(Parts.size()));
        if (Sent <= 0) return;
        for (int64_t Left = Sent; Left > 0;) {
            TBuffer& Front = *FBufList.front();
            const int64_t Taken = std::min(Left, Front.Size());
            Front.Remove(Taken);
            Left -= Taken;
            if (Front.Size() == 0 && FBufList.size() > 1) FBufList.pop_front();
        }
        TriggerSendData(Sent);
        if (FHSocket == INVALID_SOCKET || FSerial != Serial || FBufList.empty()) return;
        if (Sent < Total) {
            // Part of it only: the system's buffer is full until the socket is writable.
            if (FWatch) FWatch->WantWrite();
            return;
        }
    }
}

int64_t TCustomWSocket::Send(const void* Data, int64_t Len) {
    if (FState != wsConnected) {
        SocketError("Send", WSAENOTCONN);
        return -1;
    }
    if (Len <= 0) {
        // Nothing to queue, yet a send like any other: whatever is queued moves on, and once the
        // queue is empty the owner hears OnDataSent, later, from the loop.
        TryToSend();
        if (FAllSent && FHSocket != INVALID_SOCKET) PostSocketEvent(FD_WRITE, 0);
        return 0;
    }
    const char* Bytes = static_cast<const char*>(Data);
    int64_t Left = Len;
    bool Tried = false;
    // With nothing queued, what the system takes at once needs no copy into the queue.
    if (FAllSent && BufferedByteCount() == 0 && FType == SOCK_STREAM && FSendFlags == 0) {
        const uint32_t Serial = FSerial;
        const iovec Whole{const_cast<char*>(Bytes), static_cast<size_t>(Len)};
        const int64_t Sent = SendOnce(&Whole, 1);
        if (Sent < 0) return Len;
        Bytes += Sent;
        Left -= Sent;
        // The rest is queued before the owner hears of the part that left: a Send from its
        // handler must come after these bytes, not between them.
        if (Left > 0) {
            FAllSent = false;
            PutDataInSendBuffer(Bytes, Left);
            Left = 0;
            if (FWatch) FWatch->WantWrite();
        }
        if (Sent > 0) TriggerSendData(Sent);
        if (FHSocket == INVALID_SOCKET || FSerial != Serial) return Len;
        Tried = true;
    }
    if (Left > 0) {
        FAllSent = false;
        PutDataInSendBuffer(Bytes, Left);
        // After a part only, the system's buffer is full: the write event resumes.
        if (!Tried) TryToSend();
    }
    // Even when everything left at once, OnDataSent comes later, from the loop.
    if (FAllSent && FHSocket != INVALID_SOCKET) PostSocketEvent(FD_WRITE, 0);
    return Len;
}

int64_t TCustomWSocket::SendStr(const std::string& Str) {
    if (Str.empty()) return 0;
    return Send(Str.data(), static_cast<int64_t>(Str.size()));
}

int64_t TCustomWSocket::SendTo(const sockaddr_in& Dest, socklen_t DestLen, const void* Data, int64_t Len) {
    ssize_t Sent;
    do {
        Sent = ::sendto(FHSocket, Data, static_cast<size_t>(std::max<int64_t>(Len, 0)),
                        FSendFlags | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&Dest), DestLen);
    } while (Sent < 0 && errno == EINTR);
    if (Sent < 0) {
        FLastError = WSocketErrorFromErrno(errno);
        if (FLastError == WSAEWOULDBLOCK && FWatch) FWatch->WantWrite();
        return -1;
    }
    if (Sent > 0 && OnSendData && !FDestroying) {
        const TSendDataEvent Handler = OnSendData;
        Handler(this, Sent);
    }
    return Sent;
}

void TCustomWSocket::Flush() {
    TBusy Busy(*this);
    for (;;) {
        TryToSend();
        if (FHSocket == INVALID_SOCKET || FAllSent) return;
        WaitUntil([this] { return FHSocket == INVALID_SOCKET || FAllSent; }, WaitRoundMs);
    }
}

// --- Receiving ---

int64_t TCustomWSocket::SystemRcvdCount() {
    if (FHSocket == INVALID_SOCKET) {
        FLastError = WSAENOTSOCK;
        return -1;
    }
    const int64_t Count = PendingBytes(FHSocket);
    if (Count < 0) FLastError = WSocketErrorFromErrno(errno);
    return Count;
}

int64_t TCustomWSocket::GetRcvdCount() {
    return SystemRcvdCount();
}

int64_t TCustomWSocket::DoRecv(void* Buffer, int64_t BufferSize, int Flags) {
    ++FRecvCalls;
    if (FHSocket == INVALID_SOCKET) {
        FLastError = WSAENOTSOCK;
        return -1;
    }
    ssize_t Got;
    do {
        Got = ::recv(FHSocket, Buffer, static_cast<size_t>(std::max<int64_t>(BufferSize, 0)), Flags);
    } while (Got < 0 && errno == EINTR);
    const int Errno = errno;
    if (FWatch) FWatch->Rearm();
    if (Got < 0) {
        FLastError = WSocketErrorFromErrno(Errno);
        return -1;
    }
    FReadCount += Got;
    return Got;
}

int64_t TCustomWSocket::DoRecvFrom(void* Buffer, int64_t BufferSize, sockaddr_in& From, socklen_t& FromLen) {
    ++FRecvCalls;
    if (FHSocket == INVALID_SOCKET) {
        FLastError = WSAENOTSOCK;
        return -1;
    }
    ssize_t Got;
    do {
        Got = ::recvfrom(FHSocket, Buffer, static_cast<size_t>(std::max<int64_t>(BufferSize, 0)), 0,
                         reinterpret_cast<sockaddr*>(&From), &FromLen);
    } while (Got < 0 && errno == EINTR);
    const int Errno = errno;
    if (FWatch) FWatch->Rearm();
    if (Got < 0) {
        FLastError = WSocketErrorFromErrno(Errno);
        return -1;
    }
    FReadCount += Got;
    return Got;
}

int64_t TCustomWSocket::Receive(void* Buffer, int64_t BufferSize) {
    ++FRecvCalls;
    return DoRecv(Buffer, BufferSize, 0);
}

int64_t TCustomWSocket::ReceiveFrom(void* Buffer, int64_t BufferSize, sockaddr_in& From, socklen_t& FromLen) {
    return DoRecvFrom(Buffer, BufferSize, From, FromLen);
}

std::string TCustomWSocket::ReceiveStr() {
    int64_t Count = GetRcvdCount();
    if (Count < 0) return {};
    if (Count == 0) Count = NetSizes::MinReceiveSize;
    std::string Text(static_cast<size_t>(Count), '\0');
    const int64_t Got = Receive(Text.data(), Count);
    if (Got <= 0) return {};
    Text.resize(static_cast<size_t>(Got));
    return Text;
}

void TCustomWSocket::ASyncReceive(uint16_t Error, TWSocketOptions Options) {
    const uint32_t Serial = FSerial;
    for (;;) {
        FLastError = 0;
        const uint64_t Before = FRecvCalls;
        if (!TriggerDataAvailable(Error)) {
            char Discard[NetSizes::DiscardSize];
            if (DoRecv(Discard, sizeof Discard, 0) < 0 && FLastError == WSAEWOULDBLOCK) {
                FLastError = 0;
                return;
            }
        }
        if (Options.Contains(wsoNoReceiveLoop) || FLastError != 0) return;
        if (FHSocket == INVALID_SOCKET || FSerial != Serial) return;
        // A handler that read nothing would be called again for ever for the same bytes.
        if (FRecvCalls == Before) return;
        if (SystemRcvdCount() <= 0) return;
    }
}

void TCustomWSocket::DrainUntilClosed() {
    TBusy Busy(*this);
    const uint32_t Serial = FSerial;
    const auto Open = [this, Serial] { return FHSocket != INVALID_SOCKET && FSerial == Serial; };
    while (Open()) {
        const int64_t Pending = SystemRcvdCount();
        if (Pending < 0) return;
        bool Stalled = false;
        if (Pending > 0) {
            FLastError = 0;
            const uint64_t Before = FRecvCalls;
            if (!TriggerDataAvailable(0)) {
                char Discard[NetSizes::DiscardSize];
                DoRecv(Discard, sizeof Discard, 0);
            }
            if (FLastError != 0 && FLastError != WSAEWOULDBLOCK) return;
            if (FRecvCalls != Before) continue;
            // The handler left the bytes where they are: ask again after a round, not at once.
            Stalled = true;
        }
        if (!Open()) return;
        // A paused socket hears no close event: the end of the stream is seen here instead.
        char Byte;
        if (FPaused && ::recv(FHSocket, &Byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
        WaitUntil([&] { return !Open() || (!Stalled && PendingBytes(FHSocket) > 0); }, WaitRoundMs);
    }
}
