// A target server for tests that go through a SOCKS server: on 127.0.0.1, on its own thread, it
// sends an optional greeting to each connection (as a server that speaks first would) and echoes
// every byte back. It ends by itself after a minute without any activity, and the destructor
// interrupts and joins it.
#pragma once

#include "support/LoopbackSockets.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

class QAbstractEventDispatcher;

namespace dodad::test {

class TEchoServer {
public:
    static constexpr int IdleLimitMs = 60000;

    explicit TEchoServer(std::string Greeting = {});
    ~TEchoServer();
    TEchoServer(const TEchoServer&) = delete;
    TEchoServer& operator=(const TEchoServer&) = delete;

    bool Ok() const { return FPort != 0; }
    int Port() const { return FPort; }
    // Connections accepted and bytes received so far; each change wakes the event loop of the
    // thread that made the server.
    std::size_t Accepted() const { return FAccepted; }
    std::uint64_t BytesReceived() const { return FBytes; }

private:
    void Run();
    void Notify() const;

    const std::string FGreeting;
    QAbstractEventDispatcher* const FDispatcher;
    TUniqueFd FListener;
    TUniqueFd FWake;
    int FPort = 0;
    std::atomic<std::size_t> FAccepted{0};
    std::atomic<std::uint64_t> FBytes{0};
    std::thread FThread;
};

} // namespace dodad::test
