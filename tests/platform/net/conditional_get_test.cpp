// A request for the body only if it changed since the copy the caller has: a 304 leaves the copy
// as it is, a 200 brings the new body and its validators.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recorded_grabber.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::PumpUntil;
using testing::RecordedGrabber;
using testsupport::HttpServer;
using testsupport::Reply;
namespace fs = std::filesystem;

constexpr const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr const char* kLaterDate = "Mon, 07 Nov 1994 08:49:37 GMT";

Reply NotModified() {
    Reply reply = Reply::withStatus(304, "Not Modified");
    reply.headers = {{"ETag", "\"v1\""}};
    return reply;
}

class ConditionalGetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(file_, std::ios::binary) << "the stored copy";
        g_.grabber.SetOutputMode(OutputMode::omFile);
        g_.grabber.SetFileName(file_.string());
    }
    void Fetch(const std::string& path) {
        g_.done = 0;
        g_.errors.clear();
        g_.Start(server_.url(path));
        ASSERT_TRUE(PumpUntil(queue_, [&] { return g_.Ended(); }));
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.path())) names.push_back(entry.path().filename().string());
        return names;
    }

    HttpServer server_;
    NetworkContext network_;
    UiQueue queue_;
    RecordedGrabber g_{network_, queue_};
    testsupport::TempFolder temp_;
    const fs::path file_ = temp_.path() / "m.cod";
};

// Unchanged: the done event says 304 with no bytes, and the stored copy stays as it was, with no
// temporary file beside it. Both validators go out.
TEST_F(ConditionalGetTest, NotModifiedLeavesTheStoredCopy) {
    Reply notModified = NotModified();
    notModified.contentLength = "15";  // a 304 may name the length of the body it does not send
    server_.on("/m.cod", notModified);
    g_.grabber.SetValidators({"\"v1\"", kDate});
    Fetch("/m.cod");
    EXPECT_EQ(g_.errors, std::vector<std::string>{});
    EXPECT_EQ(g_.done, 1);
    EXPECT_EQ(g_.response.status, 304);
    EXPECT_EQ(g_.response.etag, "\"v1\"");
    EXPECT_EQ(g_.size, 0);
    EXPECT_EQ(testsupport::ReadFile(file_), "the stored copy");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"m.cod"});
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(server_.requests()[0].header("If-Modified-Since"), kDate);

    // In memory as well: an empty body.
    g_.grabber.SetOutputMode(OutputMode::omStream);
    g_.grabber.SetValidators({"", kDate});
    Fetch("/m.cod");
    EXPECT_EQ(g_.done, 1);
    EXPECT_EQ(g_.body, "");
    EXPECT_EQ(g_.response.status, 304);
    EXPECT_EQ(server_.requests()[1].header("If-None-Match"), std::nullopt);
}

// Changed: the new body replaces the copy and brings the validators for next time.
TEST_F(ConditionalGetTest, ChangedBringsTheNewBodyAndValidators) {
    Reply changed = Reply::ok("the new body");
    changed.headers = {{"ETag", "W/\"v2\""}, {"Last-Modified", kLaterDate}};
    server_.on("/m.cod", changed);
    g_.grabber.SetValidators({"\"v1\"", kDate});
    Fetch("/m.cod");
    EXPECT_EQ(g_.errors, std::vector<std::string>{});
    EXPECT_EQ(g_.response.status, 200);
    EXPECT_EQ(g_.response.etag, "W/\"v2\"");
    EXPECT_EQ(g_.response.lastModified, kLaterDate);
    EXPECT_EQ(testsupport::ReadFile(file_), "the new body");
}

// The validators serve one transfer: the next asks for the whole body, and a 304 to a request
// that did not ask for one is no success.
TEST_F(ConditionalGetTest, ValidatorsServeOneTransfer) {
    server_.on("/m.cod", NotModified());
    g_.grabber.SetValidators({"\"v1\"", ""});
    Fetch("/m.cod");
    ASSERT_EQ(g_.done, 1);
    Fetch("/m.cod");
    EXPECT_EQ(server_.requests()[1].header("If-None-Match"), std::nullopt);
    EXPECT_THAT(g_.errors, ::testing::ElementsAre(HasSubstr("304 Not Modified")));
    EXPECT_EQ(testsupport::ReadFile(file_), "the stored copy");
}

// A validator that would add lines of its own to the request is not sent.
TEST_F(ConditionalGetTest, AValidatorWithALineBreakIsNotSent) {
    server_.on("/m.cod", Reply::ok("whole"));
    g_.grabber.SetValidators({"\"v1\"\r\nX-Injected: yes", std::string(kDate) + "\n"});
    Fetch("/m.cod");
    ASSERT_EQ(server_.requests().size(), 1u);
    const auto request = server_.requests()[0];  // a copy: requests() returns a fresh list
    EXPECT_EQ(request.header("X-Injected"), std::nullopt);
    EXPECT_EQ(request.header("If-None-Match"), std::nullopt);
    EXPECT_EQ(request.header("If-Modified-Since"), std::nullopt);
    EXPECT_EQ(testsupport::ReadFile(file_), "whole");
}

}  // namespace
}  // namespace platform
