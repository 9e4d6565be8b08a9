#include "platform/net/host_gate.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// While a host's slots are all taken, a waiter looks again at least this often. The release of a
// slot wakes it at once; this only bounds the cost of a wake-up that came between two looks.
constexpr milliseconds kLongestNap{1000};

}  // namespace

std::string HostKey(const UrlParts& address, int defaultPort) {
    std::string port = address.port;
    if (port.empty()) port = defaultPort != 0 ? std::to_string(defaultPort) : address.https ? "443" : "80";
    std::string host;
    for (char c : address.host) host += FoldAscii(c);
    return (address.https ? "https://" : "http://") + host + ":" + port;
}

int HostGates::CapOf(const Host& host) const { return std::max(1, cap_ >> host.halvings); }

void HostGates::SetRequestsPerHost(int cap) {
    monitor_.Notify([&] { cap_ = std::max(cap, 0); });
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
        if (now < h.pausedUntil) {
            nap = std::chrono::ceil<milliseconds>(h.pausedUntil - now);
            return false;
        }
        if (g.cap_ > 0 && h.inUse >= g.CapOf(h)) {
            nap = kLongestNap;
            return false;
        }
        ++h.inUse;
        gates_ = &g;
        host_ = host;
        generation_ = h.generation;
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
        if (g.cap_ == 0 || h.generation != generation_ || g.CapOf(h) == 1) return;
        ++h.halvings;
        ++h.generation;
    });
}

}  // namespace platform
