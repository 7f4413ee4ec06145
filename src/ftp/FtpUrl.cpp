#include "ftp/FtpUrl.h"

#include "ftp/FtpReply.h"

#include <algorithm>
#include <cctype>

namespace {

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    const int Lower = std::tolower(static_cast<unsigned char>(C));
    return Lower >= 'a' && Lower <= 'f' ? Lower - 'a' + 10 : -1;
}

std::optional<std::string> PercentDecode(std::string_view Text) {
    std::string Decoded;
    Decoded.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '%') {
            Decoded += Text[i];
            continue;
        }
        if (i + 2 >= Text.size()) return std::nullopt;
        const int High = HexValue(Text[i + 1]);
        const int Low = HexValue(Text[i + 2]);
        if (High < 0 || Low < 0) return std::nullopt;
        Decoded += static_cast<char>(High * 16 + Low);
        i += 2;
    }
    return Decoded;
}

std::optional<TFtpUrl> Fail(std::string* Error, const std::string& Why) {
    if (Error) *Error = Why;
    return std::nullopt;
}

} // namespace

std::string TFtpUrl::Folder() const {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return {};
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string TFtpUrl::FileName() const {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::optional<TFtpUrl> ParseFtpUrl(std::string_view Text, std::string* Error) {
    constexpr std::string_view Scheme = "ftp://";
    const bool HasScheme =
        Text.size() >= Scheme.size() &&
        std::equal(Scheme.begin(), Scheme.end(), Text.begin(), [](char Expected, char Given) {
            return std::tolower(static_cast<unsigned char>(Given)) == Expected;
        });
    if (!HasScheme) return Fail(Error, "not an ftp:// address");
    Text.remove_prefix(Scheme.size());

    TFtpUrl Url;
    const size_t PathStart = Text.find('/');
    std::string_view Authority = Text.substr(0, PathStart);
    if (PathStart != std::string_view::npos) {
        const auto Path = PercentDecode(Text.substr(PathStart + 1));
        if (!Path) return Fail(Error, "bad %-escape in the path");
        Url.Path = *Path;
    }

    // The password may hold an "@" of its own: the host starts after the last one.
    const size_t At = Authority.rfind('@');
    if (At != std::string_view::npos) {
        const std::string_view UserInfo = Authority.substr(0, At);
        const size_t Colon = UserInfo.find(':');
        const auto User = PercentDecode(UserInfo.substr(0, Colon));
        if (!User) return Fail(Error, "bad %-escape in the user name");
        if (User->empty()) return Fail(Error, "empty user name");
        Url.UserName = *User;
        if (Colon != std::string_view::npos) {
            const auto Password = PercentDecode(UserInfo.substr(Colon + 1));
            if (!Password) return Fail(Error, "bad %-escape in the password");
            Url.PassWord = *Password;
        }
        Authority.remove_prefix(At + 1);
    }

    const size_t Colon = Authority.find(':');
    Url.HostName = std::string(Authority.substr(0, Colon));
    if (Url.HostName.empty()) return Fail(Error, "no host");
    if (Colon != std::string_view::npos) {
        const std::string_view Port = Authority.substr(Colon + 1);
        const bool Digits =
            !Port.empty() && Port.size() <= 5 &&
            std::all_of(Port.begin(), Port.end(), [](char C) { return C >= '0' && C <= '9'; });
        const int Number = Digits ? std::stoi(std::string(Port)) : 0;
        if (Number < 1 || Number > 65535) return Fail(Error, "bad port");
        Url.Port = std::to_string(Number);
    }

    for (const std::string* Part : {&Url.UserName, &Url.PassWord, &Url.HostName, &Url.Path})
        if (FtpReply::HasLineBreak(*Part)) return Fail(Error, "CR, LF or NUL in the address");
    return Url;
}
