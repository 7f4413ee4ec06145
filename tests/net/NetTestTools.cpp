/*
 * Implements the shared test helpers: bounded waits that pump the event loop, a gate and a peer
 * thread that wake the dispatcher of the thread that built them, a loopback listener that accepts
 * through poll, and wiring that turns socket callbacks into log lines. The dispatcher is taken at
 * construction, so a TGate or TPeerThread must be made on the thread whose loop will wait for it.
 */
#include "NetTestTools.h"

#include "platform/HiddenWindow.h"
#include "platform/Wait.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace nettest {

bool Pump(const std::function<bool()>& Done, int TimeoutMs) {
    return WaitUntil(Done, TimeoutMs);
}

TGate::TGate() : FDispatcher(QAbstractEventDispatcher::instance()) {}

void TGate::Open() {
    {
        const std::lock_guard Guard(FLock);
        FOpen = true;
    }
    // Notifying happens after the lock is released. wakeUp makes a Pump that is blocked in the
    // loop check its predicate now, instead of at some later unrelated event.
    FOpened.notify_all();
    if (FDispatcher) FDispatcher->wakeUp();
}

bool TGate::Wait(int TimeoutMs) {
    std::unique_lock Guard(FLock);
    return FOpened.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FOpen; });
}

bool TGate::IsOpen() const {
    const std::lock_guard Guard(FLock);
    return FOpen;
}

TPeerThread::TPeerThread(std::function<void()> Body)
    : FDispatcher(QAbstractEventDispatcher::instance()), FThread([this, Body = std::move(Body)] {
          Body();
          // FDone is set before the wake-up, so the woken Pump already sees it true.
          FDone = true;
          if (FDispatcher) FDispatcher->wakeUp();
      }) {}

TPeerThread::~TPeerThread() {
    FThread.join();
}

TListener::TListener() : FFd(dodad::test::ListenOnLoopback(FPort)) {}

TUniqueFd TListener::Accept(int TimeoutMs) {
    pollfd Poll{FFd.Get(), POLLIN, 0};
    // A timeout (0) or an error (-1) gives an invalid descriptor instead of blocking in accept4.
    if (poll(&Poll, 1, TimeoutMs) != 1) return {};
    return TUniqueFd(accept4(FFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

void ResetConnection(TUniqueFd& Fd) {
    // Lingering on with zero seconds makes the close send a reset instead of an orderly shutdown.
    const linger Abort{1, 0};
    setsockopt(Fd.Get(), SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
    Fd.Reset();
}

void TEventLog::Watch(TCustomWSocket& Socket) {
    Socket.OnSessionConnected = [this](TCustomWSocket*, uint16_t E) {
        Add("connected " + std::to_string(E));
    };
    Socket.OnSessionClosed = [this](TCustomWSocket*, uint16_t E) { Add("closed " + std::to_string(E)); };
    Socket.OnDataSent = [this](TCustomWSocket*, uint16_t E) { Add("sent " + std::to_string(E)); };
    Socket.OnDnsLookupDone = [this](TCustomWSocket*, uint16_t E) { Add("lookup " + std::to_string(E)); };
    Socket.OnSessionAvailable = [this](TCustomWSocket*, uint16_t E) {
        Add("available " + std::to_string(E));
    };
}

int TEventLog::Count(const std::string& Event) const {
    return static_cast<int>(std::count(FEvents.begin(), FEvents.end(), Event));
}

void Target(TCustomWSocket& Socket, int Port) {
    Socket.SetAddr("127.0.0.1");
    Socket.SetPort(std::to_string(Port));
}

int ClosedPort() {
    return dodad::test::FreeLoopbackPort();
}

bool ConnectPair(TCustomWSocket& Socket, TListener& Listener, TUniqueFd& Peer) {
    Target(Socket, Listener.Port());
    Socket.Connect();
    Peer = Listener.Accept();
    return Peer.Valid() && Pump([&] { return Socket.State() == wsConnected; });
}

bool Settle() {
    bool Seen = false;
    // Seen can only turn true once every message queued before this one has been handled.
    THiddenWindow Sentinel([&](unsigned, uintptr_t, intptr_t) { Seen = true; });
    Sentinel.PostMessage(WM_USER);
    return Pump([&] { return Seen; });
}

} // namespace nettest
