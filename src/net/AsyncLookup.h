// Name and address lookups for a socket, run on a thread of their own so that the event loop
// never waits for a resolver. The answer is posted to the hidden window that asked; a cancelled
// lookup's answer, or one that comes after the window has gone, is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

class THiddenWindow;

class TAsyncLookup {
public:
    explicit TAsyncLookup(THiddenWindow& Window);
    // Returns at once even when a resolver is stuck: its thread finds no window when it answers.
    ~TAsyncLookup();
    TAsyncLookup(const TAsyncLookup&) = delete;
    TAsyncLookup& operator=(const TAsyncLookup&) = delete;

    // Starts a lookup of the addresses of Name (dotted forms) or of the name of Address; its
    // completion arrives as message Msg with the returned id as word parameter. A previous
    // lookup is forgotten. Throws std::system_error when no thread can be started.
    uint64_t StartByName(const std::string& Name, unsigned Msg);
    uint64_t StartByAddr(in_addr Address, unsigned Msg);
    // Forgets the pending lookup; its answer will be dropped.
    void Cancel();
    bool Pending() const;
    // The answer of lookup Id when it is the pending one (which then is no longer pending):
    // a WinSock error number and the results. False for a forgotten lookup.
    bool Take(uint64_t Id, int& Error, std::vector<std::string>& Results);

private:
    struct TShared;
    uint64_t Start(unsigned Msg, bool ByName, const std::string& Name, in_addr Address);

    std::shared_ptr<TShared> FShared;
};
