#include "platform/handoff/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(UiQueueTest, WorkerWaitsUntilTheUiThreadHasRunItsCall) {
    UiQueue queue;
    std::promise<void> queued;
    queue.SetWakeHook([&] { queued.set_value(); });
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        queue.Invoke([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // Once the call is queued, and before it runs, the worker must still be waiting.
    ASSERT_EQ(queued.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(returned) << "invoke returned before the UI thread ran the call";

    queue.RunUntil([&] { return ranOn != std::thread::id(); });
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(UiQueueTest, WakeHookFiresForEveryQueuedCall) {
    UiQueue queue;
    std::atomic<int> wakes{0};
    queue.SetWakeHook([&] { ++wakes; });
    int ran = 0;
    std::thread worker([&] {
        queue.Invoke([&] { ++ran; });
        queue.Invoke([&] { ++ran; });
    });
    queue.RunUntil([&] { return ran == 2; });
    worker.join();
    EXPECT_EQ(wakes, 2);
}

TEST(UiQueueTest, NestedPumpRunsCallsQueuedWhileACallRuns) {
    UiQueue queue;
    std::atomic<bool> innerDone{false};
    std::thread outerWorker, innerWorker;
    bool outerDone = false;
    outerWorker = std::thread([&] {
        queue.Invoke([&] {
            // The outer call starts another worker and waits for it by pumping the same queue,
            // as a done handler that fetches more files does.
            innerWorker = std::thread([&] { queue.Invoke([&] { innerDone = true; }); });
            queue.RunUntil([&] { return innerDone.load(); });
            outerDone = true;
        });
    });
    queue.RunUntil([&] { return outerDone; });
    outerWorker.join();
    innerWorker.join();
    EXPECT_TRUE(innerDone);
}

}  // namespace
}  // namespace platform
