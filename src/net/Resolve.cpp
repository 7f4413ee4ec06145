/*
 * Turns the host, port and protocol texts a socket is given into the numbers it needs. Dotted IPv4
 * text and leading digits are parsed here; any other text goes to the system's blocking lookups
 * (getaddrinfo, getservbyname_r, getprotobyname_r). Every failure throws ESocketException naming
 * the function, with a lookup error number where there is one. The private helpers skip leading
 * spaces and bound each number as it grows.
 */
#include "net/Resolve.h"

#include "net/WSocketErrors.h"

#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <cstdio>
#include <netdb.h>

namespace {

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

std::string Formatted(const char* Prefix, const std::string& Text, int Error) {
    return std::string(Prefix) + " '" + Text + "', Error #" + std::to_string(Error);
}

// Reads the decimal number at the start of Text (leading spaces skipped); false when it is too
// large for Limit.
bool ReadNumber(const std::string& Text, unsigned long Limit, unsigned long& Value) {
    std::size_t I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    Value = 0;
    for (; I < Text.size() && IsDigit(Text[I]); ++I) {
        Value = Value * 10 + static_cast<unsigned long>(Text[I] - '0');
        // The bound is checked after every digit, so an overlong number is rejected before
        // unsigned long can overflow. For example, "70000" with Limit 65535 fails at its fifth
        // digit. Parsing stops at the first non-digit, so "80abc" reads as 80.
        if (Value > Limit) return false;
    }
    return true;
}

bool StartsWithDigit(const std::string& Text) {
    std::size_t I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    return I < Text.size() && IsDigit(Text[I]);
}

} // namespace

std::string WSocketTrim(const std::string& Text) {
    std::size_t First = 0, Last = Text.size();
    // Every byte up to and including space counts as blank, so control characters are trimmed too.
    // The unsigned cast keeps bytes above 127 from comparing as negative, which would trim them.
    while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ')
        ++First;
    while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ')
        --Last;
    return Text.substr(First, Last - First);
}

bool WSocketIsDottedIP(const std::string& Text, in_addr* Address) {
    std::size_t I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    std::size_t End = Text.size();
    while (End > I && Text[End - 1] == ' ')
        --End;
    uint32_t Value = 0;
    int Groups = 0;
    while (I < End) {
        unsigned Part = 0;
        std::size_t Digits = 0;
        for (; I < End && IsDigit(Text[I]); ++I, ++Digits) {
            Part = Part * 10 + static_cast<unsigned>(Text[I] - '0');
            // Checking after each digit rejects "256" at its third digit. Leading zeros are
            // accepted, so "010" reads as 10.
            if (Part > 255) return false;
        }
        if (Digits == 0) return false;
        Value = (Value << 8) | Part;
        ++Groups;
        if (I < End) {
            // Any separator other than a dot, or a dot after the fourth group, rejects the text.
            if (Text[I] != '.' || Groups == 4) return false;
            ++I;
            // A trailing dot, as in "1.2.3.", leaves an empty group and is rejected here.
            if (I == End) return false;
        }
    }
    if (Groups != 4) return false;
    if (Address) Address->s_addr = htonl(Value);
    return true;
}

std::string WSocketDotted(in_addr Address) {
    std::array<char, INET_ADDRSTRLEN> Text{};
    inet_ntop(AF_INET, &Address, Text.data(), Text.size());
    return Text.data();
}

in_addr WSocketResolveHost(const std::string& Host) {
    // Empty names and names over 256 characters are refused before any lookup.
    if (Host.empty() || Host.size() > 256)
        throw ESocketException("WSocketResolveHost: '" + Host + "' Invalid Hostname.");
    in_addr Address{};
    if (WSocketIsDottedIP(Host, &Address)) {
        // INADDR_NONE has all bits set, so this accepts it only when the text is exactly the
        // broadcast address.
        if (Address.s_addr == INADDR_NONE && Host != "255.255.255.255")
            throw ESocketException("WSocketResolveHost: '" + Host + "' Invalid IP address.");
        return Address;
    }
    addrinfo Hints{};
    // Only IPv4 results are requested, and only the first entry of the list is used.
    Hints.ai_family = AF_INET;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* List = nullptr;
    const int Code = getaddrinfo(Host.c_str(), nullptr, &Hints, &List);
    if (Code != 0 || List == nullptr)
        throw ESocketException(Formatted("WSocketResolveHost: Cannot convert host address", Host,
                                         Code != 0 ? WSocketErrorFromLookup(Code) : WSANO_DATA));
    // The address is copied out before freeaddrinfo, because ai_addr points into the list being
    // freed.
    Address = reinterpret_cast<const sockaddr_in*>(List->ai_addr)->sin_addr;
    freeaddrinfo(List);
    return Address;
}

uint16_t WSocketResolvePort(const std::string& Port, const std::string& Proto) {
    if (Port.empty() || Port.size() >= 32) throw ESocketException("WSocketResolvePort: Invalid Port.");
    if (Proto.size() >= 32) throw ESocketException("WSocketResolvePort: Invalid Proto.");
    if (StartsWithDigit(Port)) {
        // A number past the last port would silently become another port once cut to 16 bits.
        unsigned long Value = 0;
        if (!ReadNumber(Port, 65535, Value)) throw ESocketException("WSocketResolvePort: Invalid Port.");
        return static_cast<uint16_t>(Value);
    }
    servent Entry{};
    servent* Found = nullptr;
    std::array<char, 1024> Scratch{};
    getservbyname_r(Port.c_str(), Proto.empty() ? nullptr : Proto.c_str(), &Entry, Scratch.data(),
                    Scratch.size(), &Found);
    if (Found == nullptr)
        throw ESocketException(Formatted("WSocketResolvePort: Cannot convert port", Port, WSANO_DATA));
    // s_port holds the port in network order, so ntohs returns it in host order.
    return ntohs(static_cast<uint16_t>(Found->s_port));
}

int WSocketResolveProto(const std::string& Proto) {
    if (Proto.empty() || Proto.size() >= 32) throw ESocketException("WSocketResolveProto: Invalid Protocol.");
    if (StartsWithDigit(Proto)) {
        unsigned long Value = 0;
        // Protocol numbers are limited to 0 through 255.
        if (!ReadNumber(Proto, 255, Value)) throw ESocketException("WSocketResolveProto: Invalid Protocol.");
        return static_cast<int>(Value);
    }
    protoent Entry{};
    protoent* Found = nullptr;
    std::array<char, 1024> Scratch{};
    getprotobyname_r(Proto.c_str(), &Entry, Scratch.data(), Scratch.size(), &Found);
    if (Found == nullptr)
        throw ESocketException(Formatted("WSocketResolveProto: Cannot convert protocol", Proto, WSANO_DATA));
    return Found->p_proto;
}
