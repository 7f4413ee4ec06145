/*
 * Tests for TBuffer, a block of fixed capacity with a read start and a write end. Write copies
 * only what fits and returns that count. Peek exposes the unsent bytes between the two positions.
 * Remove advances the read start, and once the block is empty it resets both positions to zero.
 * SetCapacity resizes the block and keeps the unsent bytes.
 */
#include "net/WSockBuf.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Copies the span that Peek reports into a string, so each test can compare contents directly.
std::string Unsent(const TBuffer& Buffer) {
    int64_t Len = 0;
    const char* Data = Buffer.Peek(Len);
    return std::string(Data, static_cast<size_t>(Len));
}

TEST(WSockBufTest, CapacityOfZeroOrLessIsTheDefault) {
    EXPECT_EQ(TBuffer(0).Capacity(), 1514);
    EXPECT_EQ(TBuffer(-5).Capacity(), 1514);
    EXPECT_EQ(TBuffer(1460).Capacity(), 1460);
}

TEST(WSockBufTest, WriteTakesWhatFitsAndSaysHowMuch) {
    TBuffer Buffer(5);
    EXPECT_EQ(Buffer.Write("abc", 3), 3);
    // With capacity 5 and 3 bytes held, only 2 fit: "defg" gives "de" and the call returns 2.
    EXPECT_EQ(Buffer.Write("defg", 4), 2);
    EXPECT_EQ(Buffer.Write("h", 1), 0) << "full";
    EXPECT_EQ(Unsent(Buffer), "abcde");
}

TEST(WSockBufTest, RemoveAdvancesAndAnEmptiedBlockStartsOver) {
    TBuffer Buffer(5);
    Buffer.Write("abcde", 5);
    Buffer.Remove(2);
    EXPECT_EQ(Unsent(Buffer), "cde");
    EXPECT_EQ(Buffer.ReadStart(), 2);
    Buffer.Remove(100); // never past what is there
    EXPECT_EQ(Buffer.Size(), 0);
    EXPECT_EQ(Buffer.ReadStart(), 0);
    EXPECT_EQ(Buffer.WriteEnd(), 0);
    EXPECT_EQ(Buffer.Write("12345", 5), 5) << "written again from the start";
    EXPECT_EQ(Unsent(Buffer), "12345");
}

TEST(WSockBufTest, SetCapacityKeepsTheWrittenBytes) {
    TBuffer Buffer(4);
    Buffer.Write("abcd", 4);
    Buffer.Remove(1);
    Buffer.SetCapacity(10);
    EXPECT_EQ(Unsent(Buffer), "bcd");
    // After SetCapacity(10), "bcd" holds 3 bytes from the old read start at 1, so 6 of the 8 new
    // bytes fit.
    EXPECT_EQ(Buffer.Write("efghijkl", 8), 6);
    EXPECT_EQ(Unsent(Buffer), "bcdefghij");
}

} // namespace
