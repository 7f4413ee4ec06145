// Line mode: lines assembled across receptions, the limit, the tail at close, editing and echo.
#include "NetTestTools.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

using namespace nettest;

namespace {

class LineModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        S.SetLineMode(true);
        S.OnDataAvailable = [this](TCustomWSocket* Me, uint16_t) {
            Counts.push_back(Me->RcvdCount());
            Lines.push_back(Me->ReceiveStr());
        };
    }
    // Sends Data and waits until the socket has taken it from the system, so that the next
    // send makes a reception of its own.
    void PeerSends(const std::string& Data) {
        const int64_t Before = S.ReadCount();
        ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), Data));
        ASSERT_TRUE(Pump([&] { return S.ReadCount() == Before + static_cast<int64_t>(Data.size()); }));
    }
    using TLines = std::vector<std::string>;

    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    TLines Lines;
    std::vector<int64_t> Counts;
};

TEST_F(LineModeTest, LineSplitAcrossReceptionsIsDeliveredWhole) {
    PeerSends("AB");
    EXPECT_TRUE(Lines.empty());
    PeerSends("C\r\n");
    EXPECT_EQ(Lines, (TLines{"ABC\r\n"}));
    EXPECT_EQ(Counts, (std::vector<int64_t>{5}));
}

// A partial line of the former peer must not head the first line of a connection adopted over it.
TEST_F(LineModeTest, DupForgetsThePartialLineOfTheFormerConnection) {
    PeerSends("old half");
    TUniqueFd Other = dodad::test::ConnectToLoopback(Listener.Port());
    TUniqueFd OtherPeer = Listener.Accept();
    ASSERT_TRUE(OtherPeer.Valid());
    S.Dup(Other.Release());
    ASSERT_TRUE(dodad::test::SendAll(OtherPeer.Get(), "new line\r\n"));
    ASSERT_TRUE(Pump([&] { return !Lines.empty(); }));
    EXPECT_EQ(Lines, (TLines{"new line\r\n"}));
}

TEST_F(LineModeTest, LineEndSplitAcrossReceptionsIsFound) {
    PeerSends("x\r");
    EXPECT_TRUE(Lines.empty());
    PeerSends("\ny");
    EXPECT_EQ(Lines, (TLines{"x\r\n"}));
}

TEST_F(LineModeTest, TwoLinesInOneReceptionAreTwoEventsEachWithItsLength) {
    PeerSends("first\r\nsecond line\r\nrest");
    EXPECT_EQ(Lines, (TLines{"first\r\n", "second line\r\n"}));
    EXPECT_EQ(Counts, (std::vector<int64_t>{7, 13}));
}

TEST_F(LineModeTest, AnyLineEndOfAnyLength) {
    S.SetLineEnd("<END>");
    PeerSends("a<EN");
    PeerSends("D>b<END>");
    EXPECT_EQ(Lines, (TLines{"a<END>", "b<END>"}));
}

TEST_F(LineModeTest, LimitEventClearsTheHeldBytesByDefault) {
    S.SetLineLimit(10);
    std::vector<int64_t> Limits;
    S.OnLineLimitExceeded = [&](TCustomWSocket*, int64_t Count, bool& ClearData) {
        Limits.push_back(Count);
        EXPECT_TRUE(ClearData);
    };
    PeerSends("0123456789A");
    EXPECT_EQ(Limits, (std::vector<int64_t>{11}));
    PeerSends("ok\r\n");
    EXPECT_EQ(Lines, (TLines{"ok\r\n"}));
}

TEST_F(LineModeTest, LimitEventMayKeepTheBytesWhichAreThenNotDeliveredAtClose) {
    S.SetLineLimit(10);
    S.OnLineLimitExceeded = [&](TCustomWSocket*, int64_t, bool& ClearData) { ClearData = false; };
    PeerSends("0123456789A");
    PeerSends("BC\r\nDDDDDDDDDDDD");
    EXPECT_EQ(Lines, (TLines{"0123456789ABC\r\n"}));
    Peer.Reset();
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    EXPECT_EQ(Lines.size(), 1u) << "kept by the last limit event";
}

TEST_F(LineModeTest, TailWithoutLineEndIsDeliveredBeforeTheClose) {
    std::vector<std::string> Order;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { Order.push_back(Me->ReceiveStr()); };
    S.OnSessionClosed = [&](TCustomWSocket*, uint16_t Error) {
        Order.push_back("closed " + std::to_string(Error));
    };
    PeerSends("line\r\ntail");
    Peer.Reset();
    ASSERT_TRUE(Pump([&] { return S.State() == wsClosed; }));
    EXPECT_EQ(Order, (TLines{"line\r\n", "tail", "closed 0"}));
}

