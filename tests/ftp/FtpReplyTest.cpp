#include "ftp/FtpReply.h"

#include <gtest/gtest.h>

using namespace FtpReply;

TEST(FtpReply, StatusCodeAndFinalLines) {
    struct Case {
        std::string Line;
        int Code;
        bool Final;
    };
    const Case cases[] = {
        {"220 ready", 220, true},
        {"230-Welcome", 230, false},
        {"230 Logged in", 230, true},
        {" \t226 done", 226, false},
        {"  Banner text", 0, false},
        {"331", 331, true},
        {"-12 odd", -12, false},
        {"", 0, false},
        {"99999999999999 x", 0x7FFFFFFF, true},
        {"250-", 250, false},
        {"500 Control", 500, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusCode(c.Line), c.Code) << c.Line;
        EXPECT_EQ(IsFinal(c.Line), c.Final) << c.Line;
    }
}

TEST(FtpReply, QuotedDirTakesDoubledQuotesAsOne) {
    EXPECT_EQ(QuotedDir("257 \"/home/ftp\" is current directory."), "/home/ftp");
    EXPECT_EQ(QuotedDir("257 \"/a \"\"b\"\"\" created"), "/a \"b\"");
    EXPECT_EQ(QuotedDir("250 CWD command successful."), "");
    EXPECT_EQ(QuotedDir("257 \"/unterminated"), "/unterminated");
    EXPECT_EQ(QuotedDir("257  \"/x\""), "/x");
}

TEST(FtpReply, SizeIsSixtyFourBits) {
    EXPECT_EQ(SizeValue("213 1534"), 1534);
    EXPECT_EQ(SizeValue("213 5368709120"), int64_t{5368709120});
    EXPECT_EQ(SizeValue("213"), 0);
    EXPECT_EQ(SizeValue("213 99999999999999999999999"), 0);
}

TEST(FtpReply, PassivePortTakesOnlyWellFormedReplies) {
    std::string address;
    auto port = PassivePort("227 Entering Passive Mode (127,0,0,1,195,80).", &address);
    ASSERT_TRUE(port);
    EXPECT_EQ(*port, 195 * 256 + 80);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(*PassivePort("227 =(10, 1, 2, 3, 4, 5 )"), 4 * 256 + 5);
    for (const char* bad :
         {"227 Entering Passive Mode 127,0,0,1,195,80", "227 (127,0,0,1,300,80)", "227 (127,0,0,1,0,0)",
          "227 (127,0,0,1,4)", "227 (127,0,0,1,4,5", "227 (a,b,c,d,e,f)", "227 (1,2,3,4,5,6,7)", "227 ()"})
        EXPECT_FALSE(PassivePort(bad)) << bad;
}

TEST(FtpReply, PortCommandAndLineBreaks) {
    EXPECT_EQ(PortCommand("127.0.0.1", 50000), "PORT 127,0,0,1,195,80");
    EXPECT_EQ(PortCommand("192.168.1.20", 21), "PORT 192,168,1,20,0,21");
    EXPECT_FALSE(HasLineBreak("file name.txt"));
    EXPECT_TRUE(HasLineBreak("a\r\nDELE b"));
    EXPECT_TRUE(HasLineBreak("a\nb"));
    EXPECT_TRUE(HasLineBreak(std::string("a\0b", 3)));
    EXPECT_EQ(Visible("plain name.txt"), "plain name.txt");
    EXPECT_EQ(Visible(std::string("a\r\nDELE b\0c\\d", 13)), "a\\r\\nDELE b\\0c\\\\d");
}

TEST(FtpReply, SummaryWithSixtyFourBitCounts) {
    EXPECT_EQ(Summary(1534, true, 2000), "! 1534 bytes received in 2 seconds (767 Bytes/sec)");
    EXPECT_EQ(Summary(0, false, 0), "! 0 bytes sent in 0 seconds");
    EXPECT_EQ(Summary(int64_t{5} << 30, true, 4000),
              "! 5368709120 bytes received in 4 seconds (1342177280 Bytes/sec)");
    EXPECT_EQ(Summary(100000, false, 200000), "! 100000 bytes sent in 200 seconds (500 Bytes/sec)");
}
