/*
 * RunAndWait clears the flag and starts the operation; WaitForFlag then waits, and returns the
 * time-out code also when the socket terminates or the application quits.
 */
#include "net/SyncWSocket.h"

#include "net/QuitWatch.h"
#include "platform/Wait.h"

int TCustomSyncWSocket::RunAndWait(const std::function<void()>& Proc, bool& DoneFlag) {
    DoneFlag = false;
    if (Proc) Proc();
    return WaitForFlag(DoneFlag);
}

int TCustomSyncWSocket::WaitForFlag(bool& DoneFlag) {
    TBusy Busy(*this);
    WaitUntil([&] { return DoneFlag || FTerminated || ApplicationQuitRequested(); },
              FTimeout > 0 ? FTimeout : -1);
    return DoneFlag ? 0 : WSocketWaitTimedOut;
}
