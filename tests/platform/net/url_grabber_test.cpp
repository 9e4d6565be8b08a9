#include "platform/net/url_grabber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/files.h"
#include "support/http_server.h"
#include "support/process_stats.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include "platform/net/wininet/wininet_session.h"
#include "platform/text/ascii.h"
#include "platform/text/win32/wide.h"
#else
#include "support/private_network.h"
#endif

namespace platform {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpServer;
using testsupport::Reply;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

using testsupport::ReadFile;

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

void ClearEnvironment(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");  // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

// What the system says when the server resets the connection before it replies, when nothing
// listens at the address, and when a file is to go into a folder that does not exist.
// A refused or reset connection reads the same on both systems.
const ::testing::Matcher<const std::string&> kResetReason = HasSubstr(": the connection was reset");
const ::testing::Matcher<const std::string&> kRefusedReason = HasSubstr(": connection refused");
#ifdef _WIN32
const ::testing::Matcher<const std::string&> kMissingFolderReason = HasSubstr(SystemReason(ERROR_PATH_NOT_FOUND));
// WinINet hands over a head only once it has ended, so a head that never ends looks like a
// server that never answers.
const ::testing::Matcher<const std::string&> kHeadNeverEnds = HasSubstr("the server did not");
#else
const ::testing::Matcher<const std::string&> kHeadNeverEnds =
    HasSubstr("the server did not send the whole response head within 300 milliseconds");
const ::testing::Matcher<const std::string&> kMissingFolderReason = HasSubstr("No such file or directory");
#endif

// Fails the test instead of hanging when the awaited event never comes.
class Deadline {
public:
    Deadline(UiQueue& queue, std::chrono::milliseconds limit)
        : thread_([this, &queue, limit] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return cancelled_; })) {
                  expired_ = true;
                  queue.Notify();
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool Expired() const { return expired_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool cancelled_ = false;
    std::atomic<bool> expired_{false};
    std::thread thread_;
};

class UrlGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        grabber_.SetAgent("JEDI-VCL");
        grabber_.SetConnectTimeout(5s);
        grabber_.SetStallTimeout(5s);
        grabber_.OnProgress = [this](UrlGrabber&, std::int64_t position, std::int64_t total,
                                     const std::string&, bool&) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread_);
            progress_.push_back({position, total});
        };
        grabber_.OnDoneStream = [this](UrlGrabber&, std::string_view body, std::int64_t size,
                                       const std::string& url, const Response& response) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread_);
            body_ = std::string(body);
            size_ = size;
            doneUrl_ = url;
            response_ = response;
            ++done_;
        };
        grabber_.OnDoneFile = [this](UrlGrabber&, const std::string& name, std::int64_t size,
                                     const std::string& url, const Response& response) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread_);
            doneFile_ = name;
            size_ = size;
            doneUrl_ = url;
            response_ = response;
            ++done_;
        };
        grabber_.OnError = [this](UrlGrabber&, const std::string& text) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread_);
            errors_.push_back(text);
        };
    }
    void TearDown() override { grabber_.Stop(); }

    void StartAt(const std::string& url) {
        ASSERT_TRUE(grabber_.SetUrl(url));
        grabber_.Start();
    }

    // Pumps the queue until the transfer has delivered its done or error event; the limit only
    // catches a transfer that never ends, on however loaded a machine.
    void RunToEnd(std::chrono::milliseconds limit = 120s) {
        Deadline deadline(queue_, limit);
        queue_.RunUntil([&] { return done_ + errors_.size() > 0 || deadline.Expired(); });
        ASSERT_FALSE(deadline.Expired()) << "the transfer delivered neither done nor error";
    }

    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        return names;
    }

    HttpServer server_;
    NetworkContext network_;
    UiQueue queue_;
    UrlGrabber grabber_{network_, queue_};
    testsupport::TempFolder temp_;
    const fs::path& folder_ = temp_.path();
    std::thread::id uiThread_ = std::this_thread::get_id();

    std::vector<std::pair<std::int64_t, std::int64_t>> progress_;
    std::string body_;
    std::string doneFile_;
    std::string doneUrl_;
    Response response_;
    std::int64_t size_ = -1;
    int done_ = 0;
    std::vector<std::string> errors_;
};

