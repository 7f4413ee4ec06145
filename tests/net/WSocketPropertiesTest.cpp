/*
 * Checks TWSocket's properties as values: the defaults of a new object, trimming and upper-casing
 * of texts, refusals of changes while the socket is not closed, what Close resets and what it
 * keeps, and the exact message each misuse of an operation throws. ThrownBy turns a thrown
 * ESocketException into its message so expected texts can be compared directly, and LingerOf reads
 * the SO_LINGER setting the system holds for the socket. Tests that need an open connection build
 * one with ConnectPair against a TListener and a raw peer descriptor.
 */
#include "NetTestTools.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace nettest;

namespace {

// A call that throws nothing returns "(nothing thrown)", so a missing refusal shows up as a text
// mismatch; exceptions of other types pass through and fail the test.
std::string ThrownBy(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const ESocketException& E) {
        return E.Msg();
    }
    return "(nothing thrown)";
}

TEST(WSocketPropertiesTest, NewSocketDefaults) {
    TWSocket S;
    EXPECT_EQ(S.State(), wsClosed);
    EXPECT_EQ(S.Proto(), "tcp");
    EXPECT_EQ(S.LocalAddr(), "0.0.0.0");
    EXPECT_EQ(S.LocalPort(), "0");
    EXPECT_EQ(S.SendFlags(), wsSendNormal);
    EXPECT_EQ(S.LingerOnOff(), wsLingerOn);
    EXPECT_EQ(S.LingerTimeout(), 0);
    EXPECT_EQ(S.FlushTimeout(), 60);
    EXPECT_EQ(S.MultiCastIpTTL(), 1);
    EXPECT_FALSE(S.MultiThreaded());
    EXPECT_EQ(S.ComponentOptions(), TWSocketOptions{});
    EXPECT_EQ(S.ReadCount(), 0);
    // Peer and bound values read "error", not an empty text, while no socket exists.
    EXPECT_EQ(S.PeerAddr(), "error");
    EXPECT_EQ(S.PeerPort(), "error");
    EXPECT_EQ(S.BoundPort(), "error");
    EXPECT_FALSE(S.LineMode());
    EXPECT_EQ(S.LineEnd(), "\r\n");
    EXPECT_EQ(S.LineLimit(), 65536);
    EXPECT_EQ(S.SocksLevel(), "5");
    EXPECT_EQ(S.SocksAuthentication(), socksNoAuthentication);
    EXPECT_EQ(S.Timeout(), 0);
    // HSocket holds INVALID_SOCKET until an operation opens a socket.
    EXPECT_EQ(S.HSocket(), INVALID_SOCKET);
}

TEST(WSocketPropertiesTest, TextsAreTrimmedAndAnEmptyLocalAddrIsAnyAddress) {
    TWSocket S;
    S.SetAddr("  127.0.0.1 ");
    S.SetPort(" 21\t");
    S.SetLocalAddr("");
    EXPECT_EQ(S.Addr(), "127.0.0.1");
    EXPECT_EQ(S.Port(), "21");
    EXPECT_EQ(S.LocalAddr(), "0.0.0.0");
    // The socks level is upper-cased on the way in, so "4a" reads back as "4A".
    S.SetSocksLevel("4a");
    EXPECT_EQ(S.SocksLevel(), "4A");
    S.SetSocksServer(" 127.0.0.1 ");
    EXPECT_EQ(S.SocksServer(), "127.0.0.1");
}

