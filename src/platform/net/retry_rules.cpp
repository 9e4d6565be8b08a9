/*
 * Sorts a failed attempt into giving up, backing off or waiting as the server asked. It keeps no
 * state: the caller counts the retries and supplies the jitter.
 */
#include "platform/net/retry_rules.h"

#include <algorithm>

namespace platform {
namespace {

using std::chrono::milliseconds;

bool AsksForPause(long status) { return status == 429 || status == 503; }

bool IsTransientStatus(long status) { return status == 408 || status == 500 || status == 502 || status == 504; }

milliseconds BackOff(const RetryPolicy& policy, int retriesDone, double jitter) {
    milliseconds wait = policy.firstBackOff;
    // Doubling stops once the cap is reached, however many retries are done: 500 ms capped at 3000
    // goes 1000, 2000, 4000 after three, then is cut to 3000.
    for (int i = 0; i < retriesDone && wait < policy.maxBackOff; ++i) wait *= 2;
    wait = std::min(wait, policy.maxBackOff);
    const double share = 0.5 + std::clamp(jitter, 0.0, 1.0) / 2;
    return milliseconds(static_cast<milliseconds::rep>(static_cast<double>(wait.count()) * share));
}

}  // namespace

RetryStep NextStep(const RetryPolicy& policy, int retriesDone, const AttemptFailure& failure, double jitter) {
    // An empty step means giving up, its default kind.
    if (retriesDone >= policy.retries) return {};
    if (AsksForPause(failure.status) && failure.retryAfter) {
        // Too long a wait ends the retries; it is neither shortened nor replaced by back-off.
        if (*failure.retryAfter > policy.longestWait) return {};
        return {RetryStep::Kind::kRetryAfter, *failure.retryAfter};
    }
    const bool transient = failure.transient || AsksForPause(failure.status) || IsTransientStatus(failure.status);
    if (!policy.backOff || !transient) return {};
    return {RetryStep::Kind::kBackOff, BackOff(policy, retriesDone, jitter)};
}

}  // namespace platform
