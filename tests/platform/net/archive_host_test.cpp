// A web archive is one server for all its users: its own cap on requests at once, and once it turns
// a connection away, no request to it at all until its block is over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/host_gate.h"
#include "recorded_grabber.h"
#include "support/http_server.h"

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
using RetryCause = UrlGrabber::RetryCause;

constexpr std::chrono::milliseconds kBlock{300};

Reply Reset(std::chrono::milliseconds delay = 0ms) {
    Reply reply = Reply::ok("x");
    reply.fault = Reply::Fault::ResetBeforeResponse;
    reply.delay = delay;
    return reply;
}

// A good reply that closes its connection, so that no later request rides on a connection the
// client kept: a reset of one of those the client would try again by itself.
Reply Fine(const std::string& body, std::chrono::milliseconds delay = 0ms) {
    Reply reply = Reply::ok(body);
    reply.headers.emplace_back("Connection", "close");
    reply.delay = delay;
    return reply;
}

RetryPolicy Tries(int retries, bool backOff = false) {
    RetryPolicy policy = backOff ? QuickBackOff(retries) : RetryPolicy{};
    policy.retries = retries;
    return policy;
}

class ArchiveHostTest : public ::testing::Test {
protected:
    void TearDown() override { grabbers_.clear(); }

    RecordedGrabber& Add(const RetryPolicy& policy = {}) {
        grabbers_.push_back(std::make_unique<RecordedGrabber>(network_, queue_));
        grabbers_.back()->grabber.SetRetryPolicy(policy);
        return *grabbers_.back();
    }
    bool AllEnded() {
        return PumpUntil(queue_, [&] {
            for (const auto& g : grabbers_)
                if (!g->Ended()) return false;
            return true;
        });
    }
    std::vector<testsupport::Request> RequestsTo(const std::string& target) const {
        std::vector<testsupport::Request> found;
        for (const auto& r : archive_.requests())
            if (r.target == target) found.push_back(r);
        return found;
    }
    void TreatAsArchive(std::chrono::milliseconds firstBlock = kBlock) {
        network_.TreatAsArchive(archive_.url("/web/"), 2, firstBlock);
    }

    HttpServer archive_;
    NetworkContext network_;
    UiQueue queue_;
    std::vector<std::unique_ptr<RecordedGrabber>> grabbers_;
};

// Every downloader in `grabbers` has ended; false after the hang deadline.
bool AllEnded(UiQueue& queue, const std::vector<std::unique_ptr<RecordedGrabber>>& grabbers) {
    return PumpUntil(queue, [&] {
        for (const auto& g : grabbers)
            if (!g->Ended()) return false;
        return true;
    });
}

// Whatever the cap of other servers, none or lower or higher, the archive sees at most 2 requests at
// once, named by its address or by the downloader's port property; the other server keeps the
// general cap.
TEST(ArchiveCapTest, TheArchiveHasACapOfItsOwn) {
    for (const int general : {0, 1, 4}) {
        SCOPED_TRACE("general cap " + std::to_string(general));
        HttpServer archive;
        HttpServer other;
        archive.on("/slow", Fine("a", 300ms));
        other.on("/slow", Fine("b", 300ms));
        NetworkContext network(general);
        network.TreatAsArchive(archive.url("/web/"), 2, kBlock);
        UiQueue queue;
        std::vector<std::unique_ptr<RecordedGrabber>> grabbers;
        for (int i = 0; i < 6; ++i) {
            grabbers.push_back(std::make_unique<RecordedGrabber>(network, queue));
            if (i % 2 == 0) {
                grabbers.back()->Start(archive.url("/slow"));
            } else {
                grabbers.back()->grabber.SetPort(archive.port());
                grabbers.back()->Start("http://127.0.0.1/slow");
            }
            grabbers.push_back(std::make_unique<RecordedGrabber>(network, queue));
            grabbers.back()->Start(other.url("/slow"));
        }
        ASSERT_TRUE(AllEnded(queue, grabbers));
        for (const auto& g : grabbers) EXPECT_EQ(g->errors, std::vector<std::string>{});
        EXPECT_EQ(archive.mostInFlight(), 2u);
        if (general > 0) {
            EXPECT_EQ(other.mostInFlight(), static_cast<std::size_t>(general));
        } else {
            EXPECT_GT(other.mostInFlight(), 2u);
        }
    }
}

