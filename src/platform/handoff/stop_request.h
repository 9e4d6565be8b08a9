// One request to stop, shared by everything a run is made of: the window's close, the end
// requests from outside (signals, a closing console) in the batch mode and the end of the serving.
// Whoever waits on something other than the request itself (an event queue, a lock's turn)
// registers a wake, so that a stop reaches it at once instead of at its next look.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/handoff/monitor.h"

namespace platform {

class StopRequest {
public:
    StopRequest() = default;
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Any thread: the request holds from now on, and every wake registered runs, on this thread.
    void Raise();
    bool IsRaised() const;
    // Sleeps until the request is raised.
    void Wait() const;

    // While it lives, a raise of `stop` runs `wake` (at once, when it was raised already). The wake
    // runs under the request's lock, so that it never runs after its Wake has ended: it must be
    // quick and must not touch the request.
    class Wake {
    public:
        Wake(StopRequest& stop, std::function<void()> wake);
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

    private:
        StopRequest& stop_;
        std::uint64_t id_;
    };

private:
    mutable Monitor monitor_;  // guards what follows; notified when the request is raised
    bool raised_ = false;
    std::uint64_t nextWake_ = 0;
    std::map<std::uint64_t, std::function<void()>> wakes_;
};

}  // namespace platform
