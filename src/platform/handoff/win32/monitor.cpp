// The monitor on the system's slim reader/writer lock and condition variable (see monitor.h for why
// not the C++ library's own), always taken exclusively.
#include "platform/handoff/monitor.h"

#include <windows.h>

#include <algorithm>

namespace platform {

struct Monitor::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

Monitor::Monitor() : state_(std::make_unique<State>()) {}

Monitor::~Monitor() = default;

void Monitor::Lock() { ::AcquireSRWLockExclusive(&state_->lock); }

void Monitor::Unlock() { ::ReleaseSRWLockExclusive(&state_->lock); }

void Monitor::Sleep() { ::SleepConditionVariableSRW(&state_->changed, &state_->lock, INFINITE, 0); }

void Monitor::SleepFor(std::chrono::milliseconds timeout) {
    // INFINITE is a count of milliseconds as well; a finite timeout stays below it.
    const auto milliseconds = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1);
    ::SleepConditionVariableSRW(&state_->changed, &state_->lock, static_cast<DWORD>(milliseconds), 0);
}

void Monitor::WakeAll() { ::WakeAllConditionVariable(&state_->changed); }

}  // namespace platform