TEST(WSocketPropertiesTest, SettersRefuseWhileNotClosedExceptTheSameValue) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // The same text (after trimming) is accepted in any state.
    EXPECT_NO_THROW(S.SetAddr(" 127.0.0.1"));
    EXPECT_NO_THROW(S.SetPort(std::to_string(Listener.Port())));
    EXPECT_NO_THROW(S.SetProto("tcp"));
    // Each setter gets a value different from the current one, so each must throw its listed
    // message; the socks setters word their refusal differently from the others.
    const std::pair<std::function<void()>, const char*> Cases[] = {
        {[&] { S.SetAddr("127.0.0.2"); }, "Cannot change Addr if not closed"},
        {[&] { S.SetPort("1"); }, "Cannot change Port if not closed"},
        {[&] { S.SetProto("udp"); }, "Cannot change Proto if not closed"},
        {[&] { S.SetLocalAddr("0.0.0.0"); }, "Cannot change LocalAddr if not closed"},
        {[&] { S.SetLocalPort("0"); }, "Cannot change LocalPort if not closed"},
        {[&] { S.SetSocksLevel("4"); }, "Can't change socks level if not closed"},
        {[&] { S.SetSocksServer("127.0.0.1"); }, "Can't change socks server if not closed"},
        {[&] { S.SetSocksPort("1080"); }, "Can't change socks port if not closed"},
    };
    for (const auto& [Call, Message] : Cases)
        EXPECT_EQ(ThrownBy(Call), Message);
    // A refused setter changes nothing: Addr keeps its text and the connection stays up.
    EXPECT_EQ(S.Addr(), "127.0.0.1");
    EXPECT_EQ(S.State(), wsConnected);
}

TEST(WSocketPropertiesTest, OtherRefusals) {
    TWSocket S;
    // A value outside the named send flags is refused at once, even on a closed socket.
    EXPECT_EQ(ThrownBy([&] { S.SetSendFlags(static_cast<TSocketSendFlags>(7)); }), "Invalid SendFlags");
    EXPECT_EQ(ThrownBy([&] { S.SetSocksLevel("6"); }), "Invalid socks level. Must be 4, 4A or 5.");
    S.SetSendFlags(wsSendUrgent);
    EXPECT_EQ(S.SendFlags(), wsSendUrgent);
}

TEST(WSocketPropertiesTest, WithOnErrorARefusalIsReportedThereAndTheCallGoesOn) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    int Errors = 0;
    // With OnError set, the refused setter calls it once instead of throwing, and Port keeps its
    // old value.
    S.OnError = [&](TCustomWSocket* Sender) {
        EXPECT_EQ(Sender, &S);
        ++Errors;
    };
    EXPECT_NO_THROW(S.SetPort("1"));
    EXPECT_EQ(Errors, 1);
    EXPECT_EQ(S.Port(), std::to_string(Listener.Port()));
}

TEST(WSocketPropertiesTest, ConnectNeedsPortAddressAndAFreeSocket) {
    TWSocket S;
    // Connect checks the port before the address, so with neither set the port is the one
    // reported.
    EXPECT_EQ(ThrownBy([&] { S.Connect(); }), "Connect: No Port Specified");
    S.SetPort("21");
    EXPECT_EQ(ThrownBy([&] { S.Connect(); }), "Connect: No IP Address Specified");
    S.SetAddr("127.0.0.1");
    S.SetPort("no-such-service");
    // An unknown service name fails port resolution inside Connect, and the socket stays closed.
    EXPECT_EQ(ThrownBy([&] { S.Connect(); }),
              "connect: WSocketResolvePort: Cannot convert port 'no-such-service', Error #11004");
    EXPECT_EQ(S.State(), wsClosed);

    TListener Listener;
    TUniqueFd Peer;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // Connect on a socket that is already connected is refused rather than opening a second one.
    EXPECT_EQ(ThrownBy([&] { S.Connect(); }), "Connect: Socket already in use");
}

TEST(WSocketPropertiesTest, AfterCloseAddrAndPortMustBeGivenAgain) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // Close leaves Addr readable, yet Connect then asks for the port again.
    S.Close();
    EXPECT_EQ(S.Addr(), "127.0.0.1") << "the texts stay";
    EXPECT_EQ(ThrownBy([&] { S.Connect(); }), "Connect: No Port Specified");
    // Giving the same texts again is enough.
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
}