TEST_F(UrlGrabberTest, SendsOnePlainHttp10Get) {
    server_.on("/apps/app.jad", Reply::ok("MIDlet-Name: A\r\n"));
    // Proxy variables in the environment must not reroute the request.
    SetEnvironment("http_proxy", "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()));
    StartAt(server_.url("/apps/app.jad"));
    RunToEnd();
    ClearEnvironment("http_proxy");

    ASSERT_EQ(errors_, std::vector<std::string>{});
    ASSERT_EQ(server_.requests().size(), 1u);
    const auto request = server_.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/apps/app.jad");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.header("User-Agent"), "JEDI-VCL");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
#ifdef _WIN32
    // WinINet writes the keep-alive token itself, as "Keep-Alive".
    EXPECT_TRUE(EqualsNoCase(request.header("Connection").value_or(""), "keep-alive")) << request.raw;
#else
    EXPECT_EQ(request.header("Connection"), "keep-alive");
#endif
    EXPECT_EQ(request.header("Accept"), std::nullopt);
    EXPECT_EQ(request.header("Referer"), std::nullopt);
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

// Consecutive files reuse one connection where the server keeps it, whichever instance fetches
// them: the descriptor's and then the modules'.
TEST_F(UrlGrabberTest, ConsecutiveTransfersShareOneConnection) {
    server_.on("/app.jad", Reply::ok("descriptor"));
    server_.on("/app.cod", Reply::ok("module"));
    server_.on("/app-1.cod", Reply::ok("second module"));
    UrlGrabber other(network_, queue_);
    other.OnDoneStream = grabber_.OnDoneStream;
    for (const auto& [instance, path] : {std::pair{&grabber_, "/app.jad"}, {&other, "/app.cod"}, {&other, "/app-1.cod"}}) {
        SCOPED_TRACE(path);
        done_ = 0;
        ASSERT_TRUE(instance->SetUrl(server_.url(path)));
        instance->Start();
        RunToEnd();
        ASSERT_EQ(errors_, std::vector<std::string>{});
    }
    EXPECT_EQ(body_, "second module");
    EXPECT_EQ(server_.requests().size(), 3u);
    EXPECT_EQ(server_.connections(), 1u);
}

TEST_F(UrlGrabberTest, EncodesCharactersThatMayNotStandInAnAddress) {
    server_.on("/my%20apps/%c3%a9t%c3%a9.jad", Reply::ok("x"));
    StartAt(server_.url("/my apps/\xC3\xA9t\xC3\xA9.jad"));
    RunToEnd();
    ASSERT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(body_, "x");
}

TEST_F(UrlGrabberTest, PortPropertyAppliesWhenTheAddressNamesNone) {
    server_.on("/p.jad", Reply::ok("via the port property"));
    grabber_.SetPort(server_.port());
    StartAt("http://127.0.0.1/p.jad");
    RunToEnd();
    ASSERT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(body_, "via the port property");
}

TEST_F(UrlGrabberTest, CredentialsServeOneTransferAndNeverReadBack) {
    server_.on("/a.jad", Reply::ok("x"));
    const std::string port = std::to_string(server_.port());
    StartAt("http://me:secret@127.0.0.1:" + port + "/a.jad");
    EXPECT_EQ(grabber_.Url(), "http://127.0.0.1:" + port + "/a.jad");
    RunToEnd();
    EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Basic bWU6c2VjcmV0");

    grabber_.Stop();
    done_ = 0;
    StartAt("http://127.0.0.1:" + port + "/a.jad");
    RunToEnd();
    EXPECT_EQ(server_.requests().at(1).header("Authorization"), std::nullopt);
}

TEST_F(UrlGrabberTest, StreamModeHandsOverTheBodyAndReportsProgress) {
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    server_.on("/big", Reply::ok(body));
    StartAt(server_.url("/big"));
    RunToEnd();

    ASSERT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(body_, body);
    EXPECT_EQ(size_, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(doneUrl_, server_.url("/big"));
    ASSERT_FALSE(progress_.empty());
    for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_GT(progress_[i].first, progress_[i - 1].first);
    EXPECT_EQ(progress_.back(), std::make_pair(size_, size_));
}

TEST_F(UrlGrabberTest, ProgressWithoutAnnouncedLengthHasTotalZero) {
    Reply reply = Reply::ok(std::string(100000, 'z'));
    reply.noContentLength = true;
    server_.on("/nolength", reply);
    StartAt(server_.url("/nolength"));
    RunToEnd();
    ASSERT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(body_.size(), 100000u);
    ASSERT_FALSE(progress_.empty());
    for (const auto& p : progress_) EXPECT_EQ(p.second, 0);
}

TEST_F(UrlGrabberTest, StreamModeRefusesAnErrorStatus) {
    server_.on("/missing", Reply::withStatus(404, "Not Found", "<html>gone</html>"));
    StartAt(server_.url("/missing"));
    RunToEnd();
    EXPECT_EQ(done_, 0);
    EXPECT_EQ(errors_, std::vector<std::string>{"Could not download " + server_.url("/missing") + ": 404 Not Found"});
}

// The done event names the address the body finally came from, so that relative addresses in it
// can be resolved; the instance's own Url and the event's address stay what was asked for.
TEST_F(UrlGrabberTest, FollowsRedirectsAndReportsTheFinalAddress) {
    const std::string withCredentials =
        "http://user:secret@127.0.0.1:" + std::to_string(server_.port()) + "/get?id=7";
    server_.on("/get?id=7", Reply::redirect("/apps/theme/new.jad"));
    server_.on("/apps/theme/new.jad", Reply::ok("moved"));
    server_.on("/plain.jad", Reply::ok("here"));
    const struct {
        const char* name;
        std::string start;
        std::string finalUrl;
        std::string body;
    } cases[] = {
        {"redirected", withCredentials, server_.url("/apps/theme/new.jad"), "moved"},
        {"not redirected", server_.url("/plain.jad"), server_.url("/plain.jad"), "here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done_ = 0;
        grabber_.Stop();
        StartAt(c.start);
        RunToEnd();
        ASSERT_EQ(errors_, std::vector<std::string>{});
        EXPECT_EQ(body_, c.body);
        EXPECT_EQ(response_.finalUrl, c.finalUrl);
        EXPECT_EQ(response_.status, 200);
        EXPECT_EQ(doneUrl_, grabber_.Url());
    }
}

// An address that is neither http:// nor https:// ends at once with an error event: no look-up,
// no connection, no file. The refused ones name hosts no test may look up, and the server's own
// address, which a request would reach.
TEST_F(UrlGrabberTest, OnlyHttpAndHttpsAddressesAreRequested) {
    const std::string at = "127.0.0.1:" + std::to_string(server_.port());
    server_.on("/a.jad", Reply::ok("fetched"));
    const struct {
        const char* name;
        std::string address;
        std::string shown;  // "": fetched
    } cases[] = {
        {"file", "file:///etc/passwd", "file:///etc/passwd"},
        {"file on a host", "file://" + at + "/a.jad", "file://" + at + "/a.jad"},
        {"ftp", "ftp://" + at + "/a.jad", "ftp://" + at + "/a.jad"},
        {"xhttp", "xhttp://" + at + "/a.jad", "xhttp://" + at + "/a.jad"},
        {"http inside ftp", "ftp://evil.invalid/http://" + at + "/a.jad", "ftp://evil.invalid/http://" + at + "/a.jad"},
        {"credentials never shown", "ftp://me:secret@evil.invalid/a.jad", "ftp://evil.invalid/a.jad"},
        {"HTTP", "HTTP://" + at + "/a.jad", ""},
        {"no scheme", at + "/a.jad", ""},
    };
    for (const OutputMode mode : {OutputMode::omStream, OutputMode::omFile}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == OutputMode::omFile ? " (file)" : " (stream)"));
            grabber_.Stop();
            done_ = 0;
            errors_.clear();
            const std::size_t connections = server_.connections();
            grabber_.SetOutputMode(mode);
            grabber_.SetFileName((folder_ / "a.jad").string());
            StartAt(c.address);
            RunToEnd();
            if (c.shown.empty()) {
                EXPECT_EQ(errors_, std::vector<std::string>{});
                EXPECT_EQ(done_, 1);
                continue;
            }
            EXPECT_EQ(grabber_.Url(), c.shown);
            EXPECT_EQ(errors_, std::vector<std::string>{"Could not download " + c.shown +
                                                        ": only http:// and https:// addresses are supported"});
            EXPECT_EQ(server_.connections(), connections);
            EXPECT_FALSE(fs::exists(folder_ / "a.jad"));
        }
        fs::remove(folder_ / "a.jad");
    }
}

// An address that names no server ends at once with an error event that says so, the same on
// every system: no look-up of any part of it, no connection, no file.
TEST_F(UrlGrabberTest, AnAddressWithoutAServerIsNotRequested) {
    const struct {
        std::string address;
        std::string shown;
    } cases[] = {
        {"http://", "http://"},
        {"https://", "https://"},
        {"http:///a.jad", "http:///a.jad"},
        {"http://:" + std::to_string(server_.port()) + "/a.jad", "http://:" + std::to_string(server_.port()) + "/a.jad"},
    };
    grabber_.SetOutputMode(OutputMode::omFile);
    grabber_.SetFileName((folder_ / "a.jad").string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        grabber_.Stop();
        done_ = 0;
        errors_.clear();
        const std::size_t connections = server_.connections();
        StartAt(c.address);
        RunToEnd();
        EXPECT_EQ(grabber_.Url(), c.shown);
        EXPECT_EQ(errors_, std::vector<std::string>{"Could not download " + c.shown + ": the address names no server"});
        EXPECT_EQ(done_, 0);
        EXPECT_EQ(server_.connections(), connections);
        EXPECT_FALSE(fs::exists(folder_ / "a.jad"));
    }
}

// The user name and password of one address go along with the requests of another instance to the
// same scheme, host and port, and to no other server.
TEST_F(UrlGrabberTest, ALoginIsSentToItsOwnServerOnly) {
    HttpServer other;
    for (HttpServer* s : {&server_, &other}) {
        Reply reply = Reply::ok("protected");
        reply.authorization = "Basic bWU6c2VjcmV0";
        s->on("/m.cod", reply);
    }
    UrlGrabber descriptor(network_, queue_);
    ASSERT_TRUE(descriptor.SetUrl("http://me:secret@127.0.0.1:" + std::to_string(server_.port()) + "/a.jad"));
    grabber_.SetLogin(descriptor.Login());

    StartAt(server_.url("/m.cod"));
    RunToEnd();
    EXPECT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(body_, "protected");
    EXPECT_EQ(grabber_.Url(), server_.url("/m.cod"));

    grabber_.Stop();
    done_ = 0;
    StartAt(other.url("/m.cod"));
    RunToEnd();
    EXPECT_EQ(errors_, std::vector<std::string>{"Could not download " + other.url("/m.cod") + ": 401 Unauthorized"});
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].header("Authorization"), std::nullopt);
}

