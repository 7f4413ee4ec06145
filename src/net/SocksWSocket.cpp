#include "net/SocksWSocket.h"

#include "net/Resolve.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>

namespace {

constexpr size_t MaxSocksField = 255;

std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
    return Text;
}

std::string Upper(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::toupper(C); });
    return Text;
}

char Byte(unsigned Value) {
    return static_cast<char>(Value & 0xFF);
}

std::string PortBytes(uint16_t Port) {
    return {Byte(Port >> 8u), Byte(Port)};
}

} // namespace

// --- Settings ---

void TCustomSocksWSocket::SetSocksLevel(const std::string& Value) {
    if (FState != wsClosed) {
        RaiseException("Can't change socks level if not closed");
        return;
    }
    if (Value != "4" && Value != "4A" && Value != "4a" && Value != "5") {
        RaiseException("Invalid socks level. Must be 4, 4A or 5.");
        return;
    }
    FSocksLevel = Upper(Value);
}

void TCustomSocksWSocket::SetSocksServer(const std::string& Value) {
    if (FState != wsClosed) {
        RaiseException("Can't change socks server if not closed");
        return;
    }
    FSocksServer = WSocketTrim(Value);
}

void TCustomSocksWSocket::SetSocksPort(const std::string& Value) {
    if (FState != wsClosed) {
        RaiseException("Can't change socks port if not closed");
        return;
    }
    FSocksPort = WSocketTrim(Value);
}

void TCustomSocksWSocket::AssignDefaultValue() {
    TCustomWSocket::AssignDefaultValue();
    // The phase is left alone: a close may be reported after the reset (a send of the exchange
    // that found the connection reset closes first), and it must still be known as a failure of
    // the exchange. Every reported close ends the phase.
    FRcvCnt = 0;
}

void TCustomSocksWSocket::ConnectionReplaced() {
    // An adopted connection is already through to its peer: no exchange of the former one goes on.
    FSocksState = 0;
    FRcvCnt = 0;
    TCustomWSocket::ConnectionReplaced();
}

// --- Starting ---

bool TCustomSocksWSocket::CheckSocksSettings() {
    // The requests carry these fields behind a one-byte length, or end them with a zero byte:
    // anything longer, or holding a zero, would be cut or misread by the server.
    const bool Level4 = FSocksLevel != "5";
    if (FSocksUsercode.size() > MaxSocksField) {
        RaiseException("Socks user code is longer than 255 bytes");
        return false;
    }
    if (FSocksPassword.size() > MaxSocksField) {
        RaiseException("Socks password is longer than 255 bytes");
        return false;
    }
    if (FAddrStr.size() > MaxSocksField) {
        RaiseException("Host name is longer than 255 bytes");
        return false;
    }
    if (Level4 &&
        (FSocksUsercode.find('\0') != std::string::npos || FAddrStr.find('\0') != std::string::npos)) {
        RaiseException("Socks user code and host name cannot hold a zero byte");
        return false;
    }
    return true;
}

void TCustomSocksWSocket::Connect() {
    if (FSocksServer.empty()) {
        FSocksState = 0;
        TCustomWSocket::Connect();
        return;
    }
    if (Lower(FProtoStr) != "tcp") {
        RaiseException("tcp is the only protocol supported thru socks server");
        return;
    }
    if (!CanConnect() || !CheckSocksSettings()) return;
    try {
        FPortNum = WSocketResolvePort(FSocksPort, FProtoStr);
        FAddrNum = WSocketResolveHost(FSocksServer);
        FSocksTargetPort = WSocketResolvePort(FPortStr, FProtoStr);
    } catch (const ESocketException& E) {
        RaiseException("connect: " + E.Msg());
        return;
    }
    FPortResolved = true;
    FAddrResolved = true;
    FSocksState = 1;
    FRcvCnt = 0;
    FBoundAddr.clear();
    FBoundPort.clear();
    // The numbers stand for the SOCKS server only during this start: a later direct connection
    // resolves Addr and Port afresh.
    struct TForget {
        TCustomSocksWSocket& Socket;
        ~TForget() {
            Socket.FPortResolved = false;
            Socket.FAddrResolved = false;
            if (Socket.FState != wsConnecting) Socket.FSocksState = 0;
        }
    } Forget{*this};
    TCustomWSocket::Connect();
}