TEST(WSocketPropertiesTest, CloseResetsTheSettingsButKeepsSocks) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    S.SetLingerOnOff(wsLingerOff);
    S.SetLingerTimeout(10);
    S.SetLocalAddr("127.0.0.1");
    S.SetSocksServer("127.0.0.1");
    S.SetSocksPort("1080");
    S.SetSocksLevel("4");
    // Clearing the server last lets ConnectPair connect directly, while the socks port and level
    // set before it stay and outlive Close.
    S.SetSocksServer("");
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // After connecting, LocalPort gives the port actually bound; Close sets it back to "0".
    EXPECT_NE(S.LocalPort(), "0") << "the port actually bound";
    S.Close();
    EXPECT_EQ(S.LingerOnOff(), wsLingerOn);
    EXPECT_EQ(S.LingerTimeout(), 0);
    EXPECT_EQ(S.LocalAddr(), "0.0.0.0");
    EXPECT_EQ(S.LocalPort(), "0");
    EXPECT_EQ(S.ReadCount(), 0);
    EXPECT_EQ(S.SocksPort(), "1080");
    EXPECT_EQ(S.SocksLevel(), "4");
}

TEST(WSocketPropertiesTest, UsageErrorsOfTheOperations) {
    TWSocket S;
    // Each operation is tried on a fresh, closed socket, and each refusal carries its own message
    // text.
    EXPECT_EQ(ThrownBy([&] { S.Listen(); }),
              "Error 10022 in function listen: port not assigned\r\nInvalid argument");
    EXPECT_EQ(ThrownBy([&] { S.Accept(); }),
              "Error 10022 in function not a listening socket\r\nInvalid argument");
    EXPECT_EQ(ThrownBy([&] { S.Dup(0); }), "Error 10022 in function Dup\r\nInvalid argument");
    EXPECT_EQ(ThrownBy([&] { S.DnsLookup(""); }), "DNS lookup: invalid host name.");
    EXPECT_EQ(ThrownBy([&] { S.ReverseDnsLookup(""); }), "ReverseDnsLookup: Invalid host name.");
    S.SetSocksServer("127.0.0.1");
    S.SetPort("21");
    S.SetAddr("127.0.0.1");
    // With a socks server set, listening is refused, and so is any protocol other than tcp for
    // Connect.
    EXPECT_EQ(ThrownBy([&] { S.Listen(); }), "Listening is not supported thru socks server");
    S.SetProto("udp");
    EXPECT_EQ(ThrownBy([&] { S.Connect(); }), "tcp is the only protocol supported thru socks server");
}

// The getsockopt result is ignored, so a failed read returns the zeroed linger value.
linger LingerOf(const TWSocket& S) {
    linger Value{};
    socklen_t Len = sizeof Value;
    getsockopt(S.HSocket(), SOL_SOCKET, SO_LINGER, &Value, &Len);
    return Value;
}

TEST(WSocketPropertiesTest, LingerIsAppliedToANewConnectionAndAtOnceToAnOpenOne) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    // The default, on with 0 seconds, is applied at connect; each setter after that changes the
    // open socket at once.
    EXPECT_EQ(LingerOf(S).l_onoff, 1);
    EXPECT_EQ(LingerOf(S).l_linger, 0);
    S.SetLingerTimeout(10);
    EXPECT_EQ(LingerOf(S).l_onoff, 1);
    EXPECT_EQ(LingerOf(S).l_linger, 10);
    S.SetLingerOnOff(wsLingerOff);
    EXPECT_EQ(LingerOf(S).l_onoff, 0);
}

TEST(WSocketPropertiesTest, TimeValueHelpers) {
    TWSocket S;
    // A and B have the same seconds, so the microseconds decide: 500 is below 600 and TimerCmp(A,
    // B) gives -1.
    timeval A{1, 500}, B{1, 600}, Zero{};
    EXPECT_TRUE(S.TimerIsSet(A));
    EXPECT_FALSE(S.TimerIsSet(Zero));
    EXPECT_EQ(S.TimerCmp(A, B), -1);
    EXPECT_EQ(S.TimerCmp(B, A), 1);
    EXPECT_EQ(S.TimerCmp(A, A), 0);
    // TimerClear zeroes A, after which it no longer counts as set.
    S.TimerClear(A);
    EXPECT_FALSE(S.TimerIsSet(A));
}

} // namespace