// A whole interim response before the reply is no reply of its own.
TEST_F(UrlGrabberTest, AnInterimResponseBeforeTheReplyIsPassedOver) {
    Reply reply = Reply::ok("after the interim response");
    reply.preface = "HTTP/1.1 100 Continue\r\n\r\n";
    reply.prefaceTimes = 1;
    server_.on("/a.jad", reply);
    StartAt(server_.url("/a.jad"));
    RunToEnd();
    EXPECT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(body_, "after the interim response");
    EXPECT_EQ(response_.status, 200);
}

TEST_F(UrlGrabberTest, FileModeWritesTheBodyAndReplacesAnExistingFile) {
    const fs::path target = folder_ / "app.cod";
    std::ofstream(target) << "old content that is longer than the new one";
    server_.on("/app.cod", Reply::ok("new"));
    grabber_.SetOutputMode(OutputMode::omFile);
    grabber_.SetFileName(target.string());
    StartAt(server_.url("/app.cod"));
    RunToEnd();

    ASSERT_EQ(errors_, std::vector<std::string>{});
    EXPECT_EQ(doneFile_, target.string());
    EXPECT_EQ(size_, 3);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"app.cod"});
}

// Each failure ends with one error event that names the address and the reason, in both output
// modes; in file mode no file is left behind and an existing target keeps its content.
constexpr std::size_t kCap = 64 * 1024;

