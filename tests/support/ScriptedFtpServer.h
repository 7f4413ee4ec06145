// An FTP server of the tests' own that plays one script, byte for byte, for exact reply sequences
// and the faults real servers never show: split or slow replies, LF-only lines, NUL bytes, endless
// lines, stalls, odd 227 replies, data connections that never come, close early, or come from a
// second peer. It runs on its own thread with blocking sockets on loopback, independent of Qt's
// loop, and records every command and every data byte the client sent. Use:
//     TFtpScript Script;
//     Script.Reply("220 ready\r\n").Expect("USER").Reply("331 pw\r\n").Expect("PASS").Reply("230 in\r\n")
//         .Expect("PASV").Passive().Expect("RETR").Reply("150 go\r\n").DataSend("bytes")
//         .Reply("226 done\r\n").ExpectClosed();
//     TScriptedFtpServer Server(Script);
//     ... connect to 127.0.0.1:Server.Port(), then check Server.Commands() and Server.Failures() ...
// Everything is bounded: each waiting step gives up after its time-out (a failure), the whole
// script after its limit, and the destructor interrupts and joins the thread at once.
#pragma once

#include "support/LoopbackSockets.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QAbstractEventDispatcher;

namespace dodad::test {

class TScriptRun;

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2).\r\n" for Port; Address is the text put before the
// port numbers as it stands, so odd addresses are possible. Without parentheses:
// "227 Entering Passive Mode h1,h2,h3,h4,p1,p2\r\n".
std::string Reply227(int Port, std::string_view Address = "127,0,0,1", bool Parentheses = true);

// What an Expect does when the command does not start as expected. Stop records the failure, then
// closes the control connection (so the client sees the end at once) and plays nothing more.
enum class TOnMismatch { Stop, Continue };

// The steps the server plays on the control connection, in order. Texts are sent exactly as given:
// a step sends "220 hello\r\n" only when the script says so. The server accepts the first control
// connection before the first step. When the steps are done it keeps the connection, recording the
// commands that still come without answering them, until the client closes it or the limit passes.
//
// Data connections: Passive() or Active() prepares one; the first data step then accepts it
// (passive) or connects (active), and DataClose() or a step that closes ends it. The next transfer
// needs a new Passive() or Active().
//
// Faults as steps:
//   150 and nothing more        Reply("150 ...\r\n").Stall()
//   no data connection          no data step after Active(); PassiveRefused() (connect refused); or
//                               Passive() without data steps (the connect succeeds, nothing comes)
//   data, then 451              DataSend(Bytes).Reply("451 ...\r\n")
//   226 before the data close   DataWrite(Bytes).Reply("226 ...\r\n").Delay(200).DataClose()
//   226 after the data close    DataSend(Bytes).Delay(200).Reply("226 ...\r\n")
//   upload cut short            DataReceive(Count) (closes after Count bytes) or DataReset()
//   a second peer (active)      Intruder().ExpectIntruderClosed() before the data steps
class TFtpScript {
public:
    using TStep = std::function<bool(TScriptRun&)>;
    using TReplyForPort = std::function<std::string(int Port)>;
    static constexpr int DefaultWaitMs = 5000;
    static constexpr int DefaultLimitMs = 20000;
    static constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

    // --- Control connection
    TFtpScript& Reply(std::string Bytes);
    // Sends Bytes in pieces of the given sizes (what is left over goes last), pausing DelayMs
    // between pieces so that each arrives in a reception of its own.
    TFtpScript& ReplySplit(std::string Bytes, std::vector<std::size_t> Chunks, int DelayMs);
    // Sends Bytes BytesPerWrite at a time, pausing DelayMs between writes.
    TFtpScript& Slow(std::string Bytes, std::size_t BytesPerWrite, int DelayMs);
    TFtpScript& Delay(int Ms);
    // Reads one command line (ending in CR LF or LF alone), records it and checks it starts with
    // Prefix. Another command, or none within TimeoutMs, is a failure handled as OnMismatch says;
    // the client closing instead is a failure that stops the script.
    TFtpScript& Expect(std::string Prefix, TOnMismatch OnMismatch = TOnMismatch::Stop,
                       int TimeoutMs = DefaultWaitMs);
    TFtpScript& ExpectAny(int TimeoutMs = DefaultWaitMs);
    // Expect(Prefix) then Reply(Bytes), Count times.
    TFtpScript& Answer(const std::string& Prefix, const std::string& Bytes, int Count = 1);
    // The usual greeting and login of User: 220, USER User, 331, PASS, 230.
    TFtpScript& Login(const std::string& User = "dodad");
    // Waits for the client to close the control connection, recording what it still sends; still
    // open after TimeoutMs is a failure.
    TFtpScript& ExpectClosed(int TimeoutMs = DefaultWaitMs);
    // Orderly close of the control connection (FIN); what the client still sends is recorded.
    TFtpScript& CloseControl();
    // Abortive close of the control connection: the client sees a reset.
    TFtpScript& ResetControl();
    // Answers nothing for Ms, recording what comes; ends early when the client closes.
    TFtpScript& Stall(int Ms = DefaultLimitMs);
    // Answers every further command with Bytes, and QUIT with QuitBytes followed by a close, until
    // the client closes. Ends the script.
    TFtpScript& AnswerAll(std::string Bytes, std::string QuitBytes = "221 Goodbye.\r\n");
    // Waits for the client to close the control connection, then accepts its next one (a new
    // session); the following steps play on it.
    TFtpScript& NextSession(int TimeoutMs = DefaultWaitMs);

