// Buffer and block sizes of the FTP engine, in one place.
#pragma once

#include <cstddef>

// The control connection's reply buffer: a reply line must fit in it with its end.
inline constexpr size_t FtpReplyBufferSize = 4096;

// One download read per data notification, and one upload block in flight, of this size. Large
// enough that the per-notification cost of the event loop vanishes against the copy, small enough
// to keep memory flat and progress reports frequent.
inline constexpr size_t FtpTransferBlockSize = 256 * 1024;

// What an upload's data connection may say back is read and dropped in pieces of this size.
inline constexpr size_t FtpDiscardSize = 2048;
