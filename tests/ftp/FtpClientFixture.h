// An engine with its log and completions recorded, for tests against a server on 127.0.0.1.
#pragma once

#include "ftp/FtpCli.h"
#include "platform/Wait.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace dodad::test {

struct TDone {
    TFtpRequest RqType;
    uint16_t Error;
};

// The text of the usage error a call raises; empty when it raised none.
template <typename Call> std::string Raised(Call&& C) {
    try {
        C();
    } catch (const FtpException& E) {
        return E.what();
    }
    return {};
}

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Ftp.SetTimeout(10);
        Ftp.SetHostName("127.0.0.1");
        Ftp.SetUserName("dodad");
        Ftp.SetPassWord("secret");
        Ftp.OnDisplay = [this](TCustomFtpCli*, std::string& Msg) {
            Log.push_back(Msg);
            Events.push_back(Msg);
        };
        Ftp.OnRequestDone = [this](TCustomFtpCli*, TFtpRequest RqType, uint16_t Error) {
            Done.push_back({RqType, Error});
            Events.push_back(DoneEvent(RqType, Error));
        };
        Ftp.OnStateChange = [this](TCustomFtpCli* Sender) { States.push_back(Sender->State()); };
    }

    void TearDown() override {
        // Whatever the test did, a state change was only ever reported as a change.
        for (size_t i = 1; i < States.size(); ++i)
            EXPECT_NE(States[i], States[i - 1]) << "state " << States[i] << " reported twice in a row";
    }

    // How a completion shows among the Events.
    static std::string DoneEvent(TFtpRequest RqType, uint16_t Error) {
        return "done " + std::to_string(RqType) + " " + std::to_string(Error);
    }

    // Starts a request and waits for its completion; false when none came in time.
    template <typename Request> bool Run(Request&& Start, int TimeoutMs = 10000) {
        const size_t before = Done.size();
        Start();
        return WaitUntil([&] { return Done.size() > before; }, TimeoutMs);
    }

    bool Connect(int Port) {
        Ftp.SetPort(std::to_string(Port));
        return Run([this] { Ftp.Connect(); }) && Done.back().Error == 0;
    }

    std::string Path(const std::string& Name) const {
        return Dir.filePath(QString::fromStdString(Name)).toStdString();
    }

    static std::string ReadFile(const std::string& FileName) {
        std::ifstream in(FileName, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static void WriteFile(const std::string& FileName, const std::string& Bytes) {
        std::ofstream(FileName, std::ios::binary) << Bytes;
    }

    bool Logged(const std::string& Line) const {
        for (const auto& l : Log)
            if (l == Line) return true;
        return false;
    }

    bool LoggedStart(const std::string& Prefix) const {
        for (const auto& l : Log)
            if (l.rfind(Prefix, 0) == 0) return true;
        return false;
    }

    std::string Transcript() const {
        std::string text;
        for (const auto& l : Log)
            text += l + "\n";
        return text;
    }

    QTemporaryDir Dir;
    TFtpClient Ftp;
    std::vector<std::string> Log;
    std::vector<TDone> Done;
    // The log lines and the completions (DoneEvent) in the order they came.
    std::vector<std::string> Events;
    // Every state OnStateChange reported, in order.
    std::vector<TFtpClientState> States;
};

} // namespace dodad::test