    // --- Data connection
    // Listens on a new port of the server's own address (127.0.0.1 unless the server was made on
    // another) and replies ReplyFor(port), Reply227(port) by default.
    TFtpScript& Passive(TReplyForPort ReplyFor = {});
    // Replies ReplyFor(port) for a port where nothing listens: the client's connect is refused.
    TFtpScript& PassiveRefused(TReplyForPort ReplyFor = {});
    // Takes the client's address from the last command read ("PORT h1,h2,h3,h4,p1,p2"); the data
    // connection will be made from the local address From. The address must be on 127.0.0.0/8.
    TFtpScript& Active(std::string From = "127.0.0.1");
    // Makes the data connection now (accept or connect); data steps do it themselves otherwise.
    TFtpScript& DataOpen(int TimeoutMs = DefaultWaitMs);
    // Sends on the data connection and keeps it open.
    TFtpScript& DataWrite(std::string Bytes);
    TFtpScript& DataWriteSlow(std::string Bytes, std::size_t BytesPerWrite, int DelayMs);
    // Sends on the data connection, then closes it.
    TFtpScript& DataSend(std::string Bytes);
    TFtpScript& DataSendSlow(std::string Bytes, std::size_t BytesPerWrite, int DelayMs);
    // Reads the data connection until the client closes it (an upload), recording every byte, then
    // closes it. With a Limit, closes it early once Limit bytes have come. Silence for TimeoutMs
    // is a failure.
    TFtpScript& DataReceive(std::size_t Limit = Unlimited, int TimeoutMs = DefaultWaitMs);
    // Closes the data connection; made first when it is not yet, this is an empty transfer.
    TFtpScript& DataClose();
    // Abortive close of the data connection: the client sees a reset.
    TFtpScript& DataReset();
    // Ends the sending side of the data connection: the client reads its end while the
    // connection stays open for what the client still sends (a server that stops an upload early
    // without a reset). Made first when it is not yet.
    TFtpScript& DataHalfClose();
    // Active mode: a connection from another peer, the local address From, to the client's PORT
    // address, sending Bytes; it stays open until ExpectIntruderClosed or the end.
    TFtpScript& Intruder(std::string From = "127.0.0.2", std::string Bytes = {});
    // Waits for the client to close the intruder's connection; still open after TimeoutMs is a
    // failure.
    TFtpScript& ExpectIntruderClosed(int TimeoutMs = DefaultWaitMs);

    // --- The test's own pace
    // Waits until the test calls Release() on the server, so that the test can check that nothing
    // happened too early before the script goes on. Not released within TimeoutMs is a failure.
    TFtpScript& Hold(int TimeoutMs = DefaultWaitMs);

    // The whole script ends after LimitMs, wherever it is (DefaultLimitMs unless set).
    TFtpScript& Limit(int Ms);

    const std::vector<TStep>& Steps() const { return FSteps; }
    int LimitMs() const { return FLimitMs; }

private:
    TFtpScript& Add(TStep Step);

    std::vector<TStep> FSteps;
    int FLimitMs = DefaultLimitMs;
};

class TScriptedFtpServer {
public:
    // Listens at once (Port() is valid when this returns) and plays Script on the first connection.
    explicit TScriptedFtpServer(TFtpScript Script);
    // The same on another address of 127.0.0.0/8 (its passive data ports too).
    TScriptedFtpServer(TFtpScript Script, const std::string& Address);
    ~TScriptedFtpServer();
    TScriptedFtpServer(const TScriptedFtpServer&) = delete;
    TScriptedFtpServer& operator=(const TScriptedFtpServer&) = delete;

    bool Ok() const { return FPort != 0; }
    int Port() const { return FPort; }

    // Lets the script go on past one Hold(), the one it waits in or the next one.
    void Release();

    // The accessors below are safe while the server runs. Every change they can show also wakes
    // the event loop of the thread that made the server.

    // Every command line read, without its line end, in order.
    std::vector<std::string> Commands() const;
    // Every byte received on the control connections, line ends included.
    std::string ControlBytes() const;
    // Every byte received on data connections, in order, and the same per connection.
    std::string Uploaded() const;
    std::vector<std::string> Uploads() const;
    // What did not go as scripted, one line each.
    std::vector<std::string> Failures() const;
    // What happened, one line per event ("> " command, "< " reply, "= " data, "! " failure), for
    // the messages of failed assertions.
    std::string Transcript() const;
    // True once every step has been played (or the script stopped).
    bool Finished() const { return FFinished; }
    // Blocks, without running any event loop, until Finished() or TimeoutMs have passed.
    bool WaitFinished(int TimeoutMs) const;

private:
    friend class TScriptRun;

    void Run(const TFtpScript& Script);
    void Notify() const;

    QAbstractEventDispatcher* const FDispatcher;
    TUniqueFd FListener;
    TUniqueFd FWake;
    TUniqueFd FRelease; // counts the releases not yet used by a Hold()
    std::string FAddress = "127.0.0.1";
    int FPort = 0;
    std::atomic<bool> FFinished{false};
    mutable std::mutex FMutex;
    mutable std::condition_variable FFinishedChanged;
    std::vector<std::string> FCommands;
    std::string FControlBytes;
    std::vector<std::string> FUploads;
    std::vector<std::string> FFailures;
    std::vector<std::string> FTranscript;
    std::thread FThread;
};

} // namespace dodad::test
