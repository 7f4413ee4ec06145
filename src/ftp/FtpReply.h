// Plain functions over the FTP dialogue's texts: reply lines, the results they carry, the commands
// the engine builds and the transfer summary. Texts are bytes, never re-encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace FtpReply {

// The number at the start of a reply line: spaces, tabs, CR and LF skipped, an optional sign, then
// the digits up to the first non-digit; 0 when there are none.
int StatusCode(const std::string& Line);

// A final line starts with a digit and its digits are not followed by "-".
bool IsFinal(const std::string& Line);

// The quoted folder after the code ("257 \"/a \"\"b\"\"\" created" gives /a "b"); empty without a quote.
std::string QuotedDir(const std::string& Line);

// The number after the code of a SIZE reply; 0 when there is none.
int64_t SizeValue(const std::string& Line);

// The data port of a 227 reply: the six numbers in parentheses, separated by commas. Nothing when
// the text does not hold them, a number is over 255, or the port is 0. Address gets the four first
// numbers joined with dots.
std::optional<uint16_t> PassivePort(const std::string& Reply, std::string* Address = nullptr);

// "PORT h1,h2,h3,h4,p1,p2" for a dotted IPv4 address and a port.
std::string PortCommand(const std::string& DottedAddress, uint16_t Port);

// True when a command argument would break the command line (CR, LF or NUL).
bool HasLineBreak(const std::string& Text);

// Text with CR, LF and NUL written as \r, \n and \0 (and a backslash as \\), for a message that
// shows it: the raw bytes would break the message's lines or cut it short.
std::string Visible(const std::string& Text);

// "! 1534 bytes received in 2 seconds (767 Bytes/sec)".
std::string Summary(int64_t Count, bool Received, int64_t Milliseconds);

} // namespace FtpReply
