// The rules every response must keep, fed as both systems' clients feed them: head lines, body
// sizes and the clock, with no network at all.
#include "platform/net/response_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = ResponseRules::Clock;

const Clock::time_point t0 = Clock::time_point() + 1h;

ResponseRules Rules(const std::string& url = "http://host/a.cod") {
    ResponseRules::Limits limits;
    limits.connectTimeout = 30s;
    limits.stallWindow = 60s;
    return ResponseRules(url, limits);
}

// Feeds the lines, each at `at`; false at the first one the rules refuse.
bool Feed(ResponseRules& rules, std::initializer_list<const char*> lines, Clock::time_point at = t0) {
    for (const char* line : lines) {
        if (!rules.TakeHeaderLine(line, at)) return false;
    }
    return true;
}

TEST(ResponseRulesTest, APartOfTheFileIsAnErrorNamingIt) {
    ResponseRules rules = Rules();
    rules.Start(t0);
    ASSERT_TRUE(Feed(rules, {"HTTP/1.1 206 Partial Content\r\n", "Content-Length: 10\r\n", "\r\n"}));
    EXPECT_FALSE(rules.TakeBody(10, 206, t0));
    EXPECT_EQ(rules.Failure(), "Could not download http://host/a.cod: the server sent only a part of the file "
                               "(206 Partial Content), which was not asked for");
    EXPECT_EQ(rules.Received(), 0);
}

// The final response's media type, as a line of text can show it: lower case, parameters dropped,
// and nothing at all for a value that is no media type. A redirect's or an interim response's
// type is not the body's.
TEST(ResponseRulesTest, TheContentTypeIsTheFinalResponsesMediaType) {
    const struct {
        const char* name;
        std::initializer_list<const char*> lines;
        const char* type;
    } cases[] = {
        {"plain", {"HTTP/1.1 200 OK", "Content-Type: text/html", ""}, "text/html"},
        {"parameters and case", {"HTTP/1.1 200 OK", "content-TYPE:  Text/HTML ; charset=UTF-8\r\n", ""}, "text/html"},
        {"none", {"HTTP/1.1 200 OK", "Content-Length: 3", ""}, ""},
        {"empty", {"HTTP/1.1 200 OK", "Content-Type:", ""}, ""},
        {"no subtype", {"HTTP/1.1 200 OK", "Content-Type: text/", ""}, ""},
        {"no slash", {"HTTP/1.1 200 OK", "Content-Type: html", ""}, ""},
        {"two slashes", {"HTTP/1.1 200 OK", "Content-Type: text/html/x", ""}, ""},
        {"a space inside", {"HTTP/1.1 200 OK", "Content-Type: text/ht ml", ""}, ""},
        {"a control character", {"HTTP/1.1 200 OK", "Content-Type: text/h\x1b[2Jtml", ""}, ""},
        {"the last one wins", {"HTTP/1.1 200 OK", "Content-Type: text/plain", "Content-Type: image/png", ""}, "image/png"},
        {"after a redirect",
         {"HTTP/1.1 302 Found", "Location: /login", "Content-Type: text/html", "", "HTTP/1.1 200 OK", ""},
         ""},
        {"after an interim response",
         {"HTTP/1.1 100 Continue", "Content-Type: text/html", "", "HTTP/1.1 200 OK",
          "Content-Type: text/vnd.sun.j2me.app-descriptor", ""},
         "text/vnd.sun.j2me.app-descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseRules rules = Rules();
        rules.Start(t0);
        ASSERT_TRUE(Feed(rules, c.lines));
        EXPECT_EQ(rules.ContentType(), c.type);
    }
}

// Only a whole interim response, or a followed redirect, starts a new head; a line that merely
// starts with "HTTP/" hides nothing that came before it.
TEST(ResponseRulesTest, OnlyAWholeInterimOrRedirectResponseStartsANewHead) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> lines;
        bool kept;
        std::int64_t total;
    };
    const Case cases[] = {
        {"HTTP/ line inside a head", {"HTTP/1.1 200 OK", "Content-Length: 3", "HTTP/1.1 200 OK", "Content-Length: 9"},
         false, 0},
        {"interim response", {"HTTP/1.1 100 Continue", "Content-Length: 3", "", "HTTP/1.1 200 OK", "Content-Length: 9", ""},
         true, 9},
        {"redirect", {"HTTP/1.1 302 Found", "Content-Length: 3", "Location: /b.cod", "", "HTTP/1.1 200 OK",
                      "Content-Length: 9", ""},
         true, 9},
        {"3xx without a location is final", {"HTTP/1.1 302 Found", "Content-Length: 3", "", "HTTP/1.1 200 OK",
                                             "Content-Length: 9"},
         false, 0},
        {"after the final head", {"HTTP/1.1 200 OK", "Content-Length: 3", "", "HTTP/1.1 200 OK", "Content-Length: 9"},
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseRules rules = Rules();
        rules.Start(t0);
        EXPECT_EQ(Feed(rules, c.lines), c.kept);
        if (c.kept) {
            EXPECT_EQ(rules.Total(), c.total);
        } else {
            EXPECT_THAT(rules.Failure(), HasSubstr("two different lengths (3 and 9 bytes)"));
        }
    }
}

