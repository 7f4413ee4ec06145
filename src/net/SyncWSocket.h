// TCustomSyncWSocket: waits that pump the message loop until a flag is set, with a time-out, for
// owners that use the asynchronous socket as if it were synchronous.
#pragma once

#include "net/LineWSocket.h"

// What the waits return at their time-out, or when the application is quitting.
constexpr int WSocketWaitTimedOut = 12001;

class TCustomSyncWSocket : public TCustomLineWSocket {
public:
    TCustomSyncWSocket() = default;

    // Milliseconds a wait lasts at most; 0 (the default) waits without limit.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int Value) { FTimeout = Value; }

    // Clears DoneFlag, runs Proc when one is given, then waits for DoneFlag.
    virtual int RunAndWait(const std::function<void()>& Proc, bool& DoneFlag);
    // Pumps messages (sleeping in the system between them) until DoneFlag is set: 0, or
    // WSocketWaitTimedOut at the time-out or when the application quits.
    virtual int WaitForFlag(bool& DoneFlag);

private:
    int FTimeout = 0;
};