void TCustomSocksWSocket::Listen() {
    if (!FSocksServer.empty()) {
        RaiseException("Listening is not supported thru socks server");
        return;
    }
    TCustomWSocket::Listen();
}

// --- Events ---

void TCustomSocksWSocket::TriggerSocksConnected(uint16_t Error) {
    if (OnSocksConnected && !Destroying()) {
        const TSocketErrorEvent Handler = OnSocksConnected;
        Handler(this, Error);
    }
}

void TCustomSocksWSocket::TriggerSocksError(int Error, const std::string& Msg) {
    if (OnSocksError && !Destroying()) {
        const TSocksErrorEvent Handler = OnSocksError;
        Handler(this, Error, Msg);
    }
}

void TCustomSocksWSocket::TriggerSocksAuthState(TSocksAuthState AuthState) {
    if (OnSocksAuthState && !Destroying()) {
        const TSocksAuthStateEvent Handler = OnSocksAuthState;
        Handler(this, AuthState);
    }
}

void TCustomSocksWSocket::TriggerDataSent(uint16_t Error) {
    // The exchange's own requests are no business of the owner's.
    if (FSocksState == 0) TCustomWSocket::TriggerDataSent(Error);
}

void TCustomSocksWSocket::TriggerSessionConnected(uint16_t Error) {
    if (FSocksState != 1) {
        TCustomWSocket::TriggerSessionConnected(Error);
        return;
    }
    const uint32_t Serial = FSerial;
    TriggerSocksConnected(Error);
    if (Error != 0) {
        FSocksState = 0;
        TCustomWSocket::TriggerSessionConnected(Error);
        return;
    }
    if (FSerial != Serial || FState != wsConnected) return;
    if (FSocksLevel[0] == '4') {
        SocksDoConnect();
        return;
    }
    FSocksAuthNumber = FSocksAuthentication == socksAuthenticateUsercode ? 2 : 0;
    SocksSendRequest({Byte(5), Byte(1), Byte(static_cast<unsigned>(FSocksAuthNumber))});
}

void TCustomSocksWSocket::TriggerSessionClosed(uint16_t Error) {
    const int Phase = FSocksState;
    FSocksState = 0;
    if (Phase == 0) {
        TCustomWSocket::TriggerSessionClosed(Error);
        return;
    }
    const uint32_t Serial = FSerial;
    if (Phase == 2) {
        TriggerSocksAuthState(authFailed);
        if (FSerial != Serial) return;
    }
    // The owner's own Close ends the exchange quietly. The server closing or resetting the
    // connection is a failure of the connection the owner is still waiting for; an orderly close
    // carries no error of its own, so it counts as an aborted connection.
    if (FState == wsClosed && Error == 0) {
        TCustomWSocket::TriggerSessionClosed(0);
        return;
    }
    SocksError(Error != 0 ? Error : WSAECONNABORTED, "data receive error");
}

// --- The exchange ---

void TCustomSocksWSocket::SocksSendRequest(const std::string& Request) {
    FRcvCnt = 0;
    SendStr(Request);
}

