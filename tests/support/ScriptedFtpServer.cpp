/*
 * Plays a scripted FTP server for the tests on a thread of its own. TFtpScript collects step
 * closures; TScriptedFtpServer listens on a loopback address, and its thread runs those steps in
 * order against one TScriptRun, which owns the control, data and intruder sockets. A step that
 * returns false ends the script. Every wait also polls the server's wake eventfd and is capped by
 * the script's limit, so the destructor or the limit can stop a run at once. Commands, raw control
 * bytes, uploads, failures and a readable transcript are kept under the server's mutex for the
 * test thread to read. Recording wakes the Qt event dispatcher, and after the last step the run
 * keeps recording commands until the client closes.
 */
#include "support/ScriptedFtpServer.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dodad::test {

namespace {

using TClock = std::chrono::steady_clock;

// Uses the steady clock, so deadlines do not move when the wall clock is changed.
TClock::time_point After(int Ms) {
    return TClock::now() + std::chrono::milliseconds(Ms);
}

// Bytes as a readable line for the transcript: line ends and control bytes escaped, long texts cut.
std::string Printable(std::string_view Bytes) {
    // Only the first 160 bytes are shown. For example, a 500-byte text becomes its first 160
    // bytes, escaped, followed by "... (500 bytes)".
    constexpr std::size_t Shown = 160;
    std::string Text;
    for (const char Byte : Bytes.substr(0, Shown)) {
        const auto Code = static_cast<unsigned char>(Byte);
        if (Byte == '\r')
            Text += "\\r";
        else if (Byte == '\n')
            Text += "\\n";
        else if (Code < 0x20 || Code == 0x7f) {
            // "\x1f" takes four characters plus the terminating NUL, so 8 is enough.
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02x", Code);
            Text += Escape;
        } else
            Text += Byte;
    }
    if (Bytes.size() > Shown) Text += "... (" + std::to_string(Bytes.size()) + " bytes)";
    return Text;
}

std::string ErrorText() {
    return std::strerror(errno);
}

sockaddr_in Ipv4Address(const std::string& Dotted, int Port) {
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<uint16_t>(Port));
    inet_pton(AF_INET, Dotted.c_str(), &Address.sin_addr);
    return Address;
}

std::string Describe(const sockaddr_in& Address) {
    char Text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &Address.sin_addr, Text, sizeof Text);
    return std::string(Text) + ":" + std::to_string(ntohs(Address.sin_port));
}

bool OnLoopback(const sockaddr_in& Address) {
    return (ntohl(Address.sin_addr.s_addr) >> 24) == 127;
}

// Turns off Nagle's algorithm so each small reply or piece goes out at once; split and slow
// replies then reach the client as separate writes.
void NoDelay(int Fd) {
    const int On = 1;
    setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
}

// A close that the peer sees as a reset.
void ResetAndClose(TUniqueFd& Fd) {
    if (!Fd.Valid()) return;
    // A linger time of zero makes the close send RST instead of FIN.
    const linger Abort{1, 0};
    setsockopt(Fd.Get(), SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
    Fd.Reset();
}

// A listening socket on Address (of 127.0.0.0/8) on a port the kernel picks; Port receives it.
TUniqueFd ListenOn(const std::string& Address, int& Port) {
    if (Address == "127.0.0.1") return ListenOnLoopback(Port);
    TUniqueFd Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in Local = Ipv4Address(Address, 0);
    socklen_t Length = sizeof Local;
    if (!Fd.Valid() || !OnLoopback(Local) ||
        bind(Fd.Get(), reinterpret_cast<const sockaddr*>(&Local), sizeof Local) != 0 ||
        listen(Fd.Get(), 16) != 0 || getsockname(Fd.Get(), reinterpret_cast<sockaddr*>(&Local), &Length) != 0)
        return {};
    Port = ntohs(Local.sin_port);
    return Fd;
}

// Parses "PORT h1,h2,h3,h4,p1,p2" (the verb in any case); false when it is not that.
bool ParsePort(const std::string& Command, sockaddr_in& Address) {
    // %4s reads at most four verb characters, and %c catches any byte after the last number.
    // Exactly 7 conversions are required, so a trailing space or trailing text gives 8 and is
    // rejected.
    unsigned Fields[6];
    char Verb[5] = {};
    char Rest = 0;
    if (std::sscanf(Command.c_str(), "%4s %u,%u,%u,%u,%u,%u%c", Verb, &Fields[0], &Fields[1], &Fields[2],
                    &Fields[3], &Fields[4], &Fields[5], &Rest) != 7 ||
        strcasecmp(Verb, "PORT") != 0)
        return false;
    // %u accepts any unsigned value, so each field is checked to fit in one byte.
    for (const unsigned Field : Fields)
        if (Field > 255) return false;
    Address = {};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(Fields[0] << 24 | Fields[1] << 16 | Fields[2] << 8 | Fields[3]);
    Address.sin_port = htons(static_cast<uint16_t>(Fields[4] << 8 | Fields[5]));
    return true;
}

} // namespace

