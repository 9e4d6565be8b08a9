#include "platform/net/retry_rules.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Kind = RetryStep::Kind;

RetryPolicy Policy(bool backOff) {
    RetryPolicy policy;
    policy.retries = 3;
    policy.backOff = backOff;
    policy.longestWait = 60s;
    return policy;
}

// Which failures are tried again, with and without back-off, and which never are.
TEST(RetryRules, WhatIsTriedAgain) {
    const struct {
        const char* name;
        AttemptFailure failure;
        Kind withBackOff;
        Kind without;
    } cases[] = {
        {"429 with Retry-After", {429, false, 5s}, Kind::kRetryAfter, Kind::kRetryAfter},
        {"503 with Retry-After", {503, false, 0s}, Kind::kRetryAfter, Kind::kRetryAfter},
        {"429 without Retry-After", {429, false, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"503 without Retry-After", {503, false, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"Retry-After beyond the longest wait", {503, false, 61s}, Kind::kGiveUp, Kind::kGiveUp},
        {"408", {408, false, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"500", {500, false, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"502", {502, false, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"504", {504, false, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"connection failed", {0, true, std::nullopt}, Kind::kBackOff, Kind::kGiveUp},
        {"404", {404, false, std::nullopt}, Kind::kGiveUp, Kind::kGiveUp},
        {"403 with Retry-After", {403, false, 5s}, Kind::kGiveUp, Kind::kGiveUp},
        {"401", {401, false, std::nullopt}, Kind::kGiveUp, Kind::kGiveUp},
        {"501", {501, false, std::nullopt}, Kind::kGiveUp, Kind::kGiveUp},
        {"a rule broken", {0, false, std::nullopt}, Kind::kGiveUp, Kind::kGiveUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextStep(Policy(true), 0, c.failure, 0.5).kind, c.withBackOff);
        EXPECT_EQ(NextStep(Policy(false), 0, c.failure, 0.5).kind, c.without);
        // Once the tries are used up, nothing is tried again.
        EXPECT_EQ(NextStep(Policy(true), 3, c.failure, 0.5).kind, Kind::kGiveUp);
    }
    EXPECT_EQ(NextStep(Policy(false), 1, {429, false, 7s}, 0.5).wait, 7s);
    EXPECT_EQ(NextStep(Policy(false), 0, {429, false, 60s}, 0.5).kind, Kind::kRetryAfter);
}

// The back-off doubles from the first wait up to the longest, and the jitter takes between half of
// it and all of it.
TEST(RetryRules, BackOffDoublesWithJitterUpToTheLongest) {
    RetryPolicy policy = Policy(true);
    policy.retries = 20;
    const AttemptFailure reset{0, true, std::nullopt};
    EXPECT_EQ(NextStep(policy, 0, reset, 0.999999).wait.count(), 999);
    EXPECT_EQ(NextStep(policy, 0, reset, 0.0).wait, 500ms);
    EXPECT_EQ(NextStep(policy, 1, reset, 0.0).wait, 1000ms);
    EXPECT_EQ(NextStep(policy, 2, reset, 0.0).wait, 2000ms);
    EXPECT_EQ(NextStep(policy, 5, reset, 0.0).wait, 16000ms);
    EXPECT_EQ(NextStep(policy, 6, reset, 0.0).wait, 30000ms);  // 64 s, held at 60
    EXPECT_EQ(NextStep(policy, 19, reset, 0.0).wait, 30000ms);
    EXPECT_LE(NextStep(policy, 19, reset, 0.999999).wait, 60000ms);
}

}  // namespace
}  // namespace platform
