// Turns the readiness of one non-blocking socket into the notifications of its hidden window
// (connect, read, write, accept, close), posted as WM_USER+1 messages so that they are handled
// from the event loop, never inside the call that caused them.
#pragma once

#include "net/SocketEvents.h"

#include <QSocketNotifier>
#include <cstdint>

class THiddenWindow;

class TSocketWatch {
public:
    enum TMode { wmConnecting, wmConnected, wmListening };

    // Watches Handle (not owned) for its owner, whose hidden window receives the notifications.
    // Stream tells TCP (where readable may mean closed) from datagrams.
    TSocketWatch(int Handle, uint32_t Serial, THiddenWindow& Window, bool Stream, TMode Mode);
    TSocketWatch(const TSocketWatch&) = delete;
    TSocketWatch& operator=(const TSocketWatch&) = delete;

    // Posts a notification for this handle.
    void Post(int Event, int Error);
    // A send would block: writability is reported once, as a write event.
    void WantWrite();
    // A receive or an accept was made: read (or accept) events may come again, as after the
    // other system's re-enabling calls. Until then, data left unread raises no further event.
    void Rearm();
    // The owner handled the read, accept or close event posted last.
    void ReadEventHandled();
    // A paused socket hears nothing; resuming looks at the socket afresh.
    void SetPaused(bool Paused);

private:
    void ReadReady();
    void WriteReady();
    void Update();

    const int FHandle;
    const uint32_t FSerial;
    THiddenWindow& FWindow;
    const bool FStream;
    TMode FMode;
    QSocketNotifier FRead;
    QSocketNotifier FWrite;
    bool FPaused = false;
    bool FReadQueued = false; // a read, accept or close event waits in the queue
    bool FReadArmed = true;   // a receive was made since the last read event
    bool FWriteWanted = false;
    bool FEnded = false; // the close (or the failed connect) has been reported: nothing more comes
};
