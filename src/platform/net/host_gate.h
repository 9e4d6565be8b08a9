// How many requests go to one server at once, and when a server that asked for a pause may be
// asked again: shared by every downloader of one network context (network_context.h). A server is
// its scheme, host and port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/handoff/monitor.h"
#include "platform/net/url_parts.h"

namespace platform {

// The key of the server an address names: scheme, host (any case) and port, `defaultPort`
// standing in for one the address leaves out (0: the scheme's own).
std::string HostKey(const UrlParts& address, int defaultPort);

// Every server's state for the downloaders that share it. Every wait goes through one monitor,
// which Stop notifies.
class HostGates {
public:
    // Every transfer takes one of its host's slots for each attempt (waiting, stoppable by Stop),
    // so that no more than `cap` requests go to one host at once. 0: no cap.
    explicit HostGates(int cap = 0) : cap_(cap > 0 ? cap : 0) {}
    HostGates(const HostGates&) = delete;
    HostGates& operator=(const HostGates&) = delete;

    void SetRequestsPerHost(int cap);
    // The host `host` (a HostKey) is a web archive: at most `requestsAtOnce` (at least 1) requests
    // go to it at once, whatever the cap of the others, and a connection it turns away blocks it
    // (HostSlot::ReportTurnedAway) for `firstBlock`, doubling with each block in a row.
    void TreatAsArchive(const std::string& host, int requestsAtOnce, std::chrono::milliseconds firstBlock);
    // Forgets every host's state (cap halvings, pauses, blocks). The caps themselves stay, and so
    // do the hosts treated as archives.
    void Reset();
    // How many transfers now wait, for a host or before trying again.
    int TransfersWaiting();

    // The host asked for a pause: no request goes to it for `wait` from now (a longer pause asked
    // for earlier stands).
    void PauseHost(const std::string& host, std::chrono::milliseconds wait);
    // Sleeps for `wait`; false when `stopped` is raised first (and WakeWaiters called).
    bool SleepUnlessStopped(std::chrono::milliseconds wait, const std::atomic<bool>& stopped);
    // Any thread, after raising a `stopped` flag: whoever waits on it here returns promptly.
    void WakeWaiters();

private:
    friend class HostSlot;
    using Clock = std::chrono::steady_clock;
    struct Host {
        int inUse = 0;
        int halvings = 0;
        std::uint64_t generation = 0;  // counts the halvings
        Clock::time_point pausedUntil{};
        // An archive's block: no request starts before its end. `blocks` counts the blocks, so
        // that the attempts under way when one began do not begin another; `nextBlock` is the
        // length of the next one in a row (0: the archive's first).
        Clock::time_point blockedUntil{};
        std::uint64_t blocks = 0;
        std::chrono::milliseconds nextBlock{0};
    };
    struct Archive {
        int cap = 1;
        std::chrono::milliseconds firstBlock{0};
    };
    // The cap of `key`'s host, halvings applied; 0: no cap.
    int CapOf(const std::string& key, const Host& host) const;
    const Archive* ArchiveOf(const std::string& key) const;

    Monitor monitor_;
    int cap_ = 0;
    std::uint64_t epoch_ = 1;  // counts the calls of Reset
    int waiting_ = 0;
    std::map<std::string, Host> hosts_;
    std::map<std::string, Archive> archives_;
};

// One request's hold on a slot of its host, let go when it is destroyed. The gates it took the
// slot from must outlive it.
class HostSlot {
public:
    HostSlot() = default;
    ~HostSlot() { Release(); }
    HostSlot(const HostSlot&) = delete;
    HostSlot& operator=(const HostSlot&) = delete;

    // Waits until the host may be asked and one of its slots is free, and takes it. False, with
    // nothing taken, once `stopped` is raised (and WakeWaiters called).
    bool Take(HostGates& gates, const std::string& host, const std::atomic<bool>& stopped);
    void Release();
    // The host answered this request with 429 or 503: its cap is halved, unless it was halved
    // already after this request began.
    void ReportBusy();
    // The host refused or reset this request's connection, or closed it without a reply. An
    // archive is then blocked, unless a block began after this request did (it failed for the same
    // block, which it does not lengthen): the wait until the block ends. Nothing for other hosts.
    std::optional<std::chrono::milliseconds> ReportTurnedAway();
    // The host answered this request: the next block of an archive is its first again, unless a
    // block began after this request did.
    void ReportAnswered();

private:
    HostGates* gates_ = nullptr;
    std::string host_;
    std::uint64_t generation_ = 0;  // the host's halvings when the request began
    std::uint64_t blocks_ = 0;      // the host's blocks when the request began
    std::uint64_t epoch_ = 0;       // which Reset of the gates the slot belongs to
    bool held_ = false;
};

}  // namespace platform
