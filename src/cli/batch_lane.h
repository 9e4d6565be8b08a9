// One lane of a batch run: one thing at a time, a descriptor or a package's store. A lane has its
// own thread and its own event queue; its downloaders keep their connections from one package to
// the next. To the store it is the fetcher (its module downloader, waited for on its queue) and
// the observer (the console).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "cli/batch_console.h"
#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/handoff/worker.h"
#include "platform/net/network_context.h"
#include "platform/net/url_grabber.h"
#include "store/package_store.h"
#include "store/text_fetch.h"

namespace shell {

// How one package went, for the report and the totals.
struct PackageResult {
    BatchConsole::Outcome outcome = BatchConsole::Outcome::kFailed;
    std::string name;
    std::string folder;
    int files = 0;
    std::int64_t bytes = 0;
    std::string reason;
    // For a package from a web archive: the archive's replay prefix, and each file's name with its
    // capture time (as the report writes them). Empty for any other package.
    std::string source;
    std::vector<std::pair<std::string, std::string>> captures;
};

// A package whose descriptor has arrived, waiting for a lane to store it.
struct FetchedPackage {
    std::size_t index = 0;  // among the addresses given
    std::string url;
    std::string body;
    std::string finalUrl;
    platform::ServerLogin login;
    std::size_t modules = 0;
    std::string folderName;  // the application folder's name when not the descriptor's (--all-versions)
    PackageResult result;  // so far: the descriptor's bytes
    double seconds = 0;    // spent on it so far
};

class BatchLane : private retrieval::Fetcher, private retrieval::StoreObserver {
public:
    BatchLane(std::string folder, const BatchOptions& options, BatchConsole& console, int lane,
              platform::NetworkContext& network, platform::StopRequest& stop);

    // Fetches the descriptor of the package at `url` and reads it; false, with the failure shown and
    // kept in `package.result`, when it did not arrive or is no descriptor.
    bool FetchDescriptor(const std::string& url, FetchedPackage& package);
    // Stores a package whose descriptor has arrived.
    PackageResult Store(const FetchedPackage& package);

private:
    void SetUpDownloaders();
    void SetUpFailureHandlers();
    void ReadFetched(FetchedPackage& package);
    void Begin(const std::string& url);
    PackageResult End();
    void Count(std::int64_t bytes);
    void ShowProgress(platform::UrlGrabber& sender, std::int64_t position, std::int64_t total, const std::string& url);
    std::string ShownName() const;  // the package's name, or its descriptor's file before it is read
    void TakeOutcome(const retrieval::StoreOutcome& outcome);

    // Fetcher
    platform::Result<platform::Response> Fetch(const retrieval::ModuleFetch& module) override;
    platform::Result<std::string> FetchText(const std::string& address, std::size_t largest) override;
    platform::Result<> Aside(std::function<platform::Result<>()> job) override;

    // StoreObserver
    void AddLine(const std::string& line) override;
    void AddErrorLine(const std::string& line) override;
    void AddNote(const std::string& line) override;
    void RefuseNames(const std::string& reason) override;
    void ShowFilesAt(const std::string& staging, const std::string& final) override;
    void WaitingForFolder(const std::string& folder) override;

    platform::UiQueue queue_;
    platform::UrlGrabber descriptorGrabber_;
    platform::UrlGrabber downloader_;
    TextFetch texts_;  // an archive's index
    std::string folder_;
    const BatchOptions& options_;
    BatchConsole& console_;
    const int lane_;
    platform::StopRequest& stop_;
    // A stop wakes the lane's wait on its queue at once.
    const platform::StopRequest::Wake wake_{stop_, [this] { queue_.Notify(); }};
    platform::Worker worker_;  // the one thread the blocking steps of the lane's packages take
    std::string url_;  // the package's address as shown: never with its password
    std::string askedUrl_;  // the descriptor's address as given
    PackageResult result_;
    std::vector<std::string> sizeLines_;
    std::string body_;
    std::string descriptorUrl_;
    std::string descriptorType_;  // the media type the descriptor came with
    std::string staging_, final_;
    std::optional<platform::Response> moduleResponse_;  // the module's done event, once it came
    int fileNumber_ = 0, fileCount_ = 0;  // the module under way among the package's
    std::string fileName_;
    std::chrono::steady_clock::time_point fileStart_;
    bool quiet_ = false;  // the module under way fails without a line: the store words what it means
    std::optional<platform::Failure> quietFailure_;
    bool descriptorDone_ = false;
    bool hasError_ = false;
};

}  // namespace shell