void TCustomSocksWSocket::SocksDoConnect() {
    FSocksState = 3;
    std::string Request;
    if (FSocksLevel[0] == '4') {
        in_addr Target{};
        if (FSocksLevel == "4A") {
            Target.s_addr = htonl(1);
        } else {
            try {
                Target = WSocketResolveHost(FAddrStr);
            } catch (const ESocketException& E) {
                SocksError(20017, std::string(E.ClassName()) + ": " + E.Msg());
                return;
            }
        }
        const auto* Address = reinterpret_cast<const unsigned char*>(&Target.s_addr);
        Request = {Byte(4), Byte(1)};
        Request += PortBytes(FSocksTargetPort);
        Request.append(reinterpret_cast<const char*>(Address), 4);
        Request += FSocksUsercode;
        Request += '\0';
        if (FSocksLevel == "4A") {
            Request += FAddrStr;
            Request += '\0';
        }
    } else {
        // The target always goes as a name, even a dotted address: the server resolves it.
        Request = {Byte(5), Byte(1), Byte(0), Byte(3), Byte(static_cast<unsigned>(FAddrStr.size()))};
        Request += FAddrStr;
        Request += PortBytes(FSocksTargetPort);
    }
    SocksSendRequest(Request);
}

void TCustomSocksWSocket::SocksDoAuthenticate() {
    FSocksState = 2;
    const uint32_t Serial = FSerial;
    TriggerSocksAuthState(authStarted);
    if (FSerial != Serial || FState != wsConnected) return;
    std::string Request{Byte(1), Byte(static_cast<unsigned>(FSocksUsercode.size()))};
    Request += FSocksUsercode;
    Request += Byte(static_cast<unsigned>(FSocksPassword.size()));
    Request += FSocksPassword;
    SocksSendRequest(Request);
}

void TCustomSocksWSocket::SocksError(int Error, const std::string& Msg) {
    FSocksState = 0;
    const uint32_t Serial = FSerial;
    const auto Code = static_cast<uint16_t>(Error);
    // A connection already gone (a send found it reset) has nothing left to close: its close is
    // reported here. Otherwise the close below reports itself, with the error, even while the
    // server's own close is being handled.
    const bool Gone = FHSocket == INVALID_SOCKET;
    if (!Gone) FCloseInvoked = false;
    // A handler that closed, or connected anew (directly after the failure, say), has taken over:
    // its new connection is left alone.
    const auto GoesOn = [&] { return FSerial == Serial && (Gone || FState == wsConnected); };
    TriggerSocksError(Error, Msg);
    if (!GoesOn()) return;
    TCustomWSocket::TriggerSessionConnected(Code);
    if (!GoesOn()) return;
    if (Gone)
        TriggerSessionClosed(Code);
    else
        InternalClose(true, Code);
}

void TCustomSocksWSocket::SocksSucceeded() {
    FSocksState = 0;
    const uint32_t Serial = FSerial;
    TCustomWSocket::TriggerSessionConnected(0);
    // Bytes of the target that came with the reply reach the owner now.
    if (FSerial == Serial && FHSocket != INVALID_SOCKET) TriggerDataAvailable(0);
}

int TCustomSocksWSocket::ReadReply(size_t Want) {
    if (FRcvCnt >= Want) return 1;
    const int64_t Got =
        TCustomWSocket::DoRecv(FRcvBuf.data() + FRcvCnt, static_cast<int64_t>(Want - FRcvCnt), 0);
    if (Got < 0) {
        if (FLastError == WSAEWOULDBLOCK) return 0;
        SocksError(FLastError, "data receive error");
        return -1;
    }
    FRcvCnt += static_cast<size_t>(Got);
    return FRcvCnt >= Want ? 1 : 0;
}

bool TCustomSocksWSocket::TriggerDataAvailable(uint16_t Error) {
    if (FSocksState == 0) return TCustomWSocket::TriggerDataAvailable(Error);
    if (Error != 0) {
        SocksError(Error, "data receive error");
        return true;
    }
    switch (FSocksState) {
    case 1:
        MethodReply();
        break;
    case 2:
        AuthReply();
        break;
    case 3:
        if (FSocksLevel[0] == '4')
            Socks4Reply();
        else
            Socks5Reply();
        break;
    default:
        SocksError(20013, "internal error");
        break;
    }
    return true;
}

