// The failure a downloader told of last, as a kind a caller can act on (an archive block, a missing
// capture) rather than words to pick apart: the same one the error event carried, during that
// event and after it, until the next Start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "recorded_grabber.h"
#include "support/http_server.h"
#include "support/private_network.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::PumpUntil;
using testing::RecordedGrabber;
using testsupport::HttpServer;
using testsupport::Reply;

// A body check that finds no module, as the store's does.
class NoModule : public BodyCheck {
public:
    explicit NoModule(std::string address) : address_(std::move(address)) {}
    void Feed(const char*, std::size_t) override {}
    void Reset() override {}
    Result<> Finish() override { return Failure{FailureKind::kNotACodModule, address_, "not a module"}; }

private:
    std::string address_;
};

class LastFailureTest : public ::testing::Test {
protected:
    LastFailureTest() {
        recorded_.grabber.OnError = [this](UrlGrabber& sender, const std::string& text) {
            recorded_.errors.push_back(text);
            duringEvent_ = sender.LastFailure();
        };
    }

    // Fetches `address` to its end; the failure the error event told of, and the one after it.
    void Fetch(const std::string& address) {
        duringEvent_.reset();
        recorded_.errors.clear();
        recorded_.done = 0;
        recorded_.Start(address);
        EXPECT_EQ(recorded_.grabber.LastFailure().Text(), "");  // Start forgets the last one
        ASSERT_TRUE(PumpUntil(queue_, [&] { return recorded_.Ended(); }, 60s));
    }
    // The error event's failure has `kind` and `words`, its text is the event's, and it stays.
    void ExpectFailure(FailureKind kind, const std::string& words) {
        ASSERT_EQ(recorded_.errors.size(), 1u);
        ASSERT_TRUE(duringEvent_.has_value());
        EXPECT_EQ(duringEvent_->kind, kind);
        EXPECT_EQ(duringEvent_->words, words);
        EXPECT_EQ(duringEvent_->Text(), recorded_.errors[0]);
        EXPECT_EQ(recorded_.grabber.LastFailure().kind, kind);
        EXPECT_EQ(recorded_.grabber.LastFailure().Text(), recorded_.errors[0]);
    }

    HttpServer server_;
    NetworkContext network_;
    UiQueue queue_;
    RecordedGrabber recorded_{network_, queue_};
    std::optional<Failure> duringEvent_;
};

TEST_F(LastFailureTest, TellsTheKindOfEachFailure) {
    Reply reset = Reply::ok("x");
    reset.fault = Reply::Fault::ResetBeforeResponse;
    Reply silent = Reply::ok("x");
    silent.fault = Reply::Fault::Silent;
    server_.on("/reset.cod", reset);
    server_.on("/gone.cod", Reply::withStatus(410, "Gone"));
    server_.on("/silent.cod", silent);
    server_.on("/page.cod", Reply::ok("<html></html>"));
    server_.on("/big.cod", Reply::ok("12345"));
    const struct {
        const char* name;
        std::string address;
        FailureKind kind;
        std::string words;
        std::function<void(UrlGrabber&, const std::string&)> prepare = {};
        // WinINet cannot always tell a reset from a close: on a loaded machine a connection reset
        // before the response now and then reaches it as a reply of nothing at all.
        std::optional<Failure> orOnWindows = {};
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a.cod",
         FailureKind::kConnectionRefused, ""},
        {"not found", server_.url("/missing.cod"), FailureKind::kHttpStatus, "404 Not Found"},
        {"gone", server_.url("/gone.cod"), FailureKind::kHttpStatus, "410 Gone"},
        {"reset", server_.url("/reset.cod"), FailureKind::kConnectionReset, "", {},
         Failure{FailureKind::kDownload, {}, "Empty reply from server"}},
        {"timed out", server_.url("/silent.cod"), FailureKind::kTimedOut,
         "the server did not answer within 500 milliseconds",
         [](UrlGrabber& g, const std::string&) {
             g.SetConnectTimeout(200ms);
             g.SetStallTimeout(300ms);
         }},
        {"too large", server_.url("/big.cod"), FailureKind::kTooLarge, "larger than 3 bytes",
         [](UrlGrabber& g, const std::string&) { g.SetMaxSize(3, "larger than 3 bytes"); }},
        {"the body check", server_.url("/page.cod"), FailureKind::kNotACodModule, "not a module",
         [](UrlGrabber& g, const std::string& a) { g.SetBodyCheck(std::make_shared<NoModule>(a)); }},
        {"not http", "ftp://127.0.0.1/a.cod", FailureKind::kDownload, "only http:// and https:// addresses are supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded_.grabber.SetConnectTimeout(5s);
        recorded_.grabber.SetStallTimeout(5s);
        recorded_.grabber.SetMaxSize(INT64_MAX, {});
        if (c.prepare) c.prepare(recorded_.grabber, c.address);
        Fetch(c.address);
#ifdef _WIN32
        if (c.orOnWindows && duringEvent_ && duringEvent_->kind == c.orOnWindows->kind) {
            ExpectFailure(c.orOnWindows->kind, c.orOnWindows->words);
            continue;
        }
#endif
        ExpectFailure(c.kind, c.words);
    }
    // A transfer that succeeds leaves none.
    server_.on("/fine.cod", Reply::ok("fine"));
    Fetch(server_.url("/fine.cod"));
    EXPECT_EQ(recorded_.done, 1);
    EXPECT_EQ(recorded_.grabber.LastFailure().kind, FailureKind::kOther);
    EXPECT_EQ(recorded_.grabber.LastFailure().Text(), "");
}

#ifndef _WIN32  // Windows has no private network namespace to keep the look-up on this machine.
// A name nobody serves, looked up in a network namespace of its own with loopback only, where the
// resolver has no route to any name server and gives up at once: no packet leaves.
TEST_F(LastFailureTest, AnUnknownHostIsNoSuchHost) {
    OTA_TEST_IN_PRIVATE_NETWORK();
    Fetch("http://no-such-host.invalid/a.cod");
    ExpectFailure(FailureKind::kNoSuchHost, "");
}
#endif

}  // namespace
}  // namespace platform
