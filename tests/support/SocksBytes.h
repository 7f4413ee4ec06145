// SOCKS 4, 4A and 5 messages as bytes on the wire, for scripting peers and checking what a client
// sent. Byte strings are std::string holding raw bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace dodad::test {

// Raw bytes from numbers: Bytes({5, 0}) is "\x05\x00".
std::string Bytes(std::initializer_list<int> Values);
// A port in network order (2 bytes).
std::string PortBytes(uint16_t Port);
// A dotted IPv4 address as 4 bytes.
std::string Ipv4Bytes(const std::string& Dotted);
// A host name as a SOCKS5 address: its length byte, then its bytes.
std::string NameBytes(const std::string& Name);

// Requests a client sends.
std::string Socks4Request(uint16_t Port, const std::string& Dotted, const std::string& UserId = {});
std::string Socks4ARequest(uint16_t Port, const std::string& Host, const std::string& UserId = {});
std::string Socks5Greeting(uint8_t Method);
std::string Socks5AuthRequest(const std::string& User, const std::string& Password);
// CONNECT with the target given as a name (address type 3).
std::string Socks5ConnectRequest(const std::string& Host, uint16_t Port);

// Replies a server sends.
// Version 0, Status (90 granted, 91 rejected, 92 no identd, 93 user id mismatch), port, address.
std::string Socks4Reply(uint8_t Status, uint16_t Port = 0, const std::string& Dotted = "0.0.0.0");
std::string Socks5MethodReply(uint8_t Method);
std::string Socks5AuthReply(uint8_t Status);
// Version 5, Rep, reserved 0, Atyp, then Address exactly as given (Ipv4Bytes, NameBytes or any
// bytes for odd address types), then the port.
std::string Socks5ConnectReply(uint8_t Rep, uint8_t Atyp, const std::string& Address, uint16_t Port);

} // namespace dodad::test
