#include "platform/ui/application.h"

#include "platform/handoff/ui_queue.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace platform::ui {
namespace {

// Calls handed over from worker threads run on the UI thread, which they wake from its wait.
TEST(Application, WorkerCallsWakeTheWaitingUiThread) {
    const std::thread::id uiThread = std::this_thread::get_id();
    constexpr int kWorkers = 4;
    constexpr int kCallsEach = 50;
    int ran = 0;  // touched on the UI thread only
    bool allOnUiThread = true;

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kCallsEach; ++i)
                UiQueue::Instance().Invoke([&] {
                    allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
                    ++ran;
                });
        });

    EXPECT_TRUE(uitest::WaitUntil([&] { return ran == kWorkers * kCallsEach; })) << "ran " << ran;
    // Release any worker still blocked, so that a failure does not hang the join.
    while (ran < kWorkers * kCallsEach) UiQueue::Instance().RunUntil([&] { return ran == kWorkers * kCallsEach; });
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(allOnUiThread);
}

// A waker called from another thread runs on the UI thread, and wakes it from its wait.
TEST(Application, WakerRunsOnTheUiThreadWhenCalledFromOtherThreads) {
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> wakes{0};
    std::atomic<bool> allOnUiThread{true};
    const std::function<void()> wake = uitest::App().MakeWaker([&] {
        if (std::this_thread::get_id() != uiThread) allOnUiThread = false;
        ++wakes;
    });

    std::thread([&] { wake(); }).join();
    EXPECT_TRUE(uitest::WaitUntil([&] { return wakes > 0; }));
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(allOnUiThread);
}

// A burst of calls made while the UI thread is busy runs the wake once; a call made after the wake
// has run runs it again.
TEST(Application, ABurstOfWakesRunsOnceAndALaterWakeRunsAgain) {
    std::atomic<int> wakes{0};
    const std::function<void()> wake = uitest::App().MakeWaker([&] { ++wakes; });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) wake();
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(uitest::WaitUntil([&] { return wakes > 0; }));
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    EXPECT_EQ(wakes, 1);

    std::thread([&] { wake(); }).join();
    EXPECT_TRUE(uitest::WaitUntil([&] { return wakes == 2; })) << "wakes " << wakes;
}

// A call made while the wake runs (a worker queuing its event as the UI thread empties the queue)
// is not lost: the wake runs again.
TEST(Application, AWakeAskedForWhileTheWakeRunsRunsAgain) {
    int wakes = 0;
    std::function<void()> wake;
    wake = uitest::App().MakeWaker([&] {
        if (++wakes == 1) std::thread([&] { wake(); }).join();
    });
    std::thread([&] { wake(); }).join();
    EXPECT_TRUE(uitest::WaitUntil([&] { return wakes == 2; })) << "wakes " << wakes;
}

}  // namespace
}  // namespace platform::ui
