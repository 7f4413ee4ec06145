/*
 * Write appends at the write count and Remove advances the read count; once they meet both return
 * to zero, so space is reused only after the block is fully drained.
 */
#include "net/WSockBuf.h"

#include "net/NetSizes.h"

#include <algorithm>
#include <cstring>

TBuffer::TBuffer(int64_t Capacity) : FCapacity(Capacity > 0 ? Capacity : NetSizes::DefaultBufferCapacity) {
    FBuf = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(FCapacity));
}

int64_t TBuffer::Write(const void* Data, int64_t Len) {
    // Example: capacity 100 with 80 written copies 20 of 50; a negative Len copies nothing.
    const int64_t Count = std::clamp<int64_t>(Len, 0, FCapacity - FWrCount);
    if (Count > 0) {
        std::memcpy(FBuf.get() + FWrCount, Data, static_cast<size_t>(Count));
        FWrCount += Count;
    }
    return Count;
}

const char* TBuffer::Peek(int64_t& Len) const {
    Len = FWrCount - FRdCount;
    return FBuf.get() + FRdCount;
}

void TBuffer::Remove(int64_t N) {
    FRdCount += std::clamp<int64_t>(N, 0, FWrCount - FRdCount);
    if (FRdCount >= FWrCount) {
        FRdCount = 0;
        FWrCount = 0;
    }
}

void TBuffer::SetCapacity(int64_t NewCapacity) {
    NewCapacity = NewCapacity > 0 ? NewCapacity : NetSizes::DefaultBufferCapacity;
    auto NewBuf = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(NewCapacity));
    // Shrinking drops the tail: with 80 written, capacity 50 keeps bytes 0 to 49 and caps the read
    // count to match.
    FWrCount = std::min(FWrCount, NewCapacity);
    FRdCount = std::min(FRdCount, FWrCount);
    std::memcpy(NewBuf.get(), FBuf.get(), static_cast<size_t>(FWrCount));
    FBuf = std::move(NewBuf);
    FCapacity = NewCapacity;
}
