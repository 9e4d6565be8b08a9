// Hands calls from worker threads to the UI thread.
//
// A worker calls `Invoke`, which queues the call and blocks until the UI thread has run it. The UI
// thread runs queued calls with `Pump` (from its event loop, woken through the wake hook) or with
// `RunUntil` (while it waits for a worker to end, running nothing but queued calls). Both may nest:
// a queued call may itself pump the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/handoff/monitor.h"

namespace platform {

class UiQueue {
public:
    // The process's queue, shared by every downloader instance.
    static UiQueue& Instance();

    UiQueue() = default;
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    // Worker side: queues `call`, wakes the UI thread and returns once `call` has run there.
    void Invoke(std::function<void()> call);

    // UI side: runs the calls queued so far; returns how many ran. A call that throws still
    // releases its worker; the exception goes on to the caller.
    std::size_t Pump();

    // UI side: runs queued calls, and otherwise sleeps, until `done()` holds. `done` is tested after
    // every call and after every `Notify`; it must be cheap and safe to call on the UI thread.
    void RunUntil(const std::function<bool()>& done);

    // UI side: runs what is queued; when nothing is, sleeps until a call is queued or `Notify`
    // runs, and runs what came.
    void RunOnce();

    // Any thread: wakes a `RunUntil` so that it tests its condition again.
    void Notify();

    // Called from the worker's thread whenever a call is queued, so that the toolkit's event loop
    // can wake up and pump. Set once, on the UI thread, before any worker starts.
    void SetWakeHook(std::function<void()> hook);

private:
    // A queued call, on the stack of the worker that waits for it.
    struct Pending {
        explicit Pending(std::function<void()> f) : call(std::move(f)) {}
        std::function<void()> call;
        Monitor ran;  // guards `done`
        bool done = false;
    };

    Monitor monitor_;  // guards what follows; notified when a call is queued, or Notify() runs
    std::deque<Pending*> queue_;
    std::uint64_t notifications_ = 0;
    std::function<void()> wakeHook_;
};

}  // namespace platform
