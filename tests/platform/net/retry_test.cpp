// Failed transfers tried again: what is, what never is, the waits a server asks for, a fresh start
// of the body for every try, and Stop during a wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/host_gate.h"
#include "platform/net/http_date.h"
#include "recorded_grabber.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::Clock;
using testing::PumpUntil;
using testing::QuickBackOff;
using testing::RecordedGrabber;
using testsupport::HttpServer;
using testsupport::Reply;
namespace fs = std::filesystem;

Reply Faulty(Reply::Fault fault, std::uint64_t cutAfter = 0) {
    Reply reply = Reply::ok("0123456789");
    reply.fault = fault;
    reply.cutAfter = cutAfter;
    return reply;
}

Reply Busy(int status, const std::string& retryAfter) {
    Reply reply = Reply::withStatus(status, status == 429 ? "Too Many Requests" : "Service Unavailable", "busy");
    if (!retryAfter.empty()) reply.headers.emplace_back("Retry-After", retryAfter);
    return reply;
}

// What the window asks for: only a pause the server names, of up to a minute.
RetryPolicy WaitsForTheServer() {
    RetryPolicy policy;
    policy.retries = 3;
    policy.longestWait = 60s;
    return policy;
}

class RetryTest : public ::testing::Test {
protected:
    void RunToEnd(RecordedGrabber& g) {
        ASSERT_TRUE(PumpUntil(queue_, [&] { return g.Ended(); })) << "neither done nor error";
    }
    std::size_t RequestsTo(const std::string& target) const {
        std::size_t n = 0;
        for (const auto& r : server_.requests()) n += r.target == target ? 1 : 0;
        return n;
    }

    HttpServer server_;
    NetworkContext network_;
    UiQueue queue_;
};