// A busy answer halves the archive's cap as any server's, down to 1, with no general cap at all.
TEST_F(ArchiveHostTest, BusyAnswersHalveTheArchivesCap) {
    TreatAsArchive();
    archive_.refuseBeyond(1, Reply::withStatus(503, "Service Unavailable"));
    archive_.on("/first", Fine("1", 150ms));
    for (int i = 0; i < 3; ++i) Add(QuickBackOff(8)).Start(archive_.url("/first"));
    ASSERT_TRUE(AllEnded());
    archive_.on("/second", Fine("2", 150ms));
    for (int i = 0; i < 3; ++i) Add().Start(archive_.url("/second"));
    ASSERT_TRUE(AllEnded());
    for (const auto& g : grabbers_) EXPECT_EQ(g->errors, std::vector<std::string>{});
    EXPECT_EQ(archive_.mostInFlight("/second"), 1u);
}

// A connection the archive turned away blocks the whole host: the downloader that met it waits the
// block out and tries again, with back-off or without, and another downloader to the same archive
// makes no attempt before the block is over. Then both succeed.
TEST_F(ArchiveHostTest, ATurnedAwayConnectionBlocksTheWholeHost) {
    const struct {
        const char* name;
        Reply first;
        bool backOff;
    } cases[] = {
        {"reset, without back-off", Reset(), false},
        {"reset, with back-off", Reset(), true},
        {"closed without a reply", [] {
             Reply reply = Reply::ok("x");
             reply.fault = Reply::Fault::CloseBeforeResponse;
             return reply;
         }(), false},
    };
    TreatAsArchive();
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network_.Hosts()->Reset();
        const std::string a = "/a/" + std::to_string(i);
        const std::string b = "/b/" + std::to_string(i++);
        archive_.onSequence(a, {c.first, Fine("a")});
        archive_.on(b, Fine("b"));
        RecordedGrabber& first = Add(Tries(1, c.backOff));
        RecordedGrabber& second = Add(Tries(1, c.backOff));
        first.Start(archive_.url(a));
        ASSERT_TRUE(PumpUntil(queue_, [&] { return !first.retries.empty(); }));
        second.Start(archive_.url(b));
        ASSERT_TRUE(AllEnded());
        EXPECT_EQ(first.body, "a");
        EXPECT_EQ(second.body, "b");
        EXPECT_EQ(first.causes, std::vector<RetryCause>{RetryCause::kArchiveBlock});
        EXPECT_EQ(first.retries[0].first, kBlock);
        EXPECT_THAT(first.retries[0].second, HasSubstr("Could not download " + archive_.url(a) + ": "));
        EXPECT_THAT(second.retries, ::testing::IsEmpty());
        // The block began after the refused request arrived: nothing reached the archive before
        // that instant and the block's length.
        const auto firstTries = RequestsTo(a);
        const auto secondTries = RequestsTo(b);
        ASSERT_EQ(firstTries.size(), 2u);
        ASSERT_EQ(secondTries.size(), 1u);
        EXPECT_GE(firstTries[1].arrived - firstTries[0].arrived, kBlock);
        EXPECT_GE(secondTries[0].arrived - firstTries[0].arrived, kBlock);
        grabbers_.clear();
    }
}

// Blocks in a row double; once the archive answers, the next block is the first again.
TEST_F(ArchiveHostTest, BlocksInARowDoubleUntilTheArchiveAnswers) {
    TreatAsArchive();
    archive_.onSequence("/twice", {Reset(), Reset(), Fine("x")});
    archive_.onSequence("/once", {Reset(), Fine("y")});
    RecordedGrabber& g = Add(Tries(3));
    g.Start(archive_.url("/twice"));
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(g.body, "x");
    ASSERT_EQ(g.retries.size(), 2u);
    EXPECT_EQ(g.retries[0].first, kBlock);
    EXPECT_EQ(g.retries[1].first, 2 * kBlock);
    const auto tries = RequestsTo("/twice");
    ASSERT_EQ(tries.size(), 3u);
    EXPECT_GE(tries[1].arrived - tries[0].arrived, kBlock);
    EXPECT_GE(tries[2].arrived - tries[1].arrived, 2 * kBlock);

    RecordedGrabber& after = Add(Tries(3));
    after.Start(archive_.url("/once"));
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(after.body, "y");
    ASSERT_EQ(after.retries.size(), 1u);
    EXPECT_EQ(after.retries[0].first, kBlock);
}