// The whole head, interim responses included, arrives within the stall time.
TEST(ResponseRulesTest, TheWholeHeadArrivesWithinTheStallTime) {
    ResponseRules rules = Rules();
    rules.Start(t0);
    ASSERT_TRUE(Feed(rules, {"HTTP/1.1 100 Continue", ""}, t0 + 1s));
    for (auto at = t0 + 1s; at < t0 + 61s; at += 20s) {
        ASSERT_TRUE(Feed(rules, {"HTTP/1.1 100 Continue", "X-Wait: more", ""}, at));
        ASSERT_TRUE(rules.StillMoving(at));
    }
    EXPECT_TRUE(rules.StillMoving(t0 + 61s - 1ms));
    EXPECT_FALSE(rules.StillMoving(t0 + 61s));
    EXPECT_EQ(rules.Failure(),
              "Could not download http://host/a.cod: the server did not send the whole response head within 60 seconds");
}

TEST(ResponseRulesTest, AHeadThatEndsInTimeLeavesTheBodyItsOwnStallTime) {
    ResponseRules rules = Rules();
    rules.Start(t0);
    ASSERT_TRUE(Feed(rules, {"HTTP/1.1 200 OK"}, t0));
    ASSERT_TRUE(Feed(rules, {""}, t0 + 59s));
    EXPECT_TRUE(rules.StillMoving(t0 + 100s));
    EXPECT_FALSE(rules.StillMoving(t0 + 119s));
    EXPECT_THAT(rules.Failure(), HasSubstr("stalled"));
}

TEST(ResponseRulesTest, AHeadLineOver100KiBIsAnErrorSayingSo) {
    ResponseRules rules = Rules();
    rules.Start(t0);
    ASSERT_TRUE(Feed(rules, {"HTTP/1.1 200 OK"}));
    EXPECT_TRUE(rules.TakeHeaderLine("X-Long: " + std::string(100 * 1024 - 8, 'x'), t0));
    EXPECT_FALSE(rules.TakeHeaderLine("X-Long: " + std::string(100 * 1024, 'x'), t0));
    EXPECT_EQ(rules.Failure(), "Could not download http://host/a.cod: the server sent a header line longer than 100 KiB");
}

