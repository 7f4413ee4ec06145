// Shared ground of the socket layer's tests: a loopback peer on a thread of its own (so that it
// never depends on the loop under test), gates between it and the test, an event log, and waits
// that pump the loop. Every wait is bounded.
#pragma once

#include "net/WSocket.h"
#include "support/LoopbackSockets.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QAbstractEventDispatcher;

namespace nettest {

using dodad::test::TUniqueFd;

// Long enough for any loopback step on a loaded machine; only reached when something is wrong.
constexpr int Generous = 10000;

// Pumps the loop until Done() holds; false after Generous milliseconds.
bool Pump(const std::function<bool()>& Done, int TimeoutMs = Generous);

// A door the test opens for the peer thread (or the other way round). Opening it also wakes the
// loop of the thread that made it, so that a Pump there sees it at once.
class TGate {
public:
    TGate();
    void Open();
    // True once the gate is open; false after TimeoutMs.
    bool Wait(int TimeoutMs = Generous);
    bool IsOpen() const;

private:
    QAbstractEventDispatcher* const FDispatcher;
    mutable std::mutex FLock;
    std::condition_variable FOpened;
    bool FOpen = false;
};

// Runs Body on its own thread; Done() turns true when it has returned, and the test's loop is
// woken then. The destructor joins.
class TPeerThread {
public:
    explicit TPeerThread(std::function<void()> Body);
    ~TPeerThread();
    TPeerThread(const TPeerThread&) = delete;
    TPeerThread& operator=(const TPeerThread&) = delete;
    bool Done() const { return FDone; }

private:
    QAbstractEventDispatcher* const FDispatcher;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// A plain listening socket on 127.0.0.1 for the peer to accept on.
class TListener {
public:
    TListener();
    int Port() const { return FPort; }
    // The next connection, or an invalid descriptor after TimeoutMs.
    TUniqueFd Accept(int TimeoutMs = Generous);

private:
    int FPort = 0;
    TUniqueFd FFd;
};

// Abortive close: the other end sees a connection reset.
void ResetConnection(TUniqueFd& Fd);

// What the events of a socket said, in order ("connected 0", "closed 10054", ...).
class TEventLog {
public:
    // Records the session, data-sent and lookup events of Socket (data-available only when
    // asked: reading is the test's business).
    void Watch(TCustomWSocket& Socket);
    void Add(std::string Event) { FEvents.push_back(std::move(Event)); }
    const std::vector<std::string>& Events() const { return FEvents; }
    int Count(const std::string& Event) const;
    bool Has(const std::string& Event) const { return Count(Event) > 0; }

private:
    std::vector<std::string> FEvents;
};

// Points Socket at 127.0.0.1:Port.
void Target(TCustomWSocket& Socket, int Port);

// Connects Socket to Listener and accepts the peer's end; false when either side did not come.
bool ConnectPair(TCustomWSocket& Socket, TListener& Listener, TUniqueFd& Peer);

// Handles every message posted so far (a sentinel message posted now comes after them).
bool Settle();

// A socket that lets tests post notifications as the system would.
class TProbeSocket : public TWSocket {
public:
    using TCustomWSocket::PostSocketEvent;
};

// A port on 127.0.0.1 where nobody listens.
int ClosedPort();

} // namespace nettest
