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

// Makes the change once the waiter has tested its condition and found it unmet. The waiter tests
// it under the lock and lets go of the lock only as it falls asleep, so by the time the lock is
// ours again it sleeps, and only the notification can wake it.
void ChangeOnceAsleep(const std::shared_ptr<Shared>& shared, int value) {
    while (shared->monitor.Locked([&] { return shared->looks; }) == 0) std::this_thread::yield();
    shared->monitor.Notify([&] { shared->value = value; });
}

// Runs `wait` on a thread of its own and returns its result, or nothing when it has not returned
// within a generous deadline. A wait that never ends then fails its test instead of hanging it: the
// thread is let go, holding what it uses.
template <typename Wait>
auto WithinDeadline(Wait wait) -> std::optional<decltype(wait())> {
    using Result = decltype(wait());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    std::thread([promise, wait] { promise->set_value(wait()); }).detach();
    if (result.wait_for(60s) != std::future_status::ready) return std::nullopt;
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