// One play of a script: the sockets, the waits (all bounded by the step's time-out, the script's
// limit and the server's stop) and the recording.
class TScriptRun {
public:
    // Ready: the descriptor has the event. TimedOut: the step's own deadline passed. Stopped: the
    // server was woken, or the script's limit passed.
    enum class TWait { Ready, TimedOut, Stopped };
    enum class TRead { Line, Closed, TimedOut, Stopped };

    // The limit is fixed when the run is made, so waiting for the first connection counts against
    // it too.
    TScriptRun(TScriptedFtpServer& Server, int LimitMs)
        : FServer(Server), FLimit(After(LimitMs)), FLimitMs(LimitMs) {}

    bool Stopped() const { return FStopped; }

    // --- Recording

    void Note(std::string Text) {
        {
            // The transcript is shared with the test thread, so it is written under the server's
            // mutex. Notify comes after the lock is released.
            const std::lock_guard Lock(FServer.FMutex);
            FServer.FTranscript.push_back(std::move(Text));
        }
        FServer.Notify();
    }

    // A failure goes both into the failure list and into the transcript, where it is marked with
    // "! ".
    void Failure(const std::string& Text) {
        {
            const std::lock_guard Lock(FServer.FMutex);
            FServer.FFailures.push_back(Text);
            FServer.FTranscript.push_back("! " + Text);
        }
        FServer.Notify();
    }

    // --- Waiting

