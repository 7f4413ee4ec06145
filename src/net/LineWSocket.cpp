#include "net/LineWSocket.h"

#include "net/NetSizes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char Backspace = 8;
constexpr char Tab = 9;
constexpr size_t TabWidth = 8;

} // namespace

void TCustomLineWSocket::RedeliverHeld() {
    if (HeldCount() > 0) Handle()->PostMessage(WM_TRIGGER_DATA_AVAILABLE);
}

void TCustomLineWSocket::SetLineMode(bool Value) {
    if (Value == FLineMode) return;
    FLineMode = Value;
    FRcvdLine = 0;
    RedeliverHeld();
}

void TCustomLineWSocket::SetLineEnd(const std::string& Value) {
    if (Value == FLineEnd) return;
    FLineEnd = Value;
    // The held bytes may hold lines under the new end, or, without one, wait to be taken as they
    // are: either way nothing else would offer them before more bytes come.
    RedeliverHeld();
}

void TCustomLineWSocket::TriggerLineLimitExceeded(int64_t Cnt, bool& ClearData) {
    if (OnLineLimitExceeded && !Destroying()) {
        const TLineLimitEvent Handler = OnLineLimitExceeded;
        Handler(this, Cnt, ClearData);
    }
}

void TCustomLineWSocket::Consume(size_t Count) {
    FRcvStart += std::min(Count, HeldCount());
    FRcvdLine -= std::min(FRcvdLine, Count);
    if (HeldCount() == 0) {
        ClearHeld();
        FLineKeep = false;
    }
}

void TCustomLineWSocket::Compact() {
    if (FRcvStart == 0) return;
    FRcvBuf.erase(0, FRcvStart);
    FRcvStart = 0;
}

void TCustomLineWSocket::ClearHeld() {
    FRcvBuf.clear();
    FRcvStart = 0;
    FRcvdLine = 0;
}

int64_t TCustomLineWSocket::DoRecv(void* Buffer, int64_t BufferSize, int Flags) {
    size_t Available = 0;
    if (FLineMode && FRcvdLine > 0) {
        Available = FRcvdLine;
    } else if (HeldCount() > 0) {
        // The held bytes always come first. While lines are assembled they are the start of a
        // line not yet complete, and the system's bytes follow them: nothing is ready now.
        if (Assembling()) {
            FLastError = WSAEWOULDBLOCK;
            return -1;
        }
        Available = HeldCount();
    } else {
        return TCustomSocksWSocket::DoRecv(Buffer, BufferSize, Flags);
    }
    const size_t Count = std::min(Available, static_cast<size_t>(std::max<int64_t>(BufferSize, 0)));
    std::memcpy(Buffer, FRcvBuf.data() + FRcvStart, Count);
    Consume(Count);
    return static_cast<int64_t>(Count);
}

int64_t TCustomLineWSocket::GetRcvdCount() {
    if (FLineMode && !FLineEnd.empty()) return static_cast<int64_t>(FRcvdLine);
    // Otherwise the held bytes come first, so they count as pending too.
    const int64_t System = TCustomSocksWSocket::GetRcvdCount();
    return System < 0 ? System : System + static_cast<int64_t>(HeldCount());
}

bool TCustomLineWSocket::TriggerDataAvailable(uint16_t Error) {
    if (!Assembling()) return TCustomSocksWSocket::TriggerDataAvailable(Error);
    int64_t Len = TCustomSocksWSocket::GetRcvdCount();
    if (Len < 0) return true;
    if (Len == 0) Len = NetSizes::MinReceiveSize;
    Compact();
    size_t Held = FRcvBuf.size();
    FRcvBuf.resize(Held + static_cast<size_t>(Len));
    const int64_t Got = TCustomSocksWSocket::DoRecv(FRcvBuf.data() + Held, Len, 0);
    FRcvBuf.resize(Held + static_cast<size_t>(std::max<int64_t>(Got, 0)));
    if (Got <= 0) return true;
    if (FLineEdit)
        EditLine(Held);
    else if (FLineEcho)
        SendStr(FRcvBuf.substr(Held));
    // A line end split across two receptions starts in the bytes held before.
    DeliverLines(Held > FLineEnd.size() ? Held - FLineEnd.size() : 0);
    return true;
}

