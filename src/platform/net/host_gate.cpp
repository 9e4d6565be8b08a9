#include "platform/net/host_gate.h"

#include <algorithm>
#include <map>

#include "platform/handoff/monitor.h"
#include "platform/text/ascii.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// While a host's slots are all taken, a waiter looks again at least this often. The release of a
// slot wakes it at once; this only bounds the cost of a wake-up that came between two looks.
constexpr milliseconds kLongestNap{1000};

struct Host {
    int inUse = 0;
    int halvings = 0;
    std::uint64_t generation = 0;  // counts the halvings
    Clock::time_point pausedUntil{};
};

// Every downloader's waits go through one monitor, which Stop notifies; the state lives until the
// process ends, as a worker may still let go of a slot while static objects go.
struct Gates {
    Monitor monitor;
    int cap = 0;
    std::uint64_t epoch = 1;
    int waiting = 0;
    std::map<std::string, Host> hosts;

    int CapOf(const Host& host) const { return std::max(1, cap >> host.halvings); }
};

Gates& TheGates() {
    static Gates* const gates = new Gates;
    return *gates;
}

}  // namespace

void SetRequestsPerHost(int cap) {
    Gates& g = TheGates();
    g.monitor.Notify([&] { g.cap = std::max(cap, 0); });
}

void ResetHostGates() {
    Gates& g = TheGates();
    g.monitor.Notify([&] {
        g.hosts.clear();
        ++g.epoch;
    });
}

std::string HostKey(const UrlParts& address, int defaultPort) {
    std::string port = address.port;
    if (port.empty()) port = defaultPort != 0 ? std::to_string(defaultPort) : address.https ? "443" : "80";
    std::string host;
    for (char c : address.host) host += FoldAscii(c);
    return (address.https ? "https://" : "http://") + host + ":" + port;
}

bool HostSlot::Take(const std::string& host, const std::atomic<bool>& stopped) {
    Release();
    Gates& g = TheGates();
    milliseconds nap{0};
    // Asked again once it has said yes: it must not take a second slot.
    const auto tryTake = [&] {
        if (held_ || stopped) return true;
        Host& h = g.hosts[host];
        const Clock::time_point now = Clock::now();
        if (now < h.pausedUntil) {
            nap = std::chrono::ceil<milliseconds>(h.pausedUntil - now);
            return false;
        }
        if (g.cap > 0 && h.inUse >= g.CapOf(h)) {
            nap = kLongestNap;
            return false;
        }
        ++h.inUse;
        host_ = host;
        generation_ = h.generation;
        epoch_ = g.epoch;
        held_ = true;
        return true;
    };
    // Each look computes how long to sleep before the next; a slot let go, a pause or Stop wakes
    // the sleeper earlier.
    if (g.monitor.Locked(tryTake)) return held_;
    g.monitor.Locked([&] { ++g.waiting; });
    while (!g.monitor.AwaitFor(tryTake, nap)) {
    }
    g.monitor.Locked([&] { --g.waiting; });
    return held_;
}

void HostSlot::Release() {
    if (!held_) return;
    held_ = false;
    Gates& g = TheGates();
    g.monitor.Notify([&] {
        if (epoch_ == g.epoch) --g.hosts[host_].inUse;
    });
}

void HostSlot::ReportBusy() {
    if (!held_) return;
    Gates& g = TheGates();
    g.monitor.Notify([&] {
        if (epoch_ != g.epoch) return;
        Host& h = g.hosts[host_];
        // Requests that began before the last halving were sent at the old rate; their answers
        // say nothing of the new one.
        if (g.cap == 0 || h.generation != generation_ || g.CapOf(h) == 1) return;
        ++h.halvings;
        ++h.generation;
    });
}

void PauseHost(const std::string& host, milliseconds wait) {
    Gates& g = TheGates();
    g.monitor.Notify([&] {
        Host& h = g.hosts[host];
        h.pausedUntil = std::max(h.pausedUntil, Clock::now() + wait);
    });
}

bool SleepUnlessStopped(milliseconds wait, const std::atomic<bool>& stopped) {
    Gates& g = TheGates();
    const Clock::time_point until = Clock::now() + wait;
    g.monitor.Locked([&] { ++g.waiting; });
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (stopped || now >= until) break;
        g.monitor.AwaitFor([&] { return stopped.load(); }, std::chrono::ceil<milliseconds>(until - now));
    }
    g.monitor.Locked([&] { --g.waiting; });
    return !stopped;
}

int TransfersWaiting() {
    Gates& g = TheGates();
    return g.monitor.Locked([&] { return g.waiting; });
}

void WakeHostWaiters() {
    Gates& g = TheGates();
    g.monitor.Notify([] {});
}

}  // namespace platform
