#include "platform/handoff/monitor.h"

#include <condition_variable>
#include <mutex>

namespace platform {

struct Monitor::State {
    std::mutex mutex;
    std::condition_variable changed;
};

Monitor::Monitor() : state_(std::make_unique<State>()) {}

Monitor::~Monitor() = default;

void Monitor::Lock() { state_->mutex.lock(); }

void Monitor::Unlock() { state_->mutex.unlock(); }

void Monitor::Sleep() {
    // The lock is held by the caller's Hold, which lets go of it: here it is only lent to the wait.
    std::unique_lock lock(state_->mutex, std::adopt_lock);
    state_->changed.wait(lock);
    lock.release();
}

void Monitor::SleepFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex, std::adopt_lock);
    state_->changed.wait_for(lock, timeout);
    lock.release();
}

void Monitor::WakeAll() { state_->changed.notify_all(); }

}  // namespace platform
