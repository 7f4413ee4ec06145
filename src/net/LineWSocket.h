// TCustomLineWSocket: an optional line mode on top of the socket. Incoming bytes are gathered in
// a private buffer and handed to the owner one complete line at a time, through the same
// OnDataAvailable event and Receive call; it can also echo what it receives and apply backspace
// and tab editing, for interactive peers.
#pragma once

#include "net/SocksWSocket.h"

using TLineLimitEvent = std::function<void(TCustomWSocket* Sender, int64_t RcvdLength, bool& ClearData)>;

// Posted when line mode changes while bytes are held, so that the owner drains them anew.
constexpr unsigned WM_TRIGGER_DATA_AVAILABLE = WM_USER + 20;

class TCustomLineWSocket : public TCustomSocksWSocket {
public:
    TCustomLineWSocket() = default;

    bool LineMode() const { return FLineMode; }
    virtual void SetLineMode(bool Value);
    // The bytes that end a line (included in what the owner receives); empty turns assembly off.
    const std::string& LineEnd() const { return FLineEnd; }
    void SetLineEnd(const std::string& Value);
    // Most bytes held without a line end before OnLineLimitExceeded; 0 or less: no limit.
    int64_t LineLimit() const { return FLineLimit; }
    void SetLineLimit(int64_t Value) { FLineLimit = Value; }
    bool LineEcho() const { return FLineEcho; }
    void SetLineEcho(bool Value) { FLineEcho = Value; }
    bool LineEdit() const { return FLineEdit; }
    void SetLineEdit(bool Value) { FLineEdit = Value; }

    TLineLimitEvent OnLineLimitExceeded;

protected:
    virtual void TriggerLineLimitExceeded(int64_t Cnt, bool& ClearData);
    // Edits the bytes received last, which follow the Held bytes of the buffer; a backspace may
    // erase held bytes, and Held then shrinks.
    virtual void EditLine(size_t& Held);
    void WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam) override;
    bool TriggerDataAvailable(uint16_t Error) override;
    void TriggerSessionClosed(uint16_t Error) override;
    void ConnectionReplaced() override;
    int64_t DoRecv(void* Buffer, int64_t BufferSize, int Flags) override;
    int64_t GetRcvdCount() override;

private:
    bool Assembling() const { return FLineMode && !FLineEnd.empty() && !SocksNegotiating(); }
    // Finds the line ends from the held position From on and delivers each line, then applies
    // the limit.
    void DeliverLines(size_t From);
    // Fires data-available while the ready line lasts; a line nobody takes is dropped.
    void DeliverReadyLine();
    // Drops Count bytes from the front of the held ones: the owner has received them.
    void Consume(size_t Count);
    size_t HeldCount() const { return FRcvBuf.size() - FRcvStart; }
    // Moves the held bytes to the buffer start (once per reception, not once per line).
    void Compact();
    void ClearHeld();
    // When bytes are held, posts the message that offers them anew under changed settings.
    void RedeliverHeld();

    // The held bytes are FRcvBuf from FRcvStart on: taking a line only moves the start, so a
    // reception of many short lines costs no copying per line.
    std::string FRcvBuf;
    size_t FRcvStart = 0;
    size_t FRcvdLine = 0;   // length of the line ready for the owner
    bool FLineKeep = false; // the last limit event kept the held bytes
    bool FLineMode = false;
    std::string FLineEnd = "\r\n";
    int64_t FLineLimit = 65536;
    bool FLineEcho = false;
    bool FLineEdit = false;
};