struct FailureCase {
    const char* name;
    std::function<Reply(HttpServer&)> reply;
    ::testing::Matcher<const std::string&> reason;  // what the error text says besides the address
};

class UrlGrabberFailureTest : public UrlGrabberTest,
                              public ::testing::WithParamInterface<std::tuple<FailureCase, OutputMode>> {};

TEST_P(UrlGrabberFailureTest, EndsWithAnErrorEvent) {
    const auto& [failure, mode] = GetParam();
    server_.on("/f", failure.reply(server_));
    const fs::path target = folder_ / "f.cod";
    std::ofstream(target) << "kept";
    grabber_.SetOutputMode(mode);
    grabber_.SetFileName(target.string());
    // A server that never ends its head looks to WinINet like one that never answers, which the
    // connection's time bounds as well.
    grabber_.SetConnectTimeout(1s);
    grabber_.SetStallTimeout(300ms);
    grabber_.SetMaxSize(kCap, "more than the cap");
    StartAt(server_.url("/f"));
    RunToEnd();

    EXPECT_EQ(done_, 0);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr(server_.url("/f")));
    EXPECT_THAT(errors_[0], failure.reason);
    EXPECT_EQ(ReadFile(target), "kept");
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"f.cod"});
}

Reply WithFault(Reply::Fault fault, std::uint64_t cutAfter = 0) {
    Reply reply = Reply::ok(std::string(5000, 'b'));
    reply.fault = fault;
    reply.cutAfter = cutAfter;
    return reply;
}

// Sent before the reply's head (or, after a lead, as its first lines), every 50 ms.
Reply WithPreface(std::string preface, std::uint64_t times) {
    Reply reply = Reply::ok(std::string(5000, 'b'));
    reply.preface = std::move(preface);
    reply.prefaceTimes = times;
    reply.prefaceInterval = std::chrono::milliseconds(50);
    return reply;
}