// A request already under way when the block began, and turned away by the same block, neither
// doubles it nor starts one of its own: here the block is over by the time it fails, so it tries
// again at once.
TEST_F(ArchiveHostTest, RequestsUnderWayWhenTheBlockBeganDoNotDoubleIt) {
    TreatAsArchive();
    // Answered with a reset only once the other request has begun and ended the block.
    archive_.onSequence("/early", {Reset(2 * kBlock + 1000ms), Fine("early")});
    archive_.on("/blocking", Reset());
    RecordedGrabber& early = Add(Tries(1));
    RecordedGrabber& blocking = Add(Tries(0));
    early.Start(archive_.url("/early"));
    ASSERT_TRUE(archive_.waitForRequests(1, 60s));
    blocking.Start(archive_.url("/blocking"));
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(blocking.errors.size(), 1u);
    EXPECT_EQ(early.body, "early");
    ASSERT_EQ(early.retries.size(), 1u);
    EXPECT_EQ(early.causes, std::vector<RetryCause>{RetryCause::kArchiveBlock});
    EXPECT_LT(early.retries[0].first, kBlock);
    EXPECT_LT(RequestsTo("/early")[0].arrived, RequestsTo("/blocking")[0].arrived);
}

// A block that outlasts the longest wait the policy accepts, or a policy without tries, fails the
// transfer at once: no retry event, no second request.
TEST_F(ArchiveHostTest, ABlockThatCannotBeWaitedOutFailsAtOnce) {
    const struct {
        const char* name;
        RetryPolicy policy;
    } cases[] = {
        {"longer than the longest wait", [] {
             RetryPolicy policy = Tries(3, true);
             policy.longestWait = 1s;
             return policy;
         }()},
        {"no tries", Tries(0, true)},
    };
    TreatAsArchive(1500ms);
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network_.Hosts()->Reset();
        const std::string path = "/r/" + std::to_string(i++);
        archive_.onSequence(path, {Reset(), Fine("x")});
        RecordedGrabber& g = Add(c.policy);
        g.Start(archive_.url(path));
        ASSERT_TRUE(AllEnded());
        EXPECT_EQ(g.done, 0);
        ASSERT_EQ(g.errors.size(), 1u);
        EXPECT_THAT(g.errors[0], HasSubstr("Could not download " + archive_.url(path) + ": "));
        EXPECT_THAT(g.retries, ::testing::IsEmpty());
        EXPECT_EQ(RequestsTo(path).size(), 1u);
        grabbers_.clear();
    }
}

// Until `count` transfers have gone to sleep on a wait; false after a minute.
bool WaitUntilWaiting(HostGates& hosts, int count) {
    const auto deadline = Clock::now() + 60s;
    while (hosts.TransfersWaiting() < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Stop ends the wait for a block at once, for the downloader that met it and for one that waits to
// begin; neither asks anything more.
TEST_F(ArchiveHostTest, StopDuringABlockReturnsPromptly) {
    TreatAsArchive(60s);
    archive_.on("/reset", Reset());
    archive_.on("/other", Fine("x"));
    RecordedGrabber& blocked = Add(Tries(3));
    RecordedGrabber& waiting = Add(Tries(3));
    blocked.Start(archive_.url("/reset"));
    ASSERT_TRUE(PumpUntil(queue_, [&] { return !blocked.retries.empty(); }));
    ASSERT_TRUE(WaitUntilWaiting(*network_.Hosts(), 1));
    waiting.Start(archive_.url("/other"));
    ASSERT_TRUE(WaitUntilWaiting(*network_.Hosts(), 2));
    for (RecordedGrabber* g : {&blocked, &waiting}) {
        const auto stopping = Clock::now();
        g->grabber.Stop();
        EXPECT_LT(Clock::now() - stopping, 5s);
        EXPECT_FALSE(g->grabber.Running());
        EXPECT_FALSE(g->Ended());
    }
    EXPECT_EQ(archive_.requests().size(), 1u);
}

// A server not treated as an archive is not blocked by a reset: the other downloader's request
// goes out while the first one backs off.
TEST_F(ArchiveHostTest, OtherServersAreNotBlocked) {
    archive_.onSequence("/reset", {Reset(), Fine("a")});
    archive_.on("/other", Fine("b"));
    RecordedGrabber& reset = Add([] {
        RetryPolicy policy = Tries(1, true);
        policy.firstBackOff = 60s;
        policy.maxBackOff = 60s;
        return policy;
    }());
    RecordedGrabber& other = Add();
    reset.Start(archive_.url("/reset"));
    ASSERT_TRUE(PumpUntil(queue_, [&] { return !reset.retries.empty(); }));
    EXPECT_EQ(reset.causes, std::vector<RetryCause>{RetryCause::kBackOff});
    other.Start(archive_.url("/other"));
    ASSERT_TRUE(PumpUntil(queue_, [&] { return other.Ended(); }));
    EXPECT_EQ(other.body, "b");
    reset.grabber.Stop();
}

}  // namespace
}  // namespace platform
