// TBuffer: one block of a socket's send queue. Bytes are written at the end and sent from the
// front; a block whose bytes have all been sent starts over empty so that it can be written again.
#pragma once

#include <cstdint>
#include <memory>

class TBuffer {
public:
    // A capacity of 0 or less gives the default capacity.
    explicit TBuffer(int64_t Capacity);

    // Copies what fits; returns the count copied (0 when the block is full).
    int64_t Write(const void* Data, int64_t Len);
    // The unsent bytes: a pointer to the first one and their count (0 when nothing is left).
    const char* Peek(int64_t& Len) const;
    // Marks N bytes as sent (at most those unsent); when all are sent the block is empty again.
    void Remove(int64_t N);
    // Reallocates, keeping the written bytes that still fit.
    void SetCapacity(int64_t NewCapacity);

    int64_t Capacity() const { return FCapacity; }
    int64_t WriteEnd() const { return FWrCount; }
    int64_t ReadStart() const { return FRdCount; }
    int64_t Size() const { return FWrCount - FRdCount; }

private:
    std::unique_ptr<char[]> FBuf;
    int64_t FCapacity;
    int64_t FWrCount = 0;
    int64_t FRdCount = 0;
};
