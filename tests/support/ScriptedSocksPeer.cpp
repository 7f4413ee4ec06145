/*
 * Implements a scripted loopback peer for tests. TPeerScript collects steps: byte counts to
 * expect, sends, delays, and a final Close, Reset or Echo. TScriptedSocksPeer plays one script per
 * accepted connection, in order, on its own thread. The constructor listens and starts Run, which
 * accepts each connection and hands it to Play; Play walks the steps through ReadSome, SendAll and
 * WaitFor. Every wait also polls an eventfd that the destructor sets, so the thread stops at once.
 * Received bytes, client closes and faults go under FMutex into shared state that the accessors
 * copy out, and each change wakes the constructing thread's dispatcher.
 */
#include "support/ScriptedSocksPeer.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dodad::test {

// Refuses any step after a terminal one, because Play returns on Close, Reset or Echo and would
// never reach it.
TPeerScript& TPeerScript::Add(TStep Step) {
    if (!FSteps.empty()) {
        const TKind Last = FSteps.back().Kind;
        if (Last == TKind::Close || Last == TKind::Reset || Last == TKind::Echo)
            throw std::logic_error("a peer script ends with Close, Reset or Echo");
    }
    FSteps.push_back(std::move(Step));
    return *this;
}

TPeerScript& TPeerScript::Expect(std::size_t Count) {
    return Add({TKind::Expect, Count, {}, 0});
}

TPeerScript& TPeerScript::Send(std::string Data) {
    return Add({TKind::Send, 0, std::move(Data), 0});
}

// For example, 10 bytes with Chunks {3, 4} give Send(3), Delay, Send(4), Delay, Send(3 left over).
// No delay follows the last piece, and chunks beyond the data are ignored.
TPeerScript& TPeerScript::SendSplit(const std::string& Data, const std::vector<std::size_t>& Chunks,
                                    int DelayMs) {
    std::size_t Start = 0;
    for (const std::size_t Chunk : Chunks) {
        if (Start >= Data.size()) break;
        Send(Data.substr(Start, Chunk));
        Start += Chunk;
        if (Start < Data.size()) Delay(DelayMs);
    }
    if (Start < Data.size()) Send(Data.substr(Start));
    return *this;
}

TPeerScript& TPeerScript::Delay(int Ms) {
    return Add({TKind::Delay, 0, {}, Ms});
}

TPeerScript& TPeerScript::Close() {
    return Add({TKind::Close, 0, {}, 0});
}

TPeerScript& TPeerScript::Reset() {
    return Add({TKind::Reset, 0, {}, 0});
}

TPeerScript& TPeerScript::Echo() {
    return Add({TKind::Echo, 0, {}, 0});
}

// If listening or the eventfd fails, the fault is recorded and FFinished is set without starting a
// thread, so the destructor has nothing to join.
TScriptedSocksPeer::TScriptedSocksPeer(std::vector<TPeerScript> Scripts, int StepTimeoutMs,
                                       int AcceptTimeoutMs)
    : FStepTimeoutMs(StepTimeoutMs), FAcceptTimeoutMs(AcceptTimeoutMs),
      FDispatcher(QAbstractEventDispatcher::instance()), FWake(eventfd(0, EFD_CLOEXEC)) {
    int Port = 0;
    FListener = ListenOnLoopback(Port);
    if (!FListener.Valid() || !FWake.Valid()) {
        FFaults.push_back(std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno));
        FFinished = true;
        return;
    }
    FPort = Port;
    FThread = std::thread(&TScriptedSocksPeer::Run, this, std::move(Scripts));
}

TScriptedSocksPeer::~TScriptedSocksPeer() {
    if (!FThread.joinable()) return;
    // The event counter stays readable from now on, so every wait of the thread returns at once.
    eventfd_write(FWake.Get(), 1);
    FThread.join();
}

