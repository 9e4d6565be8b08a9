// How many requests go to one server at once, and when a server that asked for a pause may be
// asked again: shared by every downloader of the process. A server is its scheme, host and port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/net/url_parts.h"

namespace platform {

// Every transfer takes one of its host's slots for each attempt (waiting, stoppable by Stop), so
// that no more than this many requests go to one host at once. 0: no cap (the default).
void SetRequestsPerHost(int cap);
// For tests: forget every host's state (cap halvings, waits). The cap itself stays.
void ResetHostGates();
// For tests: how many transfers now wait, for a host or before trying again.
int TransfersWaiting();

// The key of the server an address names: scheme, host (any case) and port, `defaultPort`
// standing in for one the address leaves out (0: the scheme's own).
std::string HostKey(const UrlParts& address, int defaultPort);

// One request's hold on a slot of its host, let go when it is destroyed.
class HostSlot {
public:
    HostSlot() = default;
    ~HostSlot() { Release(); }
    HostSlot(const HostSlot&) = delete;
    HostSlot& operator=(const HostSlot&) = delete;

    // Waits until the host may be asked and one of its slots is free, and takes it. False, with
    // nothing taken, once `stopped` is raised (and WakeHostWaiters called).
    bool Take(const std::string& host, const std::atomic<bool>& stopped);
    void Release();
    // The host answered this request with 429 or 503: its cap is halved, unless it was halved
    // already after this request began.
    void ReportBusy();

private:
    std::string host_;
    std::uint64_t generation_ = 0;  // the host's halvings when the request began
    std::uint64_t epoch_ = 0;       // which ResetHostGates the slot belongs to
    bool held_ = false;
};

// The host asked for a pause: no request goes to it for `wait` from now (a longer pause asked for
// earlier stands).
void PauseHost(const std::string& host, std::chrono::milliseconds wait);

// Sleeps for `wait`; false when `stopped` is raised first (and WakeHostWaiters called).
bool SleepUnlessStopped(std::chrono::milliseconds wait, const std::atomic<bool>& stopped);

// Any thread, after raising a `stopped` flag: whoever waits on it above returns promptly.
void WakeHostWaiters();

}  // namespace platform