TEST_F(LineModeTest, TailIsDeliveredAtALocalCloseToo) {
    PeerSends("partial");
    S.Close();
    EXPECT_EQ(Lines, (TLines{"partial"}));
}

TEST_F(LineModeTest, BackspaceAndTabEditing) {
    S.SetLineEdit(true);
    PeerSends("ab\bc\r\n");
    PeerSends("abc\tx\r\n");
    EXPECT_EQ(Lines, (TLines{"ac\r\n", "abc     x\r\n"}));
}

TEST_F(LineModeTest, BackspaceErasesABytePutAsideEarlier) {
    S.SetLineEdit(true);
    PeerSends("ab");
    PeerSends("\b\bz\b\b\r\n");
    EXPECT_EQ(Lines, (TLines{"\r\n"}));
}

TEST_F(LineModeTest, EchoSendsBackWhatCameWithTheEditsShown) {
    S.SetLineEdit(true);
    S.SetLineEcho(true);
    PeerSends("ab\bc\r\n");
    EXPECT_EQ(dodad::test::ReceiveExactly(Peer.Get(), 8, Generous), "ab\b \bc\r\n");
    PeerSends("\t!\r\n");
    EXPECT_EQ(dodad::test::ReceiveExactly(Peer.Get(), 11, Generous), "        !\r\n");
    EXPECT_EQ(Lines, (TLines{"ac\r\n", "        !\r\n"}));
}

TEST_F(LineModeTest, EchoWithoutEditingSendsTheBytesBackAsTheyCame) {
    S.SetLineEcho(true);
    PeerSends("ab\bc\r\n");
    EXPECT_EQ(dodad::test::ReceiveExactly(Peer.Get(), 6, Generous), "ab\bc\r\n");
    EXPECT_EQ(Lines, (TLines{"ab\bc\r\n"}));
}

TEST_F(LineModeTest, WithoutAHandlerLinesAreDropped) {
    S.OnDataAvailable = nullptr;
    PeerSends("one\r\ntwo\r\nthr");
    EXPECT_EQ(S.RcvdCount(), 0);
    S.SetLineMode(false);
    // The held "thr" is all that is left; it reaches a handler assigned now.
    std::string Rest;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { Rest += Me->ReceiveStr(); };
    ASSERT_TRUE(Pump([&] { return Rest == "thr"; }));
}

TEST_F(LineModeTest, SwitchingLineModeOffInsideTheHandlerHandsOverTheRest) {
    std::string Plain;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        if (static_cast<TWSocket*>(Me)->LineMode()) {
            char Buffer[3];
            Lines.emplace_back(Buffer, static_cast<size_t>(Me->Receive(Buffer, sizeof Buffer)));
            static_cast<TWSocket*>(Me)->SetLineMode(false);
        } else {
            Plain += Me->ReceiveStr();
        }
    };
    PeerSends("header\r\nbody bytes");
    ASSERT_TRUE(Pump([&] { return Plain == "der\r\nbody bytes"; }));
    EXPECT_EQ(Lines, (TLines{"hea"}));
}

TEST_F(LineModeTest, SwitchingLineModeBackOnSplitsWhatIsHeld) {
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        auto* Socket = static_cast<TWSocket*>(Me);
        if (!Socket->LineMode()) {
            // Back on without reading: the held bytes are cut into lines again.
            Socket->SetLineMode(true);
            return;
        }
        Lines.push_back(Me->ReceiveStr());
        if (Lines.size() == 1) Socket->SetLineMode(false);
    };
    PeerSends("a\r\nb\r\nc\r\n");
    ASSERT_TRUE(Pump([&] { return Lines.size() == 3; }));
    EXPECT_EQ(Lines, (TLines{"a\r\n", "b\r\n", "c\r\n"}));
}

TEST_F(LineModeTest, EmptyLineEndDeliversBytesAsTheyCome) {
    S.SetLineEnd("");
    PeerSends("no lines here");
    EXPECT_EQ(Lines, (TLines{"no lines here"}));
}

// The owner that reads nothing gets the line once (calling it again would loop for ever); the
// line is dropped and the next one follows.
TEST_F(LineModeTest, LineTheHandlerLeavesIsOfferedOnceThenTheNextComes) {
    int Calls = 0;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        Counts.push_back(Me->RcvdCount());
        if (++Calls > 1) Lines.push_back(Me->ReceiveStr());
    };
    PeerSends("ignored\r\nsecond\r\n");
    EXPECT_EQ(Counts, (std::vector<int64_t>{9, 8}));
    EXPECT_EQ(Lines, (TLines{"second\r\n"}));
}

