/*
 * Runs the echo server's loop on a thread of its own. The constructor opens a loopback listener
 * and an eventfd, and starts Run only when both are valid. Run polls the eventfd, the listener and
 * every open connection: it greets each new connection, echoes whatever it receives, and counts
 * both in atomics. Notify then wakes the event loop that made the server. The destructor writes to
 * the eventfd to stop the loop, and Run also returns on its own once poll times out.
 */
#include "support/EchoServer.h"

#include <QAbstractEventDispatcher>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <vector>

namespace dodad::test {

namespace {
// Converted into a timeval below: 5000 ms gives 5 seconds and 0 microseconds.
constexpr int SendTimeoutMs = 5000;
}

TEchoServer::TEchoServer(std::string Greeting)
    : FGreeting(std::move(Greeting)), FDispatcher(QAbstractEventDispatcher::instance()),
      FWake(eventfd(0, EFD_CLOEXEC)) {
    int Port = 0;
    FListener = ListenOnLoopback(Port);
    // On failure no thread starts and FPort stays 0, so Ok() reports false.
    if (!FListener.Valid() || !FWake.Valid()) return;
    FPort = Port;
    FThread = std::thread(&TEchoServer::Run, this);
}

TEchoServer::~TEchoServer() {
    // When construction failed there is no thread to wake or join.
    if (!FThread.joinable()) return;
    eventfd_write(FWake.Get(), 1);
    FThread.join();
}

void TEchoServer::Run() {
    // Slot 0 is the wake-up, slot 1 the listener, the rest are connections (owned by Connections).
    std::vector<TUniqueFd> Connections;
    for (;;) {
        std::vector<pollfd> Polls{{FWake.Get(), POLLIN, 0}, {FListener.Get(), POLLIN, 0}};
        for (const auto& Connection : Connections)
            Polls.push_back({Connection.Get(), POLLIN, 0});
        const int Result = poll(Polls.data(), Polls.size(), IdleLimitMs);
        if (Result < 0 && errno == EINTR) continue;
        // Returns on a timeout (0) after IdleLimitMs with no activity, on any poll error other
        // than EINTR, and on any event on the eventfd.
        if (Result <= 0 || Polls[0].revents != 0) return;
        if (Polls[1].revents != 0) {
            TUniqueFd Connection(accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (Connection.Valid()) {
                ++FAccepted;
                Notify();
                // A client that stops reading cannot hold the thread past the time-out.
                const timeval SendLimit{SendTimeoutMs / 1000, 0};
                setsockopt(Connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &SendLimit, sizeof SendLimit);
                // If the greeting cannot be sent, the connection is not kept, and Connection's
                // destructor closes it.
                if (SendAll(Connection.Get(), FGreeting)) Connections.push_back(std::move(Connection));
            }
        }
        // Backwards, so that erasing a finished connection leaves the slots still to visit alone.
        for (std::size_t Slot = Polls.size(); Slot-- > 2;) {
            if (Polls[Slot].revents == 0) continue;
            char Buffer[16384];
            // recv returning 0 means the peer has closed, and the connection is erased below.
            const ssize_t Got = recv(Polls[Slot].fd, Buffer, sizeof Buffer, 0);
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0 ||
                !SendAll(Polls[Slot].fd, std::string_view(Buffer, static_cast<std::size_t>(Got)))) {
                // Slot - 2 works because the first two poll slots are the eventfd and the
                // listener. A connection accepted in this round was appended after the polled
                // ones, so the index still points at the right element.
                Connections.erase(Connections.begin() + static_cast<std::ptrdiff_t>(Slot - 2));
                continue;
            }
            FBytes += static_cast<std::uint64_t>(Got);
            Notify();
        }
    }
}

void TEchoServer::Notify() const {
    if (FDispatcher) FDispatcher->wakeUp();
}

} // namespace dodad::test
