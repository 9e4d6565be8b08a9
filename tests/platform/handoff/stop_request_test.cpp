// The one stop request: a raise reaches a wait on an event queue at once through its wake, and a
// wake registered after the raise runs at once; the worker runs its jobs in order on one thread.
#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/handoff/worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(StopRequest, ARaiseEndsAQueueWaitThroughItsWake) {
    StopRequest stop;
    UiQueue queue;
    const StopRequest::Wake wake(stop, [&queue] { queue.Notify(); });
    std::thread raiser([&stop] { stop.Raise(); });
    // Without the wake the queue would sleep on: nothing is ever queued on it.
    queue.RunUntil([&stop] { return stop.IsRaised(); });
    raiser.join();
    EXPECT_TRUE(stop.IsRaised());
}

TEST(StopRequest, AWakeAfterTheRaiseRunsAtOnceAndAnEndedWakeNever) {
    StopRequest stop;
    int woken = 0;
    { const StopRequest::Wake ended(stop, [&woken] { ++woken; }); }
    stop.Raise();
    EXPECT_EQ(woken, 0);
    const StopRequest::Wake late(stop, [&woken] { ++woken; });
    EXPECT_EQ(woken, 1);
    stop.Raise();  // a second raise wakes nobody again
    EXPECT_EQ(woken, 1);
    stop.Wait();   // returns at once
}

TEST(Worker, RunsItsJobsInOrderOnOneThreadOfItsOwn) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        Worker worker;
        for (int i = 0; i < 5; ++i) {
            worker.Post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }  // the jobs handed over all run before the worker ends
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(threads.size(), 5u);
    for (const auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace platform