const FailureCase kFailures[] = {
    {"CloseBeforeResponse", [](HttpServer&) { return WithFault(Reply::Fault::CloseBeforeResponse); },
     HasSubstr("Empty reply from server")},
    {"ResetBeforeResponse", [](HttpServer&) { return WithFault(Reply::Fault::ResetBeforeResponse); },
     kResetReason},
    {"CloseMidBody", [](HttpServer&) { return WithFault(Reply::Fault::CloseMidBody, 1000); },
     HasSubstr("4000 bytes remaining")},
    {"LengthLongerThanBody",
     [](HttpServer&) {
         Reply reply = Reply::ok("short");
         reply.contentLength = "100";
         return reply;
     },
     HasSubstr("95 bytes remaining")},
    {"LengthNotANumber",
     [](HttpServer&) {
         Reply reply = Reply::ok("body");
         reply.contentLength = "12abc";
         return reply;
     },
     HasSubstr("12abc")},
    {"Stall", [](HttpServer&) { return WithFault(Reply::Fault::Stall, 10); },
     HasSubstr("stalled: less than 1 KiB arrived in 300 milliseconds")},
    {"StallAfterHeaders", [](HttpServer&) { return WithFault(Reply::Fault::Stall, 0); }, HasSubstr("stalled")},
    {"Drip",  // every byte is activity, yet far too little arrives
     [](HttpServer&) {
         Reply reply = Reply::ok(std::string(2000, 'd'));
         reply.trickleBytes = 1;
         reply.trickleInterval = std::chrono::milliseconds(20);
         return reply;
     },
     HasSubstr("stalled")},
    {"LargerThanTheCap", [](HttpServer&) { return Reply::ok(std::string(kCap + 1, 'l')); }, HasSubstr("more than the cap")},
    {"LargerThanTheCapWithoutLength",
     [](HttpServer&) {
         Reply reply = Reply::ok(std::string(kCap * 3, 'l'));
         reply.noContentLength = true;
         return reply;
     },
     HasSubstr("more than the cap")},
    {"EncodingNotAskedFor",
     [](HttpServer&) {
         Reply reply = Reply::ok(std::string("\x1f\x8b\x08\x00 compressed", 16));
         reply.headers.emplace_back("Content-Encoding", "gzip");
         return reply;
     },
     HasSubstr("gzip-encoded")},
    {"TwoDifferentLengths",
     [](HttpServer&) {
         Reply reply = Reply::ok("twelve bytes");
         reply.headers.emplace_back("Content-Length", "6");
         return reply;
     },
     HasSubstr("two different lengths")},
    {"PartialContent", [](HttpServer&) { return Reply::withStatus(206, "Partial Content", std::string(5000, 'p')); },
     HasSubstr("only a part of the file (206 Partial Content)")},
    {"InterimResponsesForever",  // each one is a whole response, yet no final one ever comes
     [](HttpServer&) { return WithPreface("HTTP/1.1 100 Continue\r\n\r\n", Reply::kForever); },
     kHeadNeverEnds},
    {"HttpLinesForever",  // lines that start as status lines do, in a head that never ends
     [](HttpServer&) {
         Reply reply = WithPreface("HTTP/1.1: 200 OK\r\n", Reply::kForever);
         reply.prefaceLead = "HTTP/1.1 200 OK\r\n";
         return reply;
     },
     kHeadNeverEnds},
    {"LengthBehindAnHttpLine",
     [](HttpServer&) {
         Reply reply = Reply::ok(std::string(5000, 'b'));
         reply.headers = {{"HTTP/1.1 200 OK", "again"}, {"Content-Length", "3"}};
         return reply;
     },
     HasSubstr("two different lengths (5000 and 3 bytes)")},
#ifndef _WIN32  // WinINet cuts a head line to its own reply buffer (Wine's: under 1.5 KiB) before
                // it hands the head over: no line that long reaches the rules there.
    {"HeadLineOver100KiB",
     [](HttpServer&) {
         Reply reply = Reply::ok("x");
         reply.headers.emplace_back("X-Long", std::string(110 * 1024, 'h'));
         return reply;
     },
     HasSubstr("a header line longer than 100 KiB")},
#endif
    {"RedirectLoop", [](HttpServer& s) { return Reply::redirect(s.url("/f")); }, HasSubstr("redirects")},
    {"RedirectToFile", [](HttpServer&) { return Reply::redirect("file:///etc/passwd"); }, HasSubstr("file")},
};

std::string FailureName(const ::testing::TestParamInfo<std::tuple<FailureCase, OutputMode>>& info) {
    const auto& [failure, mode] = info.param;
    return std::string(failure.name) + (mode == OutputMode::omFile ? "_File" : "_Stream");
}

INSTANTIATE_TEST_SUITE_P(Failures, UrlGrabberFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(OutputMode::omStream, OutputMode::omFile)),
                         FailureName);

TEST_F(UrlGrabberTest, ConnectionRefusedIsAnError) {
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a.jad";
    StartAt(url);
    RunToEnd();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr(url));
    EXPECT_THAT(errors_[0], kRefusedReason);
}

TEST_F(UrlGrabberTest, HttpsAddressesSpeakTls) {
    // A plain HTTP server never sees a request from an https:// address: the client opens with a
    // TLS handshake, which fails here, and nothing travels in the clear.
    server_.on("/a.jad", Reply::ok("x"));
    grabber_.SetConnectTimeout(500ms);
    grabber_.SetStallTimeout(500ms);
    const std::string url = "https://127.0.0.1:" + std::to_string(server_.port()) + "/a.jad";
    StartAt(url);
    EXPECT_EQ(grabber_.Url(), url);
    RunToEnd();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr(url));
    EXPECT_TRUE(server_.requests().empty());
}

