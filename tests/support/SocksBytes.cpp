/*
 * Each builder returns raw bytes in a std::string, so messages are composed with +. Bytes keeps
 * the low byte of each int, PortBytes puts the high byte first, and name fields carry a length
 * byte, which is why longer names throw.
 */
#include "support/SocksBytes.h"

#include <arpa/inet.h>
#include <stdexcept>

namespace dodad::test {

std::string Bytes(std::initializer_list<int> Values) {
    std::string Result;
    for (const int Value : Values)
        Result += static_cast<char>(static_cast<uint8_t>(Value));
    return Result;
}

std::string PortBytes(uint16_t Port) {
    // Port 1080 is 0x0438, giving the bytes 0x04 then 0x38.
    return Bytes({Port >> 8, Port & 0xFF});
}

std::string Ipv4Bytes(const std::string& Dotted) {
    in_addr Address{};
    if (inet_pton(AF_INET, Dotted.c_str(), &Address) != 1)
        throw std::invalid_argument("not a dotted IPv4 address: " + Dotted);
    // inet_pton stores s_addr in network order already, so its four bytes are copied as they lie.
    return std::string(reinterpret_cast<const char*>(&Address.s_addr), 4);
}

std::string NameBytes(const std::string& Name) {
    if (Name.size() > 255) throw std::invalid_argument("a SOCKS5 name holds at most 255 bytes");
    // The length byte leads: "abc" becomes 0x03 'a' 'b' 'c'.
    return static_cast<char>(Name.size()) + Name;
}

std::string Socks4Request(uint16_t Port, const std::string& Dotted, const std::string& UserId) {
    return Bytes({4, 1}) + PortBytes(Port) + Ipv4Bytes(Dotted) + UserId + '\0';
}

std::string Socks4ARequest(uint16_t Port, const std::string& Host, const std::string& UserId) {
    return Bytes({4, 1}) + PortBytes(Port) + Bytes({0, 0, 0, 1}) + UserId + '\0' + Host + '\0';
}

std::string Socks5Greeting(uint8_t Method) {
    return Bytes({5, 1, Method});
}

std::string Socks5AuthRequest(const std::string& User, const std::string& Password) {
    return Bytes({1}) + NameBytes(User) + NameBytes(Password);
}

std::string Socks5ConnectRequest(const std::string& Host, uint16_t Port) {
    return Bytes({5, 1, 0, 3}) + NameBytes(Host) + PortBytes(Port);
}

std::string Socks4Reply(uint8_t Status, uint16_t Port, const std::string& Dotted) {
    return Bytes({0, Status}) + PortBytes(Port) + Ipv4Bytes(Dotted);
}

std::string Socks5MethodReply(uint8_t Method) {
    return Bytes({5, Method});
}

std::string Socks5AuthReply(uint8_t Status) {
    return Bytes({1, Status});
}

std::string Socks5ConnectReply(uint8_t Rep, uint8_t Atyp, const std::string& Address, uint16_t Port) {
    return Bytes({5, Rep, 0, Atyp}) + Address + PortBytes(Port);
}

} // namespace dodad::test
