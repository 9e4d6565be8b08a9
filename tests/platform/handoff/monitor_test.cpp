#include "platform/handoff/monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace platform {
namespace {

using namespace std::chrono_literals;

// What the waits share. It lives on the heap, held by every thread that uses it.
struct Shared {
    Monitor monitor;
    int value = 0;
    int looks = 0;  // how often a waiter has tested its condition, under the lock
};

// How long a wait may take before the test calls it a hang.
constexpr auto kDeadline = 60s;

// Makes the change once the waiter has tested its condition and found it unmet. The waiter tests
// it under the lock and lets go of the lock only as it falls asleep, so by the time the lock is
// ours again it sleeps, and only the notification can wake it. A waiter that has not looked by the
// deadline gets no change, and its own deadline fails the test instead of a hang.
void ChangeOnceAsleep(const std::shared_ptr<Shared>& shared, int value) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (shared->monitor.Locked([&] { return shared->looks; }) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::yield();
    }
    shared->monitor.Notify([&] { shared->value = value; });
}

// Runs `wait` on a thread of its own and returns its result, or nothing when it has not returned
// within a generous deadline. A wait that never ends then fails its test instead of hanging it: only
// then is the thread let go, holding what it uses. A thread that returned is joined, never left to
// end detached: under Wine, on a loaded machine, a winpthreads thread ending detached while the
// next one starts held that one up for minutes, or crashed it.
template <typename Wait>
auto WithinDeadline(Wait wait) -> std::optional<decltype(wait())> {
    using Result = decltype(wait());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    std::thread waiter([promise, wait] { promise->set_value(wait()); });
    if (result.wait_for(kDeadline) != std::future_status::ready) {
        waiter.detach();
        return std::nullopt;
    }
    waiter.join();
    return result.get();
}

TEST(MonitorTest, NotifyHandsAChangeToAWaiterOnAnotherThread) {
    const auto shared = std::make_shared<Shared>();
    std::thread changer([shared] { ChangeOnceAsleep(shared, 7); });
    const std::optional<int> taken = WithinDeadline([shared] {
        return shared->monitor.Await([&] { return ++shared->looks, shared->value != 0; },
                                     [&] { return std::exchange(shared->value, 0); });
    });
    changer.join();
    ASSERT_TRUE(taken.has_value()) << "the waiter was never woken";
    EXPECT_EQ(*taken, 7);
    EXPECT_EQ(shared->monitor.Locked([&] { return shared->value; }), 0);
}

TEST(MonitorTest, TimedWaitEndsOnNotifyOrTimeoutAndNeverSleepsWhenReady) {
    const auto shared = std::make_shared<Shared>();
    const std::optional<bool> timedOut =
        WithinDeadline([shared] { return shared->monitor.AwaitFor([] { return false; }, 10ms); });
    ASSERT_TRUE(timedOut.has_value()) << "the timeout was not kept";
    EXPECT_FALSE(*timedOut);

    const std::optional<bool> ready =
        WithinDeadline([shared] { return shared->monitor.AwaitFor([] { return true; }, 1h); });
    ASSERT_TRUE(ready.has_value()) << "it slept with its condition met";
    EXPECT_TRUE(*ready);

    std::thread changer([shared] { ChangeOnceAsleep(shared, 1); });
    const std::optional<bool> woken = WithinDeadline(
        [shared] { return shared->monitor.AwaitFor([&] { return ++shared->looks, shared->value != 0; }, 1h); });
    changer.join();
    ASSERT_TRUE(woken.has_value()) << "the notification did not end the wait";
    EXPECT_TRUE(*woken);
}

}  // namespace
}  // namespace platform