    // Waits until Fd is ready for Events (Fd -1: only for the deadline), the deadline passes, or
    // the run must stop (server destroyed, or the script's limit passed).
    TWait WaitFor(int Fd, short Events, TClock::time_point Deadline) {
        // A stop is sticky: once a run has stopped, every later wait returns Stopped without
        // polling.
        if (FStopped) return TWait::Stopped;
        const auto Until = std::min(Deadline, FLimit);
        for (;;) {
            // Rounding up keeps a remaining 0.3 ms from becoming a 0 ms poll, which would return
            // at once and spin.
            const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Until - TClock::now()).count();
            // poll ignores a negative descriptor, so with Fd -1 only the wake counter and the
            // time-out can end the wait.
            pollfd Polls[2] = {{FServer.FWake.Get(), POLLIN, 0}, {Fd, Events, 0}};
            const int Result = poll(Polls, 2, static_cast<int>(std::max<long long>(Left, 0)));
            if (Result < 0 && errno == EINTR) continue;
            // The wake counter is checked first, so a stop wins even when Fd is ready at the same
            // moment.
            if (Result > 0 && Polls[0].revents != 0) {
                FStopped = true;
                return TWait::Stopped;
            }
            if (Result > 0) return TWait::Ready;
            // When the step's deadline lies at or past the limit, the poll's time-out was the
            // limit itself. That ends the run, and it counts as a failure unless the run is
            // draining after the script.
            if (Until == FLimit) {
                if (!FDraining) Failure("the script's limit of " + std::to_string(FLimitMs) + " ms passed");
                FStopped = true;
                return TWait::Stopped;
            }
            return TWait::TimedOut;
        }
    }

    // True only when the whole delay passed; false means the run stopped.
    bool Sleep(int Ms) { return WaitFor(-1, 0, After(Ms)) == TWait::TimedOut; }

    // Sends all of Bytes, each write waiting at most DefaultWaitMs for room. False when it could
    // not (Why says why) or the run stops.
    bool SendAll(int Fd, std::string_view Bytes, std::string& Why) {
        while (!Bytes.empty()) {
            // Each write gets its own wait of up to DefaultWaitMs, so a large send can take longer
            // than that in total.
            const TWait Wait = WaitFor(Fd, POLLOUT, After(TFtpScript::DefaultWaitMs));
            if (Wait == TWait::Stopped) {
                Why = "stopped";
                return false;
            }
            if (Wait == TWait::TimedOut) {
                Why = "the client read nothing for " + std::to_string(TFtpScript::DefaultWaitMs) + " ms";
                return false;
            }
            // MSG_DONTWAIT turns a full buffer into EAGAIN instead of blocking past the wait, and
            // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE.
            const ssize_t Sent = send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (Sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (Sent <= 0) {
                Why = ErrorText();
                return false;
            }
            Bytes.remove_prefix(static_cast<std::size_t>(Sent));
        }
        return true;
    }

    // --- Control connection

    bool AcceptControl(TClock::time_point Deadline) {
        const TWait Wait = WaitFor(FServer.FListener.Get(), POLLIN, Deadline);
        if (Wait == TWait::Stopped) return false;
        if (Wait == TWait::TimedOut) {
            Failure("no client connected");
            return false;
        }
        sockaddr_in Peer{};
        socklen_t Length = sizeof Peer;
        FControl.Reset(
            accept4(FServer.FListener.Get(), reinterpret_cast<sockaddr*>(&Peer), &Length, SOCK_CLOEXEC));
        if (!FControl.Valid()) {
            Failure("accept of the control connection failed: " + ErrorText());
            return false;
        }
        NoDelay(FControl.Get());
        // Leftover bytes and closed flags belong to the previous connection; they are cleared so
        // that a next session starts fresh.
        FPending.clear();
        FControlEnded = FControlShut = false;
        Note("= control connection from " + Describe(Peer));
        return true;
    }

    // Sends on the control connection; a failed send is only noted (the client may have gone on
    // purpose). False when the run stops.
    bool SendControl(std::string_view Bytes) {
        // After ShutControl, or with no connection at all, the bytes are only noted and the step
        // still counts as done.
        if (!FControl.Valid() || FControlShut) {
            Note("= not sent, the control connection is closed: " + Printable(Bytes));
            return true;
        }
        std::string Why;
        const bool Sent = SendAll(FControl.Get(), Bytes, Why);
        // A stop ends the script; any other failed send was already explained in Why and is only
        // noted.
        if (Stopped()) return false;
        Note((Sent ? "< " : "= not sent (" + Why + "): ") + Printable(Bytes));
        return true;
    }

    // Sends Bytes in pieces of the given sizes, the last size repeating, pausing DelayMs between
    // pieces.
    bool SendControlPieces(const std::string& Bytes, const std::vector<std::size_t>& Sizes, int DelayMs) {
        // Example: with 10 bytes and Sizes {2, 5}, the pieces are 2, 5 and 3, because the last
        // size repeats. An empty Sizes sends everything in one piece, and a size of 0 counts as 1
        // so the loop always advances. The delay comes only between pieces.
        std::size_t Start = 0;
        for (std::size_t Index = 0; Start < Bytes.size(); ++Index) {
            const std::size_t Size = std::max<std::size_t>(
                Sizes.empty() ? Bytes.size() : Sizes[std::min(Index, Sizes.size() - 1)], 1);
            if (!SendControl(std::string_view(Bytes).substr(Start, Size))) return false;
            Start += Size;
            if (Start < Bytes.size() && !Sleep(DelayMs)) return false;
        }
        return true;
    }

    // Reads the next command line; it is recorded without its line end.
    TRead ReadLine(TClock::time_point Deadline, std::string& Line) {
        for (;;) {
            // Only LF ends a line, and one CR before it is dropped, so both "\r\n" and a bare "\n"
            // end a command.
            const auto End = FPending.find('\n');
            if (End != std::string::npos) {
                Line = FPending.substr(0, End);
                if (!Line.empty() && Line.back() == '\r') Line.pop_back();
                FPending.erase(0, End + 1);
                // Active() later parses its PORT address from this line.
                FLastCommand = Line;
                {
                    const std::lock_guard Lock(FServer.FMutex);
                    FServer.FCommands.push_back(Line);
                    FServer.FTranscript.push_back("> " + Printable(Line));
                }
                FServer.Notify();
                return TRead::Line;
            }
            // Complete lines already buffered are handed out before a close is reported.
            if (!FControl.Valid() || FControlEnded) return TRead::Closed;
            const TWait Wait = WaitFor(FControl.Get(), POLLIN, Deadline);
            if (Wait == TWait::Stopped) return TRead::Stopped;
            if (Wait == TWait::TimedOut) return TRead::TimedOut;
            char Buffer[4096];
            const ssize_t Got = recv(FControl.Get(), Buffer, sizeof Buffer, 0);
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0) {
                FControlEnded = true;
                Note(Got == 0 ? "= the client closed the control connection"
                              : "= control connection lost: " + ErrorText());
                // Bytes that came without a final LF are never returned as a command; they are
                // only noted.
                if (!FPending.empty()) Note("= unfinished command line: " + Printable(FPending));
                return TRead::Closed;
            }
            FPending.append(Buffer, static_cast<std::size_t>(Got));
            {
                const std::lock_guard Lock(FServer.FMutex);
                // These are the raw bytes exactly as received, line ends included, whether or not
                // they form a full line.
                FServer.FControlBytes.append(Buffer, static_cast<std::size_t>(Got));
            }
        }
    }

    // The prefix is compared case-sensitively at the start of the line; an empty Prefix matches
    // any line. A close or a stop always ends the script. A time-out or a mismatch is recorded as
    // a failure, then Continue goes on, while Stop half-closes the control connection and ends the
    // script.
    bool Expect(const std::string& Prefix, TOnMismatch OnMismatch, int TimeoutMs) {
        std::string Line;
        const std::string Wanted =
            Prefix.empty() ? "a command" : "a command starting with \"" + Prefix + "\"";
        switch (ReadLine(After(TimeoutMs), Line)) {
        case TRead::Stopped:
            return false;
        case TRead::Closed:
            Failure("the client closed the control connection; expected " + Wanted);
            return false;
        case TRead::TimedOut:
            Failure("no command within " + std::to_string(TimeoutMs) + " ms; expected " + Wanted);
            break;
        case TRead::Line:
            // A line shorter than Prefix does not match. For example, the prefix "USER " matches
            // "USER anonymous" but not "USER".
            if (Line.compare(0, Prefix.size(), Prefix) == 0) return true;
            Failure("expected " + Wanted + ", got \"" + Printable(Line) + "\"");
            break;
        }
        if (OnMismatch == TOnMismatch::Continue) return true;
        ShutControl();
        return false;
    }

    // Records what comes until the client closes (true), the deadline passes or the run stops.
    bool ReadUntilClosed(TClock::time_point Deadline) {
        for (;;) {
            std::string Line;
            const TRead Read = ReadLine(Deadline, Line);
            if (Read == TRead::Closed) return true;
            if (Read != TRead::Line) return false;
        }
    }

    // A time-out is a failure, yet the script goes on; only a stop ends it.
    bool ExpectClosed(int TimeoutMs) {
        if (ReadUntilClosed(After(TimeoutMs))) return true;
        if (!Stopped())
            Failure("the client kept the control connection open for " + std::to_string(TimeoutMs) + " ms");
        return !Stopped();
    }

    // Waits up to the script's limit for each command. Every command is answered with Bytes until
    // a line whose first four characters are QUIT in any case; that line gets QuitBytes and then a
    // half close. Every way out returns false, so this is always the script's last step.
    bool AnswerAll(const std::string& Bytes, const std::string& QuitBytes) {
        for (;;) {
            std::string Line;
            if (ReadLine(FLimit, Line) != TRead::Line) return false;
            if (strncasecmp(Line.c_str(), "QUIT", 4) == 0) {
                SendControl(QuitBytes);
                ShutControl();
                return false;
            }
            if (!SendControl(Bytes)) return false;
        }
    }

    void ShutControl() {
        if (!FControl.Valid() || FControlShut) return;
        // SHUT_WR sends FIN but keeps reading, so commands the client sends afterward are still
        // recorded, for example by Drain.
        shutdown(FControl.Get(), SHUT_WR);
        FControlShut = true;
        Note("= control connection closed");
    }

    void ResetControl() {
        // The descriptor is closed here too, so later sends are only noted and ReadLine reports
        // the connection as closed.
        ResetAndClose(FControl);
        Note("= control connection reset");
    }

    // One deadline covers both the wait for the client to close and the next accept. For example,
    // with 5000 ms and a close after 2000 ms, 3000 ms are left for the client to reconnect.
    bool NextSession(int TimeoutMs) {
        const auto Deadline = After(TimeoutMs);
        if (!ReadUntilClosed(Deadline)) {
            if (!Stopped()) Failure("the client kept its first control connection open; no next session");
            return false;
        }
        FControl.Reset();
        return AcceptControl(Deadline);
    }

    // Records the commands that still come after the script, without answering, until the client
    // closes or the run stops.
    void Drain() {
        // Setting this first keeps the limit from being recorded as a failure, since reaching the
        // limit after the script is not an error.
        FDraining = true;
        if (!Stopped()) ReadUntilClosed(FLimit);
    }

    // --- Data connection

    bool Passive(const TFtpScript::TReplyForPort& ReplyFor, bool Listening) {
        // Any earlier data connection and listener are dropped, so each Passive step offers a new
        // port.
        FData.Reset();
        FDataListener.Reset();
        FActive = false;
        int DataPort = 0;
        TUniqueFd Listener = ListenOn(FServer.FAddress, DataPort);
        if (!Listener.Valid()) {
            Failure("cannot listen for a data connection: " + ErrorText());
            // The failure is recorded, but the script goes on.
            return true;
        }
        if (Listening) {
            FDataListener = std::move(Listener);
            Note("= data port " + std::to_string(DataPort) + " listening");
        } else {
            Note("= data port " + std::to_string(DataPort) + " closed");
        }
        // In the listening case this does nothing because the listener was moved away; otherwise
        // it closes the port right after it was bound, so the client's connect is refused.
        Listener.Reset();
        // Without ReplyFor, the reply is Reply227 for the new port with its default address and
        // form.
        return SendControl(ReplyFor ? ReplyFor(DataPort) : Reply227(DataPort));
    }

    // Parses the last command line read, which must have the PORT form; any other form is recorded
    // as a failure and the script goes on. No connection is made here: OpenData connects when the
    // first data step runs.
    bool Active(const std::string& From) {
        FData.Reset();
        FDataListener.Reset();
        FActive = false;
        if (!ParsePort(FLastCommand, FActiveTarget)) {
            Failure("no data address in the last command \"" + Printable(FLastCommand) + "\"");
            return true;
        }
        if (!OnLoopback(FActiveTarget)) {
            Failure("the data address " + Describe(FActiveTarget) + " is not on the loopback network");
            return true;
        }
        FActive = true;
        FActiveFrom = From;
        return true;
    }

    // Connects from From to the client's PORT address.
    TUniqueFd ConnectFrom(const std::string& From) {
        TUniqueFd Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in Local = Ipv4Address(From, 0);
        // Binding to From lets a test choose the source address of the data connection, including
        // one other than the control connection's; port 0 lets the kernel pick the source port.
        if (!Fd.Valid() || bind(Fd.Get(), reinterpret_cast<const sockaddr*>(&Local), sizeof Local) != 0) {
            Failure("cannot bind a data connection to " + From + ": " + ErrorText());
            return {};
        }
        int Result;
        do {
            Result =
                connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&FActiveTarget), sizeof FActiveTarget);
        } while (Result != 0 && errno == EINTR);
        if (Result != 0) {
            Failure("data connection from " + From + " to " + Describe(FActiveTarget) +
                    " failed: " + ErrorText());
            return {};
        }
        NoDelay(Fd.Get());
        return Fd;
    }

    // Makes the data connection unless it is there; false (a failure) when it cannot be made.
    bool OpenData(int TimeoutMs) {
        // An open connection is reused. In active mode the connect blocks without a time-out of
        // its own, so TimeoutMs only bounds the passive accept.
        if (FData.Valid()) return true;
        if (FActive) {
            FData = ConnectFrom(FActiveFrom);
            if (FData.Valid())
                Note("= data connection made from " + FActiveFrom + " to " + Describe(FActiveTarget));
            return FData.Valid();
        }
        if (!FDataListener.Valid()) {
            Failure("a data step without Passive() or Active() before it");
            return false;
        }
        const TWait Wait = WaitFor(FDataListener.Get(), POLLIN, After(TimeoutMs));
        if (Wait == TWait::Stopped) return false;
        if (Wait == TWait::TimedOut) {
            Failure("the client made no data connection within " + std::to_string(TimeoutMs) + " ms");
            return false;
        }
        sockaddr_in Peer{};
        socklen_t Length = sizeof Peer;
        FData.Reset(accept4(FDataListener.Get(), reinterpret_cast<sockaddr*>(&Peer), &Length, SOCK_CLOEXEC));
        // Each Passive step allows a single accept; the next transfer needs a new Passive step.
        FDataListener.Reset();
        if (!FData.Valid()) {
            Failure("accept of the data connection failed: " + ErrorText());
            return false;
        }
        NoDelay(FData.Get());
        Note("= data connection accepted from " + Describe(Peer));
        return true;
    }

    // Sends Bytes in pieces of Piece bytes, pausing DelayMs between them. A failed send is only
    // noted (the client may abort on purpose). False when the run stops.
    bool DataWrite(const std::string& Bytes, std::size_t Piece, int DelayMs) {
        // A failed open has already been recorded; the script goes on unless the run stopped.
        if (!OpenData(TFtpScript::DefaultWaitMs)) return !Stopped();
        // Example: 5 bytes with Piece 2 are sent as 2, 2 and 1, pausing DelayMs between them.
        Piece = std::max<std::size_t>(Piece, 1);
        for (std::size_t Start = 0; Start < Bytes.size(); Start += Piece) {
            if (Start > 0 && !Sleep(DelayMs)) return false;
            std::string Why;
            if (!SendAll(FData.Get(), std::string_view(Bytes).substr(Start, Piece), Why)) {
                if (Stopped()) return false;
                // Start counts the bytes of the pieces before the one that failed.
                Note("= data not sent after " + std::to_string(Start) + " bytes: " + Why);
                return true;
            }
        }
        Note("= data sent: " + Printable(Bytes));
        return true;
    }

    // Every receive step adds one upload entry, even an empty one, so Uploads() has one entry per
    // step. The data connection is always closed at the end.
    bool DataReceive(std::size_t Limit, int TimeoutMs) {
        if (!OpenData(TimeoutMs)) return !Stopped();
        {
            const std::lock_guard Lock(FServer.FMutex);
            FServer.FUploads.emplace_back();
        }
        std::size_t Have = 0;
        while (Have < Limit) {
            const TWait Wait = WaitFor(FData.Get(), POLLIN, After(TimeoutMs));
            if (Wait == TWait::Stopped) return false;
            // The failure is recorded, but what arrived is kept and the connection is still closed
            // normally.
            if (Wait == TWait::TimedOut) {
                Failure("no data and no close on the data connection for " + std::to_string(TimeoutMs) +
                        " ms");
                break;
            }
            char Buffer[65536];
            // Never asks for more than Limit. For example, with Limit 100 and 90 bytes already
            // read, at most 10 are read; any excess is left unread and is lost when the connection
            // closes.
            const ssize_t Got = recv(FData.Get(), Buffer, std::min(sizeof Buffer, Limit - Have), 0);
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0) {
                Note(Got == 0 ? "= the client closed the data connection"
                              : "= data connection lost: " + ErrorText());
                break;
            }
            Have += static_cast<std::size_t>(Got);
            {
                const std::lock_guard Lock(FServer.FMutex);
                FServer.FUploads.back().append(Buffer, static_cast<std::size_t>(Got));
            }
            FServer.Notify();
        }
        Note("= data received: " + std::to_string(Have) + " bytes");
        return CloseData(false);
    }

    // Ends the data connection, making it first when it is prepared but not made yet (an empty
    // transfer). The prepared address is used up: the next transfer needs a new one.
    bool CloseData(bool Reset) {
        // A prepared but unused data address is connected first so that the client sees an empty
        // transfer; if that fails, the script goes on unless the run stopped.
        if (!FData.Valid() && (FActive || FDataListener.Valid()) && !OpenData(TFtpScript::DefaultWaitMs))
            return !Stopped();
        // The active address is used up even when nothing was open.
        FActive = false;
        if (!FData.Valid()) return true;
        if (Reset)
            ResetAndClose(FData);
        else
            FData.Reset();
        Note(Reset ? "= data connection reset" : "= data connection closed");
        return true;
    }

    // The client sees the end of the data while this side can still read; FData stays open until a
    // later DataClose or DataReset.
    bool HalfCloseData() {
        if (!OpenData(TFtpScript::DefaultWaitMs)) return !Stopped();
        shutdown(FData.Get(), SHUT_WR);
        Note("= data connection half closed");
        return true;
    }

    // Opens a second connection, from From to the client's PORT address, next to the data
    // connection, and sends Bytes on it. The prepared address stays in place for the data
    // connection.
    bool Intruder(const std::string& From, const std::string& Bytes) {
        if (!FActive) {
            Failure("Intruder() needs Active() before it");
            return true;
        }
        FIntruder = ConnectFrom(From);
        if (!FIntruder.Valid()) return true;
        Note("= intruder connected from " + From + " to " + Describe(FActiveTarget));
        std::string Why;
        if (!SendAll(FIntruder.Get(), Bytes, Why) && !Stopped()) Note("= intruder's bytes not sent: " + Why);
        return !Stopped();
    }

    // Records everything the client sends to the intruder until it closes. A time-out is a
    // failure, but the script goes on.
    bool ExpectIntruderClosed(int TimeoutMs) {
        if (!FIntruder.Valid()) {
            Failure("ExpectIntruderClosed() without an intruder");
            return true;
        }
        const auto Deadline = After(TimeoutMs);
        for (;;) {
            const TWait Wait = WaitFor(FIntruder.Get(), POLLIN, Deadline);
            if (Wait == TWait::Stopped) return false;
            if (Wait == TWait::TimedOut) {
                Failure("the client kept the intruder's connection open for " + std::to_string(TimeoutMs) +
                        " ms");
                return true;
            }
            char Buffer[4096];
            const ssize_t Got = recv(FIntruder.Get(), Buffer, sizeof Buffer, 0);
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0) {
                Note("= the client closed the intruder's connection");
                FIntruder.Reset();
                return true;
            }
            Note("= the client sent the intruder: " +
                 Printable(std::string_view(Buffer, static_cast<std::size_t>(Got))));
        }
    }

    // Waits for Release() from the test thread. A release given earlier already counts, so Hold
    // then passes at once; a time-out is a failure, but the script goes on.
    bool Hold(int TimeoutMs) {
        Note("= holding until the test releases");
        const TWait Wait = WaitFor(FServer.FRelease.Get(), POLLIN, After(TimeoutMs));
        if (Wait == TWait::Stopped) return false;
        if (Wait == TWait::TimedOut) {
            Failure("not released within " + std::to_string(TimeoutMs) + " ms");
            return true;
        }
        eventfd_t Count = 0;
        eventfd_read(FServer.FRelease.Get(), &Count); // a semaphore: takes one release
        Note("= released");
        return true;
    }

