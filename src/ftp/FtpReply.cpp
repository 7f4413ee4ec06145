/*
 * Parses FTP reply lines into status codes, finality, quoted folders, sizes and passive ports, and
 * builds outgoing texts: PORT commands, escaped forms for messages and the transfer summary. Each
 * function is stateless and reads its string by index. On short or malformed input it returns 0,
 * empty or nothing rather than failing.
 */
#include "ftp/FtpReply.h"

#include <cstdint>

namespace FtpReply {

namespace {

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Reads a decimal number of at most 9 digits at Pos; nothing when there is none.
std::optional<int64_t> Number(const std::string& Text, size_t& Pos) {
    while (Pos < Text.size() && Text[Pos] == ' ')
        ++Pos;
    const size_t start = Pos;
    int64_t value = 0;
    // Capping at nine digits keeps value far from overflow; a longer run stops with a digit at
    // Pos, which the caller's separator check then rejects.
    while (Pos < Text.size() && IsDigit(Text[Pos]) && Pos - start < 9)
        value = value * 10 + (Text[Pos++] - '0');
    if (Pos == start) return std::nullopt;
    while (Pos < Text.size() && Text[Pos] == ' ')
        ++Pos;
    return value;
}

} // namespace

int StatusCode(const std::string& Line) {
    size_t i = 0;
    while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t' || Line[i] == '\r' || Line[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < Line.size() && (Line[i] == '+' || Line[i] == '-')) negative = Line[i++] == '-';
    int64_t value = 0;
    for (; i < Line.size() && IsDigit(Line[i]); ++i) {
        value = value * 10 + (Line[i] - '0');
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF; // a garbage line must not overflow
    }
    return static_cast<int>(negative ? -value : value);
}

bool IsFinal(const std::string& Line) {
    if (Line.empty() || !IsDigit(Line[0])) return false;
    size_t i = 0;
    while (i < Line.size() && IsDigit(Line[i]))
        ++i;
    // "250-Welcome" is a continuation line, while "250 Done" and a bare "250" are final.
    return i >= Line.size() || Line[i] != '-';
}

std::string QuotedDir(const std::string& Line) {
    size_t i = 0;
    while (i < Line.size() && IsDigit(Line[i]))
        ++i;
    while (i < Line.size() && Line[i] == ' ')
        ++i;
    if (i >= Line.size() || Line[i] != '"') return {};
    std::string dir;
    for (++i; i < Line.size(); ++i) {
        if (Line[i] == '"') {
            // A doubled quote stands for one quote and a single one ends the name; without a
            // closing quote the rest of the line is returned.
            if (i + 1 < Line.size() && Line[i + 1] == '"') {
                dir += '"';
                ++i;
            } else {
                break;
            }
        } else {
            dir += Line[i];
        }
    }
    return dir;
}

int64_t SizeValue(const std::string& Line) {
    size_t i = 0;
    while (i < Line.size() && IsDigit(Line[i]))
        ++i;
    while (i < Line.size() && Line[i] == ' ')
        ++i;
    int64_t value = 0;
    for (; i < Line.size() && IsDigit(Line[i]); ++i) {
        // Testing before the multiply keeps value*10+9 inside int64, so a longer digit run yields
        // 0.
        if (value > (INT64_MAX - 9) / 10) return 0; // not a size any file system holds
        value = value * 10 + (Line[i] - '0');
    }
    return value;
}

std::optional<uint16_t> PassivePort(const std::string& Reply, std::string* Address) {
    const size_t open = Reply.find('(');
    if (open == std::string::npos) return std::nullopt;
    size_t pos = open + 1;
    int64_t numbers[6];
    for (int n = 0; n < 6; ++n) {
        const auto value = Number(Reply, pos);
        if (!value || *value > 255) return std::nullopt;
        numbers[n] = *value;
        const char expected = n < 5 ? ',' : ')';
        // The first five numbers must each be followed by a comma and the sixth by ")", so a
        // missing or extra number fails the whole reply.
        if (pos >= Reply.size() || Reply[pos] != expected) return std::nullopt;
        ++pos;
    }
    // E.g. (192,168,1,2,19,137) gives port 19*256+137 = 5001 and address 192.168.1.2.
    const int64_t port = numbers[4] * 256 + numbers[5];
    if (port == 0) return std::nullopt;
    if (Address)
        *Address = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                   std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
    return static_cast<uint16_t>(port);
}

std::string PortCommand(const std::string& DottedAddress, uint16_t Port) {
    std::string hosts = DottedAddress;
    for (char& c : hosts)
        if (c == '.') c = ',';
    return "PORT " + hosts + "," + std::to_string(Port >> 8) + "," + std::to_string(Port & 0xFF);
}

bool HasLineBreak(const std::string& Text) {
    // The explicit length 3 keeps NUL in the set; a plain char pointer would stop before it.
    return Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string Visible(const std::string& Text) {
    std::string shown;
    for (char c : Text) {
        switch (c) {
        case '\r':
            shown += "\\r";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\0':
            shown += "\\0";
            break;
        case '\\':
            shown += "\\\\";
            break;
        default:
            shown += c;
            break;
        }
    }
    return shown;
}

std::string Summary(int64_t Count, bool Received, int64_t Milliseconds) {
    std::string text = "! " + std::to_string(Count) + " bytes " + (Received ? "received" : "sent") + " in " +
                       std::to_string(Milliseconds / 1000) + " seconds";
    // The seconds in the text are truncated (2999 ms prints 2), while the rate uses the full
    // milliseconds; with 0 or fewer ms the rate is left out, avoiding a division by zero.
    if (Milliseconds > 0) {
        // 64-bit counts: the exact rate unless multiplying first would overflow.
        const int64_t rate =
            Count < INT64_MAX / 1000 ? Count * 1000 / Milliseconds : Count / Milliseconds * 1000;
        // E.g. 1534 bytes in 2000 ms give 1534*1000/2000 = 767; from INT64_MAX/1000 up, dividing
        // first avoids overflow but drops the remainder.
        text += " (" + std::to_string(rate) + " Bytes/sec)";
    }
    return text;
}

} // namespace FtpReply
