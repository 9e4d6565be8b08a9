// The rules a response must keep for its transfer to count, turned into the first reason to give
// up: the status, where a redirect may lead, the announced length and its encoding, the size cap,
// how long the head may take, a floor on how fast the body must keep coming and how long the
// whole file may take. Both systems'
// clients hand every head line and body size of an exchange to these. Used by one transfer's
// worker only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure/failure.h"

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
        // A body that comes, but on average slower than `floorRate` bytes a second over a whole
        // `floorWindow`, would take days for a large file: the transfer fails. A window of 0 sets
        // no floor.
        std::int64_t floorRate = 1024;
        std::chrono::milliseconds floorWindow{300000};
        // The longest the whole file may take, retries included; 0: no limit. The transfer names
        // the instant it ends by (EndBy).
        std::chrono::milliseconds maxTime{0};
    };

    ResponseRules(std::string url, Limits limits);

    // The longest head line a response may hold.
    static constexpr std::size_t kLongestHeadLine = 100 * 1024;

    // Each returns false, with Failure() set, when the response breaks a rule.
    // Every line of every head, the blank line that ends a head included. Only a whole interim
    // (1xx) response, or a redirect that is followed, starts a new head: a line that merely starts
    // with "HTTP/" inside a head is one of its lines.
    bool TakeHeaderLine(std::string_view line, Clock::time_point now);
    // `status` is the final response's; it is checked before the first byte of its body.
    bool TakeBody(std::size_t length, long status, Clock::time_point now);
    // The response has ended. One without a body has its status checked here, and a body shorter
    // than its announced length was cut short.
    bool TakeEnd(long status);
    // Looked at while nothing arrives: until the server answers, the connection's time and the
    // stall time; then the whole head, interim responses included, within the stall time; then the
    // body at no less than 1 KiB in any stretch of the stall time, and no slower than the floor
    // over its window. Throughout, the file's time limit, if any.
    bool StillMoving(Clock::time_point now);
    void Start(Clock::time_point now) { awaitingSince_ = now; }
    // The instant the file's time limit ends, counted from its first attempt: each attempt's rules
    // are told the same one.
    void EndBy(Clock::time_point deadline) { deadline_ = deadline; }
    // The system's client refused a head line for its length before handing it on.
    bool HeadLineTooLong();
    // The final response's head has not ended yet.
    bool ReadingHead() const { return phase_ != Phase::kBody; }

    // The request asked for the body only if it changed: a 304 answer then counts as a success
    // without a body.
    void AcceptNotModified() { notModifiedAccepted_ = true; }

    // What the final response's head said: the validators a later request may send, verbatim
    // ("" when it gave none), and the wait a Retry-After asked for.
    const std::string& ETag() const { return head_.etag; }
    const std::string& LastModified() const { return head_.lastModified; }
    const std::optional<std::chrono::seconds>& RetryAfter() const { return head_.retryAfter; }

    // Why the response failed, as far as trying again goes: the status that was no success (0 when
    // something else failed it), and whether the server was too slow or cut the body short. A file
    // that ran out of its time limit is not transient: another try would have no time left.
    long RefusedStatus() const { return refusedStatus_; }
    bool Transient() const { return transient_; }

    // The media type the final response's head named, in lower case without its parameters
    // ("text/html"); "" when it named none, or something that is no media type.
    const std::string& ContentType() const { return head_.contentType; }
    // The length the final response announced, 0 when none.
    std::int64_t Total() const { return head_.length < 0 ? 0 : head_.length; }
    std::int64_t Received() const { return received_; }
    // The text of Failing(): "Could not download <address>: <reason>".
    std::string Failure() const { return failure_.Text(); }
    const platform::Failure& Failing() const { return failure_; }

    // A failure of this transfer's address: "Could not download <address>: <reason>" where the
    // kind takes its words from `reason`.
    platform::Failure Failed(FailureKind kind, std::string reason = {}) const;
    platform::Failure Failed(std::string reason) const { return Failed(FailureKind::kDownload, std::move(reason)); }

private:
    bool Fail(const std::string& reason) { return Fail(FailureKind::kDownload, reason); }
    bool Fail(FailureKind kind, const std::string& reason);
    bool FailTransient(const std::string& reason, FailureKind kind = FailureKind::kDownload);
    bool StatusIsSuccess(long status);
    bool TakeStatusLine(std::string_view line, Clock::time_point now);
    bool TakeField(std::string_view line);
    void EndHead(Clock::time_point now);
    void StartBody(Clock::time_point now);
    bool OutOfTime(Clock::time_point now);
    bool BodyMoving(Clock::time_point now);

    // Bytes in slices of a window, so that memory stays fixed however fast the body comes: the
    // stall rule keeps one, the rate floor another.
    class RateWatch {
    public:
        void Start(std::chrono::milliseconds window, std::int64_t least, Clock::time_point now);
        void Add(std::int64_t bytes, Clock::time_point now);
        // Fewer than `least` bytes arrived in the last whole window.
        bool Below(Clock::time_point now);

    private:
        static constexpr int kSlices = 20;
        // One slot more than a window's slices: the oldest is the one the clock is partly past, so
        // that the slots always cover at least a whole window behind now.
        static constexpr int kSlots = kSlices + 1;
        void Advance(Clock::time_point now);

        std::chrono::milliseconds slice_{1};
        std::int64_t least_ = 0;
        Clock::time_point start_;
        std::int64_t current_ = 0;
        std::array<std::int64_t, kSlots> slots_{};
    };

    // Where the exchange stands: waiting for a response, inside a head (after an interim response
    // the next head counts as part of the same one), or in the final response's body.
    enum class Phase { kAwaitingAnswer, kHead, kInterim, kBody };

    // What the current response has said so far; an interim response or a redirect starts a new one.
    struct Head {
        std::string statusLine;
        long status = 0;
        std::int64_t length = -1;  // -1: none announced
        std::string location;
        std::string etag;
        std::string lastModified;
        std::optional<std::chrono::seconds> retryAfter;
        std::string contentType;
        bool statusChecked = false;
    };

    std::string url_;
    Limits limits_;
    Head head_;
    RateWatch stall_;
    RateWatch floor_;
    std::optional<Clock::time_point> deadline_;
    std::int64_t received_ = 0;
    Phase phase_ = Phase::kAwaitingAnswer;
    bool secure_ = false;  // the address now asked for is https
    bool notModifiedAccepted_ = false;
    long refusedStatus_ = 0;
    bool transient_ = false;
    Clock::time_point awaitingSince_;
    Clock::time_point headSince_;
    platform::Failure failure_;
};

}  // namespace platform