private:
    TScriptedFtpServer& FServer;
    // An absolute deadline for the whole run; every wait is capped by it.
    const TClock::time_point FLimit;
    const int FLimitMs;
    // Sticky: set by a wake or by the limit, and never cleared.
    bool FStopped = false;
    bool FDraining = false;

    TUniqueFd FControl;
    bool FControlEnded = false; // the client closed (or reset) it
    bool FControlShut = false;  // we closed our side
    // Received control bytes that do not yet make a full line.
    std::string FPending;
    std::string FLastCommand;

    // Valid only between a listening Passive step and the accept of the data connection.
    TUniqueFd FDataListener;
    TUniqueFd FData;
    // True while a PORT address is prepared and not yet used up by CloseData.
    bool FActive = false;
    sockaddr_in FActiveTarget{};
    std::string FActiveFrom;
    TUniqueFd FIntruder;
};

// The port is split into its high and low bytes. For example, 50000 gives ",195,80". Address is
// copied as given ahead of these numbers.
std::string Reply227(int Port, std::string_view Address, bool Parentheses) {
    const std::string Numbers =
        std::string(Address) + "," + std::to_string((Port >> 8) & 0xff) + "," + std::to_string(Port & 0xff);
    return Parentheses ? "227 Entering Passive Mode (" + Numbers + ").\r\n"
                       : "227 Entering Passive Mode " + Numbers + "\r\n";
}