// With back-off, a failure that may pass is tried again and the transfer ends with the good reply;
// the retry event names the failure in the usual shape.
TEST_F(RetryTest, TransientFailuresAreTriedAgain) {
    const struct {
        const char* name;
        Reply first;
        const char* reason;
    } cases[] = {
        {"408", Reply::withStatus(408, "Request Timeout", "slow"), "408 Request Timeout"},
        {"429 without Retry-After", Busy(429, ""), "429 Too Many Requests"},
        {"500", Reply::withStatus(500, "Internal Server Error", "oops"), "500 Internal Server Error"},
        {"502", Reply::withStatus(502, "Bad Gateway"), "502 Bad Gateway"},
        {"503 without Retry-After", Busy(503, ""), "503 Service Unavailable"},
        {"504", Reply::withStatus(504, "Gateway Timeout"), "504 Gateway Timeout"},
        {"reset before the reply", Faulty(Reply::Fault::ResetBeforeResponse), ""},
        {"closed before the reply", Faulty(Reply::Fault::CloseBeforeResponse), ""},
        {"closed mid-body", Faulty(Reply::Fault::CloseMidBody, 4), ""},
        {"stalled mid-body", Faulty(Reply::Fault::Stall, 4), "stalled"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/t/" + std::to_string(i++);
        // A connection kept from an earlier case would be one the client itself tries again on
        // when the server resets it.
        Reply good = Reply::ok("0123456789");
        good.headers.emplace_back("Connection", "close");
        server_.onSequence(path, {c.first, good});
        RecordedGrabber g(network_, queue_);
        g.grabber.SetStallTimeout(300ms);
        g.grabber.SetRetryPolicy(QuickBackOff(2));
        g.Start(server_.url(path));
        RunToEnd(g);
        EXPECT_EQ(g.errors, std::vector<std::string>{});
        EXPECT_EQ(g.body, "0123456789");
        EXPECT_EQ(RequestsTo(path), 2u);
        ASSERT_EQ(g.retries.size(), 1u);
        EXPECT_THAT(g.retries[0].second, HasSubstr("Could not download " + server_.url(path) + ": "));
        EXPECT_THAT(g.retries[0].second, HasSubstr(c.reason));
        EXPECT_LE(g.retries[0].first, 5ms);
    }
}

// A failure another try would not mend ends the transfer at once, however many tries are allowed.
TEST_F(RetryTest, WhatNeverPassesIsNotTriedAgain) {
    struct FailingCheck : BodyCheck {
        void Feed(const char*, std::size_t) override {}
        void Reset() override {}
        Result<> Finish() override { return Failure{FailureKind::kOther, {}, "not a module"}; }
    };
    const struct {
        const char* name;
        Reply reply;
        RetryPolicy policy;
        std::shared_ptr<BodyCheck> check;
        const char* reason;
    } cases[] = {
        {"404", Reply::withStatus(404, "Not Found", "gone"), QuickBackOff(3), nullptr, "404 Not Found"},
        {"403", Reply::withStatus(403, "Forbidden", "no"), QuickBackOff(3), nullptr, "403 Forbidden"},
        {"400", Reply::withStatus(400, "Bad Request"), QuickBackOff(3), nullptr, "400 Bad Request"},
        {"501", Reply::withStatus(501, "Not Implemented"), QuickBackOff(3), nullptr, "501 Not Implemented"},
        {"too large", Reply::ok(std::string(100, 'x')), QuickBackOff(3), nullptr, "too large"},
        {"the body check", Reply::ok("body"), QuickBackOff(3), std::make_shared<FailingCheck>(), "not a module"},
        {"500 without back-off", Reply::withStatus(500, "Internal Server Error"), WaitsForTheServer(), nullptr,
         "500 Internal Server Error"},
        {"503 without Retry-After nor back-off", Busy(503, ""), WaitsForTheServer(), nullptr,
         "503 Service Unavailable"},
        {"a longer Retry-After than allowed", Busy(503, "61"), WaitsForTheServer(), nullptr,
         "503 Service Unavailable"},
        {"a Retry-After that is no wait", Busy(429, "soon"), WaitsForTheServer(), nullptr, "429 Too Many Requests"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/n/" + std::to_string(i++);
        server_.onSequence(path, {c.reply, Reply::ok("fine")});
        RecordedGrabber g(network_, queue_);
        g.grabber.SetRetryPolicy(c.policy);
        g.grabber.SetMaxSize(50, "too large");
        g.grabber.SetBodyCheck(c.check);
        g.Start(server_.url(path));
        RunToEnd(g);
        EXPECT_EQ(g.done, 0);
        ASSERT_EQ(g.errors.size(), 1u);
        EXPECT_THAT(g.errors[0], HasSubstr(c.reason));
        EXPECT_THAT(g.retries, ::testing::IsEmpty());
        EXPECT_EQ(RequestsTo(path), 1u);
    }
}

// Once the tries are used up, the last failure is the transfer's.
TEST_F(RetryTest, TheLastFailureEndsTheTransferOnceTheTriesAreUsedUp) {
    server_.onSequence("/busy", {Busy(503, ""), Busy(503, ""), Reply::withStatus(502, "Bad Gateway")});
    RecordedGrabber g(network_, queue_);
    g.grabber.SetRetryPolicy(QuickBackOff(2));
    g.Start(server_.url("/busy"));
    RunToEnd(g);
    EXPECT_EQ(g.errors, std::vector<std::string>{"Could not download " + server_.url("/busy") + ": 502 Bad Gateway"});
    EXPECT_EQ(g.retries.size(), 2u);
    EXPECT_EQ(RequestsTo("/busy"), 3u);
}

// A Retry-After in seconds or as a date is waited out before the next try, without back-off.
TEST_F(RetryTest, TheWaitAServerNamesIsWaitedOut) {
    const struct {
        const char* name;
        std::function<std::string()> retryAfter;
        std::chrono::milliseconds least;
        std::chrono::milliseconds most;
    } cases[] = {
        {"seconds", [] { return std::string("1"); }, 1000ms, 1000ms},
        {"a date", [] { return FormatHttpDate(std::chrono::system_clock::now() + 2s); }, 1000ms, 2000ms},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/wait/" + std::to_string(i++);
        server_.onSequence(path, {Busy(429, c.retryAfter()), Reply::ok("here")});
        RecordedGrabber g(network_, queue_);
        g.grabber.SetRetryPolicy(WaitsForTheServer());
        g.Start(server_.url(path));
        RunToEnd(g);
        EXPECT_EQ(g.body, "here");
        ASSERT_EQ(g.retries.size(), 1u);
        EXPECT_GE(g.retries[0].first, c.least);
        EXPECT_LE(g.retries[0].first, c.most);
        EXPECT_THAT(g.retries[0].second, HasSubstr("429 Too Many Requests"));
        // The clocks of the test and the worker may be a tick apart.
        EXPECT_GE(g.endedAt - g.retriedAt[0], g.retries[0].first - 50ms);
        EXPECT_EQ(RequestsTo(path), 2u);
    }
}

// Each try starts the body afresh: the failed try's file is gone, the check sees only the last
// try's bytes, and progress counts from 0 again.
TEST_F(RetryTest, EachTryStartsTheBodyAfresh) {
    struct CountingCheck : BodyCheck {
        std::size_t bytes = 0;
        int resets = 0;
        void Feed(const char*, std::size_t size) override { bytes += size; }
        void Reset() override {
            bytes = 0;
            ++resets;
        }
        Result<> Finish() override {
            if (bytes == 10) return {};
            return Failure{FailureKind::kOther, {}, "saw " + std::to_string(bytes) + " bytes"};
        }
    };
    Reply cut = Faulty(Reply::Fault::CloseMidBody, 6);
    server_.onSequence("/m.cod", {cut, cut, Reply::ok("0123456789")});
    testsupport::TempFolder temp;
    const auto check = std::make_shared<CountingCheck>();
    RecordedGrabber g(network_, queue_);
    g.grabber.SetRetryPolicy(QuickBackOff(3));
    g.grabber.SetOutputMode(OutputMode::omFile);
    g.grabber.SetFileName((temp.path() / "m.cod").string());
    g.grabber.SetBodyCheck(check);
    g.Start(server_.url("/m.cod"));
    RunToEnd(g);
    EXPECT_EQ(g.errors, std::vector<std::string>{});
    EXPECT_EQ(g.retries.size(), 2u);
    EXPECT_EQ(check->resets, 2);
    EXPECT_EQ(g.size, 10);
    ASSERT_FALSE(g.progress.empty());
    EXPECT_EQ(g.progress.back(), 10);
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "m.cod"), "0123456789");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"m.cod"});
}

