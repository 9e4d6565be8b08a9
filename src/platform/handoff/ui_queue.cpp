#include "platform/handoff/ui_queue.h"


namespace platform {

UiQueue& UiQueue::Instance() {
    static UiQueue queue;
    return queue;
}

void UiQueue::SetWakeHook(std::function<void()> hook) {
    monitor_.Locked([&] { wakeHook_ = std::move(hook); });
}

void UiQueue::Invoke(std::function<void()> call) {
    Pending pending(std::move(call));
    std::function<void()> hook;
    monitor_.Notify([&] {
        queue_.push_back(&pending);
        hook = wakeHook_;
    });
    if (hook) hook();

    // The wait touches only the call's own state: once the call has run, the queue itself may be
    // gone (its owner may end the moment the UI thread is done with it).
    pending.ran.Await([&] { return pending.done; });
}

std::size_t UiQueue::Pump() {
    std::size_t ran = 0;
    for (;;) {
        Pending* const pending = monitor_.Locked([&]() -> Pending* {
            if (queue_.empty()) return nullptr;
            Pending* const front = queue_.front();
            queue_.pop_front();
            return front;
        });
        if (pending == nullptr) return ran;
        // The call runs without the lock held, so that it may queue, pump or wait in turn. The
        // worker is released whatever way the call ends, an exception included.
        struct MarkDone {
            Pending& pending;
            ~MarkDone() {
                // Notified under the lock: the worker cannot return, and end `pending`, before the
                // lock is released, and nothing touches `pending` after that.
                pending.ran.Notify([&] { pending.done = true; });
            }
        } markDone{*pending};
        pending->call();
        ++ran;
    }
}

void UiQueue::Notify() {
    monitor_.Notify([&] { ++notifications_; });
}

void UiQueue::RunOnce() {
    const std::uint64_t seen = monitor_.Locked([&] { return notifications_; });
    if (Pump() > 0) return;
    monitor_.Await([&] { return !queue_.empty() || notifications_ != seen; });
    Pump();
}

void UiQueue::RunUntil(const std::function<bool()>& done) {
    for (;;) {
        const std::uint64_t seen = monitor_.Locked([&] { return notifications_; });
        Pump();
        if (done()) return;
        monitor_.Await([&] { return !queue_.empty() || notifications_ != seen; });
    }
}

}  // namespace platform
