#include "platform/net/response_rules.h"

#include "platform/net/http_date.h"
#include "platform/net/url_parts.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kStallFloor = 1024;

// "5 minutes", "60 seconds", "300 milliseconds".
std::string DescribeDuration(milliseconds duration) {
    const auto ms = duration.count();
    if (ms % 60000 == 0 && ms >= 120000) return std::to_string(ms / 60000) + " minutes";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

// "1 KiB/s", "500 bytes/s".
std::string DescribeRate(std::int64_t bytesPerSecond) {
    if (bytesPerSecond > 0 && bytesPerSecond % 1024 == 0) return std::to_string(bytesPerSecond / 1024) + " KiB/s";
    return std::to_string(bytesPerSecond) + " bytes/s";
}

// A field value without the spaces and tabs HTTP allows around it.
std::string Trim(std::string_view text) { return std::string(TrimAscii(text)); }

// A plain decimal number that fits in 63 bits, or -1.
std::int64_t ParseLength(const std::string& value) {
    if (value.empty() || value.size() > 18) return -1;
    std::int64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

// A media type's characters: an HTTP token on either side of one "/".
bool IsTokenCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "type/subtype" in lower case from a Content-Type value, its parameters dropped; "" for anything
// else, so that nothing but a media type is ever shown.
std::string MediaType(std::string_view value) {
    const std::string type = Trim(value.substr(0, value.find(';')));
    const auto slash = type.find('/');
    if (type.size() > 255 || slash == 0 || slash == std::string::npos || slash + 1 == type.size()) return {};
    std::string lower;
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (i != slash && !IsTokenCharacter(type[i])) return {};
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(type[i])));
    }
    return lower;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

ResponseRules::ResponseRules(std::string url, Limits limits)
    : url_(std::move(url)), limits_(std::move(limits)), secure_(StartsWithNoCase(url_, "https://")) {}

platform::Failure ResponseRules::Failed(FailureKind kind, std::string reason) const {
    return {kind, url_, std::move(reason)};
}

bool ResponseRules::Fail(FailureKind kind, const std::string& reason) {
    failure_ = Failed(kind, reason);
    return false;
}

bool ResponseRules::FailTransient(const std::string& reason, FailureKind kind) {
    transient_ = true;
    return Fail(kind, reason);
}

bool ResponseRules::HeadLineTooLong() { return Fail("the server sent a header line longer than 100 KiB"); }

bool ResponseRules::TakeHeaderLine(std::string_view line, Clock::time_point now) {
    if (line.size() > kLongestHeadLine) return HeadLineTooLong();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
        EndHead(now);
        return true;
    }
    const bool headExpected = phase_ == Phase::kAwaitingAnswer || phase_ == Phase::kInterim;
    if (headExpected && StartsWithNoCase(line, "http/")) return TakeStatusLine(line, now);
    return TakeField(line);
}

// A response begins: the first one, one after an interim response, or the one a redirect led to.
bool ResponseRules::TakeStatusLine(std::string_view line, Clock::time_point now) {
    // The head's time runs from the first response to this request; an interim one does not
    // restart it.
    if (phase_ == Phase::kAwaitingAnswer) headSince_ = now;
    phase_ = Phase::kHead;
    const std::string status = Trim(line);
    const auto space = status.find(' ');
    head_ = Head{};
    head_.statusLine = space == std::string::npos ? status : status.substr(space + 1);
    head_.status = std::atol(head_.statusLine.c_str());
    return true;
}

bool ResponseRules::TakeField(std::string_view line) {
    if (StartsWithNoCase(line, "content-length:")) {
        const std::string value = Trim(line.substr(15));
        const std::int64_t length = ParseLength(value);
        if (length < 0) return Fail("the server announced a length that is not a number (\"" + value + "\")");
        if (head_.length >= 0 && head_.length != length) {
            return Fail("the server announced two different lengths (" + std::to_string(head_.length) + " and " +
                        std::to_string(length) + " bytes)");
        }
        head_.length = length;
        return true;
    }
    if (StartsWithNoCase(line, "content-encoding:")) {
        // Nothing was asked for but the plain body; a compressed one must not be stored as it is.
        const std::string encoding = Trim(line.substr(17));
        if (!encoding.empty() && !EqualsNoCase(encoding, "identity"))
            return Fail("the server sent the body " + encoding + "-encoded, which was not asked for");
    }
    if (StartsWithNoCase(line, "etag:")) head_.etag = Trim(line.substr(5));
    if (StartsWithNoCase(line, "last-modified:")) head_.lastModified = Trim(line.substr(14));
    if (StartsWithNoCase(line, "retry-after:"))
        head_.retryAfter = ParseRetryAfter(line.substr(12), std::chrono::system_clock::now());
    if (StartsWithNoCase(line, "content-type:")) head_.contentType = MediaType(line.substr(13));
    if (StartsWithNoCase(line, "location:") && IsRedirect(head_.status)) {
        head_.location = Trim(line.substr(9));
        if (const std::string refused = RefusedRedirect(secure_, head_.location); !refused.empty())
            return Fail(refused);
    }
    return true;
}

void ResponseRules::EndHead(Clock::time_point now) {
    if (phase_ != Phase::kHead) return;
    if (head_.status >= 100 && head_.status <= 199) {
        phase_ = Phase::kInterim;
    } else if (IsRedirect(head_.status) && !head_.location.empty()) {
        // The client follows it with a request of its own, which is waited for afresh.
        const std::string_view location = head_.location;
        if (StartsWithNoCase(location, "https://")) secure_ = true;
        if (StartsWithNoCase(location, "http://")) secure_ = false;
        phase_ = Phase::kAwaitingAnswer;
        awaitingSince_ = now;
    } else {
        StartBody(now);
    }
}

