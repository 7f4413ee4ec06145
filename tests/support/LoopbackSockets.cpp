#include "support/LoopbackSockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dodad::test {

namespace {

// Port is in host order and is converted here; Port 0 asks the kernel to pick one when bound.
sockaddr_in LoopbackAddress(int Port) {
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<uint16_t>(Port));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return Address;
}

// Waits for Fd to become readable; false after TimeoutMs or on a poll error.
bool WaitReadable(int Fd, int TimeoutMs) {
    pollfd Poll{Fd, POLLIN, 0};
    int Result;
    // A signal restarts the wait with the whole TimeoutMs again, so one call can wait longer than
    // TimeoutMs in total.
    do {
        Result = poll(&Poll, 1, TimeoutMs);
    } while (Result < 0 && errno == EINTR);
    return Result > 0;
}

} // namespace

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& Other) noexcept {
    // Reset closes whatever this object held before it takes over Other's descriptor; Other is
    // left at -1.
    if (this != &Other) Reset(Other.Release());
    return *this;
}

int TUniqueFd::Release() {
    const int Fd = FFd;
    FFd = -1;
    return Fd;
}

void TUniqueFd::Reset(int Fd) {
    if (FFd >= 0) close(FFd);
    FFd = Fd;
}

int FreeLoopbackPort() {
    int Port = 0;
    // The listener is closed when this function returns, which is what frees the port for the
    // caller's server.
    const TUniqueFd Listener = ListenOnLoopback(Port);
    return Listener.Valid() ? Port : 0;
}

TUniqueFd ListenOnLoopback(int& Port) {
    // Close-on-exec keeps the servers the tests start from holding on to the test's own ports.
    TUniqueFd Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!Fd.Valid()) return {};
    sockaddr_in Address = LoopbackAddress(0);
    socklen_t Length = sizeof Address;
    if (bind(Fd.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(Fd.Get(), SOMAXCONN) != 0 ||
        getsockname(Fd.Get(), reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
        return {};
    // getsockname read back the port the kernel chose for port 0; it is converted from network
    // order.
    Port = ntohs(Address.sin_port);
    return Fd;
}

TUniqueFd ConnectToLoopback(int Port) {
    TUniqueFd Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!Fd.Valid()) return {};
    const sockaddr_in Address = LoopbackAddress(Port);
    int Result;
    do {
        Result = connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
    } while (Result != 0 && errno == EINTR);
    if (Result != 0) return {};
    return Fd;
}

bool SendAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t Sent = send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL);
        if (Sent < 0 && errno == EINTR) continue;
        // A send of 0 bytes counts as failure too, so the loop cannot spin without making
        // progress.
        if (Sent <= 0) return false;
        Data.remove_prefix(static_cast<std::size_t>(Sent));
    }
    return true;
}

std::string ReceiveExactly(int Fd, std::size_t Count, int TimeoutMs) {
    std::string Data;
    char Buffer[4096];
    // Each pass waits afresh, so TimeoutMs bounds the silence between bytes, not the whole call.
    while (Data.size() < Count && WaitReadable(Fd, TimeoutMs)) {
        // The read never asks for more than is still missing: with Count 10 and 6 bytes already
        // read, at most 4 are requested, so bytes past Count stay in the socket.
        const ssize_t Got = recv(Fd, Buffer, std::min(sizeof Buffer, Count - Data.size()), 0);
        if (Got < 0 && errno == EINTR) continue;
        if (Got <= 0) break;
        Data.append(Buffer, static_cast<std::size_t>(Got));
    }
    return Data;
}

std::string ReceiveUntilClosed(int Fd, int TimeoutMs, bool* Closed, bool* Reset) {
    std::string Data;
    char Buffer[4096];
    bool Ended = false;
    bool WasReset = false;
    while (!Ended && WaitReadable(Fd, TimeoutMs)) {
        const ssize_t Got = recv(Fd, Buffer, sizeof Buffer, 0);
        if (Got < 0 && errno == EINTR) continue;
        if (Got <= 0) {
            Ended = true;
            // errno is only read when recv failed; a return of 0 is an orderly end of stream, not
            // a reset.
            WasReset = Got < 0 && errno == ECONNRESET;
        } else {
            Data.append(Buffer, static_cast<std::size_t>(Got));
        }
    }
    if (Closed) *Closed = Ended;
    if (Reset) *Reset = WasReset;
    return Data;
}

} // namespace dodad::test
