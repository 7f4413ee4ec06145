// How an upload ends its data connection: the end of the file is an orderly close that the server
// reads after the last byte, never a reset that drops the bytes still queued in the system.
#include "ftp/FtpClientFixture.h"
#include "support/ScriptedFtpServer.h"

#include <sys/socket.h>

using namespace dodad::test;

namespace {

using UploadClose = FtpClientTest;

// True when closing Handle would reset the connection (lingering on with no time).
bool ClosesWithReset(TSocket Handle) {
    linger value{};
    socklen_t length = sizeof value;
    return getsockopt(Handle, SOL_SOCKET, SO_LINGER, &value, &length) == 0 && value.l_onoff != 0 &&
           value.l_linger == 0;
}

TEST_F(UploadClose, ActiveUploadEndsWithAnOrderlyClose) {
    // The server reads only after a pause, so the end of the file may still wait in the client's
    // queue when the client closes.
    TFtpScript script;
    script.Login().Expect("PORT").Active().Reply("200 ok\r\n").Expect("STOR f.bin").DataOpen();
    script.Reply("150 go\r\n").Delay(300).DataReceive().Reply("226 done\r\n").Stall(3000);
    TScriptedFtpServer server(script);
    ASSERT_TRUE(Connect(server.Port()));
    std::string bytes(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(Path("f.bin"), bytes);
    // Whether a reset loses bytes depends on timing; the socket's setting says it every time.
    bool resetOnClose = false;
    Ftp.OnProgress = [&](TCustomFtpCli*, int64_t, bool&) {
        if (Ftp.DataSocket()->State() == wsConnected)
            resetOnClose |= ClosesWithReset(Ftp.DataSocket()->HSocket());
    };
    Ftp.SetHostFileName("f.bin");
    Ftp.SetLocalFileName(Path("f.bin"));
    ASSERT_TRUE(Run([&] { Ftp.Put(); })) << server.Transcript();
    EXPECT_EQ(Done.back().Error, 0) << Transcript();
    EXPECT_FALSE(resetOnClose);
    const std::string uploaded = server.Uploaded();
    EXPECT_EQ(uploaded.size(), bytes.size());
    EXPECT_TRUE(uploaded == bytes);
    EXPECT_NE(server.Transcript().find("= the client closed the data connection"), std::string::npos)
        << server.Transcript();
}

} // namespace
