/*
 * Checks the reading and writing of HTTP dates and of Retry-After values against fixed points in
 * time. Tables of texts go through ParseHttpDate and ParseRetryAfter, where nullopt stands for a
 * text that is refused. The shared kNov6 is both the date expected from parsing and the "now" that
 * waits are counted from, so those results do not depend on the clock.
 */
#include "platform/net/http_date.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// 1994-11-06 08:49:37 UTC
const system_clock::time_point kNov6 = system_clock::time_point(784111777s);

TEST(HttpDate, ReadsAllThreeForms) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"imf-fixdate", "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"rfc850", "Sunday, 06-Nov-94 08:49:37 GMT"},
        {"asctime", "Sun Nov  6 08:49:37 1994"},
        {"month in other case", "Sun, 06 NOV 1994 08:49:37 GMT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseHttpDate(c.text), kNov6);
    }
    // A two-digit year below 70 is of this century.
    EXPECT_EQ(ParseHttpDate("Monday, 01-Jan-35 00:00:00 GMT"), system_clock::time_point(2051222400s));
}

TEST(HttpDate, RefusesWhatIsNoDate) {
    // Each text breaks one thing: no zone or one other than GMT, an unknown month, hour 25, a
    // one-digit hour, day 32, a five-digit year, an asctime form without its year.
    for (const char* text : {"", "tomorrow", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 08:49:37 CET",
                             "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                             "Sun, 06 Nov 1994 8:49:37 GMT", "Sun, 32 Nov 1994 08:49:37 GMT",
                             "Sun, 06 Nov 19945 08:49:37 GMT", "Sun Nov 6 08:49:37"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseHttpDate(text), std::nullopt);
    }
}

TEST(HttpDate, WritesTheFormServersUse) {
    EXPECT_EQ(FormatHttpDate(kNov6), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FormatHttpDate(system_clock::time_point(951782400s)), "Tue, 29 Feb 2000 00:00:00 GMT");
    // The written form holds whole seconds only, so the fraction is cut off first; with it the
    // round trip would not compare equal.
    const auto now = std::chrono::floor<std::chrono::seconds>(system_clock::now());
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(now)), now);
}

// From kNov6 at 08:49:37, a date of 08:50:07 gives 30s and one already past gives 0s rather than a
// negative wait. A number too large to hold is cut to 2^40 seconds, not refused.
TEST(RetryAfter, SecondsOrADateCountedFromNow) {
    const struct {
        const char* name;
        const char* value;
        std::optional<std::chrono::seconds> wait;
    } cases[] = {
        {"seconds", "120", 120s},
        {"zero", "0", 0s},
        {"blanks around", " \t30 ", 30s},
        {"date ahead", "Sun, 06 Nov 1994 08:50:07 GMT", 30s},
        {"date passed", "Sun, 06 Nov 1994 08:00:00 GMT", 0s},
        {"huge number", "99999999999999999999999", std::chrono::seconds(std::int64_t{1} << 40)},
        {"negative", "-5", std::nullopt},
        {"fraction", "1.5", std::nullopt},
        {"empty", "", std::nullopt},
        {"words", "soon", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseRetryAfter(c.value, kNov6), c.wait);
    }
    // Part of a second left still waits a whole one: the wait never ends before the date.
    EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:49:38 GMT", kNov6 + 300ms), 1s);
}

}  // namespace
}  // namespace platform
