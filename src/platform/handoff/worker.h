// One thread of its own that runs the jobs handed to it, one after another, for as long as its
// owner lives: for the blocking steps a run takes beside the thread that answers (a flush, the wait
// for a folder's turn), without starting a thread for each.
#pragma once

#include <deque>
#include <functional>
#include <thread>

#include "platform/handoff/monitor.h"

namespace platform {

class Worker {
public:
    Worker();
    // Lets the jobs handed over so far end, then ends the thread.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Any thread: queues `job`, which runs on the worker after those queued before it.
    void Post(std::function<void()> job);

private:
    void Run();

    Monitor monitor_;  // guards what follows; notified when a job is queued or the worker is to end
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::thread thread_;  // last: it starts once everything it uses is made
};

}  // namespace platform
