// A lock with one condition that threads wait for under it: where the UI thread and the
// downloader's workers (and on Windows, WinINet's own threads) hand work and results to each other.
//
// The Linux build makes it of std::mutex and std::condition_variable. The Windows build uses the
// system's slim lock and condition variable instead: the standard ones of its C++ library come from
// winpthreads, which creates kernel semaphores for each condition variable and signals through
// them, and under Wine every such call is a round trip to the wineserver, a process of its own that
// has to get a processor in turn. A run of small files made several of those per file, and on a
// busy machine they took about as long as the transfers themselves.
#pragma once

#include <chrono>
#include <memory>

namespace platform {

class Monitor {
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Runs `read` under the lock and returns what it returns.
    template <typename Read>
    auto Locked(Read&& read) {
        const Hold hold(*this);
        return read();
    }

    // Makes `change` under the lock and wakes every waiter before letting go of it, so that a
    // waiter that finds its condition met may destroy what holds the monitor at once.
    template <typename Change>
    void Notify(Change&& change) {
        const Hold hold(*this);
        change();
        WakeAll();
    }

    // Sleeps until `ready()`, tested under the lock, holds; then runs `then` under the same hold of
    // the lock and returns what it returns.
    template <typename Ready, typename Then>
    auto Await(Ready&& ready, Then&& then) {
        const Hold hold(*this);
        while (!ready()) Sleep();
        return then();
    }

    template <typename Ready>
    void Await(Ready&& ready) {
        Await(ready, [] {});
    }

    // Sleeps, unless `ready()` holds already, until a notification comes or `timeout` has passed.
    // Returns what `ready()` says then. The caller decides whether to wait again.
    template <typename Ready>
    bool AwaitFor(Ready&& ready, std::chrono::milliseconds timeout) {
        const Hold hold(*this);
        if (!ready()) SleepFor(timeout);
        return ready();
    }

private:
    class Hold {
    public:
        explicit Hold(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
        ~Hold() { monitor_.Unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Monitor& monitor_;
    };

    void Lock();
    void Unlock();
    // Both let go of the lock while asleep and hold it again when they return.
    void Sleep();
    void SleepFor(std::chrono::milliseconds timeout);
    void WakeAll();

    struct State;  // the system's lock and condition variable
    std::unique_ptr<State> state_;
};

}  // namespace platform
