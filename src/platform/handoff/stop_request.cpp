/*
 * Keeps the flag and the table of wakes under one monitor, so that a raise and a registration
 * cannot slip past each other: whichever comes second sees the first.
 */
#include "platform/handoff/stop_request.h"

namespace platform {

void StopRequest::Raise() {
    monitor_.Notify([&] {
        // A repeated raise runs no wake a second time.
        if (raised_) return;
        raised_ = true;
        for (const auto& [id, wake] : wakes_) wake();
    });
}

bool StopRequest::IsRaised() const {
    return monitor_.Locked([&] { return raised_; });
}

void StopRequest::Wait() const {
    monitor_.Await([&] { return raised_; });
}

StopRequest::Wake::Wake(StopRequest& stop, std::function<void()> wake) : stop_(stop) {
    id_ = stop_.monitor_.Locked([&] {
        // Called before the move below empties it.
        if (stop_.raised_) wake();
        const std::uint64_t id = stop_.nextWake_++;
        stop_.wakes_.emplace(id, std::move(wake));
        return id;
    });
}

StopRequest::Wake::~Wake() {
    stop_.monitor_.Locked([&] { stop_.wakes_.erase(id_); });
}

}  // namespace platform
