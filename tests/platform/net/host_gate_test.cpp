// What every downloader of the process keeps to per server: a pause one of them was asked for, and
// the cap on requests at once, halved when the server says it is busy.
#include "platform/net/host_gate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "recorded_grabber.h"
#include "support/http_server.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::PumpUntil;
using testing::QuickBackOff;
using testing::RecordedGrabber;
using testsupport::HttpServer;
using testsupport::Reply;

class HostGateTest : public ::testing::Test {
protected:
    void TearDown() override {
        grabbers_.clear();
    }

    // `count` downloaders, each fetching `path`; pumps until every one has ended.
    void FetchAtOnce(int count, const std::string& path, const RetryPolicy& policy) {
        const std::size_t first = grabbers_.size();
        for (int i = 0; i < count; ++i) {
            grabbers_.push_back(std::make_unique<RecordedGrabber>(network_, queue_));
            grabbers_.back()->grabber.SetRetryPolicy(policy);
        }
        for (std::size_t i = first; i < grabbers_.size(); ++i) grabbers_[i]->Start(server_.url(path));
        ASSERT_TRUE(PumpUntil(queue_, [&] {
            for (std::size_t i = first; i < grabbers_.size(); ++i)
                if (!grabbers_[i]->Ended()) return false;
            return true;
        }));
        for (std::size_t i = first; i < grabbers_.size(); ++i) {
            EXPECT_EQ(grabbers_[i]->errors, std::vector<std::string>{});
            EXPECT_EQ(grabbers_[i]->done, 1);
        }
    }

    static Reply Slow(const std::string& body) {
        Reply reply = Reply::ok(body);
        reply.delay = 150ms;
        return reply;
    }

    HttpServer server_;
    NetworkContext network_;
    UiQueue queue_;
    std::vector<std::unique_ptr<RecordedGrabber>> grabbers_;
};

TEST(HostKey, SchemeHostAndPortNameOneServer) {
    EXPECT_EQ(HostKey(SplitUrl("http://Example.COM/a.jad"), 0), "http://example.com:80");
    EXPECT_EQ(HostKey(SplitUrl("https://example.com/a.jad"), 0), "https://example.com:443");
    EXPECT_EQ(HostKey(SplitUrl("http://example.com:8080/a"), 0), "http://example.com:8080");
    EXPECT_EQ(HostKey(SplitUrl("http://example.com/a"), 8081), "http://example.com:8081");
    EXPECT_EQ(HostKey(SplitUrl("http://example.com:80/a"), 8081), "http://example.com:80");
    EXPECT_EQ(HostKey(SplitUrl("http://me:pw@example.com/a"), 0), "http://example.com:80");
}

// A pause one downloader was asked for holds every request to that server, from any downloader;
// another server is not held. The pause is long enough that the one request to the other server
// ends within it on a loaded machine too.
TEST_F(HostGateTest, APauseHoldsEveryRequestToThatServer) {
    HttpServer other;
    Reply busy = Reply::withStatus(429, "Too Many Requests");
    busy.headers.emplace_back("Retry-After", "3");
    server_.onSequence("/a", {busy, Reply::ok("a")});
    server_.on("/b", Reply::ok("b"));
    other.on("/c", Reply::ok("c"));
    RetryPolicy policy;
    policy.retries = 1;
    RecordedGrabber a(network_, queue_);
    RecordedGrabber b(network_, queue_);
    RecordedGrabber c(network_, queue_);
    a.grabber.SetRetryPolicy(policy);
    a.Start(server_.url("/a"));
    ASSERT_TRUE(PumpUntil(queue_, [&] { return !a.retries.empty(); }));
    b.Start(server_.url("/b"));
    c.Start(other.url("/c"));
    ASSERT_TRUE(PumpUntil(queue_, [&] { return a.Ended() && b.Ended() && c.Ended(); }));
    EXPECT_EQ(a.body, "a");
    EXPECT_EQ(b.body, "b");
    EXPECT_EQ(c.body, "c");
    EXPECT_GE(b.endedAt - a.retriedAt[0], 2950ms);
    EXPECT_LT(c.endedAt - a.retriedAt[0], 2950ms);
}

// With a cap, the server never sees more requests at once than it allows, however many downloaders
// ask; and it does see that many.
TEST_F(HostGateTest, TheCapIsNeverExceeded) {
    network_.Hosts()->SetRequestsPerHost(2);
    server_.on("/slow", Slow("x"));
    FetchAtOnce(6, "/slow", RetryPolicy{});
    EXPECT_EQ(server_.mostInFlight(), 2u);
}

// A 429 halves the cap, once for all the requests that were under way at the old one: four
// refused at once leave it at half, not at a sixteenth.
TEST_F(HostGateTest, BusyAnswersHalveTheCapOncePerHalving) {
    network_.Hosts()->SetRequestsPerHost(8);
    server_.refuseBeyond(4, Reply::withStatus(429, "Too Many Requests"));
    server_.on("/first", Slow("1"));
    FetchAtOnce(8, "/first", QuickBackOff(5));
    EXPECT_GT(server_.requests().size(), 8u);  // some were refused, and tried again

    server_.on("/second", Slow("2"));
    FetchAtOnce(8, "/second", RetryPolicy{});
    EXPECT_EQ(server_.mostInFlight("/second"), 4u);
    // A 503 halves it too, as far as 1.
    network_.Hosts()->SetRequestsPerHost(2);
    network_.Hosts()->Reset();
    server_.refuseBeyond(1, Reply::withStatus(503, "Service Unavailable"));
    server_.on("/third", Slow("3"));
    FetchAtOnce(3, "/third", QuickBackOff(8));
    server_.on("/fourth", Slow("4"));
    FetchAtOnce(3, "/fourth", RetryPolicy{});
    EXPECT_EQ(server_.mostInFlight("/fourth"), 1u);
}

}  // namespace
}  // namespace platform
