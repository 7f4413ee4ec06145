// The block and buffer sizes of the socket layer, in one place.
#pragma once

#include <cstdint>

namespace NetSizes {

// A new send-queue block holds one typical TCP segment.
constexpr int64_t SendBlockSize = 1460;
// A TBuffer created with no capacity (or a negative one) gets this one: an Ethernet frame.
constexpr int64_t DefaultBufferCapacity = 1514;
// Without an OnDataAvailable handler, incoming bytes are read and dropped this many at a time.
constexpr int64_t DiscardSize = 1024;
// ReceiveStr and line mode ask for this much when the system says nothing is pending.
constexpr int64_t MinReceiveSize = 255;
// One system send hands over at most this many queued blocks (the system's limit on pieces).
constexpr int MaxBlocksPerSend = 1024;
// What an owner that reads once per notification reads at most (the benchmark's receiver). Each
// notification costs about ten system calls besides the read; at 64 KiB they cost more than
// the copy, at 256 KiB a quarter of that, and the system's receive buffer holds that much.
constexpr int64_t ReceiveBlockSize = 256 * 1024;
// What an owner that refills on OnDataSent hands to Send at a time (the benchmark's sender):
// large enough that the system takes most of it straight from the owner's memory.
constexpr int64_t SendChunkSize = 256 * 1024;

} // namespace NetSizes
