// TWSocket: the socket every part of the program is made of, the whole class chain: the
// asynchronous core with its send queue, SOCKS, line mode and the waits.
#pragma once

#include "net/SyncWSocket.h"

class TWSocket : public TCustomSyncWSocket {
public:
    TWSocket() = default;
};
