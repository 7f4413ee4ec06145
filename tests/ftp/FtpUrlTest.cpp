#include "ftp/FtpUrl.h"

#include <gtest/gtest.h>

TEST(FtpUrl, TakesAddressesApart) {
    struct Case {
        const char* Text;
        const char* User;
        const char* Password;
        const char* Host;
        const char* Port;
        const char* Path;
        const char* Folder;
        const char* File;
    };
    const Case cases[] = {
        {"ftp://127.0.0.1/big.bin", "anonymous", "dodad@", "127.0.0.1", "21", "big.bin", "", "big.bin"},
        {"FTP://host:2121", "anonymous", "dodad@", "host", "2121", "", "", ""},
        {"ftp://u:p@host:21/pub/a/f.txt", "u", "p", "host", "21", "pub/a/f.txt", "pub/a", "f.txt"},
        {"ftp://u@host/incoming/", "u", "dodad@", "host", "21", "incoming/", "incoming", ""},
        {"ftp://host//srv/f", "anonymous", "dodad@", "host", "21", "/srv/f", "/srv", "f"},
        {"ftp://host//f", "anonymous", "dodad@", "host", "21", "/f", "/", "f"},
        // Escapes in user, password and path; a raw "@" in the password ends at the last "@".
        {"ftp://j%40doe:p%3Aw@rd@h/my%20file", "j@doe", "p:w@rd", "h", "21", "my file", "", "my file"},
        {"ftp://u:@h", "u", "", "h", "21", "", "", ""},
        {"ftp://h:00021/x", "anonymous", "dodad@", "h", "21", "x", "", "x"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto url = ParseFtpUrl(c.Text, &error);
        ASSERT_TRUE(url) << c.Text << ": " << error;
        EXPECT_EQ(url->UserName, c.User) << c.Text;
        EXPECT_EQ(url->PassWord, c.Password) << c.Text;
        EXPECT_EQ(url->HostName, c.Host) << c.Text;
        EXPECT_EQ(url->Port, c.Port) << c.Text;
        EXPECT_EQ(url->Path, c.Path) << c.Text;
        EXPECT_EQ(url->Folder(), c.Folder) << c.Text;
        EXPECT_EQ(url->FileName(), c.File) << c.Text;
    }
}

TEST(FtpUrl, RefusesUnusableAddresses) {
    const char* bad[] = {
        "http://host/f",
        "ftp:/host/f",
        "ftp://",
        "ftp:///f",
        "ftp://u:p@/f",
        "ftp://@host/f",
        "ftp://host:/f",
        "ftp://host:0/f",
        "ftp://host:65536/f",
        "ftp://host:21x/f",
        "ftp://host:123456/f",
        "ftp://host/a%2",
        "ftp://host/a%zz",
        "ftp://u%4:p@host",
        "ftp://u:p%@host",
        // Decoded line breaks would smuggle a second command into USER, PASS or RETR.
        "ftp://u%0D%0ADELE%20x:p@host/f",
        "ftp://host/f%0ADELE%20g",
        "ftp://u:p%00@host/f",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseFtpUrl(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}
