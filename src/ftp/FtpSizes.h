// Buffer and block sizes of the FTP engine, in one place.
#pragma once

#include <cstddef>

// The control connection's reply buffer: a reply line must fit in it with its end.
inline constexpr size_t FtpReplyBufferSize = 4096;

// The transfer buffer: one download read per data notification takes up to this much. Large
// enough that the per-read cost of the event loop and of the file system vanishes against the
// copies (1 MiB reads cost about a fifth less CPU than 256 KiB ones on loopback), small enough to
// stay in the processor's cache and keep memory flat.
inline constexpr size_t FtpTransferBlockSize = 1024 * 1024;

// One upload block in flight, read into the transfer buffer. Larger blocks gain nothing: the
// system almost always takes a block of this size whole, while what it leaves of a larger one is
// copied into the socket's queue.
inline constexpr size_t FtpUploadBlockSize = 256 * 1024;
static_assert(FtpUploadBlockSize <= FtpTransferBlockSize);

// A listing line shown through OnDisplayFile is cut into pieces of at most this size: a listing
// without line ends must not grow one line without bound. The same limit as a reply line.
inline constexpr size_t FtpDisplayLineSize = FtpReplyBufferSize - 1;

// What an upload's data connection may say back is read and dropped in pieces of this size.
inline constexpr size_t FtpDiscardSize = 2048;
