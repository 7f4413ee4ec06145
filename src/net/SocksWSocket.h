// TCustomSocksWSocket: reaches the target of a stream socket through a SOCKS 4, 4A or 5 server
// (user name and password for 5). Connect opens the connection to the SOCKS server, the exchange
// runs inside the socket, and the owner hears of the connection only once the target is reached.
#pragma once

#include "net/CustomWSocket.h"

#include <array>

enum TSocksAuthentication { socksNoAuthentication, socksAuthenticateUsercode };
enum TSocksAuthState { authStarted, authSucceeded, authFailed, authNotRequired };

using TSocksErrorEvent = std::function<void(TCustomWSocket* Sender, int Error, const std::string& Msg)>;
using TSocksAuthStateEvent = std::function<void(TCustomWSocket* Sender, TSocksAuthState AuthState)>;

class TCustomSocksWSocket : public TCustomWSocket {
public:
    TCustomSocksWSocket() = default;

    void Connect() override;
    void Listen() override;

    // "4", "4A" or "5" (stored in upper case).
    const std::string& SocksLevel() const { return FSocksLevel; }
    void SetSocksLevel(const std::string& Value);
    // A SOCKS server switches SOCKS on. Both settings survive a close: every connection of this
    // socket goes through the server until it is cleared.
    const std::string& SocksServer() const { return FSocksServer; }
    virtual void SetSocksServer(const std::string& Value);
    const std::string& SocksPort() const { return FSocksPort; }
    virtual void SetSocksPort(const std::string& Value);
    const std::string& SocksUsercode() const { return FSocksUsercode; }
    void SetSocksUsercode(const std::string& Value) { FSocksUsercode = Value; }
    const std::string& SocksPassword() const { return FSocksPassword; }
    void SetSocksPassword(const std::string& Value) { FSocksPassword = Value; }
    TSocksAuthentication SocksAuthentication() const { return FSocksAuthentication; }
    void SetSocksAuthentication(TSocksAuthentication Value) { FSocksAuthentication = Value; }
    // The address and port the SOCKS 5 server reported as bound for the connection.
    const std::string& SocksBoundAddr() const { return FBoundAddr; }
    const std::string& SocksBoundPort() const { return FBoundPort; }

    TSocketErrorEvent OnSocksConnected;
    TSocksErrorEvent OnSocksError;
    TSocksAuthStateEvent OnSocksAuthState;

protected:
    virtual void TriggerSocksConnected(uint16_t Error);
    virtual void TriggerSocksError(int Error, const std::string& Msg);
    virtual void TriggerSocksAuthState(TSocksAuthState AuthState);
    void TriggerSessionConnected(uint16_t Error) override;
    bool TriggerDataAvailable(uint16_t Error) override;
    void TriggerSessionClosed(uint16_t Error) override;
    void TriggerDataSent(uint16_t Error) override;
    void AssignDefaultValue() override;
    void ConnectionReplaced() override;
    // Whether the SOCKS exchange owns the incoming bytes.
    bool SocksNegotiating() const { return FSocksState != 0; }

private:
    // Reads the reply until it holds Want bytes, never more: 1 when it does, 0 when more must
    // come (also at the end of the stream, which the close event then reports), -1 after a
    // failure was reported.
    int ReadReply(size_t Want);
    bool CheckSocksSettings();
    void SocksDoConnect();
    void SocksDoAuthenticate();
    void SocksSendRequest(const std::string& Request);
    // Ends the exchange with a failure: OnSocksError, then the owner's OnSessionConnected and the
    // close with OnSessionClosed, all with Error.
    void SocksError(int Error, const std::string& Msg);
    void SocksSucceeded();
    void MethodReply();
    void AuthReply();
    void Socks4Reply();
    void Socks5Reply();

    std::string FSocksLevel = "5";
    std::string FSocksServer;
    std::string FSocksPort;
    std::string FSocksUsercode;
    std::string FSocksPassword;
    TSocksAuthentication FSocksAuthentication = socksNoAuthentication;
    int FSocksState = 0; // 0 none, 1 connection and method reply, 2 authentication, 3 connect reply
    // The longest reply: a SOCKS 5 connect reply with a 255-byte name.
    std::array<unsigned char, 4 + 1 + 255 + 2> FRcvBuf{};
    size_t FRcvCnt = 0;
    int FSocksAuthNumber = 0;
    uint16_t FSocksTargetPort = 0;
    std::string FBoundAddr;
    std::string FBoundPort;
};