// Steps run in the order they are added; returning *this lets calls be chained.
TFtpScript& TFtpScript::Add(TStep Step) {
    FSteps.push_back(std::move(Step));
    return *this;
}

TFtpScript& TFtpScript::Reply(std::string Bytes) {
    return Add([Bytes = std::move(Bytes)](TScriptRun& Run) { return Run.SendControl(Bytes); });
}

// With 20 bytes and Chunks {3, 4}, the pieces are 3, 4 and 13; with no Chunks at all, the whole
// reply goes in one piece.
TFtpScript& TFtpScript::ReplySplit(std::string Bytes, std::vector<std::size_t> Chunks, int DelayMs) {
    // Past the given sizes, the rest goes in one piece.
    Chunks.push_back(Bytes.size());
    return Add([Bytes = std::move(Bytes), Chunks = std::move(Chunks), DelayMs](TScriptRun& Run) {
        return Run.SendControlPieces(Bytes, Chunks, DelayMs);
    });
}

// Every write has the same size; a size of 0 is sent as 1-byte pieces.
TFtpScript& TFtpScript::Slow(std::string Bytes, std::size_t BytesPerWrite, int DelayMs) {
    return Add([Bytes = std::move(Bytes), BytesPerWrite, DelayMs](TScriptRun& Run) {
        return Run.SendControlPieces(Bytes, {BytesPerWrite}, DelayMs);
    });
}

