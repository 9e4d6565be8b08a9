// Waiting in tests that run the program's event loop: for a condition, with a deadline, and for the
// events already queued to be handled. Built on the application's own interface, so the same test
// source waits the same way on every system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ui/application.h"

namespace testsupport {

// How long a test waits for the system before it calls it a hang: long enough for any loaded
// machine (every test program at once, other builds beside them), since a deadline only catches a
// hang and a condition that holds ends the wait at once.
inline constexpr int kHangMilliseconds = 120000;

// Handles `application`'s events until `done` holds; false when `milliseconds` passed first. A
// ticker thread wakes the loop now and then, so that a lost wake fails the test instead of
// hanging it.
inline bool WaitUntil(platform::ui::Application& application, const std::function<bool()>& done,
                      int milliseconds = kHangMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const std::function<void()> wake = application.MakeWaker([] {});
    std::mutex mutex;
    std::condition_variable over;
    bool finished = false;
    std::thread ticker([&] {
        std::unique_lock lock(mutex);
        while (!over.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) wake();
    });
    bool held = true;
    while (!done()) {
        if (Clock::now() > deadline) {
            held = false;
            break;
        }
        application.WaitForMessages();
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    over.notify_all();
    ticker.join();
    return held;
}

// Posts a marker behind every event already queued and handles events until it comes round: the
// way a test shows that something did not happen, without sleeping. False when the marker did not
// arrive within `milliseconds`.
inline bool HandleQueuedEvents(platform::ui::Application& application, int milliseconds = kHangMilliseconds) {
    bool arrived = false;
    application.MakeWaker([&arrived] { arrived = true; })();
    return WaitUntil(application, [&arrived] { return arrived; }, milliseconds);
}

}  // namespace testsupport
