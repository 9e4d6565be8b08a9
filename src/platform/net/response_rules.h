// The rules a response must keep for its transfer to count, turned into the first reason to give
// up: the status, the announced length and its encoding, the size cap, and a floor on how fast the
// body must keep coming. Used by one transfer's worker only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class ResponseRules {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::int64_t maxSize = INT64_MAX;
        std::string tooLargeReason;
        std::chrono::milliseconds connectTimeout{30000};
        // Once the server answers, less than 1 KiB in any stretch this long is a stall.
        std::chrono::milliseconds stallWindow{60000};
    };

    ResponseRules(std::string url, Limits limits);

    // Each returns false, with Failure() set, when the response breaks a rule.
    bool TakeHeaderLine(std::string_view line, Clock::time_point now);
    // `status` is the final response's; it is checked before the first byte of its body.
    bool TakeBody(std::size_t length, long status, Clock::time_point now);
    // The response has ended. One without a body has its status checked here, and a body shorter
    // than its announced length was cut short.
    bool TakeEnd(long status);
    bool StillMoving(Clock::time_point now);
    void Start(Clock::time_point now) { lastActivity_ = now; }

    // The length the final response announced, 0 when none.
    std::int64_t Total() const { return head_.length < 0 ? 0 : head_.length; }
    std::int64_t Received() const { return received_; }
    const std::string& Failure() const { return failure_; }

    // "Could not download <address>: <reason>".
    std::string Failed(const std::string& reason) const;

private:
    bool Fail(const std::string& reason);
    bool StatusIsSuccess(long status);

    // Bytes in slices of the stall window, so that memory stays fixed however fast the body comes.
    class StallWatch {
    public:
        void Start(std::chrono::milliseconds window, Clock::time_point now);
        void Add(std::int64_t bytes, Clock::time_point now);
        bool Stalled(Clock::time_point now);

    private:
        static constexpr int kSlices = 20;
        void Advance(Clock::time_point now);

        std::chrono::milliseconds slice_{1};
        Clock::time_point start_;
        std::int64_t current_ = 0;
        std::array<std::int64_t, kSlices> slices_{};
    };

    // What the current response has said so far; a redirect starts a new one.
    struct Head {
        bool seen = false;
        std::string statusLine;
        std::int64_t length = -1;  // -1: none announced
        bool statusChecked = false;
    };

    std::string url_;
    Limits limits_;
    Head head_;
    StallWatch stall_;
    std::int64_t received_ = 0;
    Clock::time_point lastActivity_;
    std::string failure_;
};

}  // namespace platform