TFtpScript& TFtpScript::Delay(int Ms) {
    return Add([Ms](TScriptRun& Run) { return Run.Sleep(Ms); });
}

TFtpScript& TFtpScript::Expect(std::string Prefix, TOnMismatch OnMismatch, int TimeoutMs) {
    return Add([Prefix = std::move(Prefix), OnMismatch, TimeoutMs](TScriptRun& Run) {
        return Run.Expect(Prefix, OnMismatch, TimeoutMs);
    });
}

// Any line is accepted; a time-out ends the script.
TFtpScript& TFtpScript::ExpectAny(int TimeoutMs) {
    return Expect({}, TOnMismatch::Stop, TimeoutMs);
}

// Adds Count pairs of an Expect with the header's defaults followed by a Reply.
TFtpScript& TFtpScript::Answer(const std::string& Prefix, const std::string& Bytes, int Count) {
    for (int Time = 0; Time < Count; ++Time)
        Expect(Prefix).Reply(Bytes);
    return *this;
}

// The USER check is a prefix match, so User "anon" also accepts "USER anonymous".
TFtpScript& TFtpScript::Login(const std::string& User) {
    return Reply("220 Scripted server ready.\r\n")
        .Answer("USER " + User, "331 Password required.\r\n")
        .Answer("PASS ", "230 Logged in.\r\n");
}

