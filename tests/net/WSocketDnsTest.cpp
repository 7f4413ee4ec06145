// Name and address lookups: numeric ones inside the call, the others later from the loop.
#include "NetTestTools.h"

#include "platform/Wait.h"

#include <gtest/gtest.h>
#include <memory>

using namespace nettest;

namespace {

class WSocketDnsTest : public ::testing::Test {
protected:
    void SetUp() override { Log.Watch(S); }
    TWSocket S;
    TEventLog Log;
};

TEST_F(WSocketDnsTest, DottedAddressCompletesInsideTheCall) {
    S.DnsLookup(" 010.1.2.3");
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"lookup 0"}));
    EXPECT_EQ(S.DnsResult(), "10.1.2.3");
    EXPECT_EQ(S.DnsResultList(), (std::vector<std::string>{"10.1.2.3"}));
}

TEST_F(WSocketDnsTest, NameCompletesLaterFromTheLoop) {
    // A name goes to the background resolver: nothing is reported and DnsResult stays empty until
    // the loop is pumped.
    S.DnsLookup("localhost");
    EXPECT_TRUE(Log.Events().empty());
    EXPECT_EQ(S.DnsResult(), "");
    ASSERT_TRUE(Pump([&] { return Log.Has("lookup 0"); }));
    EXPECT_EQ(S.DnsResult(), "127.0.0.1");
    ASSERT_FALSE(S.DnsResultList().empty());
    EXPECT_EQ(S.DnsResultList().front(), "127.0.0.1");
}

TEST_F(WSocketDnsTest, ReverseLookupFindsTheName) {
    S.ReverseDnsLookup("127.0.0.1");
    EXPECT_TRUE(Log.Events().empty());
    ASSERT_TRUE(Pump([&] { return !Log.Events().empty(); }));
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"lookup 0"}));
    EXPECT_EQ(S.DnsResult(), "localhost");
    EXPECT_EQ(S.DnsResultList(), (std::vector<std::string>{"localhost"}));
}

TEST_F(WSocketDnsTest, CancelReportsAtOnceAndTheLateAnswerIsDropped) {
    S.DnsLookup("localhost");
    // Cancelling reports at once with 10004, which the error table describes as an interrupted
    // call. The real answer that arrives during PumpFor is discarded and leaves DnsResult empty.
    S.CancelDnsLookup();
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"lookup 10004"}));
    PumpFor(200);
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"lookup 10004"}));
    EXPECT_EQ(S.DnsResult(), "");
    S.CancelDnsLookup();
    EXPECT_EQ(Log.Events().size(), 1u) << "nothing pending, nothing reported";
}

TEST_F(WSocketDnsTest, ANewLookupReplacesThePendingOne) {
    // The new lookup cancels the pending one first, so "lookup 10004" comes before the immediate
    // "lookup 0" for the numeric address, and the late localhost answer never overwrites the
    // result.
    S.DnsLookup("localhost");
    S.DnsLookup("10.0.0.1");
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"lookup 10004", "lookup 0"}));
    PumpFor(200);
    EXPECT_EQ(Log.Events().size(), 2u);
    EXPECT_EQ(S.DnsResult(), "10.0.0.1");
}

TEST_F(WSocketDnsTest, EmptyNameIsAUsageErrorThenALookupFailure) {
    // With OnError set, the bad input raises no exception. OnError runs, then the lookup completes
    // with 10022.
    S.OnError = [&](TCustomWSocket*) { Log.Add("error"); };
    S.DnsLookup("");
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"error", "lookup 10022"}));
}

TEST_F(WSocketDnsTest, InvalidAddressIsAUsageErrorThenALookupFailure) {
    S.OnError = [&](TCustomWSocket*) { Log.Add("error"); };
    S.ReverseDnsLookup("");
    // 257 characters is one more than the 256 that a later case shows is still accepted.
    S.ReverseDnsLookup(std::string(257, '1'));
    EXPECT_EQ(Log.Events(), (std::vector<std::string>{"error", "lookup 10022", "error", "lookup 10022"}));
    // With no OnError handler, the same usage error is thrown as ESocketException instead.
    S.OnError = nullptr;
    try {
        S.ReverseDnsLookup("");
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        EXPECT_EQ(E.Msg(), "ReverseDnsLookup: Invalid host name.");
    }
}

// Questions this machine's own table does not answer: a name that cannot exist (a 64-byte label,
// refused before any resolver is asked, under the reserved ".invalid" should one be asked) and
// addresses that have no name. A resolver that cannot be reached answers "try again" instead.
TEST_F(WSocketDnsTest, LookupsWithoutAnAnswerCompleteLaterWithAnError) {
    struct TCase {
        std::string Text;
        bool Reverse;
    };
    const TCase Cases[] = {
        {std::string(64, 'x') + ".invalid", false},
        {"192.0.2.1", true},           // reserved for documentation: no name
        {"not dotted", true},          // stands for the address of all ones
        {std::string(256, 'a'), true}, // the longest text taken
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Log = TEventLog();
        Log.Watch(S);
        if (Case.Reverse)
            S.ReverseDnsLookup(Case.Text);
        else
            S.DnsLookup(Case.Text);
        EXPECT_TRUE(Log.Events().empty()) << "never inside the call";
        // Reaching an external resolver can be slow, so this wait is three times the usual limit.
        ASSERT_TRUE(Pump([&] { return !Log.Events().empty(); }, 3 * Generous));
        // Settle runs the loop further so that a second report, if any, would appear before the
        // count is checked.
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Log.Events().size(), 1u);
        const std::string& Event = Log.Events().front();
        // Which of 11001, 11002 or 11003 arrives depends on the resolver's answer, so any of them
        // is accepted.
        EXPECT_TRUE(Event == "lookup 11001" || Event == "lookup 11002" || Event == "lookup 11003") << Event;
        EXPECT_EQ(S.DnsResult(), "");
        EXPECT_TRUE(S.DnsResultList().empty());
    }
}

// The socket is destroyed while its lookup is still running, and the answer that arrives later
// must reach no handler.
TEST(WSocketDnsLifetimeTest, SocketDestroyedDuringALookupHearsNothing) {
    int Calls = 0;
    {
        auto S = std::make_unique<TWSocket>();
        S->OnDnsLookupDone = [&](TCustomWSocket*, uint16_t) { ++Calls; };
        S->DnsLookup("localhost");
    }
    PumpFor(200);
    EXPECT_EQ(Calls, 0);
}

} // namespace