#ifndef _WIN32  // Windows has no private network namespace to keep the look-up on this machine.
// Looking up a name nobody serves would ask the machine's DNS server, which is not on this machine.
// So the case runs again in a network namespace of its own with loopback only: the resolver there
// has no route to any name server and gives up at once, and no packet leaves.
TEST_F(UrlGrabberTest, UnknownHostIsAnError) {
    OTA_TEST_IN_PRIVATE_NETWORK();
    StartAt("http://no-such-host.invalid/a.jad");
    RunToEnd();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr("http://no-such-host.invalid/a.jad"));
}
#endif

TEST_F(UrlGrabberTest, FileModeRefusesAnErrorStatus) {
    server_.on("/gone.cod", Reply::withStatus(404, "Not Found", "<html>not here</html>"));
    server_.on("/empty.cod", Reply::withStatus(500, "Internal Server Error"));
    grabber_.SetOutputMode(OutputMode::omFile);
    for (const char* name : {"gone.cod", "empty.cod"}) {
        SCOPED_TRACE(name);
        errors_.clear();
        grabber_.Stop();
        grabber_.SetFileName((folder_ / name).string());
        StartAt(server_.url(std::string("/") + name));
        RunToEnd();
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_FALSE(fs::exists(folder_ / name));
    }
    EXPECT_THAT(errors_[0], HasSubstr("500 Internal Server Error"));
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(UrlGrabberTest, FileThatCannotBeWrittenIsAnError) {
    server_.on("/a.cod", Reply::ok("data"));
    const std::string target = (folder_ / "missing-folder" / "a.cod").string();
    grabber_.SetOutputMode(OutputMode::omFile);
    grabber_.SetFileName(target);
    StartAt(server_.url("/a.cod"));
    RunToEnd();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr(target));
    EXPECT_THAT(errors_[0], kMissingFolderReason);
}

TEST_F(UrlGrabberTest, StopEndsTheTransferAndNothingArrivesAfterwards) {
    Reply reply = Reply::ok(std::string(100000, 't'));
    reply.trickleBytes = 1000;
    reply.trickleInterval = 20ms;
    server_.on("/slow.cod", reply);
    const fs::path target = folder_ / "slow.cod";
    std::ofstream(target) << "previous";
    grabber_.SetOutputMode(OutputMode::omFile);
    grabber_.SetFileName(target.string());
    StartAt(server_.url("/slow.cod"));
    {
        Deadline deadline(queue_, 120s);
        queue_.RunUntil([&] { return !progress_.empty() || deadline.Expired(); });
        ASSERT_FALSE(progress_.empty());
    }
    EXPECT_TRUE(grabber_.Running());
    const Result<> refused = grabber_.SetUrl(server_.url("/other"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().Text(), "The grabber is not stopped, you cannot change its URL.");

    grabber_.Stop();
    EXPECT_FALSE(grabber_.Running());
    const auto eventsAtStop = progress_.size();
    // Once the connection is gone, anything the transfer still had to say would be queued.
    ASSERT_TRUE(server_.connectionsEnded(60s));
    queue_.Pump();
    EXPECT_EQ(progress_.size(), eventsAtStop);
    EXPECT_EQ(done_, 0);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(ReadFile(target), "previous");
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"slow.cod"});
    EXPECT_TRUE(grabber_.SetUrl(server_.url("/other")));
}

// A body that keeps the stall rule but comes slower than the floor over a whole window fails,
// and is tried again like a stall; the file it was writing is gone.
TEST_F(UrlGrabberTest, ABodySlowerThanTheRateFloorFailsAndIsTriedAgain) {
    Reply reply = Reply::ok(std::string(100000, 's'));
    reply.trickleBytes = 100;  // 500 bytes a second, enough for the stall rule
    reply.trickleInterval = 200ms;
    server_.on("/slow.cod", reply);
    grabber_.SetRateFloor(1024, 1s);
    RetryPolicy policy;
    policy.retries = 1;
    policy.backOff = true;
    policy.firstBackOff = 10ms;
    grabber_.SetRetryPolicy(policy);
    grabber_.SetOutputMode(OutputMode::omFile);
    grabber_.SetFileName((folder_ / "slow.cod").string());
    StartAt(server_.url("/slow.cod"));
    RunToEnd(60s);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Could not download " + server_.url("/slow.cod") +
                              ": the transfer was slower than 1 KiB/s for 1 second");
    EXPECT_EQ(server_.requests().size(), 2u);
    EXPECT_TRUE(FilesInFolder().empty());
}