TFtpScript& TFtpScript::ExpectClosed(int TimeoutMs) {
    return Add([TimeoutMs](TScriptRun& Run) { return Run.ExpectClosed(TimeoutMs); });
}

// Only this side's writing is shut; commands that come later are still read by later steps.
TFtpScript& TFtpScript::CloseControl() {
    return Add([](TScriptRun& Run) {
        Run.ShutControl();
        return true;
    });
}

TFtpScript& TFtpScript::ResetControl() {
    return Add([](TScriptRun& Run) {
        Run.ResetControl();
        return true;
    });
}

// Records commands without answering them for Ms, or until the client closes; either way the
// script goes on unless the run stopped.
TFtpScript& TFtpScript::Stall(int Ms) {
    return Add([Ms](TScriptRun& Run) {
        Run.ReadUntilClosed(After(Ms));
        return !Run.Stopped();
    });
}

TFtpScript& TFtpScript::AnswerAll(std::string Bytes, std::string QuitBytes) {
    return Add([Bytes = std::move(Bytes), QuitBytes = std::move(QuitBytes)](TScriptRun& Run) {
        return Run.AnswerAll(Bytes, QuitBytes);
    });
}

TFtpScript& TFtpScript::NextSession(int TimeoutMs) {
    return Add([TimeoutMs](TScriptRun& Run) { return Run.NextSession(TimeoutMs); });
}

// PassiveRefused announces a port that is already closed again.
TFtpScript& TFtpScript::Passive(TReplyForPort ReplyFor) {
    return Add([ReplyFor = std::move(ReplyFor)](TScriptRun& Run) { return Run.Passive(ReplyFor, true); });
}

TFtpScript& TFtpScript::PassiveRefused(TReplyForPort ReplyFor) {
    return Add([ReplyFor = std::move(ReplyFor)](TScriptRun& Run) { return Run.Passive(ReplyFor, false); });
}

TFtpScript& TFtpScript::Active(std::string From) {
    return Add([From = std::move(From)](TScriptRun& Run) { return Run.Active(From); });
}

TFtpScript& TFtpScript::DataOpen(int TimeoutMs) {
    // A data connection that cannot be made is a failure, but the script goes on unless the run
    // stopped.
    return Add([TimeoutMs](TScriptRun& Run) { return Run.OpenData(TimeoutMs) || !Run.Stopped(); });
}

TFtpScript& TFtpScript::DataWrite(std::string Bytes) {
    // With Unlimited piece size and no delay, everything goes in one piece, and the data
    // connection stays open.
    return DataWriteSlow(std::move(Bytes), Unlimited, 0);
}

TFtpScript& TFtpScript::DataWriteSlow(std::string Bytes, std::size_t BytesPerWrite, int DelayMs) {
    return Add([Bytes = std::move(Bytes), BytesPerWrite, DelayMs](TScriptRun& Run) {
        return Run.DataWrite(Bytes, BytesPerWrite, DelayMs);
    });
}

TFtpScript& TFtpScript::DataSend(std::string Bytes) {
    // Closes the data connection after writing, which ends the transfer for the client.
    return DataWrite(std::move(Bytes)).DataClose();
}

TFtpScript& TFtpScript::DataSendSlow(std::string Bytes, std::size_t BytesPerWrite, int DelayMs) {
    return DataWriteSlow(std::move(Bytes), BytesPerWrite, DelayMs).DataClose();
}

TFtpScript& TFtpScript::DataReceive(std::size_t Limit, int TimeoutMs) {
    return Add([Limit, TimeoutMs](TScriptRun& Run) { return Run.DataReceive(Limit, TimeoutMs); });
}

TFtpScript& TFtpScript::DataClose() {
    return Add([](TScriptRun& Run) { return Run.CloseData(false); });
}

