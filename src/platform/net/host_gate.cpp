#include "platform/net/host_gate.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// While a host's slots are all taken, a waiter looks again at least this often. The release of a
// slot wakes it at once; this only bounds the cost of a wake-up that came between two looks.
constexpr milliseconds kLongestNap{1000};
// Blocks in a row stop doubling here: a day is past any wait a transfer accepts, and the doubling
// must not overflow however long an archive keeps turning connections away.
constexpr milliseconds kLongestBlock{24 * 3600 * 1000};

}  // namespace

std::string HostKey(const UrlParts& address, int defaultPort) {
    std::string port = address.port;
    if (port.empty()) port = defaultPort != 0 ? std::to_string(defaultPort) : address.https ? "443" : "80";
    std::string host;
    for (char c : address.host) host += FoldAscii(c);
    return (address.https ? "https://" : "http://") + host + ":" + port;
}

const HostGates::Archive* HostGates::ArchiveOf(const std::string& key) const {
    const auto found = archives_.find(key);
    return found == archives_.end() ? nullptr : &found->second;
}

int HostGates::CapOf(const std::string& key, const Host& host) const {
    const Archive* archive = ArchiveOf(key);
    const int cap = archive != nullptr ? archive->cap : cap_;
    return cap == 0 ? 0 : std::max(1, cap >> host.halvings);
}

void HostGates::SetRequestsPerHost(int cap) {
    monitor_.Notify([&] { cap_ = std::max(cap, 0); });
}

void HostGates::TreatAsArchive(const std::string& host, int requestsAtOnce, milliseconds firstBlock) {
    // An archive is never asked without a bound: a cap of 0 would lift the very limit it needs.
    monitor_.Notify([&] { archives_[host] = {std::max(requestsAtOnce, 1), std::max(firstBlock, milliseconds(0))}; });
}

void HostGates::Reset() {
    monitor_.Notify([&] {
        hosts_.clear();
        ++epoch_;
    });
}

int HostGates::TransfersWaiting() {
    return monitor_.Locked([&] { return waiting_; });
}

void HostGates::PauseHost(const std::string& host, milliseconds wait) {
    monitor_.Notify([&] {
        Host& h = hosts_[host];
        h.pausedUntil = std::max(h.pausedUntil, Clock::now() + wait);
    });
}

bool HostGates::SleepUnlessStopped(milliseconds wait, const std::atomic<bool>& stopped) {
    const Clock::time_point until = Clock::now() + wait;
    monitor_.Locked([&] { ++waiting_; });
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (stopped || now >= until) break;
        monitor_.AwaitFor([&] { return stopped.load(); }, std::chrono::ceil<milliseconds>(until - now));
    }
    monitor_.Locked([&] { --waiting_; });
    return !stopped;
}

void HostGates::WakeWaiters() {
    monitor_.Notify([] {});
}

bool HostSlot::Take(HostGates& gates, const std::string& host, const std::atomic<bool>& stopped) {
    Release();
    HostGates& g = gates;
    milliseconds nap{0};
    // Asked again once it has said yes: it must not take a second slot.
    const auto tryTake = [&] {
        if (held_ || stopped) return true;
        HostGates::Host& h = g.hosts_[host];
        const HostGates::Clock::time_point now = HostGates::Clock::now();
        if (const HostGates::Clock::time_point until = std::max(h.pausedUntil, h.blockedUntil); now < until) {
            nap = std::chrono::ceil<milliseconds>(until - now);
            return false;
        }
        if (const int cap = g.CapOf(host, h); cap > 0 && h.inUse >= cap) {
            nap = kLongestNap;
            return false;
        }
        ++h.inUse;
        gates_ = &g;
        host_ = host;
        generation_ = h.generation;
        blocks_ = h.blocks;
        epoch_ = g.epoch_;
        held_ = true;
        return true;
    };
    // Each look computes how long to sleep before the next; a slot let go, a pause or Stop wakes
    // the sleeper earlier.
    if (g.monitor_.Locked(tryTake)) return held_;
    g.monitor_.Locked([&] { ++g.waiting_; });
    while (!g.monitor_.AwaitFor(tryTake, nap)) {
    }
    g.monitor_.Locked([&] { --g.waiting_; });
    return held_;
}

void HostSlot::Release() {
    if (!held_) return;
    held_ = false;
    HostGates& g = *gates_;
    g.monitor_.Notify([&] {
        if (epoch_ == g.epoch_) --g.hosts_[host_].inUse;
    });
}

void HostSlot::ReportBusy() {
    if (!held_) return;
    HostGates& g = *gates_;
    g.monitor_.Notify([&] {
        if (epoch_ != g.epoch_) return;
        HostGates::Host& h = g.hosts_[host_];
        // Requests that began before the last halving were sent at the old rate; their answers
        // say nothing of the new one.
        const int cap = g.CapOf(host_, h);
        if (cap == 0 || h.generation != generation_ || cap == 1) return;
        ++h.halvings;
        ++h.generation;
    });
}

std::optional<milliseconds> HostSlot::ReportTurnedAway() {
    if (!held_) return std::nullopt;
    HostGates& g = *gates_;
    std::optional<milliseconds> wait;
    g.monitor_.Notify([&] {
        const HostGates::Archive* archive = g.ArchiveOf(host_);
        if (archive == nullptr) return;
        HostGates::Host& h = g.hosts_[host_];
        const HostGates::Clock::time_point now = HostGates::Clock::now();
        // An attempt that began before the latest block was turned away by that block: the block
        // stands as it is. (After a Reset the counts say nothing: a block still running stands.)
        const bool sameBlock = epoch_ == g.epoch_ ? h.blocks != blocks_ : now < h.blockedUntil;
        if (sameBlock) {
            wait = std::max(std::chrono::ceil<milliseconds>(h.blockedUntil - now), milliseconds(0));
            return;
        }
        const milliseconds block = h.nextBlock > milliseconds(0) ? h.nextBlock : archive->firstBlock;
        h.blockedUntil = std::max(h.blockedUntil, now + block);
        ++h.blocks;
        h.nextBlock = block >= kLongestBlock ? block : std::min(block * 2, kLongestBlock);
        wait = block;
    });
    return wait;
}

void HostSlot::ReportAnswered() {
    if (!held_) return;
    HostGates& g = *gates_;
    g.monitor_.Locked([&] {
        if (epoch_ != g.epoch_ || g.ArchiveOf(host_) == nullptr) return;
        HostGates::Host& h = g.hosts_[host_];
        // An answer to a request sent before the latest block says nothing of whether it is over.
        if (h.blocks == blocks_) h.nextBlock = milliseconds(0);
    });
}

}  // namespace platform
