#include "platform/net/ui_queue.h"


namespace platform {

UiQueue& UiQueue::instance() {
    static UiQueue queue;
    return queue;
}

void UiQueue::setWakeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

void UiQueue::invoke(std::function<void()> call) {
    Pending pending(std::move(call));
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&pending);
        hook = wakeHook_;
    }
    uiWake_.notify_all();
    if (hook) hook();

    // The wait touches only the call's own state: once the call has run, the queue itself may be
    // gone (its owner may end the moment the UI thread is done with it).
    std::unique_lock lock(pending.mutex);
    pending.ran.wait(lock, [&] { return pending.done; });
}

std::size_t UiQueue::pump() {
    std::size_t ran = 0;
    for (;;) {
        Pending* pending = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return ran;
            pending = queue_.front();
            queue_.pop_front();
        }
        // The call runs without the lock held, so that it may queue, pump or wait in turn. The
        // worker is released whatever way the call ends, an exception included.
        struct MarkDone {
            Pending& pending;
            ~MarkDone() {
                // Notified under the lock: the worker cannot return, and end `pending`, before the
                // lock is released, and nothing touches `pending` after that.
                std::lock_guard lock(pending.mutex);
                pending.done = true;
                pending.ran.notify_all();
            }
        } markDone{*pending};
        pending->call();
        ++ran;
    }
}

void UiQueue::notify() {
    {
        std::lock_guard lock(mutex_);
        ++notifications_;
    }
    uiWake_.notify_all();
}

void UiQueue::runOnce() {
    std::uint64_t seen;
    {
        std::lock_guard lock(mutex_);
        seen = notifications_;
    }
    if (pump() > 0) return;
    {
        std::unique_lock lock(mutex_);
        uiWake_.wait(lock, [&] { return !queue_.empty() || notifications_ != seen; });
    }
    pump();
}

void UiQueue::runUntil(const std::function<bool()>& done) {
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = notifications_;
        }
        pump();
        if (done()) return;
        std::unique_lock lock(mutex_);
        uiWake_.wait(lock, [&] { return !queue_.empty() || notifications_ != seen; });
    }
}

}  // namespace platform
