// The socket notifications of a hidden window's WM_USER+1 message: their kinds, and how the
// long parameter carries the kind, the error and the serial of the handle they concern.
#pragma once

#include <cstdint>

// Notification kinds, numbered as the other system numbers them.
constexpr int FD_READ = 1;
constexpr int FD_WRITE = 2;
constexpr int FD_OOB = 4;
constexpr int FD_ACCEPT = 8;
constexpr int FD_CONNECT = 16;
constexpr int FD_CLOSE = 32;

// The long parameter of a notification: the kind in the low 16 bits, the error in the next 16,
// and the serial of the handle above them. Descriptor numbers are reused at once on this system,
// so the serial is what tells a handle's late events from those of its successor.
constexpr intptr_t SocketEventParam(int Event, int Error, uint32_t Serial) {
    return static_cast<intptr_t>((static_cast<uint64_t>(Serial) << 32) |
                                 (static_cast<uint64_t>(Error & 0xFFFF) << 16) |
                                 static_cast<uint64_t>(Event & 0xFFFF));
}
constexpr int SocketEventKind(intptr_t Param) {
    return static_cast<int>(static_cast<uint64_t>(Param) & 0xFFFF);
}
constexpr int SocketEventError(intptr_t Param) {
    return static_cast<int>((static_cast<uint64_t>(Param) >> 16) & 0xFFFF);
}
constexpr uint32_t SocketEventSerial(intptr_t Param) {
    return static_cast<uint32_t>(static_cast<uint64_t>(Param) >> 32);
}
