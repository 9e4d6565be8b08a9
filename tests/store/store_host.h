// The host a window or a batch run is to the store, reduced to what the store asks of it, for the
// tests that store whole packages from the loopback server into a temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handoff/ui_queue.h"
#include "platform/net/url_grabber.h"
#include "store/package_store.h"

namespace retrieval::test {

class StoreHost : public RetrievalHost {
public:
    explicit StoreHost(std::string folder) : folder_(std::move(folder)) {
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
        platform::UrlGrabber descriptor(network_, queue_);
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
        if (!descriptor.SetUrl(address)) return false;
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
    void ClearFileDone() override { fileDone_ = false; }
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
    platform::NetworkContext network_;
    platform::UrlGrabber modules_{network_, queue_};
    std::string folder_;
    std::string url_;
    platform::ServerLogin login_;
    bool hasError_ = false;
    bool fileDone_ = false;
};

}  // namespace retrieval::test