void ResponseRules::StartBody(Clock::time_point now) {
    phase_ = Phase::kBody;
    stall_.Start(limits_.stallWindow, kStallFloor, now);
    // The floor's bytes for a whole window, from a rate a second.
    const std::int64_t least = limits_.floorRate * (limits_.floorWindow.count() / 1000) +
                               limits_.floorRate * (limits_.floorWindow.count() % 1000) / 1000;
    floor_.Start(limits_.floorWindow, least, now);
}

bool ResponseRules::StatusIsSuccess(long status) {
    head_.statusChecked = true;
    // Nothing but the whole file is ever asked for: a part of it is no success.
    if (status == 206) {
        return Fail("the server sent only a part of the file (" +
                    (head_.statusLine.empty() ? std::string("status 206") : head_.statusLine) +
                    "), which was not asked for");
    }
    if (status >= 200 && status <= 299) return true;
    if (status == 304 && notModifiedAccepted_) return true;
    refusedStatus_ = status;
    return Fail(FailureKind::kHttpStatus, head_.statusLine.empty() ? "status " + std::to_string(status) : head_.statusLine);
}

bool ResponseRules::TakeBody(std::size_t length, long status, Clock::time_point now) {
    // A client that hands on the body without the blank line has ended the head all the same.
    if (phase_ != Phase::kBody) StartBody(now);
    if (OutOfTime(now)) return false;
    // An error page is not what was asked for: refused before a byte is kept.
    if (!head_.statusChecked) {
        if (!StatusIsSuccess(status)) return false;
        if (head_.length > limits_.maxSize) return Fail(FailureKind::kTooLarge, limits_.tooLargeReason);
    }
    if (received_ + static_cast<std::int64_t>(length) > limits_.maxSize)
        return Fail(FailureKind::kTooLarge, limits_.tooLargeReason);
    received_ += static_cast<std::int64_t>(length);
    stall_.Add(static_cast<std::int64_t>(length), now);
    floor_.Add(static_cast<std::int64_t>(length), now);
    return true;
}

bool ResponseRules::TakeEnd(long status) {
    if (!head_.statusChecked && !StatusIsSuccess(status)) return false;
    // A connection that closes early ends the body as the server's last byte would; only the
    // announced length tells the two apart. A 204 announces nothing that would follow, and the
    // length a 304 names is that of the body it did not send.
    if (status != 204 && status != 304 && head_.length > received_) {
        return FailTransient("transfer closed with " + std::to_string(head_.length - received_) + " bytes remaining to read");
    }
    return true;
}

bool ResponseRules::OutOfTime(Clock::time_point now) {
    if (!deadline_ || now < *deadline_) return false;
    Fail(FailureKind::kTimedOut, "the file took longer than the " + DescribeDuration(limits_.maxTime) + " allowed for it");
    return true;
}

bool ResponseRules::BodyMoving(Clock::time_point now) {
    if (stall_.Below(now))
        return FailTransient("the transfer stalled: less than 1 KiB arrived in " + DescribeDuration(limits_.stallWindow));
    // Checked after the stall, which says more where nothing came at all.
    if (limits_.floorWindow > milliseconds(0) && floor_.Below(now)) {
        return FailTransient("the transfer was slower than " + DescribeRate(limits_.floorRate) + " for " +
                             DescribeDuration(limits_.floorWindow));
    }
    return true;
}

bool ResponseRules::StillMoving(Clock::time_point now) {
    if (OutOfTime(now)) return false;
    switch (phase_) {
    case Phase::kBody:
        return BodyMoving(now);
    case Phase::kHead:
    case Phase::kInterim:
        if (now - headSince_ < limits_.stallWindow) return true;
        return FailTransient("the server did not send the whole response head within " +
                                 DescribeDuration(limits_.stallWindow),
                             FailureKind::kTimedOut);
    case Phase::kAwaitingAnswer:
        break;
    }
    // Until the server answers, the connection's own time counts too.
    const milliseconds limit = limits_.connectTimeout + limits_.stallWindow;
    if (now - awaitingSince_ < limit) return true;
    return FailTransient("the server did not answer within " + DescribeDuration(limit), FailureKind::kTimedOut);
}

void ResponseRules::RateWatch::Start(milliseconds window, std::int64_t least, Clock::time_point now) {
    least_ = least;
    // Rounded up, so that the slices of a window never cover less than the window.
    slice_ = std::max((window + milliseconds(kSlices - 1)) / kSlices, milliseconds(1));
    start_ = now;
    current_ = 0;
    slots_.fill(0);
}

void ResponseRules::RateWatch::Add(std::int64_t bytes, Clock::time_point now) {
    Advance(now);
    slots_[current_ % kSlots] += bytes;
}

// The slots reach back at least one whole window.
bool ResponseRules::RateWatch::Below(Clock::time_point now) {
    Advance(now);
    // Until a whole window has passed, the slots do not yet cover one.
    if (current_ < kSlices) return false;
    std::int64_t sum = 0;
    for (std::int64_t bytes : slots_) sum += bytes;
    return sum < least_;
}

void ResponseRules::RateWatch::Advance(Clock::time_point now) {
    const std::int64_t index = (now - start_) / slice_;
    if (index - current_ >= kSlots) {
        slots_.fill(0);
        current_ = index;
    }
    while (current_ < index) slots_[++current_ % kSlots] = 0;
}

}  // namespace platform
