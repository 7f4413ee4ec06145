// The socket options: multicast, address reuse, no-delay and urgent sends, read back from the
// system or seen by a real peer. Multicast stays on the loopback interface: nothing leaves the
// machine.
#include "NetTestTools.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

using namespace nettest;

namespace {

// The multicast group every test here sends to or joins; Membership pairs it with an interface
// address for joining and leaving.
constexpr const char* Group = "239.255.77.1";

// Value starts at -1 and -1 is also returned when getsockopt fails, so a failed read never looks
// like a set option of 0 or 1.
int IntOption(int Handle, int Level, int Name) {
    int Value = -1;
    socklen_t Len = sizeof Value;
    if (getsockopt(Handle, Level, Name, &Value, &Len) != 0) return -1;
    return Value;
}

std::string MulticastInterface(int Handle) {
    in_addr Address{};
    socklen_t Len = sizeof Address;
    if (getsockopt(Handle, IPPROTO_IP, IP_MULTICAST_IF, &Address, &Len) != 0) return "error";
    // inet_ntoa writes into a shared static buffer; building the returned std::string copies the
    // text out at once.
    return inet_ntoa(Address);
}

// Builds a join or leave request for Group on the given interface; the inet_pton results are not
// checked, and callers pass only literal dotted addresses.
ip_mreq Membership(const char* Interface) {
    ip_mreq Request{};
    inet_pton(AF_INET, Group, &Request.imr_multiaddr);
    inet_pton(AF_INET, Interface, &Request.imr_interface);
    return Request;
}

// Leaving a group succeeds only for a member.
bool LeaveGroup(int Handle) {
    // The loopback interface is the one the listener in
    // MulticastListenerJoinsTheGroupOnItsInterface binds to, so it is where that listener's
    // membership sits.
    const ip_mreq Request = Membership("127.0.0.1");
    return setsockopt(Handle, IPPROTO_IP, IP_DROP_MEMBERSHIP, &Request, sizeof Request) == 0;
}

TEST(WSocketOptionsTest, MulticastSenderSetsItsTtlAndInterface) {
    struct TCase {
        bool MultiCast;
        int Ttl;
        const char* LocalAddr;
        int WantTtl;
        const char* WantInterface;
    };
    // The system's own defaults are a TTL of 1 and no chosen interface.
    const TCase Cases[] = {
        {true, 5, "127.0.0.1", 5, "127.0.0.1"},
        {true, 1, "0.0.0.0", 1, "0.0.0.0"},
        {false, 5, "127.0.0.1", 1, "0.0.0.0"},
    };
    for (const TCase& Case : Cases) {
        // All cases share one test body, so the trace tags each failure with its case;
        // std::to_string of a bool prints 1 or 0.
        SCOPED_TRACE(std::to_string(Case.MultiCast) + " " + std::to_string(Case.Ttl) + " " + Case.LocalAddr);
        TWSocket S;
        S.SetProto("udp");
        S.SetAddr(Group);
        S.SetPort("9");
        S.SetMultiCast(Case.MultiCast);
        S.SetMultiCastIpTTL(Case.Ttl);
        S.SetLocalAddr(Case.LocalAddr);
        S.Connect();
        // ASSERT inside the loop ends the whole test, since a socket that did not connect has no
        // descriptor worth querying.
        ASSERT_EQ(S.State(), wsConnected);
        EXPECT_EQ(IntOption(S.HSocket(), IPPROTO_IP, IP_MULTICAST_TTL), Case.WantTtl);
        EXPECT_EQ(MulticastInterface(S.HSocket()), Case.WantInterface);
    }
}

TEST(WSocketOptionsTest, MulticastSenderReachesAGroupMemberOnLoopback) {
    // A plain member on the loopback interface: bound to any address, as the system delivers group
    // datagrams only to sockets that are not bound to one interface address.
    TUniqueFd Member(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Any is zero-initialised, so bind asks for any address and a port the system chooses;
    // getsockname then writes that port back into Any for the sender to aim at.
    sockaddr_in Any{};
    Any.sin_family = AF_INET;
    socklen_t Len = sizeof Any;
    const ip_mreq Request = Membership("127.0.0.1");
    ASSERT_EQ(bind(Member.Get(), reinterpret_cast<sockaddr*>(&Any), sizeof Any), 0);
    ASSERT_EQ(getsockname(Member.Get(), reinterpret_cast<sockaddr*>(&Any), &Len), 0);
    if (setsockopt(Member.Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &Request, sizeof Request) != 0)
        GTEST_SKIP() << "this machine cannot join a multicast group on the loopback interface, errno "
                     << errno;

    TWSocket S;
    S.SetProto("udp");
    S.SetAddr(Group);
    // getsockname gives the port in network byte order; ntohs turns it into the number SetPort
    // takes as text.
    S.SetPort(std::to_string(ntohs(Any.sin_port)));
    S.SetMultiCast(true);
    S.SetMultiCastIpTTL(2);
    S.SetLocalAddr("127.0.0.1");
    S.Connect();
    // Only what goes out on the loopback interface may be sent.
    ASSERT_EQ(MulticastInterface(S.HSocket()), "127.0.0.1");
    S.SendStr("to the group");
    // Waits up to Generous for the member to become readable; a result of 1 means its one
    // descriptor has data.
    pollfd Poll{Member.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&Poll, 1, Generous), 1);
    char Buffer[100];
    const ssize_t Got = recv(Member.Get(), Buffer, sizeof Buffer, 0);
    // Clamping Got at 0 keeps a failed recv, which returns -1, from giving the string constructor
    // a negative length.
    EXPECT_EQ(std::string(Buffer, static_cast<size_t>(std::max<ssize_t>(Got, 0))), "to the group");
}

// With MultiCast true, Listen must have joined the group, so the first drop succeeds and the
// second fails; with false there is no membership and both fail.
TEST(WSocketOptionsTest, MulticastListenerJoinsTheGroupOnItsInterface) {
    for (const bool MultiCast : {true, false}) {
        SCOPED_TRACE(MultiCast ? "multicast" : "plain");
        TWSocket S;
        S.SetProto("udp");
        S.SetAddr("127.0.0.1");
        S.SetPort("0");
        S.SetMultiCast(MultiCast);
        S.SetMultiCastAddrStr(Group);
        try {
            S.Listen();
        } catch (const ESocketException& E) {
            // Only an exception whose message names the multicast step is a reason to skip; any
            // other is rethrown and fails the test.
            if (E.Msg().find("IP MULTICAST") != std::string::npos)
                GTEST_SKIP() << "this machine cannot join a multicast group on the loopback interface: "
                             << E.Msg();
            throw;
        }
        ASSERT_EQ(S.State(), wsConnected);
        EXPECT_EQ(LeaveGroup(S.HSocket()), MultiCast);
        EXPECT_FALSE(LeaveGroup(S.HSocket())) << "a member once only";
    }
}

TEST(WSocketOptionsTest, ReuseAddrLetsDatagramListenersShareAPort) {
    const auto Listener = [](TWSocket& S, const std::string& Port, bool Reuse) {
        S.SetProto("udp");
        S.SetAddr("127.0.0.1");
        S.SetPort(Port);
        S.SetReuseAddr(Reuse);
        S.Listen();
    };
    TWSocket First, Second, Third;
    Listener(First, "0", true);
    ASSERT_EQ(First.State(), wsConnected);
    // Only nonzero is checked, since the exact value read back for a set SO_REUSEADDR is up to the
    // system.
    EXPECT_NE(IntOption(First.HSocket(), SOL_SOCKET, SO_REUSEADDR), 0);
    // Port "0" let the system choose; BoundPort gives the real number so the next two listeners
    // aim at the same one.
    const std::string Port = First.BoundPort();
    Listener(Second, Port, true);
    EXPECT_EQ(Second.State(), wsConnected);
    EXPECT_EQ(Second.BoundPort(), Port);
    // Two listeners already share the port with reuse on; a third without reuse must still be
    // refused at bind.
    try {
        Listener(Third, Port, false);
        FAIL() << "no report";
    } catch (const ESocketException& E) {
        EXPECT_EQ(E.Msg(), "Error 10048 in function Bind\r\nAddress already in use");
    }
}

TEST(WSocketOptionsTest, TcpNoDelayIsSwitchedOnOnlyWhenAsked) {
    for (const bool NoDelay : {true, false}) {
        SCOPED_TRACE(NoDelay ? "no delay" : "default");
        TListener Listener;
        TUniqueFd Peer;
        TWSocket S;
        if (NoDelay) S.SetComponentOptions({wsoTcpNoDelay});
        ASSERT_TRUE(ConnectPair(S, Listener, Peer));
        // Compared as a truth value, because TCP_NODELAY may read back as any nonzero number when
        // on.
        EXPECT_EQ(IntOption(S.HSocket(), IPPROTO_TCP, TCP_NODELAY) != 0, NoDelay);
    }
}

TEST(WSocketOptionsTest, UrgentSendArrivesOutOfBand) {
    TListener Listener;
    TUniqueFd Peer;
    TWSocket S;
    ASSERT_TRUE(ConnectPair(S, Listener, Peer));
    S.SendStr("ab");
    // The flag stays in force for every later send until changed, so it is set back to normal
    // before "cd".
    S.SetSendFlags(wsSendUrgent);
    S.SendStr("!");
    S.SetSendFlags(wsSendNormal);
    S.SendStr("cd");
    // POLLPRI waits for the notice of urgent data, not for ordinary readable bytes.
    pollfd Poll{Peer.Get(), POLLPRI, 0};
    ASSERT_EQ(poll(&Poll, 1, Generous), 1);
    ASSERT_NE(Poll.revents & POLLPRI, 0) << "urgent data announced";
    char Urgent = 0;
    // MSG_OOB takes the one urgent byte out of band, leaving "ab" and "cd" as four ordinary bytes
    // in order.
    ASSERT_EQ(recv(Peer.Get(), &Urgent, 1, MSG_OOB), 1);
    EXPECT_EQ(Urgent, '!');
    EXPECT_EQ(dodad::test::ReceiveExactly(Peer.Get(), 4, Generous), "abcd")
        << "the urgent byte is not inline";
}

} // namespace
