#include "net/AsyncLookup.h"

#include "net/Resolve.h"
#include "net/WSocketErrors.h"
#include "platform/HiddenWindow.h"

#include <array>
#include <mutex>
#include <netdb.h>
#include <thread>

struct TAsyncLookup::TShared {
    std::mutex Lock;
    THiddenWindow* Window; // null once the owner has gone
    uint64_t LastId = 0;
    uint64_t PendingId = 0; // 0: none
    bool Answered = false;
    int Error = 0;
    std::vector<std::string> Results;
};

namespace {

void LookUpName(const std::string& Name, int& Error, std::vector<std::string>& Results) {
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* List = nullptr;
    const int Code = getaddrinfo(Name.c_str(), nullptr, &Hints, &List);
    Error = WSocketErrorFromLookup(Code);
    if (Code != 0) return;
    for (const addrinfo* Entry = List; Entry; Entry = Entry->ai_next)
        Results.push_back(WSocketDotted(reinterpret_cast<const sockaddr_in*>(Entry->ai_addr)->sin_addr));
    freeaddrinfo(List);
}

void LookUpAddr(in_addr Address, int& Error, std::vector<std::string>& Results) {
    sockaddr_in Sin{};
    Sin.sin_family = AF_INET;
    Sin.sin_addr = Address;
    std::array<char, NI_MAXHOST> Host{};
    const int Code = getnameinfo(reinterpret_cast<const sockaddr*>(&Sin), sizeof Sin, Host.data(),
                                 Host.size(), nullptr, 0, NI_NAMEREQD);
    Error = WSocketErrorFromLookup(Code);
    if (Code == 0) Results.emplace_back(Host.data());
}

} // namespace

TAsyncLookup::TAsyncLookup(THiddenWindow& Window) : FShared(std::make_shared<TShared>()) {
    FShared->Window = &Window;
}

TAsyncLookup::~TAsyncLookup() {
    const std::lock_guard Guard(FShared->Lock);
    FShared->Window = nullptr;
    FShared->PendingId = 0;
}

uint64_t TAsyncLookup::StartByName(const std::string& Name, unsigned Msg) {
    return Start(Msg, true, Name, {});
}

uint64_t TAsyncLookup::StartByAddr(in_addr Address, unsigned Msg) {
    return Start(Msg, false, {}, Address);
}

uint64_t TAsyncLookup::Start(unsigned Msg, bool ByName, const std::string& Name, in_addr Address) {
    uint64_t Id;
    {
        const std::lock_guard Guard(FShared->Lock);
        Id = ++FShared->LastId;
        FShared->PendingId = Id;
        FShared->Answered = false;
        FShared->Results.clear();
    }
    try {
        std::thread([Shared = FShared, Id, Msg, ByName, Name, Address] {
            int Error = 0;
            std::vector<std::string> Results;
            if (ByName)
                LookUpName(Name, Error, Results);
            else
                LookUpAddr(Address, Error, Results);
            // Posting under the lock: the owner clears Window under it before the window dies.
            const std::lock_guard Guard(Shared->Lock);
            if (!Shared->Window || Shared->PendingId != Id) return;
            Shared->Answered = true;
            Shared->Error = Error;
            Shared->Results = std::move(Results);
            Shared->Window->PostMessage(Msg, static_cast<uintptr_t>(Id), 0);
        }).detach();
    } catch (...) {
        Cancel();
        throw;
    }
    return Id;
}

void TAsyncLookup::Cancel() {
    const std::lock_guard Guard(FShared->Lock);
    FShared->PendingId = 0;
}

bool TAsyncLookup::Pending() const {
    const std::lock_guard Guard(FShared->Lock);
    return FShared->PendingId != 0;
}

bool TAsyncLookup::Take(uint64_t Id, int& Error, std::vector<std::string>& Results) {
    const std::lock_guard Guard(FShared->Lock);
    if (Id == 0 || FShared->PendingId != Id || !FShared->Answered) return false;
    FShared->PendingId = 0;
    Error = FShared->Error;
    Results = std::move(FShared->Results);
    return true;
}
