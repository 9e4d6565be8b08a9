// A fetcher and an observer as the window and a batch lane are to the store, reduced to what the
// store asks of them, for the tests that store whole packages from the loopback server into a
// temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/handoff/worker.h"
#include "platform/net/network_context.h"
#include "platform/net/url_grabber.h"
#include "store/package_store.h"

namespace retrieval::test {

class TestStore : public Fetcher, public StoreObserver {
public:
    explicit TestStore(std::string folder) : folder_(std::move(folder)) {
        modules_.SetOutputMode(platform::OutputMode::omFile);
        modules_.OnDoneFile = [this](platform::UrlGrabber&, const std::string&, std::int64_t, const std::string&,
                                     const platform::Response& response) { response_ = response; };
        modules_.OnError = [this](platform::UrlGrabber& sender, const std::string& text) {
            if (!quiet_) lines.push_back(text);
            failure_ = sender.LastFailure();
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

    // Stores `record`, whose module list stands in `list`, as the window does.
    platform::Result<StoreOutcome> Store(const Descriptor& record) {
        return StorePackage(record, {url_, login_, list, folder_, reuse, &stop, archive, {}}, *this, *this);
    }

    platform::Result<platform::Response> Fetch(const ModuleFetch& module) override {
        response_.reset();
        failure_.reset();
        quiet_ = module.quiet;
        fetched.push_back(module.address);
        StartModuleFetch(modules_, module);
        queue_.RunUntil([&] { return response_ || failure_ || stop.IsRaised(); });
        if (response_) return *response_;
        modules_.Stop();
        return failure_.value_or(platform::Failure{platform::FailureKind::kDownload, module.address, "stopped"});
    }
    platform::Result<std::string> FetchText(const std::string& address, std::size_t) override {
        std::string body;
        std::vector<std::string> seen;
        const std::string url = url_;
        const platform::ServerLogin login = login_;
        lines.swap(seen);
        const bool arrived = FetchDescriptor(address, body);
        lines.swap(seen);
        url_ = url;
        login_ = login;
        if (!arrived) return platform::Failure{platform::FailureKind::kDownload, address, seen.empty() ? "" : seen.back()};
        return body;
    }
    platform::Result<> Aside(std::function<platform::Result<>()> job) override {
        return RunAside(worker_, queue_, job, [this] { queue_.RunOnce(); });
    }

    void AddLine(const std::string& line) override { lines.push_back(line); }
    void ShowFilesAt(const std::string&, const std::string&) override {}

    std::vector<std::string> list;
    std::vector<std::string> lines;
    std::vector<std::string> fetched;  // the address of every module fetch, in order
    bool reuse = false;
    std::optional<ArchiveSource> archive;  // as the window sets it for a descriptor from a web archive  // as a batch run without --force: copies stored whole are kept
    platform::StopRequest stop;

private:
    // The process's own, as the downloader hands its events through it.
    platform::UiQueue& queue_ = platform::UiQueue::Instance();
    platform::NetworkContext network_;
    platform::UrlGrabber modules_{network_, queue_};
    platform::Worker worker_;
    std::string folder_;
    std::string url_;
    platform::ServerLogin login_;
    std::optional<platform::Response> response_;
    std::optional<platform::Failure> failure_;
    bool quiet_ = false;
};

}  // namespace retrieval::test
