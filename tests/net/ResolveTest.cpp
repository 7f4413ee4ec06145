/*
 * Checks the address, host, port and protocol conversion functions and the exact messages they
 * throw. Covered inputs include dotted addresses with spaces or leading zeros, names from the
 * hosts file, ports given as digits or service names, and protocols given by name or number. Every
 * refusal test compares the whole message text, so a changed message must be matched here.
 */
#include "net/Resolve.h"
#include "net/WSocketErrors.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Returns the message of the ESocketException that Call throws, or a marker string when it returns
// normally. Exceptions of any other type propagate and fail the test.
std::string ThrownBy(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const ESocketException& E) {
        return E.Msg();
    }
    return "(nothing thrown)";
}

TEST(ResolveTest, DottedAddresses) {
    // Each case pairs input text with its expected dotted form, or nullptr when the parse must
    // fail. Leading zeros are read as decimal, so "010" gives 10, and surrounding spaces are
    // trimmed.
    const std::pair<const char*, const char*> Cases[] = {
        {"10.1.2.3", "10.1.2.3"},
        {"  10.1.2.3  ", "10.1.2.3"},
        {"010.001.002.003", "10.1.2.3"},
        {"255.255.255.255", "255.255.255.255"},
        {"10.1.2", nullptr},
        {"10.1.2.3.4", nullptr},
        {".10.1.2", nullptr},
        {"10.1.2.", nullptr},
        {"10..2.3", nullptr},
        {"10.1.2.256", nullptr},
        {"10.1.2.3x", nullptr},
        {"localhost", nullptr},
        {"", nullptr},
    };
    for (const auto& [Text, Dotted] : Cases) {
        in_addr Address{};
        // The address is compared only when the parse is expected to succeed, since a failed parse
        // leaves nothing to check.
        EXPECT_EQ(WSocketIsDottedIP(Text, &Address), Dotted != nullptr) << Text;
        if (Dotted) {
            EXPECT_EQ(WSocketDotted(Address), Dotted) << Text;
        }
    }
}

TEST(ResolveTest, HostFromTextOrTheHostsFile) {
    EXPECT_EQ(WSocketDotted(WSocketResolveHost("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(WSocketDotted(WSocketResolveHost("localhost")), "127.0.0.1");
    EXPECT_EQ(WSocketDotted(WSocketResolveHost("255.255.255.255")), "255.255.255.255");
}

TEST(ResolveTest, HostRefusals) {
    EXPECT_EQ(ThrownBy([] { WSocketResolveHost(""); }), "WSocketResolveHost: '' Invalid Hostname.");
    // 257 characters is past the accepted length, and the message quotes the whole name back.
    const std::string Long(257, 'a');
    EXPECT_EQ(ThrownBy([&] { WSocketResolveHost(Long); }),
              "WSocketResolveHost: '" + Long + "' Invalid Hostname.");
    // WSocketIsDottedIP accepts surrounding spaces, but resolving refuses a leading space as an
    // invalid IP address rather than looking the text up as a name.
    EXPECT_EQ(ThrownBy([] { WSocketResolveHost(" 255.255.255.255"); }),
              "WSocketResolveHost: ' 255.255.255.255' Invalid IP address.");
}

TEST(ResolveTest, PortsFromDigitsOrServiceNames) {
    EXPECT_EQ(WSocketResolvePort("21", "tcp"), 21);
    EXPECT_EQ(WSocketResolvePort("8080abc", "tcp"), 8080) << "reading stops at the first non-digit";
    // An empty protocol still resolves numeric ports and, two cases below, service names.
    EXPECT_EQ(WSocketResolvePort("65535", ""), 65535);
    EXPECT_EQ(WSocketResolvePort("ftp", "tcp"), 21);
    EXPECT_EQ(WSocketResolvePort("ftp", ""), 21);
}

TEST(ResolveTest, PortRefusals) {
    EXPECT_EQ(ThrownBy([] { WSocketResolvePort("", "tcp"); }), "WSocketResolvePort: Invalid Port.");
    // 32-character fields are refused for their length before any number or name is read.
    EXPECT_EQ(ThrownBy([] { WSocketResolvePort(std::string(32, '1'), "tcp"); }),
              "WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(ThrownBy([] { WSocketResolvePort("21", std::string(32, 't')); }),
              "WSocketResolvePort: Invalid Proto.");
    // Past the last port, the number would become another port once cut to 16 bits.
    EXPECT_EQ(ThrownBy([] { WSocketResolvePort("65557", "tcp"); }), "WSocketResolvePort: Invalid Port.");
    EXPECT_EQ(ThrownBy([] { WSocketResolvePort("no-such-service", "tcp"); }),
              "WSocketResolvePort: Cannot convert port 'no-such-service', Error #11004");
}

TEST(ResolveTest, Protocols) {
    EXPECT_EQ(WSocketResolveProto("tcp"), 6);
    EXPECT_EQ(WSocketResolveProto("udp"), 17);
    // Protocol text made of digits is returned as its number.
    EXPECT_EQ(WSocketResolveProto("17"), 17);
    EXPECT_EQ(ThrownBy([] { WSocketResolveProto(""); }), "WSocketResolveProto: Invalid Protocol.");
    EXPECT_EQ(ThrownBy([] { WSocketResolveProto("no-such-proto"); }),
              "WSocketResolveProto: Cannot convert protocol 'no-such-proto', Error #11004");
}

TEST(ResolveTest, TrimRemovesSpacesAndControlsAtBothEnds) {
    // Tabs, carriage returns and line feeds are trimmed like spaces, while inner spaces stay; text
    // made only of such characters becomes empty.
    EXPECT_EQ(WSocketTrim("  a b\t\r\n"), "a b");
    EXPECT_EQ(WSocketTrim(" \t "), "");
}

} // namespace