void TCustomSocksWSocket::MethodReply() {
    if (FSocksLevel[0] == '4') {
        SocksError(20001, "TWSocket logic error");
        return;
    }
    if (ReadReply(2) != 1) return;
    if (FRcvBuf[0] != 5) {
        SocksError(20002, "socks version error");
        return;
    }
    if (FRcvBuf[1] == 0) {
        if (FSocksAuthNumber != 0) {
            const uint32_t Serial = FSerial;
            TriggerSocksAuthState(authNotRequired);
            if (FSerial != Serial || FState != wsConnected) return;
        }
        SocksDoConnect();
    } else if (FRcvBuf[1] == 2) {
        SocksDoAuthenticate();
    } else {
        SocksError(20003, "authentification method not acceptable");
    }
}

void TCustomSocksWSocket::AuthReply() {
    if (ReadReply(2) != 1) return;
    if (FRcvBuf[0] != 1) {
        SocksError(20002, "socks version error");
        return;
    }
    // The server has nothing more to say until it has the connect request.
    if (SystemRcvdCount() > 0) {
        SocksError(20001, "too much data availaible");
        return;
    }
    if (FRcvBuf[1] != 0) {
        SocksError(20015, "socks authentication failed");
        return;
    }
    const uint32_t Serial = FSerial;
    TriggerSocksAuthState(authSucceeded);
    if (FSerial != Serial || FState != wsConnected) return;
    SocksDoConnect();
}

void TCustomSocksWSocket::Socks4Reply() {
    if (ReadReply(8) != 1) return;
    if (FRcvBuf[0] != 0) {
        SocksError(20002, "socks version error");
        return;
    }
    switch (FRcvBuf[1]) {
    case 90:
        SocksSucceeded();
        break;
    case 91:
        SocksError(20016, "request rejected or failed");
        break;
    case 92:
        SocksError(20008, "connection refused");
        break;
    case 93:
        SocksError(20015, "authentification failed");
        break;
    default:
        SocksError(20012, "unassigned error #" + std::to_string(FRcvBuf[1]));
        break;
    }
}

void TCustomSocksWSocket::Socks5Reply() {
    // The header first: version, reply, reserved, address type and the first address byte.
    const int Header = ReadReply(5);
    if (Header < 0) return;
    if (FRcvCnt >= 1 && FRcvBuf[0] != 5) {
        SocksError(20002, "socks version error");
        return;
    }
    if (FRcvCnt >= 2 && FRcvBuf[1] != 0) {
        static const char* const Texts[] = {
            "general SOCKS server failure", "connection not allowed by ruleset",
            "network unreachable",          "host unreachable",
            "connection refused",           "time to live expired",
            "command not supported",        "address type not supported"};
        const unsigned Code = FRcvBuf[1];
        if (Code <= 8)
            SocksError(20003 + static_cast<int>(Code), Texts[Code - 1]);
        else
            SocksError(20012, "unassigned error #" + std::to_string(Code));
        return;
    }
    if (Header == 0) return;
    size_t Length;
    switch (FRcvBuf[3]) {
    case 1:
        Length = 10;
        break;
    case 3:
        Length = 7 + static_cast<size_t>(FRcvBuf[4]);
        break;
    case 4:
        Length = 22;
        break;
    default:
        SocksError(20011, "address type not supported");
        return;
    }
    if (ReadReply(Length) != 1) return;
    const unsigned char* Address = FRcvBuf.data() + 4;
    switch (FRcvBuf[3]) {
    case 1: {
        in_addr Bound{};
        std::copy(Address, Address + 4, reinterpret_cast<unsigned char*>(&Bound.s_addr));
        FBoundAddr = WSocketDotted(Bound);
        break;
    }
    case 3:
        FBoundAddr.assign(reinterpret_cast<const char*>(Address + 1), FRcvBuf[4]);
        break;
    default: {
        char Text[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, Address, Text, sizeof Text);
        FBoundAddr = Text;
        break;
    }
    }
    FBoundPort = std::to_string((static_cast<unsigned>(FRcvBuf[Length - 2]) << 8u) | FRcvBuf[Length - 1]);
    SocksSucceeded();
}
