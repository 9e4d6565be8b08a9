// The whole store of a package over a real loopback server into a temporary folder: an update
// leaves exactly the new package, plus what no run wrote.
#include "retrieval/package_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/handoff/ui_queue.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace retrieval {
namespace {

namespace fs = std::filesystem;
using testsupport::Reply;

// A run as the window or the batch mode holds it, reduced to what the store asks of it.
class Host : public RetrievalHost {
public:
    Host(std::string descriptorUrl, std::vector<std::string> list, std::string storage)
        : url_(std::move(descriptorUrl)), list_(std::move(list)), storage_(std::move(storage)) {
        downloader_.SetOutputMode(platform::OutputMode::omFile);
        downloader_.OnDoneFile = [this](platform::UrlGrabber&, const std::string&, std::int64_t, const std::string&,
                                        const platform::Response&) { fileDone_ = true; };
        downloader_.OnError = [this](platform::UrlGrabber&, const std::string& text) {
            lines.push_back(text);
            hasError_ = true;
        };
    }

    std::string DescriptorUrl() const override { return url_; }
    std::vector<std::string> ListLines() const override { return list_; }
    void AddLine(const std::string& line) override { lines.push_back(line); }
    std::string StorageFolder() const override { return storage_; }
    bool HasError() const override { return hasError_; }
    void SetHasError() override { hasError_ = true; }
    bool FileDone() const override { return fileDone_; }
    void ClearFileDone() override { fileDone_ = false; }
    bool Cancelled() const override { return false; }
    void ShowFilesAt(const std::string&, const std::string&) override {}
    platform::UrlGrabber& Downloader() override { return downloader_; }
    void WaitForEvents() override { platform::UiQueue::Instance().RunOnce(); }
    void OpenFolder(const std::string& path) override { opened = path; }

    std::vector<std::string> lines;
    std::string opened;

private:
    std::string url_;
    std::vector<std::string> list_;
    std::string storage_;
    bool hasError_ = false;
    bool fileDone_ = false;
    platform::UrlGrabber downloader_;
};

std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = testsupport::ReadFile(entry.path());
    return files;
}

std::string Cod(char fill) { return "\xDE\xC0\xFF\xFF" + std::string(60, fill); }

class StoreTest : public ::testing::Test {
protected:
    // Stores the descriptor `body` served at `path`; false when the run failed.
    bool Store(const std::string& path, const std::string& body) {
        server_.on(path, Reply::ok(body));
        const Descriptor record = ReadDescriptor(body);
        Host host(server_.url(path), CodList(record), temp_.path().generic_string() + "/");
        Retrieve(record, host);
        return !host.HasError();
    }

    testsupport::HttpServer server_;
    testsupport::TempFolder temp_;
};

TEST_F(StoreTest, AnUpdateLeavesExactlyTheNewPackage) {
    std::string version1 = "MIDlet-Name: App\nRIM-COD-URL: app.cod\n";
    for (int i = 1; i < 150; ++i) {
        version1 += "RIM-COD-URL-" + std::to_string(i) + ": app-" + std::to_string(i) + ".cod\n";
        server_.on("/v1/app-" + std::to_string(i) + ".cod", Reply::ok(Cod('o')));
    }
    server_.on("/v1/app.cod", Reply::ok(Cod('o')));
    ASSERT_TRUE(Store("/v1/App.jad", version1));
    const fs::path folder = temp_.path() / "App";
    ASSERT_EQ(Contents(folder).size(), 152u);
    std::ofstream(folder / "notes.txt") << "the user's own";

    server_.on("/v4/app.cod", Reply::ok(Cod('n')));
    server_.on("/v4/app-1.cod", Reply::ok(Cod('n')));
    ASSERT_TRUE(Store("/v4/App.jad", "MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: app-1.cod\n"));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Contents(folder)) names.push_back(name);
    EXPECT_THAT(names, ::testing::ElementsAre("App.alx", "App.jad", "app-1.cod", "app.cod", "notes.txt"));
    EXPECT_EQ(Contents(folder)["app-1.cod"], Cod('n'));
    EXPECT_EQ(Contents(temp_.path()).size(), 1u);  // nothing temporary beside the folder
}

}  // namespace
}  // namespace retrieval
