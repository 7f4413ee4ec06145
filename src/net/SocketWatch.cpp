/*
 * Two Qt notifiers on the handle run ReadReady and WriteReady; each handler disables its notifier,
 * decides the event and posts it to the hidden window. Update sets both notifiers from the flags,
 * and every public call and handler ends with it.
 */
#include "net/SocketWatch.h"

#include "net/WSocketErrors.h"
#include "platform/HiddenWindow.h"

#include <cerrno>
#include <sys/socket.h>

TSocketWatch::TSocketWatch(int Handle, uint32_t Serial, THiddenWindow& Window, bool Stream, TMode Mode)
    : FHandle(Handle), FSerial(Serial), FWindow(Window), FStream(Stream), FMode(Mode),
      FRead(Handle, QSocketNotifier::Read), FWrite(Handle, QSocketNotifier::Write) {
    QObject::connect(&FRead, &QSocketNotifier::activated, [this] { ReadReady(); });
    QObject::connect(&FWrite, &QSocketNotifier::activated, [this] { WriteReady(); });
    // Connecting watches wait only for writability, the others only for readability.
    Update();
}

void TSocketWatch::Post(int Event, int Error) {
    FWindow.PostMessage(WM_USER + 1, static_cast<uintptr_t>(FHandle),
                        SocketEventParam(Event, Error, FSerial));
}

void TSocketWatch::WantWrite() {
    FWriteWanted = true;
    Update();
}

void TSocketWatch::Rearm() {
    if (FReadArmed) return;
    FReadArmed = true;
    Update();
}

void TSocketWatch::ReadEventHandled() {
    FReadQueued = false;
    Update();
}

void TSocketWatch::SetPaused(bool Paused) {
    FPaused = Paused;
    // The events that came while paused were dropped: look again for what is waiting.
    if (!Paused) FReadArmed = true;
    Update();
}

void TSocketWatch::ReadReady() {
    // Disabled first so it cannot fire again meanwhile; the final Update re-enables it only if the
    // flags allow.
    FRead.setEnabled(false);
    int Event = FD_READ;
    int Error = 0;
    if (FMode == wmListening) {
        Event = FD_ACCEPT;
    } else if (FStream) {
        // Readable also means closed: a byte to peek at is data, none is the peer's close.
        char Byte;
        const ssize_t Got = recv(FHandle, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // A transient failure reports nothing and waits again.
        if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Update();
            return;
        }
        if (Got <= 0) {
            Event = FD_CLOSE;
            // Zero bytes is an orderly close with error 0; FEnded stops both notifiers.
            Error = Got < 0 ? WSocketErrorFromErrno(errno) : 0;
            FEnded = true;
        }
    }
    FReadQueued = true;
    FReadArmed = false;
    Update();
    Post(Event, Error);
}

void TSocketWatch::WriteReady() {
    FWrite.setEnabled(false);
    if (FMode == wmConnecting) {
        int Error = 0;
        socklen_t Len = sizeof Error;
        // SO_ERROR holds the non-blocking connect's outcome; if getsockopt fails, its own errno is
        // reported.
        if (getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &Error, &Len) != 0) Error = errno;
        Post(FD_CONNECT, WSocketErrorFromErrno(Error));
        if (Error != 0) {
            FEnded = true;
            Update();
            return;
        }
        // As on the other system, a new connection is writable at once.
        FMode = wmConnected;
        Post(FD_WRITE, 0);
    } else {
        FWriteWanted = false;
        Post(FD_WRITE, 0);
    }
    Update();
}

void TSocketWatch::Update() {
    // After ReadReady, FReadQueued is true and FReadArmed false: reading stays off until
    // ReadEventHandled and Rearm have both run.
    const bool Reading = !FPaused && !FEnded && FMode != wmConnecting && !FReadQueued && FReadArmed;
    const bool Writing = !FPaused && !FEnded && (FMode == wmConnecting || FWriteWanted);
    FRead.setEnabled(Reading);
    FWrite.setEnabled(Writing);
}