TFtpScript& TFtpScript::DataReset() {
    return Add([](TScriptRun& Run) { return Run.CloseData(true); });
}

TFtpScript& TFtpScript::DataHalfClose() {
    return Add([](TScriptRun& Run) { return Run.HalfCloseData(); });
}

TFtpScript& TFtpScript::Intruder(std::string From, std::string Bytes) {
    return Add([From = std::move(From), Bytes = std::move(Bytes)](TScriptRun& Run) {
        return Run.Intruder(From, Bytes);
    });
}

TFtpScript& TFtpScript::ExpectIntruderClosed(int TimeoutMs) {
    return Add([TimeoutMs](TScriptRun& Run) { return Run.ExpectIntruderClosed(TimeoutMs); });
}

TFtpScript& TFtpScript::Hold(int TimeoutMs) {
    return Add([TimeoutMs](TScriptRun& Run) { return Run.Hold(TimeoutMs); });
}

TFtpScript& TFtpScript::Limit(int Ms) {
    // Bounds the whole run, from waiting for the first connection to the end of the drain.
    FLimitMs = Ms;
    return *this;
}

TScriptedFtpServer::TScriptedFtpServer(TFtpScript Script)
    : TScriptedFtpServer(std::move(Script), "127.0.0.1") {}

// FWake is a plain counter that stays readable once written; FRelease counts releases as a
// semaphore. When a descriptor cannot be made, the failure is recorded, the server counts as
// finished and no thread starts.
TScriptedFtpServer::TScriptedFtpServer(TFtpScript Script, const std::string& Address)
    : FDispatcher(QAbstractEventDispatcher::instance()), FWake(eventfd(0, EFD_CLOEXEC)),
      FRelease(eventfd(0, EFD_CLOEXEC | EFD_SEMAPHORE)), FAddress(Address) {
    int Port = 0;
    FListener = ListenOn(Address, Port);
    if (!FListener.Valid() || !FWake.Valid() || !FRelease.Valid()) {
        FFailures.push_back("cannot listen on " + Address + ": " + ErrorText());
        FFinished = true;
        return;
    }
    // The port is only set on success.
    FPort = Port;
    // The thread starts last, once every member it uses is ready; it takes the script with it.
    FThread = std::thread([this, Script = std::move(Script)] { Run(Script); });
}

TScriptedFtpServer::~TScriptedFtpServer() {
    // When the constructor failed there is no thread to stop.
    if (!FThread.joinable()) return;
    // The event counter stays readable from now on, so every wait of the thread returns at once.
    eventfd_write(FWake.Get(), 1);
    FThread.join();
}

// The first deadline lies at or after the run's limit, so a client that never connects is reported
// as the limit passing. After the steps, finished is set and announced before the drain, so
// WaitFinished returns while the run still records late commands.
void TScriptedFtpServer::Run(const TFtpScript& Script) {
    TScriptRun Play(*this, Script.LimitMs());
    if (Play.AcceptControl(After(Script.LimitMs()))) {
        for (const auto& Step : Script.Steps())
            if (!Step(Play)) break;
    }
    {
        const std::lock_guard Lock(FMutex);
        FFinished = true;
    }
    // Notified after the lock is released, so a woken waiter does not block on the mutex again.
    FFinishedChanged.notify_all();
    Notify();
    // Ends when the client closes, the limit passes or the destructor wakes the thread.
    Play.Drain();
}

std::vector<std::string> TScriptedFtpServer::Commands() const {
    const std::lock_guard Lock(FMutex);
    return FCommands;
}

std::string TScriptedFtpServer::ControlBytes() const {
    const std::lock_guard Lock(FMutex);
    return FControlBytes;
}

// All uploads, joined in the order they came.
std::string TScriptedFtpServer::Uploaded() const {
    const std::lock_guard Lock(FMutex);
    std::string All;
    for (const auto& Upload : FUploads)
        All += Upload;
    return All;
}

std::vector<std::string> TScriptedFtpServer::Uploads() const {
    const std::lock_guard Lock(FMutex);
    return FUploads;
}

std::vector<std::string> TScriptedFtpServer::Failures() const {
    const std::lock_guard Lock(FMutex);
    return FFailures;
}

std::string TScriptedFtpServer::Transcript() const {
    const std::lock_guard Lock(FMutex);
    std::string Text;
    for (const auto& Line : FTranscript)
        Text += Line + "\n";
    return Text;
}

bool TScriptedFtpServer::WaitFinished(int TimeoutMs) const {
    std::unique_lock Lock(FMutex);
    // Checks FFinished under the mutex, so a finish set before the wait is not missed; false if
    // the run did not finish within TimeoutMs.
    return FFinishedChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                                     [this] { return FFinished.load(); });
}

void TScriptedFtpServer::Release() {
    // Adds one release to the semaphore; Release may come before the Hold step it is meant for.
    eventfd_write(FRelease.Get(), 1);
}

void TScriptedFtpServer::Notify() const {
    // FDispatcher is the dispatcher of the thread that built the server, and it is null when that
    // thread had none. Waking it lets that thread's event loop see a new recording.
    if (FDispatcher) FDispatcher->wakeUp();
}

} // namespace dodad::test