// What was asked for over TLS never comes over a plain connection, however many redirects lie
// between.
TEST(ResponseRulesTest, ARedirectFromHttpsToHttpIsRefused) {
    struct Case {
        const char* name;
        const char* url;
        std::initializer_list<const char*> lines;
        bool kept;
    };
    const Case cases[] = {
        {"https to http", "https://host/a.cod", {"HTTP/1.1 302 Found", "Location: http://host/a.cod"}, false},
        {"https to HTTP", "https://host/a.cod", {"HTTP/1.1 301 Moved", "Location: HTTP://host/a.cod"}, false},
        {"https to https", "https://host/a.cod", {"HTTP/1.1 302 Found", "Location: https://other/a.cod"}, true},
        {"https to a path", "https://host/a.cod", {"HTTP/1.1 302 Found", "Location: /b.cod"}, true},
        {"http to http", "http://host/a.cod", {"HTTP/1.1 302 Found", "Location: http://other/a.cod"}, true},
        {"http to https and back",
         "http://host/a.cod",
         {"HTTP/1.1 302 Found", "Location: https://host/a.cod", "", "HTTP/1.1 307 Temporary Redirect",
          "Location: http://host/a.cod"},
         false},
        {"a location outside a redirect", "https://host/a.cod", {"HTTP/1.1 201 Created", "Location: http://host/a"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseRules rules = Rules(c.url);
        rules.Start(t0);
        EXPECT_EQ(Feed(rules, c.lines), c.kept);
        if (!c.kept) {
            EXPECT_EQ(rules.Failure(), "Could not download " + std::string(c.url) +
                                           ": the server redirected from https to http://host/a.cod, which would "
                                           "travel unencrypted");
        }
    }
}

// Less than 1 KiB in a whole stall time, and never in less: the rule looks back one whole window.
TEST(ResponseRulesTest, TheStallFiresWhenAWholeStallTimeHasPassed) {
    struct Case {
        const char* name;
        std::chrono::milliseconds lastBytes;  // 2 KiB arrived then; negative: none after the head
        std::chrono::milliseconds now;
        bool moving;
    };
    const Case cases[] = {
        {"nothing, just before 60 s", -1ms, 60s - 1ms, true},
        {"nothing, at 60 s", -1ms, 60s, false},
        {"nothing, at 57 s", -1ms, 57s, true},
        {"2 KiB at 1 s, at 60.5 s", 1s, 60s + 500ms, true},
        {"2 KiB at 1 s, at 61 s", 1s, 61s - 1ms, true},
        {"2 KiB at 1 s, at 64 s", 1s, 64s, false},
        {"2 KiB at 30 s, at 89 s", 30s, 89s, true},
        {"2 KiB at 30 s, at 93 s", 30s, 93s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseRules rules = Rules();
        rules.Start(t0);
        ASSERT_TRUE(Feed(rules, {"HTTP/1.1 200 OK", ""}));
        if (c.lastBytes >= 0ms) {
            ASSERT_TRUE(rules.TakeBody(2048, 200, t0 + c.lastBytes));
        }
        EXPECT_EQ(rules.StillMoving(t0 + c.now), c.moving);
    }
}

// A body that keeps the stall rule yet comes far too slowly to finish: 1,100 bytes every 20 s of
// a 60 MB file would take twelve days. Under 1 KiB/s on average over 5 minutes it fails, as a
// failure that may pass on another try; a faster body, or one done within the window, does not.
TEST(ResponseRulesTest, ABodyUnderTheRateFloorForAWholeWindowFails) {
    struct Case {
        const char* name;
        std::int64_t bytes;  // every `every`, from the head's end
        std::chrono::milliseconds every;
        std::chrono::milliseconds until;
        bool moving;
    };
    const Case cases[] = {
        {"1100 bytes every 20 s, at 4 minutes", 1100, 20s, 4min, true},
        {"1100 bytes every 20 s, at 6 minutes", 1100, 20s, 6min, false},
        {"1100 bytes every second, at 10 minutes", 1100, 1s, 10min, true},
        {"1000 bytes every second, at 6 minutes", 1000, 1s, 6min, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseRules rules = Rules();
        rules.Start(t0);
        ASSERT_TRUE(Feed(rules, {"HTTP/1.1 200 OK", "Content-Length: 60000000", ""}));
        bool moving = true;
        for (auto at = c.every; at <= c.until && moving; at += c.every) {
            ASSERT_TRUE(rules.TakeBody(static_cast<std::size_t>(c.bytes), 200, t0 + at));
            moving = rules.StillMoving(t0 + at);
        }
        EXPECT_EQ(moving, c.moving);
        if (!c.moving) {
            EXPECT_EQ(rules.Failure(), "Could not download http://host/a.cod: the transfer was slower than 1 KiB/s for 5 minutes");
            EXPECT_TRUE(rules.Transient());
        }
    }
}

// The file's time limit holds from before the answer to the last byte; it is no failure another
// try could mend.
TEST(ResponseRulesTest, TheFilesTimeLimitEndsItWhereverItStands) {
    ResponseRules::Limits limits;
    limits.maxTime = 10s;
    ResponseRules waiting("http://host/a.cod", limits);
    waiting.Start(t0);
    waiting.EndBy(t0 + 10s);
    EXPECT_TRUE(waiting.StillMoving(t0 + 10s - 1ms));
    EXPECT_FALSE(waiting.StillMoving(t0 + 10s));
    EXPECT_EQ(waiting.Failure(), "Could not download http://host/a.cod: the file took longer than the 10 seconds allowed for it");
    EXPECT_FALSE(waiting.Transient());

    ResponseRules receiving("http://host/a.cod", limits);
    receiving.Start(t0);
    receiving.EndBy(t0 + 10s);
    ASSERT_TRUE(Feed(receiving, {"HTTP/1.1 200 OK", ""}, t0 + 1s));
    EXPECT_TRUE(receiving.TakeBody(100000, 200, t0 + 9s));
    EXPECT_FALSE(receiving.TakeBody(100000, 200, t0 + 10s));
    EXPECT_THAT(receiving.Failure(), HasSubstr("took longer than the 10 seconds allowed"));
}

}  // namespace
}  // namespace platform
