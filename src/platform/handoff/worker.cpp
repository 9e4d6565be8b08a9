/*
 * Runs posted jobs in order on a single thread, which sleeps on the monitor while the queue is
 * empty.
 */
#include "platform/handoff/worker.h"

namespace platform {

Worker::Worker() : thread_([this] { Run(); }) {}

Worker::~Worker() {
    monitor_.Notify([&] { ending_ = true; });
    thread_.join();
}

void Worker::Post(std::function<void()> job) {
    monitor_.Notify([&] { jobs_.push_back(std::move(job)); });
}

void Worker::Run() {
    for (;;) {
        std::function<void()> job = monitor_.Await([&] { return !jobs_.empty() || ending_; },
                                                   [&]() -> std::function<void()> {
                                                       // The queue is looked at before the end: with two
                                                       // jobs left when the destructor sets `ending_`, both
                                                       // still run, and only then does the empty function
                                                       // end Run.
                                                       if (jobs_.empty()) return nullptr;
                                                       std::function<void()> next = std::move(jobs_.front());
                                                       jobs_.pop_front();
                                                       return next;
                                                   });
        if (!job) return;
        // Runs with the lock released, so that Post need not wait for it.
        job();
    }
}

}  // namespace platform