// The time limit ends a transfer that keeps every other rule, says what the limit was, and is
// not tried again: another try would have no time left.
TEST_F(UrlGrabberTest, TheTimeLimitEndsATransferAndIsNotTriedAgain) {
    Reply reply = Reply::ok(std::string(100000, 't'));
    reply.trickleBytes = 200;  // 4 KB a second: above the floor, and far from done in a second
    reply.trickleInterval = 50ms;
    server_.on("/long.cod", reply);
    grabber_.SetMaxTime(1s);
    RetryPolicy policy;
    policy.retries = 2;
    policy.backOff = true;
    policy.firstBackOff = 10ms;
    grabber_.SetRetryPolicy(policy);
    StartAt(server_.url("/long.cod"));
    RunToEnd(60s);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Could not download " + server_.url("/long.cod") +
                              ": the file took longer than the 1 second allowed for it");
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(done_, 0);
}

// A server that accepts and never answers leaves libcurl waiting in its poll; Stop must wake it
// rather than wait for a timeout. The timeouts are two minutes, so a Stop that waited for one is
// told apart from a slow one on a loaded machine.
TEST_F(UrlGrabberTest, StopIsPromptWhileTheServerIsSilent) {
    server_.on("/silent", WithFault(Reply::Fault::Silent, 0));
    grabber_.SetConnectTimeout(120s);
    grabber_.SetStallTimeout(120s);
    StartAt(server_.url("/silent"));
    ASSERT_TRUE(server_.waitForRequests(1, 60s));
    const auto start = std::chrono::steady_clock::now();
    grabber_.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "Stop waited for the server";
    EXPECT_FALSE(grabber_.Running());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(UrlGrabberTest, ClearingContinueEndsTheTransferWithAnError) {
    server_.on("/big", Reply::ok(std::string(4 * 1024 * 1024, 'c')));
    grabber_.OnProgress = [](UrlGrabber&, std::int64_t, std::int64_t, const std::string&, bool& Continue) {
        Continue = false;
    };
    StartAt(server_.url("/big"));
    RunToEnd();
    EXPECT_EQ(done_, 0);
    EXPECT_EQ(errors_, std::vector<std::string>{"Could not download " + server_.url("/big") + ": the transfer was cancelled"});
}

// A body far beyond the cap (a mistyped address pointing at a disk image) is cut off at the cap:
// memory stays flat and the error says why.
TEST_F(UrlGrabberTest, AHugeBodyStopsAtTheCapWithoutFillingMemory) {
    Reply huge;
    huge.generatedSize = std::uint64_t{64} << 20;
    Reply hugeWithoutLength = huge;
    hugeWithoutLength.noContentLength = true;
    server_.on("/huge", huge);
    server_.on("/huge-unannounced", hugeWithoutLength);
    grabber_.SetMaxSize(std::int64_t{1} << 20, "more than 1 MiB, too large for an OTA descriptor");
    for (const char* path : {"/huge", "/huge-unannounced"}) {
        SCOPED_TRACE(path);
        errors_.clear();
        grabber_.Stop();
        const std::int64_t peakBefore = testsupport::PeakMemoryKiB();
        StartAt(server_.url(path));
        RunToEnd();
        EXPECT_EQ(done_, 0);
        EXPECT_EQ(errors_, std::vector<std::string>{"Could not download " + server_.url(path) +
                                                    ": more than 1 MiB, too large for an OTA descriptor"});
        EXPECT_LT(testsupport::PeakMemoryKiB() - peakBefore, 16 * 1024) << "peak memory grew by KiB";
    }
}

// A body check sees every byte on the worker; its verdict replaces the done event, and no file stays.
TEST_F(UrlGrabberTest, ABodyThatFailsItsCheckEndsWithTheChecksText) {
    struct CountingCheck : BodyCheck {
        std::size_t bytes = 0;
        std::thread::id thread;
        void Feed(const char*, std::size_t size) override {
            bytes += size;
            thread = std::this_thread::get_id();
        }
        void Reset() override { bytes = 0; }
        Result<> Finish() override {
            if (bytes == 5) return {};
            return Failure{FailureKind::kOther, {}, "saw " + std::to_string(bytes) + " bytes"};
        }
    };
    server_.on("/five.cod", Reply::ok("12345"));
    server_.on("/six.cod", Reply::ok("123456"));
    grabber_.SetOutputMode(OutputMode::omFile);
    for (const char* name : {"five.cod", "six.cod"}) {
        SCOPED_TRACE(name);
        errors_.clear();
        done_ = 0;
        grabber_.Stop();
        auto check = std::make_shared<CountingCheck>();
        grabber_.SetBodyCheck(check);
        grabber_.SetFileName((folder_ / name).string());
        StartAt(server_.url(std::string("/") + name));
        RunToEnd();
        EXPECT_NE(check->thread, uiThread_);
        if (std::string(name) == "five.cod") {
            EXPECT_EQ(done_, 1);
            EXPECT_EQ(ReadFile(folder_ / name), "12345");
        } else {
            EXPECT_EQ(errors_, std::vector<std::string>{"saw 6 bytes"});
            EXPECT_FALSE(fs::exists(folder_ / name));
        }
    }
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"five.cod"});
}