TEST_F(LineModeTest, NoLimitWhenTheLimitIsZeroOrLess) {
    const std::string Long(70000, 'x'); // beyond the default limit
    for (const int64_t Limit : {0, -1}) {
        SCOPED_TRACE(Limit);
        S.SetLineLimit(Limit);
        int LimitEvents = 0;
        S.OnLineLimitExceeded = [&](TCustomWSocket*, int64_t, bool&) { ++LimitEvents; };
        Lines.clear();
        PeerSends(Long);
        PeerSends("\r\n");
        EXPECT_EQ(LimitEvents, 0);
        ASSERT_EQ(Lines.size(), 1u);
        EXPECT_EQ(Lines[0], Long + "\r\n");
    }
}

// Held bytes always come before the system's: emptying or changing the line end offers them at
// once, under the new setting.
TEST_F(LineModeTest, ChangingTheLineEndOffersTheHeldBytesAtOnce) {
    PeerSends("a;b;c");
    ASSERT_TRUE(Lines.empty());
    S.SetLineEnd(";");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Lines, (TLines{"a;", "b;"}));
    S.SetLineEnd("");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Lines, (TLines{"a;", "b;", "c"}));
    PeerSends("later");
    EXPECT_EQ(Lines, (TLines{"a;", "b;", "c", "later"}));
}

TEST_F(LineModeTest, EmptiedLineEndDoesNotLetLaterBytesOvertakeHeldOnes) {
    S.OnDataAvailable = nullptr;
    PeerSends("held");
    S.SetLineEnd("");
    // Held and later bytes both wait when the owner's handler comes; they must come in order.
    std::string All;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { All += Me->ReceiveStr(); };
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "+later"));
    ASSERT_TRUE(Pump([&] { return All.size() >= 10; }));
    EXPECT_EQ(All, "held+later");
}

// While a line is incomplete, a Receive made outside its delivery must not take the system's
// bytes ahead of the held ones: nothing is ready yet.
TEST_F(LineModeTest, ReceiveWhileALineIsIncompleteTakesNothing) {
    PeerSends("par");
    S.Pause();
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "tial\r\n"));
    ASSERT_TRUE(Pump([&] {
        int Pending = 0;
        return ioctl(S.HSocket(), FIONREAD, &Pending) == 0 && Pending == 6;
    }));
    char Buffer[64];
    EXPECT_EQ(S.Receive(Buffer, sizeof Buffer), -1);
    EXPECT_EQ(S.LastError(), 10035);
    S.Resume();
    ASSERT_TRUE(Pump([&] { return !Lines.empty(); }));
    EXPECT_EQ(Lines, (TLines{"partial\r\n"}));
}

// Outside line mode what the buffer still holds comes first and counts as pending with the
// system's bytes.
TEST_F(LineModeTest, OutsideLineModeHeldBytesComeFirstAndCountAsPending) {
    PeerSends("one\r\nheld");
    ASSERT_EQ(Lines, (TLines{"one\r\n"}));
    std::vector<int64_t> Pending;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) { Pending.push_back(Me->RcvdCount()); };
    S.SetLineMode(false);
    ASSERT_TRUE(Pump([&] { return Pending.size() == 1; }));
    ASSERT_TRUE(dodad::test::SendAll(Peer.Get(), "more"));
    ASSERT_TRUE(Pump([&] { return Pending.size() == 2; }));
    EXPECT_EQ(Pending, (std::vector<int64_t>{4, 8}));
    EXPECT_EQ(S.ReceiveStr(), "held");
    EXPECT_EQ(S.ReceiveStr(), "more");
}

// A burst of many short lines is delivered whole and in order (taking a line must not cost a
// copy of everything behind it).
TEST_F(LineModeTest, LargeBurstOfShortLinesIsDeliveredWholeAndInOrder) {
    constexpr int Count = 4 * 1024 * 1024 / 9;
    const auto LineText = [](int N) {
        char Text[16];
        std::snprintf(Text, sizeof Text, "%07d\r\n", N);
        return std::string(Text);
    };
    std::string Burst;
    Burst.reserve(static_cast<size_t>(Count) * 9);
    for (int N = 0; N < Count; ++N)
        Burst += LineText(N);
    int Next = 0;
    int Wrong = 0;
    S.OnDataAvailable = [&](TCustomWSocket* Me, uint16_t) {
        if (Me->ReceiveStr() != LineText(Next)) ++Wrong;
        ++Next;
    };
    bool Sent = false;
    TPeerThread Sender([&] { Sent = dodad::test::SendAll(Peer.Get(), Burst); });
    ASSERT_TRUE(Pump([&] { return Next >= Count || Sender.Done(); }, 6 * Generous));
    ASSERT_TRUE(Pump([&] { return Next >= Count; }, 6 * Generous)) << Next << " lines of " << Count;
    EXPECT_TRUE(Sent);
    EXPECT_EQ(Next, Count);
    EXPECT_EQ(Wrong, 0);
}

} // namespace
