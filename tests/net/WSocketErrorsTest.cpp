/*
 * Checks how error numbers become numbers and text in the WinSock style. WSocketErrorDesc
 * describes the numbers in its table and describes every other number, 12001 and 5 included, as
 * "Not a WinSock error". WSocketErrorFromErrno turns errno values into these numbers, with several
 * values sharing one number, and passes unknown values through unchanged. WSocketErrorFromLookup
 * does the same for getaddrinfo results. ESocketException stores its message without any
 * conversion.
 */
#include "net/WSocketErrors.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>

namespace {

TEST(WSocketErrorsTest, DescriptionsOfTheTable) {
    const std::pair<int, const char*> Cases[] = {
        {0, "No Error"},
        {10004, "Interrupted system call"},
        {10035, "Operation would block"},
        {10047, "Address family not supported by protocol family"},
        {10054, "Connection reset by peer"},
        {10057, "Socket is not connected"},
        {10061, "Connection refused"},
        {10093, "WinSock not initialized"},
        {11001, "Host not found"},
        {11004, "No Data"},
        {12001, "Not a WinSock error"},
        {5, "Not a WinSock error"},
    };
    for (const auto& [Number, Text] : Cases)
        EXPECT_EQ(WSocketErrorDesc(Number), Text) << Number;
}

TEST(WSocketErrorsTest, ErrnoValuesBecomeWinSockNumbers) {
    const std::pair<int, int> Cases[] = {
        {0, 0},
        {EWOULDBLOCK, 10035},
        {EAGAIN, 10035},
        {EINPROGRESS, 10036},
        {ECONNREFUSED, 10061},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ENOTCONN, 10057},
        {EADDRINUSE, 10048},
        {ETIMEDOUT, 10060},
        {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},
        {EACCES, 10013},
        {EINVAL, 10022},
        {EBADF, 10038},
        {EMFILE, 10024},
        {EIO, EIO}, // not a socket error: kept, and described as "Not a WinSock error"
    };
    for (const auto& [Errno, Number] : Cases)
        EXPECT_EQ(WSocketErrorFromErrno(Errno), Number) << Errno;
}

TEST(WSocketErrorsTest, LookupFailuresBecomeWinSockNumbers) {
    EXPECT_EQ(WSocketErrorFromLookup(0), 0);
    EXPECT_EQ(WSocketErrorFromLookup(EAI_NONAME), 11001);
    EXPECT_EQ(WSocketErrorFromLookup(EAI_AGAIN), 11002);
    EXPECT_EQ(WSocketErrorFromLookup(EAI_FAIL), 11003);
    EXPECT_EQ(WSocketErrorFromLookup(EAI_NODATA), 11004);
}

TEST(WSocketErrorsTest, ExceptionKeepsItsBytes) {
    // The high bytes check that neither what() nor Msg() alters or re-encodes the text.
    const std::string Bytes = "h\xE9te \xFF";
    const ESocketException E(Bytes);
    EXPECT_EQ(std::string(E.what()), Bytes);
    EXPECT_EQ(E.Msg(), Bytes);
    EXPECT_STREQ(E.ClassName(), "ESocketException");
}

} // namespace
