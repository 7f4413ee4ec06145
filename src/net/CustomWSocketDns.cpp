// The name and address lookups of TCustomWSocket.
#include "net/CustomWSocket.h"

#include "net/AsyncLookup.h"
#include "net/Resolve.h"

#include <system_error>

// An empty name is reported and answered with WSAEINVAL. A dotted address is answered at once,
// with no lookup and before this returns. Any other name starts a lookup whose answer comes back
// later as WM_ASYNCGETHOSTBYNAME.
void TCustomWSocket::DnsLookup(const std::string& HostName) {
    if (HostName.empty()) {
        RaiseException("DNS lookup: invalid host name.");
        TriggerDNSLookupDone(WSAEINVAL);
        return;
    }
    // A lookup still pending is cancelled first, so its owner hears WSAEINTR before the old
    // results are cleared.
    CancelDnsLookup();
    FDnsResult.clear();
    FDnsResultList.clear();
    in_addr Address{};
    if (WSocketIsDottedIP(HostName, &Address)) {
        FDnsResult = WSocketDotted(Address);
        FDnsResultList.push_back(FDnsResult);
        TriggerDNSLookupDone(0);
        return;
    }
    if (!FWindowHandle) {
        RaiseException("DnsLookup: Window not assigned");
        return;
    }
    try {
        FLookup->StartByName(HostName, WM_ASYNCGETHOSTBYNAME);
    } catch (const std::system_error& E) {
        RaiseExceptionFmt("%s: can't start DNS lookup, error #%d", HostName.c_str(), E.code().value());
    }
}

void TCustomWSocket::ReverseDnsLookup(const std::string& HostAddr) {
    if (HostAddr.empty() || HostAddr.size() > 256) {
        RaiseException("ReverseDnsLookup: Invalid host name.");
        TriggerDNSLookupDone(WSAEINVAL);
        return;
    }
    CancelDnsLookup();
    FDnsResult.clear();
    FDnsResultList.clear();
    if (!FWindowHandle) {
        RaiseException("ReverseDnsLookup: Window not assigned");
        return;
    }
    // What is not a dotted address stands for the address of all ones, which has no name.
    in_addr Address{};
    if (!WSocketIsDottedIP(HostAddr, &Address)) Address.s_addr = INADDR_NONE;
    try {
        FLookup->StartByAddr(Address, WM_ASYNCGETHOSTBYADDR);
    } catch (const std::system_error& E) {
        RaiseExceptionFmt("%s: can't start DNS lookup, error #%d", HostAddr.c_str(), E.code().value());
    }
}

void TCustomWSocket::CancelDnsLookup() {
    // With no lookup pending, no event fires. During destruction the cancel stays silent too.
    if (!FLookup || !FLookup->Pending()) return;
    FLookup->Cancel();
    if (!FDestroying) TriggerDNSLookupDone(WSAEINTR);
}

void TCustomWSocket::HandleLookupDone(uint64_t Id, bool ByName) {
    int Error = 0;
    std::vector<std::string> Results;
    // When Take yields nothing for this Id, no event fires.
    if (!FLookup->Take(Id, Error, Results)) return;
    // Success with no addresses still counts as a failure: WSANO_DATA for a name,
    // WSAHOST_NOT_FOUND for an address. This keeps front() below from running on an empty list. On
    // failure, the results stay as the lookup's start cleared them.
    if (Error == 0 && Results.empty()) Error = ByName ? WSANO_DATA : WSAHOST_NOT_FOUND;
    if (Error == 0) {
        FDnsResultList = std::move(Results);
        FDnsResult = FDnsResultList.front();
    }
    TriggerDNSLookupDone(static_cast<uint16_t>(Error));
}
