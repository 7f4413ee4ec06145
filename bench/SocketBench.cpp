// Moves 1 GiB over loopback through a pair of TWSocket (the sender queues with Send and refills
// on OnDataSent, the receiver reads once per notification), then through a plain blocking socket
// pair, the machine's limit; prints MiB/s, CPU seconds and the ratio. Each side of a pair runs on
// a thread of its own, as a program and its peer would.
//
// Usage: socketbench [MiB]   (1024 by default; each pair moves it Rounds times)
#include "net/NetSizes.h"
#include "net/WSocket.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t SendChunkSize = NetSizes::SendChunkSize;
constexpr int64_t ReadSize = NetSizes::ReceiveBlockSize;
// Each pair moves the whole amount this many times.
constexpr int Rounds = 3;

struct TFigures {
    double Seconds;
    double CpuSeconds;
    int64_t Bytes;
    double MiBPerSecond() const { return static_cast<double>(Bytes) / (1024.0 * 1024.0) / Seconds; }
};

double CpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const auto Seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + T.tv_usec / 1e6; };
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

template <class TBody> TFigures Measure(int64_t Total, TBody Body) {
    const double CpuStart = CpuSeconds();
    QElapsedTimer Clock;
    Clock.start();
    const int64_t Moved = Body(Total);
    return {static_cast<double>(Clock.nsecsElapsed()) / 1e9, CpuSeconds() - CpuStart, Moved};
}

// Starts Body on a thread with an event loop of its own; the caller waits for the threads.
void RunOnLoopThread(const std::function<void()>& Body, std::vector<std::unique_ptr<QThread>>& Threads) {
    Threads.emplace_back(QThread::create(Body));
    Threads.back()->start();
}

int64_t MoveThroughWSockets(int64_t Total) {
    std::atomic<int> Port{0};
    std::atomic<int64_t> Received{0};
    std::vector<std::unique_ptr<QThread>> Threads;

    RunOnLoopThread(
        [&] {
            TWSocket Server, Data;
            std::vector<char> Buffer(static_cast<size_t>(ReadSize));
            bool Done = false;
            Server.OnSessionAvailable = [&](TCustomWSocket* Me, uint16_t) { Data.Dup(Me->Accept()); };
            Data.SetComponentOptions({wsoNoReceiveLoop});
            Data.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
                const int64_t Got = Me->Receive(Buffer.data(), ReadSize);
                if (Got > 0) Received += Got;
            };
            Data.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { Done = true; };
            Server.SetAddr("127.0.0.1");
            Server.SetPort("0");
            Server.Listen();
            Port = std::stoi(Server.BoundPort());
            WaitUntil([&] { return Done; }, -1);
        },
        Threads);
    while (Port == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    RunOnLoopThread(
        [&] {
            TWSocket Client;
            std::vector<char> Chunk(static_cast<size_t>(SendChunkSize), 'b');
            int64_t Queued = 0;
            bool Done = false;
            const auto Refill = [&](TCustomWSocket* Me, uint16_t) {
                if (Queued >= Total) {
                    Me->Close();
                    Done = true;
                    return;
                }
                const int64_t Count = std::min(SendChunkSize, Total - Queued);
                Queued += Count;
                Me->Send(Chunk.data(), Count);
            };
            Client.OnSessionConnected = Refill;
            Client.OnDataSent = [&](TCustomWSocket* Me, uint16_t Error) {
                if (Queued > 0) Refill(Me, Error);
            };
            Client.SetAddr("127.0.0.1");
            Client.SetPort(std::to_string(Port.load()));
            Client.Connect();
            WaitUntil([&] { return Done; }, -1);
        },
        Threads);
    for (auto& Thread : Threads)
        Thread->wait();
    return Received;
}

int64_t MoveThroughBlockingSockets(int64_t Total) {
    const int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Address;
    bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    listen(Listener, 1);
    getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Len);
    int64_t Received = 0;
    std::thread Reader([&] {
        const int Fd = accept(Listener, nullptr, nullptr);
        std::vector<char> Buffer(static_cast<size_t>(ReadSize));
        for (;;) {
            const ssize_t Got = recv(Fd, Buffer.data(), Buffer.size(), 0);
            if (Got <= 0) break;
            Received += Got;
        }
        close(Fd);
    });
    std::thread Writer([&] {
        const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
        std::vector<char> Chunk(static_cast<size_t>(SendChunkSize), 'b');
        for (int64_t Sent = 0; Sent < Total;) {
            const ssize_t Count = send(
                Fd, Chunk.data(), static_cast<size_t>(std::min(SendChunkSize, Total - Sent)), MSG_NOSIGNAL);
            if (Count <= 0) break;
            Sent += Count;
        }
        close(Fd);
    });
    Writer.join();
    Reader.join();
    close(Listener);
    return Received;
}

void Print(const char* Name, const TFigures& Figures) {
    std::printf("%-18s %10.1f MiB/s %8.2f s wall %8.2f s CPU  (%lld bytes)\n", Name, Figures.MiBPerSecond(),
                Figures.Seconds, Figures.CpuSeconds, static_cast<long long>(Figures.Bytes));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const int64_t MiB = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int64_t Total = MiB * 1024 * 1024;
    std::printf("moving %lld MiB %d times each way; send block %lld bytes, send chunk %lld bytes, read size "
                "%lld bytes\n",
                static_cast<long long>(MiB), Rounds, static_cast<long long>(NetSizes::SendBlockSize),
                static_cast<long long>(SendChunkSize), static_cast<long long>(ReadSize));
    // Rounds alternate so that a busy moment of the machine hurts both sides alike; the best
    // round of each is what the machine can do.
    TFigures BestSockets{}, BestBlocking{};
    bool Complete = true;
    for (int Round = 0; Round < Rounds; ++Round) {
        const TFigures Sockets = Measure(Total, MoveThroughWSockets);
        Print("TWSocket pair", Sockets);
        const TFigures Blocking = Measure(Total, MoveThroughBlockingSockets);
        Print("blocking pair", Blocking);
        Complete = Complete && Sockets.Bytes == Total && Blocking.Bytes == Total;
        if (Round == 0 || Sockets.Seconds < BestSockets.Seconds) BestSockets = Sockets;
        if (Round == 0 || Blocking.Seconds < BestBlocking.Seconds) BestBlocking = Blocking;
    }
    std::printf("best: TWSocket pair %.1f MiB/s, %.2f s CPU; blocking pair %.1f MiB/s, %.2f s CPU\n",
                BestSockets.MiBPerSecond(), BestSockets.CpuSeconds, BestBlocking.MiBPerSecond(),
                BestBlocking.CpuSeconds);
    std::printf("ratio (TWSocket / blocking): %.2f throughput, %.2f CPU\n",
                BestSockets.MiBPerSecond() / BestBlocking.MiBPerSecond(),
                BestSockets.CpuSeconds / BestBlocking.CpuSeconds);
    return Complete ? 0 : 1;
}
