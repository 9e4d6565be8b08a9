// A package behind a user name and password: the descriptor's address carries them, and the store
// sends them with every module request to the same server, and to no other, without ever showing
// or storing them.
#include "retrieval/package_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/handoff/ui_queue.h"
#include "platform/net/url_grabber.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace retrieval {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::HttpServer;
using testsupport::Reply;

constexpr char kAuthorization[] = "Basic bWU6c2VjcmV0";  // me:secret

// The host a window or a batch run is to the store, reduced to what the store asks of it.
class Host : public RetrievalHost {
public:
    explicit Host(std::string folder) : folder_(std::move(folder)) {
        modules_.SetOutputMode(platform::OutputMode::omFile);
        modules_.OnDoneFile = [this](platform::UrlGrabber&, const std::string&, std::int64_t, const std::string&,
                                     const platform::Response&) { fileDone_ = true; };
        modules_.OnError = [this](platform::UrlGrabber&, const std::string& text) {
            lines.push_back(text);
            hasError_ = true;
        };
    }

    // Fetches the descriptor as the window does; false when it did not arrive.
    bool FetchDescriptor(const std::string& address, std::string& body) {
        platform::UrlGrabber descriptor(queue_);
        bool ended = false;
        descriptor.OnDoneStream = [&](platform::UrlGrabber&, std::string_view text, std::int64_t, const std::string&,
                                      const platform::Response& response) {
            body = std::string(text);
            url_ = response.finalUrl;
            ended = true;
        };
        descriptor.OnError = [&](platform::UrlGrabber&, const std::string& text) {
            lines.push_back(text);
            ended = true;
        };
        descriptor.SetUrl(address);
        descriptor.Start();
        queue_.RunUntil([&] { return ended; });
        login_ = descriptor.Login();
        return !body.empty();
    }

    std::string DescriptorUrl() const override { return url_; }
    platform::ServerLogin DescriptorLogin() const override { return login_; }
    std::vector<std::string> ListLines() const override { return list; }
    void AddLine(const std::string& line) override { lines.push_back(line); }
    std::string StorageFolder() const override { return folder_; }
    bool HasError() const override { return hasError_; }
    void SetHasError() override { hasError_ = true; }
    bool FileDone() const override { return fileDone_; }
    void SetFileDone(bool done) override { fileDone_ = done; }
    bool Cancelled() const override { return false; }
    void ShowFilesAt(const std::string&, const std::string&) override {}
    platform::UrlGrabber& Downloader() override { return modules_; }
    void WaitForEvents() override { queue_.RunOnce(); }
    void OpenFolder(const std::string&) override {}

    std::vector<std::string> list;
    std::vector<std::string> lines;

private:
    // The process's own, as the store hands its flush back through it.
    platform::UiQueue& queue_ = platform::UiQueue::Instance();
    platform::UrlGrabber modules_{queue_};
    std::string folder_;
    std::string url_;
    platform::ServerLogin login_;
    bool hasError_ = false;
    bool fileDone_ = false;
};

TEST(ProtectedPackageTest, ModulesOfTheSameServerGoWithTheDescriptorsCredentials) {
    HttpServer server;
    HttpServer elsewhere;
    const std::string foreignModule = elsewhere.url("/lib.cod");
    const auto protect = [](Reply reply) {
        reply.authorization = kAuthorization;
        return reply;
    };
    server.on("/p/app.jad", protect(Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: " + foreignModule +
                                              "\n")));
    server.on("/p/app.cod", protect(Reply::ok("\xDE\xC0\xFF\xFF main")));
    elsewhere.on("/lib.cod", Reply::ok("\xDE\xC0\xFF\xFF library"));

    testsupport::TempFolder temp;
    Host host(temp.path().string() + "/");
    std::string body;
    const std::string address = "http://me:secret@127.0.0.1:" + std::to_string(server.port()) + "/p/app.jad";
    ASSERT_TRUE(host.FetchDescriptor(address, body)) << ::testing::PrintToString(host.lines);
    const Descriptor record = ReadDescriptor(body);
    ASSERT_TRUE(IsValid(record));
    host.list = CodList(record);
    Retrieve(record, host);

    EXPECT_EQ(testsupport::ReadFile(temp.path() / "App" / "app.cod"), "\xDE\xC0\xFF\xFF main");
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "App" / "lib.cod"), "\xDE\xC0\xFF\xFF library");
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests()) EXPECT_EQ(request.header("Authorization"), kAuthorization);
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_EQ(elsewhere.requests()[0].header("Authorization"), std::nullopt);
    for (const auto& line : host.lines) EXPECT_THAT(line, Not(HasSubstr("secret")));
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        if (entry.is_regular_file()) {
            EXPECT_THAT(testsupport::ReadFile(entry.path()), Not(HasSubstr("secret")));
        }
    }
}

}  // namespace
}  // namespace retrieval
