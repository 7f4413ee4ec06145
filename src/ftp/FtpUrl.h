// An FTP address written as ftp://user:password@host:port/path, taken apart for the engine's
// settings. Used by tools that drive the engine from a command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TFtpUrl {
    std::string UserName = "anonymous";
    std::string PassWord = "dodad@";
    std::string HostName;
    std::string Port = "21";
    // Relative to the login folder (a leading "/" makes it absolute); may be empty.
    std::string Path;

    // The folder part of Path (without its last "/") and the name after it.
    std::string Folder() const;
    std::string FileName() const;
};

// Takes apart an ftp:// address. User, password and path are percent-decoded; a missing user gives
// an anonymous login, a missing password "dodad@". Nothing (and a reason in Error) when the text is
// not a usable address: another scheme, no host, a bad port or escape, or a decoded CR, LF or NUL
// that would break a command line.
std::optional<TFtpUrl> ParseFtpUrl(std::string_view Text, std::string* Error = nullptr);
