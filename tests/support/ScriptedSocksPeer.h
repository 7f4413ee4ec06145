// A SOCKS server of the tests' own that plays a script per connection, byte for byte, with the
// faults real servers never show: replies split across receptions, stalls, odd replies, resets.
// It runs on its own thread with blocking sockets on 127.0.0.1, independent of Qt's loop, and
// records every byte it receives. Everything it does is bounded in time: it gives up waiting for a
// connection or a byte after its time-outs, and the destructor interrupts and joins it.
#pragma once

#include "support/LoopbackSockets.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QAbstractEventDispatcher;

namespace dodad::test {

// What the peer does on one connection, step after step. Without a closing step at the end, the
// peer keeps the connection, recording what comes, until the client closes it or a step time-out
// of silence passes.
class TPeerScript {
public:
    // Reads exactly Count bytes; fewer (client closed, time-out) is a fault and ends the script.
    TPeerScript& Expect(std::size_t Count);
    TPeerScript& Send(std::string Data);
    // Sends Data in pieces of the given sizes (what is left over goes last), pausing DelayMs after
    // each piece but the last so that each arrives in a reception of its own.
    TPeerScript& SendSplit(const std::string& Data, const std::vector<std::size_t>& Chunks, int DelayMs);
    TPeerScript& Delay(int Ms);
    // Orderly close: FIN at once, then what the client still sends is read and recorded until it
    // closes too, so the close never turns into a reset. Ends the script.
    TPeerScript& Close();
    // Abortive close (RST): the client sees a connection reset. Ends the script.
    TPeerScript& Reset();
    // Sends back whatever the client sends until it closes. Ends the script.
    TPeerScript& Echo();

    enum class TKind { Expect, Send, Delay, Close, Reset, Echo };
    struct TStep {
        TKind Kind;
        std::size_t Count = 0;
        std::string Data;
        int Ms = 0;
    };
    const std::vector<TStep>& Steps() const { return FSteps; }

private:
    TPeerScript& Add(TStep Step);
    std::vector<TStep> FSteps;
};

class TScriptedSocksPeer {
public:
    static constexpr int DefaultStepTimeoutMs = 5000;
    static constexpr int DefaultAcceptTimeoutMs = 10000;

    // Listens at once (Port() is valid when this returns) and serves one connection per script,
    // in order of arrival; after the last one it stops listening, so a further connection is
    // refused. A waiting step gives up after StepTimeoutMs of silence; each connection is awaited
    // at most AcceptTimeoutMs.
    explicit TScriptedSocksPeer(std::vector<TPeerScript> Scripts, int StepTimeoutMs = DefaultStepTimeoutMs,
                                int AcceptTimeoutMs = DefaultAcceptTimeoutMs);
    ~TScriptedSocksPeer();
    TScriptedSocksPeer(const TScriptedSocksPeer&) = delete;
    TScriptedSocksPeer& operator=(const TScriptedSocksPeer&) = delete;

    bool Ok() const { return FPort != 0; }
    int Port() const { return FPort; }

    // The accessors below are safe while the peer runs. Every change they can show also wakes the
    // event loop of the thread that made the peer, so a test's WaitUntil sees it at once.

    // Every byte received, all connections in order.
    std::string Received() const;
    // Every byte received on one connection (empty when it has not come).
    std::string Received(std::size_t Connection) const;
    std::size_t Connections() const;
    // Whether the client closed (or reset) that connection while the peer was reading.
    bool ClientClosed(std::size_t Connection) const;
    // What did not go as scripted, one line each (a missing connection, a short Expect, a failed send).
    std::vector<std::string> Faults() const;
    // True once every script has run (or the peer gave up): the thread has nothing left to do.
    bool Finished() const { return FFinished; }

private:
    struct TConnection {
        std::string Received;
        bool ClientClosed = false;
    };
    enum class TWait { Ready, TimedOut, Stopped };

    void Run(std::vector<TPeerScript> Scripts);
    void Play(int Fd, const TPeerScript& Script, std::size_t Index);
    // Waits for data, reads once and records what came; Data stays empty at end of stream or error.
    TWait ReadSome(int Fd, std::size_t Index, std::size_t Limit, std::string& Data);
    // Reads and records until the client closes, the step time-out passes or the peer stops;
    // with Echo, what comes is sent back.
    void ReadUntilClosed(int Fd, std::size_t Index, bool Echo);
    TWait WaitFor(int Fd, int TimeoutMs) const;
    bool Sleep(int Ms) const;
    void Fault(std::string Text);
    void Notify() const;

    const int FStepTimeoutMs;
    const int FAcceptTimeoutMs;
    QAbstractEventDispatcher* const FDispatcher;
    TUniqueFd FListener;
    TUniqueFd FWake;
    int FPort = 0;
    std::atomic<bool> FFinished{false};
    mutable std::mutex FMutex;
    std::vector<TConnection> FConnections;
    std::vector<std::string> FFaults;
    std::thread FThread;
};

} // namespace dodad::test
