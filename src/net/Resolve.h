// Blocking resolution of the host, port and protocol texts a socket is given, and the text
// helpers they share. Failures raise ESocketException with the function's own message.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <string>

// Removes the spaces and control characters at both ends.
std::string WSocketTrim(const std::string& Text);

// Whether Text is a dotted IPv4 address: optional leading spaces, four non-empty groups of digits
// each at most 255, separated by exactly three dots, trailing spaces allowed. Address receives it.
bool WSocketIsDottedIP(const std::string& Text, in_addr* Address = nullptr);

// The dotted form of an address ("10.1.2.3").
std::string WSocketDotted(in_addr Address);

// A dotted address converted directly, any other name by the system's host lookup (first address).
in_addr WSocketResolveHost(const std::string& Host);

// A port number (host order) from digits or a service name, for the protocol when one is given.
uint16_t WSocketResolvePort(const std::string& Port, const std::string& Proto);

// A protocol number from digits or a protocol name.
int WSocketResolveProto(const std::string& Proto);
