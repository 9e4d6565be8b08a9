// Downloaders whose events a test records, on a queue the test pumps, and a wait for them with a
// deadline that fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/handoff/ui_queue.h"
#include "platform/net/url_grabber.h"

namespace platform::testing {

using Clock = std::chrono::steady_clock;

// The handlers set in the constructor capture this, so the object must stay at one address while
// events can arrive; a list of them has to hold pointers.
struct RecordedGrabber {
    RecordedGrabber(NetworkContext& network, UiQueue& queue) : grabber(network, queue) {
        grabber.SetAgent("JEDI-VCL");
        grabber.SetConnectTimeout(std::chrono::seconds(5));
        grabber.SetStallTimeout(std::chrono::seconds(5));
        grabber.OnProgress = [this](UrlGrabber&, std::int64_t position, std::int64_t, const std::string&, bool&) {
            progress.push_back(position);
        };
        grabber.OnDoneStream = [this](UrlGrabber&, std::string_view text, std::int64_t bytes, const std::string&,
                                      const Response& r) { Done(std::string(text), bytes, r); };
        // In file mode the event carries no text, so body becomes empty and the test reads the
        // file itself.
        grabber.OnDoneFile = [this](UrlGrabber&, const std::string&, std::int64_t bytes, const std::string&,
                                    const Response& r) { Done({}, bytes, r); };
        grabber.OnError = [this](UrlGrabber&, const std::string& text) {
            errors.push_back(text);
            endedAt = Clock::now();
        };
        // One retry adds one entry to each of the three lists, so the same index in all of them
        // means the same retry. It does not count as an end.
        grabber.OnRetry = [this](UrlGrabber&, std::chrono::milliseconds wait, const std::string& reason,
                                 UrlGrabber::RetryCause cause) {
            retries.emplace_back(wait, reason);
            causes.push_back(cause);
            retriedAt.push_back(Clock::now());
        };
    }

    // Clears nothing: before a second transfer the caller resets done and errors, or Ended() holds
    // at once from the first.
    void Start(const std::string& url) {
        ASSERT_TRUE(grabber.SetUrl(url));
        grabber.Start();
    }
    bool Ended() const { return done + errors.size() > 0; }

    UrlGrabber grabber;
    int done = 0;
    std::string body;
    // -1 until a done event comes, which tells that apart from a transfer of 0 bytes such as a
    // 304.
    std::int64_t size = -1;
    Response response;
    std::vector<std::string> errors;
    std::vector<std::int64_t> progress;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> retries;
    std::vector<Clock::time_point> retriedAt;
    std::vector<UrlGrabber::RetryCause> causes;
    Clock::time_point endedAt;

private:
    void Done(std::string text, std::int64_t bytes, const Response& r) {
        body = std::move(text);
        size = bytes;
        response = r;
        ++done;
        endedAt = Clock::now();
    }
};

// Runs `queue` until `done` holds; false when `limit` passed first.
inline bool PumpUntil(UiQueue& queue, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    std::mutex mutex;
    std::condition_variable cv;
    bool over = false;
    // Atomic because the timer thread writes it while the condition given to RunUntil reads it
    // without the mutex.
    std::atomic<bool> expired{false};
    std::thread timer([&] {
        std::unique_lock lock(mutex);
        // False only when the limit passed with over still unset; a spurious wake-up just goes on
        // waiting.
        if (!cv.wait_for(lock, limit, [&] { return over; })) {
            expired = true;
            // Wakes the queue so that RunUntil looks at its condition again even when no event
            // arrives.
            queue.Notify();
        }
    });
    queue.RunUntil([&] { return done() || expired; });
    {
        // Set under the mutex, so the change cannot fall between the timer's check of over and its
        // going to sleep, where the notify would be missed and the join would last until the
        // limit.
        std::lock_guard lock(mutex);
        over = true;
    }
    cv.notify_all();
    // The timer uses locals of this function by reference, and destroying a thread not yet joined
    // ends the program.
    timer.join();
    return !expired;
}

// A retry policy that waits only a few milliseconds between tries.
inline RetryPolicy QuickBackOff(int retries) {
    // Fields not set here keep the defaults of RetryPolicy.
    RetryPolicy policy;
    policy.retries = retries;
    policy.backOff = true;
    policy.firstBackOff = std::chrono::milliseconds(5);
    policy.maxBackOff = std::chrono::milliseconds(20);
    return policy;
}

}  // namespace platform::testing
