// Blocking TCP helpers on 127.0.0.1 for the test peers and for plain test clients. Every wait is
// bounded; nothing here ever leaves the loopback interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dodad::test {

// Owns a file descriptor and closes it once.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int Fd) : FFd(Fd) {}
    TUniqueFd(TUniqueFd&& Other) noexcept : FFd(Other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& Other) noexcept;
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    ~TUniqueFd() { Reset(); }

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release();
    void Reset(int Fd = -1);

private:
    int FFd = -1;
};

// A port that was free on 127.0.0.1 a moment ago, or 0. Another process may take it before the
// caller's server binds it, so whoever hands it to a server retries with a new one when that fails.
int FreeLoopbackPort();

// A listening socket on 127.0.0.1 on a port the kernel picks (no race); Port receives it.
TUniqueFd ListenOnLoopback(int& Port);

// A blocking connection to 127.0.0.1:Port, or an invalid descriptor with errno telling why.
TUniqueFd ConnectToLoopback(int Port);

// Writes all of Data; false on error. A closed peer gives EPIPE, never SIGPIPE.
bool SendAll(int Fd, std::string_view Data);

// Reads until Count bytes have come, the peer has closed, or TimeoutMs passed without any byte;
// returns what came.
std::string ReceiveExactly(int Fd, std::size_t Count, int TimeoutMs);

// Reads until the peer closes or TimeoutMs passes without any byte; returns what came.
// Closed receives whether the peer closed (end of stream or reset); Reset whether that close was
// a reset rather than an orderly end of stream.
std::string ReceiveUntilClosed(int Fd, int TimeoutMs, bool* Closed = nullptr, bool* Reset = nullptr);

} // namespace dodad::test
