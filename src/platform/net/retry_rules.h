// Whether a failed attempt is tried again, and after how long: the same for every downloader.
#pragma once

#include <chrono>
#include <optional>

#include "platform/net/url_grabber.h"

namespace platform {

// What a failed attempt said, as far as trying again goes.
struct AttemptFailure {
    long status = 0;         // the status that failed the attempt; 0 when something else did
    bool transient = false;  // the network failed it: refused, reset, cut short, timed out, stalled, or
                             // slower than the rate floor
    std::optional<std::chrono::seconds> retryAfter;  // what the server asked for, if anything
};

struct RetryStep {
    enum class Kind {
        kGiveUp,
        kBackOff,     // wait, then try again
        kRetryAfter,  // the server named the wait: the whole host waits
    };
    Kind kind = Kind::kGiveUp;
    std::chrono::milliseconds wait{};
};

// After `retriesDone` tries beyond the first: 429 and 503 are tried again after the wait they name,
// when it is no longer than the policy's longest. With back-off, transient failures, 408, 500, 502,
// 504, and a 429 or 503 that names no wait are tried again too, after a wait that doubles with each
// try from the first back-off up to the longest; `jitter` in [0, 1) picks where between half that
// wait and all of it, so that clients that failed together do not come back together.
RetryStep NextStep(const RetryPolicy& policy, int retriesDone, const AttemptFailure& failure, double jitter);

}  // namespace platform