// Until a transfer has gone to sleep on a wait; false after a minute.
bool WaitUntilOneWaits(HostGates& hosts) {
    const auto deadline = Clock::now() + 60s;
    while (hosts.TransfersWaiting() == 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Stop during any wait ends the transfer at once, and nothing more is requested or delivered.
TEST_F(RetryTest, StopDuringAWaitReturnsPromptly) {
    Reply silent = Reply::ok("x");
    silent.fault = Reply::Fault::Silent;
    server_.on("/pause", Busy(503, "60"));
    server_.on("/error", Reply::withStatus(500, "Internal Server Error"));
    server_.on("/silent", silent);
    server_.on("/queued", Reply::ok("x"));
    RetryPolicy longBackOff = QuickBackOff(3);
    longBackOff.firstBackOff = 60s;
    longBackOff.maxBackOff = 60s;

    const struct {
        const char* name;
        const char* path;
        RetryPolicy policy;
    } cases[] = {
        {"the server's pause", "/pause", WaitsForTheServer()},
        {"a back-off", "/error", longBackOff},
        {"a slot of the host", "/queued", WaitsForTheServer()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network_.Hosts()->Reset();
        const bool queued = std::string(c.path) == "/queued";
        const std::size_t before = RequestsTo(c.path);
        RecordedGrabber holder(network_, queue_);
        RecordedGrabber g(network_, queue_);
        g.grabber.SetRetryPolicy(c.policy);
        if (queued) {
            // One request at a time, and the one slot held by a reply that never comes: the
            // holder waits for it longer than the case takes, however loaded the machine.
            network_.Hosts()->SetRequestsPerHost(1);
            holder.grabber.SetConnectTimeout(120s);
            holder.grabber.SetStallTimeout(120s);
            holder.Start(server_.url("/silent"));
            ASSERT_TRUE(server_.waitForRequests(server_.requests().size() + 1, 60s));
            g.Start(server_.url(c.path));
        } else {
            g.Start(server_.url(c.path));
            ASSERT_TRUE(PumpUntil(queue_, [&] { return !g.retries.empty(); }));
        }
        ASSERT_TRUE(WaitUntilOneWaits(*network_.Hosts()));
        const auto stopping = Clock::now();
        g.grabber.Stop();
        EXPECT_LT(Clock::now() - stopping, 5s);
        EXPECT_FALSE(g.grabber.Running());
        EXPECT_FALSE(g.Ended());
        EXPECT_EQ(RequestsTo(c.path), before + (queued ? 0 : 1));
        holder.grabber.Stop();
        network_.Hosts()->SetRequestsPerHost(0);
    }
}

}  // namespace
}  // namespace platform