// Each accept waits up to FAcceptTimeoutMs. A time-out or a failed accept ends all remaining
// scripts, not just the current one.
void TScriptedSocksPeer::Run(std::vector<TPeerScript> Scripts) {
    for (std::size_t Index = 0; Index < Scripts.size(); ++Index) {
        const TWait Wait = WaitFor(FListener.Get(), FAcceptTimeoutMs);
        if (Wait == TWait::Stopped) break;
        if (Wait == TWait::TimedOut) {
            Fault("connection " + std::to_string(Index) + ": none came within " +
                  std::to_string(FAcceptTimeoutMs) + " ms");
            break;
        }
        TUniqueFd Connection(accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!Connection.Valid()) {
            Fault("connection " + std::to_string(Index) + ": accept failed: " + std::strerror(errno));
            break;
        }
        // Once the last script's connection is in, the listener closes, so any further connect is
        // refused.
        if (Index + 1 == Scripts.size()) FListener.Reset();
        // Small pieces leave at once, and a client that stops reading cannot block a send forever.
        const int On = 1;
        setsockopt(Connection.Get(), IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
        // Converts milliseconds to a timeval, e.g. 1500 ms becomes {1 s, 500000 us}.
        const timeval SendLimit{FStepTimeoutMs / 1000, (FStepTimeoutMs % 1000) * 1000};
        setsockopt(Connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &SendLimit, sizeof SendLimit);
        {
            const std::lock_guard Lock(FMutex);
            // The entry exists before Play, because ReadSome records into FConnections[Index].
            FConnections.emplace_back();
        }
        Notify();
        Play(Connection.Get(), Scripts[Index], Index);
    }
    FListener.Reset();
    FFinished = true;
    Notify();
}

void TScriptedSocksPeer::Play(int Fd, const TPeerScript& Script, std::size_t Index) {
    const std::string Where = "connection " + std::to_string(Index) + ": ";
    for (const auto& Step : Script.Steps()) {
        switch (Step.Kind) {
        case TPeerScript::TKind::Expect: {
            std::size_t Have = 0;
            // Each read asks only for the bytes still missing, so bytes meant for later steps stay
            // unread. An empty result means the client closed or recv failed.
            while (Have < Step.Count) {
                std::string Data;
                const TWait Wait = ReadSome(Fd, Index, Step.Count - Have, Data);
                if (Wait == TWait::Stopped) return;
                if (Wait == TWait::TimedOut || Data.empty()) {
                    Fault(Where + "expected " + std::to_string(Step.Count) + " bytes, got " +
                          std::to_string(Have) +
                          (Wait == TWait::TimedOut ? " before the time-out" : " before the client closed"));
                    return;
                }
                Have += Data.size();
            }
            break;
        }
        case TPeerScript::TKind::Send:
            if (!SendAll(Fd, Step.Data)) {
                Fault(Where + "send failed: " + std::strerror(errno));
                return;
            }
            break;
        case TPeerScript::TKind::Delay:
            if (!Sleep(Step.Ms)) return;
            break;
        case TPeerScript::TKind::Close:
            // Sends FIN but keeps recording what the client sends until it closes; Run's TUniqueFd
            // then closes the socket.
            shutdown(Fd, SHUT_WR);
            ReadUntilClosed(Fd, Index, false);
            return;
        case TPeerScript::TKind::Reset: {
            // A zero-time linger makes the close done when Run's TUniqueFd goes out of scope send
            // a reset instead of FIN.
            const linger Abort{1, 0};
            setsockopt(Fd, SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
            return;
        }
        case TPeerScript::TKind::Echo:
            ReadUntilClosed(Fd, Index, true);
            return;
        }
    }
    // A script without a terminal step behaves like Close without the FIN: it records until the
    // client closes or a step time-out.
    ReadUntilClosed(Fd, Index, false);
}

// Returns Ready even when recv yields 0 or an error. Data then stays empty and ClientClosed is
// set, which callers take as the end of input.
TScriptedSocksPeer::TWait TScriptedSocksPeer::ReadSome(int Fd, std::size_t Index, std::size_t Limit,
                                                       std::string& Data) {
    const TWait Wait = WaitFor(Fd, FStepTimeoutMs);
    if (Wait != TWait::Ready) return Wait;
    char Buffer[4096];
    ssize_t Got;
    do {
        Got = recv(Fd, Buffer, std::min(sizeof Buffer, Limit), 0);
    } while (Got < 0 && errno == EINTR);
    {
        const std::lock_guard Lock(FMutex);
        if (Got > 0) {
            Data.assign(Buffer, static_cast<std::size_t>(Got));
            FConnections[Index].Received += Data;
        } else {
            FConnections[Index].ClientClosed = true;
        }
    }
    Notify();
    return TWait::Ready;
}

// Ends quietly on a time-out or stop, without recording a fault. With Echo, each piece read is
// sent back before the next read.
void TScriptedSocksPeer::ReadUntilClosed(int Fd, std::size_t Index, bool Echo) {
    for (;;) {
        std::string Data;
        if (ReadSome(Fd, Index, std::numeric_limits<std::size_t>::max(), Data) != TWait::Ready ||
            Data.empty())
            return;
        if (Echo && !SendAll(Fd, Data)) {
            Fault("connection " + std::to_string(Index) + ": echo failed: " + std::strerror(errno));
            return;
        }
    }
}

TScriptedSocksPeer::TWait TScriptedSocksPeer::WaitFor(int Fd, int TimeoutMs) const {
    // With Fd at -1 only the eventfd is polled, which is how Sleep waits. Since the eventfd is
    // never read, once set it stays readable for every later wait.
    pollfd Polls[2] = {{FWake.Get(), POLLIN, 0}, {Fd, POLLIN, 0}};
    const nfds_t Count = Fd >= 0 ? 2 : 1;
    int Result;
    do {
        Result = poll(Polls, Count, TimeoutMs);
    } while (Result < 0 && errno == EINTR);
    // A poll error counts as Stopped, just like a wake from the destructor.
    if (Result < 0 || Polls[0].revents != 0) return TWait::Stopped;
    return Result == 0 ? TWait::TimedOut : TWait::Ready;
}

bool TScriptedSocksPeer::Sleep(int Ms) const {
    // Returns false only when stopped; reaching the time-out is the normal end of a delay.
    return WaitFor(-1, Ms) != TWait::Stopped;
}

void TScriptedSocksPeer::Fault(std::string Text) {
    {
        const std::lock_guard Lock(FMutex);
        FFaults.push_back(std::move(Text));
    }
    Notify();
}

void TScriptedSocksPeer::Notify() const {
    // Only wakes the loop, so a test spinning its event loop rechecks its conditions against the
    // accessors.
    if (FDispatcher) FDispatcher->wakeUp();
}

// Concatenates every connection's bytes in accept order.
std::string TScriptedSocksPeer::Received() const {
    const std::lock_guard Lock(FMutex);
    std::string All;
    for (const auto& Connection : FConnections)
        All += Connection.Received;
    return All;
}

std::string TScriptedSocksPeer::Received(std::size_t Connection) const {
    const std::lock_guard Lock(FMutex);
    // An index past the connections accepted so far gives an empty string rather than failing.
    return Connection < FConnections.size() ? FConnections[Connection].Received : std::string();
}

std::size_t TScriptedSocksPeer::Connections() const {
    const std::lock_guard Lock(FMutex);
    return FConnections.size();
}

bool TScriptedSocksPeer::ClientClosed(std::size_t Connection) const {
    const std::lock_guard Lock(FMutex);
    return Connection < FConnections.size() && FConnections[Connection].ClientClosed;
}

std::vector<std::string> TScriptedSocksPeer::Faults() const {
    const std::lock_guard Lock(FMutex);
    return FFaults;
}

} // namespace dodad::test
