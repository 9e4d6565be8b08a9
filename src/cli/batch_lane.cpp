#include "cli/batch_lane.h"

#include "platform/failure/failure.h"
#include "platform/files/shown_path.h"
#include "retrieval/archive_address.h"
#include "retrieval/descriptor.h"
#include "store/archive_modules.h"
#include "retrieval/shown_address.h"
#include "store/downloader_settings.h"
#include "store/size_line.h"

#include <chrono>

namespace shell {
namespace {

std::string LastSegment(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

BatchLane::BatchLane(std::string folder, const BatchOptions& options, BatchConsole& console, int lane,
                     platform::NetworkContext& network, platform::StopRequest& stop)
    : descriptorGrabber_(network, queue_),
      downloader_(network, queue_),
      texts_(network, queue_, [this](const std::function<bool()>& done) { queue_.RunUntil(done); }, stop),
      folder_(std::move(folder)), options_(options), console_(console), lane_(lane), stop_(stop) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    SetUpDownloaders();
}

void BatchLane::SetUpDownloaders() {
    ConfigureDescriptorGrabber(descriptorGrabber_);
    ConfigureModuleDownloader(downloader_);
    for (platform::UrlGrabber* grabber : {&descriptorGrabber_, &downloader_, &texts_.Grabber()}) {
        ConfigureBatchRetries(*grabber, options_.retries);
        if (options_.maxTime > 0) ConfigureBatchTimeLimit(*grabber, std::chrono::seconds(options_.maxTime));
    }
    SetUpFailureHandlers();
    for (platform::UrlGrabber* grabber : {&descriptorGrabber_, &downloader_}) {
        grabber->OnProgress = [this](platform::UrlGrabber& sender, std::int64_t position, std::int64_t total,
                                     const std::string& url, bool&) { ShowProgress(sender, position, total, url); };
    }
    descriptorGrabber_.OnDoneStream = [this](platform::UrlGrabber&, std::string_view body, std::int64_t size,
                                             const std::string&, const platform::Response& response) {
        body_ = body;
        descriptorUrl_ = response.finalUrl;
        descriptorType_ = response.contentType;
        descriptorDone_ = true;
        Count(size);
    };
    downloader_.OnDoneFile = [this](platform::UrlGrabber&, const std::string& fileName, std::int64_t size,
                                    const std::string&, const platform::Response& response) {
        moduleResponse_ = response;
        if (response.status == 304) return;  // unchanged: the stored copy is taken, and no file came
        Count(size);
        AddLine(retrieval::SizeLine(size, fileName));
    };
}

// What the downloaders say of failures and of the waits before they try again.
void BatchLane::SetUpFailureHandlers() {
    descriptorGrabber_.OnError = [this](platform::UrlGrabber& sender, const std::string& text) {
        AddErrorLine(retrieval::FailureLine(text));
        // A server that is gone may live on in the web archive.
        if (const std::string line = retrieval::GoneServerLine(sender.LastFailure(), askedUrl_); !line.empty())
            console_.PrintFailure(url_ + ": " + line);
        hasError_ = true;
    };
    downloader_.OnError = [this](platform::UrlGrabber& sender, const std::string& text) {
        if (quiet_) {
            quietFailure_ = sender.LastFailure();
            return;
        }
        AddErrorLine(retrieval::FailureLine(text));
        hasError_ = true;
    };
    for (platform::UrlGrabber* grabber : {&descriptorGrabber_, &downloader_}) {
        // A wait says what it waits for and how long, on the live line and once in the plain output.
        grabber->OnRetry = [this](platform::UrlGrabber& sender, std::chrono::milliseconds wait, const std::string&,
                                  platform::UrlGrabber::RetryCause cause) {
            const std::string line = retrieval::BatchWaitLine(sender.LastFailure(), wait, cause);
            console_.ShowLane(lane_, ShownName() + ": " + line);
            console_.PrintNote(url_ + ": " + line);
        };
    }
}

bool BatchLane::FetchDescriptor(const std::string& url, FetchedPackage& package) {
    Begin(url);
    package.url = url;
    askedUrl_ = url;
    // A capture in a web archive is asked for as it was captured, never as the archive shows it.
    if (const platform::Result<> set = descriptorGrabber_.SetUrl(retrieval::AsCaptured(url)); !set) {
        AddErrorLine(set.failure().Text());
    } else {
        descriptorGrabber_.Start();
        queue_.RunUntil([this] { return descriptorDone_ || hasError_ || stop_.IsRaised(); });
        descriptorGrabber_.Stop();
    }
    const bool arrived = !hasError_ && !stop_.IsRaised();
    const retrieval::Descriptor record = retrieval::ReadDescriptor(body_);
    if (arrived && !retrieval::IsValid(record)) {
        AddErrorLine(platform::Failure{platform::FailureKind::kNotAnOtaFile, url_, {}}.Text());
        if (const std::string instead = retrieval::ReceivedInsteadLine(descriptorType_); !instead.empty())
            AddErrorLine(platform::Failure{platform::FailureKind::kReceivedInstead, url_, instead}.Text());
    }
    ReadFetched(package);
    package.modules = retrieval::IsValid(record) ? retrieval::CodList(record).size() : 0;
    if (!arrived || !retrieval::IsValid(record)) {
        package.result = End();
        return false;
    }
    console_.ShowLane(lane_, {});
    package.result = result_;
    return true;
}

void BatchLane::ReadFetched(FetchedPackage& package) {
    package.body = body_;
    package.finalUrl = descriptorUrl_;
    package.login = descriptorGrabber_.Login();
}

PackageResult BatchLane::Store(const FetchedPackage& package) {
    Begin(package.url);
    result_ = package.result;
    const retrieval::Descriptor record = retrieval::ReadDescriptor(package.body);
    result_.name = retrieval::StoredName(record.name);
    const std::vector<std::string> lines = retrieval::CodList(record);
    result_.files = static_cast<int>(lines.size()) + 2;
    fileCount_ = static_cast<int>(lines.size());
    retrieval::StoreRequest request{package.finalUrl, package.login, lines, folder_, !options_.force, &stop_, {}, {}};
    request.archive = retrieval::ArchiveSourceOf(package.finalUrl, options_.archiveIndex);
    request.folderName = package.folderName;
    if (request.archive) {
        result_.source = request.archive->prefix;
        console_.PrintNote(url_ + ": " + retrieval::FromArchiveLine(request.archive->stamp));
    }
    const platform::Result<retrieval::StoreOutcome> outcome = retrieval::StorePackage(record, request, *this, *this);
    // A failure has been shown as it happened; what it leaves is the package counted as failed.
    if (outcome) TakeOutcome(*outcome);
    return End();
}

void BatchLane::TakeOutcome(const retrieval::StoreOutcome& outcome) {
    using Kind = retrieval::StoreOutcome::Kind;
    if (outcome.kind == Kind::kStopped) return;
    result_.folder = platform::ShownPath(outcome.folder);
    if (outcome.kind == Kind::kUpToDate) {
        result_.outcome = BatchConsole::Outcome::kUpToDate;
        console_.PrintNote(url_ + ": up to date");
        return;
    }
    result_.outcome = BatchConsole::Outcome::kStored;
    result_.files = static_cast<int>(outcome.fileNames.size());
    for (std::size_t i = 0; i < outcome.captureStamps.size(); ++i)
        result_.captures.emplace_back(outcome.fileNames[i], outcome.captureStamps[i]);
    console_.PrintStored(sizeLines_);
    sizeLines_.clear();
}

platform::Result<platform::Response> BatchLane::Fetch(const retrieval::ModuleFetch& module) {
    moduleResponse_.reset();
    quietFailure_.reset();
    quiet_ = module.quiet;
    // Another capture of the same module is the same file of the package.
    if (module.fileName != fileName_) ++fileNumber_;
    fileName_ = module.fileName;
    fileStart_ = std::chrono::steady_clock::now();
    retrieval::StartModuleFetch(downloader_, module);
    queue_.RunUntil([this] { return moduleResponse_ || hasError_ || quietFailure_ || stop_.IsRaised(); });
    quiet_ = false;
    if (moduleResponse_ && !hasError_ && !stop_.IsRaised()) return *moduleResponse_;
    // A stopped transfer leaves no file behind, and none reports into the next package.
    downloader_.Stop();
    if (quietFailure_ && !stop_.IsRaised()) return *quietFailure_;
    // The error handler has shown the downloader's words already.
    if (!hasError_) return platform::Failure{platform::FailureKind::kDownload, module.address, "stopped"};
    return platform::Failure{platform::FailureKind::kOther, {}, result_.reason};
}

platform::Result<std::string> BatchLane::FetchText(const std::string& address, std::size_t largest) {
    return texts_.Fetch(address, largest, [this](std::int64_t size) { Count(size); });
}

platform::Result<> BatchLane::Aside(std::function<platform::Result<>()> job) {
    return retrieval::RunAside(worker_, queue_, job, [this] { queue_.RunOnce(); });
}

// A size line waits until its package is stored: a script reading standard output must never
// find a file that a failed run did not leave.
void BatchLane::AddLine(const std::string& line) { sizeLines_.push_back(retrieval::NameFinalPaths(line, staging_, final_)); }

// Every failure line names the descriptor's address, so that among several packages it is clear
// which one failed.
void BatchLane::AddErrorLine(const std::string& line) {
    const std::string shown = retrieval::NameFinalPaths(line, staging_, final_);
    if (result_.reason.empty()) result_.reason = shown;
    console_.PrintFailure(shown.find(url_) == std::string::npos ? url_ + ": " + shown : shown);
}

// A note is about the folder, not the package: it is no failure and changes no outcome.
void BatchLane::AddNote(const std::string& line) { console_.PrintNote(line); }

void BatchLane::RefuseNames(const std::string& reason) { AddErrorLine(reason); }

void BatchLane::ShowFilesAt(const std::string& staging, const std::string& final) {
    staging_ = staging;
    final_ = final;
}

void BatchLane::WaitingForFolder(const std::string& folder) {
    console_.PrintNote(url_ + ": " + retrieval::InUseLine(folder));
}

void BatchLane::Begin(const std::string& url) {
    hasError_ = descriptorDone_ = false;
    fileNumber_ = fileCount_ = 0;
    fileName_.clear();
    fileStart_ = std::chrono::steady_clock::now();
    sizeLines_.clear();
    url_ = retrieval::ShownAddress(url);
    result_ = {};
    console_.ShowLane(lane_, LastSegment(url_));
}

PackageResult BatchLane::End() {
    console_.ShowLane(lane_, {});
    if (result_.outcome == BatchConsole::Outcome::kFailed && result_.reason.empty() && !stop_.IsRaised())
        result_.reason = retrieval::FailureLine({});
    return result_;
}

void BatchLane::Count(std::int64_t bytes) {
    result_.bytes += bytes;
    console_.AddBytes(bytes);
}

std::string BatchLane::ShownName() const { return result_.name.empty() ? LastSegment(url_) : result_.name; }

// "Slow Maps: file 2 of 3, 160 KB of 290 KB, 48 KB/s".
void BatchLane::ShowProgress(platform::UrlGrabber& sender, std::int64_t position, std::int64_t total,
                             const std::string&) {
    std::string status = ShownName() + ": ";
    if (&sender == &downloader_ && fileCount_ > 0)
        status += "file " + std::to_string(fileNumber_) + " of " + std::to_string(fileCount_) + ", ";
    status += retrieval::ShownSize(position);
    if (total > 0) status += " of " + retrieval::ShownSize(total);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart_).count();
    // A rate over the first moments of a file says little.
    if (seconds >= 0.5) status += ", " + retrieval::ShownSize(static_cast<std::int64_t>(position / seconds)) + "/s";
    console_.ShowLane(lane_, status);
}

}  // namespace shell