TEST_F(UrlGrabberTest, DestroyingARunningGrabberStopsIt) {
    server_.on("/silent", WithFault(Reply::Fault::Silent, 0));
    {
        UrlGrabber other(network_, queue_);
#ifdef _WIN32
        // A WinINet call that waits for the server may go on after its handle is closed (Wine's
        // does, until the server answers); the socket's timeout, which follows the transfer's own
        // timeouts, then ends it.
        other.SetConnectTimeout(1s);
        other.SetStallTimeout(1s);
#endif
        ASSERT_TRUE(other.SetUrl(server_.url("/silent")));
        other.Start();
        ASSERT_TRUE(server_.waitForRequests(1, 60s));
    }
    EXPECT_TRUE(server_.connectionsEnded(60s)) << "the transfer outlived its instance";
}

// A handler that throws must not block the worker or break the instance: its transfer ends with
// one error event carrying the exception's text, and the next transfer runs as usual.
TEST_F(UrlGrabberTest, AThrowingHandlerEndsItsTransferWithAnError) {
    server_.on("/big", Reply::ok(std::string(2 * 1024 * 1024, 'b')));
    server_.on("/small", Reply::ok("small"));
    const struct {
        const char* name;
        std::function<void()> arm;
        std::vector<std::string> errors;
    } cases[] = {
        {"progress handler",
         [this] {
             grabber_.OnProgress = [](UrlGrabber&, std::int64_t, std::int64_t, const std::string&, bool&) {
                 throw std::runtime_error("no room for progress");
             };
         },
         {"Could not download " + server_.url("/big") + ": no room for progress"}},
        {"done handler",
         [this] {
             grabber_.OnDoneStream = [](UrlGrabber&, std::string_view, std::int64_t, const std::string&,
                                        const Response&) { throw std::runtime_error("cannot take it"); };
         },
         {"Could not download " + server_.url("/big") + ": cannot take it"}},
        {"error handler",
         [this] {
             server_.on("/big", Reply::withStatus(500, "Broken"));
             grabber_.OnError = [this](UrlGrabber&, const std::string& text) {
                 errors_.push_back(text);
                 throw std::runtime_error("ignored");
             };
         },
         {"Could not download " + server_.url("/big") + ": 500 Broken"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // the usual handlers, then the throwing one
        errors_.clear();
        done_ = 0;
        c.arm();
        StartAt(server_.url("/big"));
        Deadline deadline(queue_, 120s);
        queue_.RunUntil([&] { return !grabber_.Running() || deadline.Expired(); });
        ASSERT_FALSE(deadline.Expired()) << "the worker stayed blocked";
        EXPECT_EQ(errors_, c.errors);
        EXPECT_EQ(done_, 0);

        SetUp();
        errors_.clear();
        StartAt(server_.url("/small"));
        RunToEnd();
        EXPECT_EQ(body_, "small");
        grabber_.Stop();
    }
}

// An instance destroyed by its own handler stops its transfer; nothing touches it afterwards.
TEST_F(UrlGrabberTest, AHandlerMayDestroyItsOwnInstance) {
    server_.on("/big", Reply::ok(std::string(4 * 1024 * 1024, 'b')));
    for (const bool inDone : {false, true}) {
        SCOPED_TRACE(inDone ? "done handler" : "progress handler");
        auto* doomed = new UrlGrabber(network_, queue_);
        bool destroyed = false;
        auto destroy = [&](UrlGrabber& sender) {
            EXPECT_EQ(&sender, doomed);
            delete doomed;
            destroyed = true;
        };
        if (inDone) {
            doomed->OnDoneStream = [&](UrlGrabber& sender, std::string_view, std::int64_t, const std::string&,
                                       const Response&) { destroy(sender); };
        } else {
            doomed->OnProgress = [&](UrlGrabber& sender, std::int64_t, std::int64_t, const std::string&, bool&) {
                destroy(sender);
            };
        }
        ASSERT_TRUE(doomed->SetUrl(server_.url("/big")));
        doomed->Start();
        Deadline deadline(queue_, 120s);
        queue_.RunUntil([&] { return destroyed || deadline.Expired(); });
        ASSERT_TRUE(destroyed);
        // A transfer cut short closes its connection; a finished one may stay cached for the next.
        // (WinINet keeps even a cut one that the server offered to keep, and reads the rest of the
        // body before it sends the next request there: the transfer below shows that it does.)
#ifndef _WIN32
        if (!inDone) {
            EXPECT_TRUE(server_.connectionsEnded(60s));
        }
#endif
        queue_.Pump();  // nothing queued may reach the destroyed instance
        server_.on("/small", Reply::ok("small"));
        StartAt(server_.url("/small"));
        RunToEnd();
        EXPECT_EQ(body_, "small");
        grabber_.Stop();
    }
}

}  // namespace
}  // namespace platform