void TCustomLineWSocket::EditLine(size_t& Held) {
    const size_t Start = Held;
    const bool Special = std::any_of(FRcvBuf.begin() + static_cast<std::ptrdiff_t>(Start), FRcvBuf.end(),
                                     [](char C) { return C == Backspace || C == Tab; });
    if (!Special) {
        if (FLineEcho) SendStr(FRcvBuf.substr(Start));
        return;
    }
    std::string Edited = FRcvBuf.substr(0, Start);
    std::string Echo;
    for (size_t I = Start; I < FRcvBuf.size(); ++I) {
        const char C = FRcvBuf[I];
        if (C == Backspace) {
            if (Edited.empty()) continue;
            if (FLineEcho) Echo += "\b \b";
            Edited.pop_back();
            Held = std::min(Held, Edited.size());
        } else if (C == Tab) {
            const size_t Spaces = TabWidth - Edited.size() % TabWidth;
            Edited.append(Spaces, ' ');
            if (FLineEcho) Echo.append(Spaces, ' ');
        } else {
            Edited += C;
            if (FLineEcho) Echo += C;
        }
    }
    FRcvBuf = std::move(Edited);
    if (FRcvBuf.empty()) FLineKeep = false;
    if (!Echo.empty()) SendStr(Echo);
}

void TCustomLineWSocket::DeliverReadyLine() {
    while (FLineMode && FRcvdLine > 0) {
        const size_t Before = HeldCount();
        // A line nobody takes is dropped: without a handler, or with one that leaves it there
        // and would be called again for ever.
        if (!TCustomSocksWSocket::TriggerDataAvailable(0) || (HeldCount() == Before && FLineMode)) {
            Consume(FRcvdLine);
            return;
        }
    }
}

void TCustomLineWSocket::DeliverLines(size_t From) {
    while (FLineMode && !FLineEnd.empty()) {
        const size_t Found = FRcvBuf.find(FLineEnd, FRcvStart + From);
        if (Found == std::string::npos) break;
        FRcvdLine = Found + FLineEnd.size() - FRcvStart;
        DeliverReadyLine();
        From = 0;
    }
    if (Assembling() && FLineLimit > 0 && HeldCount() > static_cast<size_t>(FLineLimit)) {
        bool ClearData = true;
        TriggerLineLimitExceeded(static_cast<int64_t>(HeldCount()), ClearData);
        FLineKeep = !ClearData;
        if (ClearData) ClearHeld();
    }
}

void TCustomLineWSocket::TriggerSessionClosed(uint16_t Error) {
    if (FLineMode && HeldCount() > 0 && !FLineKeep) {
        // The tail without a line end is the last line.
        FRcvdLine = HeldCount();
        DeliverReadyLine();
    }
    ClearHeld();
    FRcvBuf.shrink_to_fit();
    FLineKeep = false;
    TCustomSocksWSocket::TriggerSessionClosed(Error);
}

void TCustomLineWSocket::ConnectionReplaced() {
    // A partial line of the former peer must not head the new peer's first line.
    ClearHeld();
    FLineKeep = false;
    TCustomSocksWSocket::ConnectionReplaced();
}

void TCustomLineWSocket::WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    if (Msg != WM_TRIGGER_DATA_AVAILABLE) {
        TCustomSocksWSocket::WndProc(Msg, WParam, LParam);
        return;
    }
    while (HeldCount() > 0) {
        if (Assembling()) {
            DeliverLines(0);
            return;
        }
        const size_t Before = HeldCount();
        if (!TCustomSocksWSocket::TriggerDataAvailable(0)) {
            ClearHeld();
            return;
        }
        if (HeldCount() == Before && !Assembling()) return;
    }
}
