#include "cli/batch.h"

#include "cli/batch_console.h"
#include "cli/report.h"
#include "platform/desktop/end_requests.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"
#include "platform/handoff/ui_queue.h"
#include "platform/net/network_context.h"
#include "platform/net/url_grabber.h"
#include "platform/text/decode.h"
#include "retrieval/descriptor.h"
#include "retrieval/shown_address.h"
#include "store/downloader_settings.h"
#include "store/package_store.h"
#include "store/size_line.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace shell {
namespace {

std::string LastSegment(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The queues of the runs under way, so that an end request wakes every one of them.
class RunningQueues {
public:
    static RunningQueues& Instance() {
        static RunningQueues* const queues = new RunningQueues;
        return *queues;
    }
    void Add(platform::UiQueue& queue) {
        const std::lock_guard lock(mutex_);
        queues_.insert(&queue);
    }
    void Remove(platform::UiQueue& queue) {
        const std::lock_guard lock(mutex_);
        queues_.erase(&queue);
    }
    void WakeAll() {
        const std::lock_guard lock(mutex_);
        for (platform::UiQueue* queue : queues_) queue->Notify();
    }

private:
    std::mutex mutex_;
    std::set<platform::UiQueue*> queues_;
};

// How one package went, for the report and the totals.
struct PackageResult {
    BatchConsole::Outcome outcome = BatchConsole::Outcome::kFailed;
    std::string name;
    std::string folder;
    int files = 0;
    std::int64_t bytes = 0;
    std::string reason;
};

// A package whose descriptor has arrived, waiting for a lane to store it.
struct FetchedPackage {
    std::size_t index = 0;  // among the addresses given
    std::string url;
    std::string body;
    std::string finalUrl;
    platform::ServerLogin login;
    std::size_t modules = 0;
    PackageResult result;  // so far: the descriptor's bytes
    double seconds = 0;    // spent on it so far
};

// One lane of the run: one thing at a time, a descriptor or a package's retrieval, which calls back
// here. A lane has its own thread and its own event queue; its downloaders keep their
// connections from one package to the next.
class BatchRun : public retrieval::RetrievalHost {
public:
    BatchRun(std::string folder, const BatchOptions& options, BatchConsole& console, int lane,
             platform::NetworkContext& network)
        : descriptorGrabber_(network, queue_), downloader_(network, queue_), folder_(std::move(folder)),
          options_(options), console_(console), lane_(lane) {
        if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
        RunningQueues::Instance().Add(queue_);
        ConfigureDescriptorGrabber(descriptorGrabber_);
        ConfigureModuleDownloader(downloader_);
        for (platform::UrlGrabber* grabber : {&descriptorGrabber_, &downloader_}) {
            ConfigureBatchRetries(*grabber, options_.retries);
            if (options_.maxTime > 0) ConfigureBatchTimeLimit(*grabber, std::chrono::seconds(options_.maxTime));
            grabber->OnError = [this](platform::UrlGrabber&, const std::string& text) {
                AddErrorLine(retrieval::FailureLine(text));
                hasError_ = true;
            };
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
            fileDone_ = true;
            lastResponse_ = response;
            if (response.status == 304) return;  // unchanged: the stored copy is taken, and no file came
            Count(size);
            AddLine(retrieval::SizeLine(size, fileName));
        };
    }
    ~BatchRun() override { RunningQueues::Instance().Remove(queue_); }

    // Fetches the descriptor of the package at `url` and reads it; false, with the failure shown and
    // kept in `package.result`, when it did not arrive or is no descriptor.
    bool FetchDescriptor(const std::string& url, FetchedPackage& package) {
        Begin(url);
        package.url = url;
        if (const platform::Result<> set = descriptorGrabber_.SetUrl(url); !set) {
            AddErrorLine(set.failure().Text());
        } else {
            descriptorGrabber_.Start();
            queue_.RunUntil([this] { return descriptorDone_ || hasError_ || Cancelled(); });
            descriptorGrabber_.Stop();
        }
        const bool arrived = !hasError_ && !Cancelled();
        const retrieval::Descriptor record = retrieval::ReadDescriptor(body_);
        if (arrived && !retrieval::IsValid(record)) {
            AddErrorLine(url_ + ": " + retrieval::kNotAnOtaFileLine);
            if (const std::string instead = retrieval::ReceivedInsteadLine(descriptorType_); !instead.empty())
                AddErrorLine(url_ + ": " + instead);
        }
        package.body = body_;
        package.finalUrl = descriptorUrl_;
        package.login = descriptorGrabber_.Login();
        package.modules = retrieval::IsValid(record) ? retrieval::CodList(record).size() : 0;
        if (!arrived || !retrieval::IsValid(record)) {
            package.result = End();
            return false;
        }
        console_.ShowLane(lane_, {});
        package.result = result_;
        return true;
    }

    // Stores a package whose descriptor has arrived.
    PackageResult Store(const FetchedPackage& package) {
        Begin(package.url);
        result_ = package.result;
        body_ = package.body;
        descriptorUrl_ = package.finalUrl;
        login_ = package.login;
        const retrieval::Descriptor record = retrieval::ReadDescriptor(body_);
        result_.name = retrieval::StoredName(record.name);
        lines_ = retrieval::CodList(record);
        result_.files = static_cast<int>(lines_.size()) + 2;
        retrieval::Retrieve(record, *this);
        return End();
    }

    // RetrievalHost
    std::string DescriptorUrl() const override { return descriptorUrl_; }
    platform::ServerLogin DescriptorLogin() const override { return login_; }
    std::vector<std::string> ListLines() const override { return lines_; }
    // A size line waits until its package is stored: a script reading standard output must never
    // find a file that a failed run did not leave.
    void AddLine(const std::string& line) override {
        sizeLines_.push_back(retrieval::NameFinalPaths(line, staging_, final_));
    }
    // Every failure line names the descriptor's address, so that among several packages it is
    // clear which one failed.
    void AddErrorLine(const std::string& line) override {
        const std::string shown = retrieval::NameFinalPaths(line, staging_, final_);
        if (result_.reason.empty()) result_.reason = shown;
        console_.PrintFailure(shown.find(url_) == std::string::npos ? url_ + ": " + shown : shown);
    }
    // A note is about the folder, not the package: it is no failure and changes no outcome.
    void AddNote(const std::string& line) override { console_.PrintNote(line); }
    void RefuseNames(const std::string& reason) override {
        AddErrorLine(reason);
        hasError_ = true;
    }
    void Stored(const std::string& folder, const std::vector<std::string>& fileNames) override {
        result_.outcome = BatchConsole::Outcome::kStored;
        result_.folder = platform::ShownPath(folder);
        result_.files = static_cast<int>(fileNames.size());
        console_.PrintStored(sizeLines_);
        sizeLines_.clear();
    }
    void UpToDate(const std::string& folder) override {
        result_.outcome = BatchConsole::Outcome::kUpToDate;
        result_.folder = platform::ShownPath(folder);
        console_.PrintNote(url_ + ": up to date");
    }
    void WaitingForFolder(const std::string& folder) override { console_.PrintNote(url_ + ": " + retrieval::InUseLine(folder)); }
    bool ReuseStoredFiles() const override { return !options_.force; }
    platform::Response LastModuleResponse() const override { return lastResponse_; }
    platform::UiQueue& Queue() override { return queue_; }
    std::string StorageFolder() const override { return folder_; }
    bool HasError() const override { return hasError_; }
    void SetHasError() override { hasError_ = true; }
    bool FileDone() const override { return fileDone_; }
    void ClearFileDone() override {
        fileDone_ = false;
        lastResponse_ = {};
    }
    bool Cancelled() const override { return platform::EndRequestStatus() != 0; }
    void ShowFilesAt(const std::string& staging, const std::string& final) override {
        staging_ = staging;
        final_ = final;
    }
    platform::UrlGrabber& Downloader() override { return downloader_; }
    void WaitForEvents() override { queue_.RunOnce(); }
    void OpenFolder(const std::string&) override {}

private:
    void Begin(const std::string& url) {
        hasError_ = descriptorDone_ = false;
        lines_.clear();
        sizeLines_.clear();
        url_ = retrieval::ShownAddress(url);
        result_ = {};
        console_.ShowLane(lane_, LastSegment(url_));
    }

    PackageResult End() {
        console_.ShowLane(lane_, {});
        if (result_.outcome == BatchConsole::Outcome::kFailed && result_.reason.empty() && !Cancelled())
            result_.reason = retrieval::FailureLine({});
        return result_;
    }

    void Count(std::int64_t bytes) {
        result_.bytes += bytes;
        console_.AddBytes(bytes);
    }

    void ShowProgress(platform::UrlGrabber& sender, std::int64_t position, std::int64_t total, const std::string& url) {
        std::string status = (result_.name.empty() ? LastSegment(url_) : result_.name) + ": " +
                             LastSegment(&sender == &downloader_ ? sender.FileName() : url) + " " +
                             std::to_string(position) + " bytes";
        if (total > 0) status += " " + std::to_string(position * 100 / total) + "%";
        console_.ShowLane(lane_, status);
    }

    platform::UiQueue queue_;
    platform::UrlGrabber descriptorGrabber_;
    platform::UrlGrabber downloader_;
    std::string folder_;
    const BatchOptions& options_;
    BatchConsole& console_;
    const int lane_;
    std::string url_;  // the package's address as shown: never with its password
    PackageResult result_;
    std::vector<std::string> sizeLines_;
    std::string body_;
    std::string descriptorUrl_;
    std::string descriptorType_;  // the media type the descriptor came with
    platform::ServerLogin login_;
    std::vector<std::string> lines_;
    std::string staging_, final_;
    platform::Response lastResponse_;
    bool descriptorDone_ = false;
    bool hasError_ = false;
    bool fileDone_ = false;
};

// Creates `folder` and any parent it lacks, as wget's -P does.
bool CreateFolders(const std::string& folder, std::string& error) {
    constexpr const char* kSeparators = "/\\";
    for (std::size_t end = folder.find_first_not_of(kSeparators); end != std::string::npos;) {
        end = folder.find_first_of(kSeparators, end);
        const std::string level = folder.substr(0, end);
        if (!platform::DirectoryExists(level)) {
            if (const platform::Result<> made = platform::CreateFolder(level); !made) {
                error = made.failure().Text();
                return false;
            }
        }
        if (end != std::string::npos) end = folder.find_first_not_of(kSeparators, end);
    }
    return true;
}

const char* StatusName(BatchConsole::Outcome outcome) {
    switch (outcome) {
    case BatchConsole::Outcome::kStored:
        return "stored";
    case BatchConsole::Outcome::kUpToDate:
        return "up to date";
    case BatchConsole::Outcome::kFailed:
        break;
    }
    return "failed";
}

// The packages of a run, handed out to the lanes. A free lane fetches the next descriptor while
// fewer than a window's worth wait (32 per lane, and 16 MiB of descriptors at most); otherwise it
// stores the waiting package with the most modules.
// Each package still fetches its files one after another, so a large package taken up last would
// hold the run's end alone: taken up first among those in view, it runs beside the smaller ones.
// One lane stores the packages in the order they were given.
class Packages {
public:
    Packages(const BatchOptions& options, BatchConsole& console, Report& report, int lanes,
             platform::NetworkContext& network)
        : options_(options),
          network_(network),
          console_(console),
          report_(report),
          window_(lanes == 1 ? 1 : 32 * static_cast<std::size_t>(lanes)) {}

    void RunLane(int lane) {
        BatchRun run(options_.folder, options_, console_, lane, network_);
        for (;;) {
            FetchedPackage package;
            const Work work = Next(package);
            if (work == Work::kNone) break;
            const auto start = std::chrono::steady_clock::now();
            if (work == Work::kFetch) {
                const bool arrived = run.FetchDescriptor(options_.urls[package.index], package);
                package.seconds = Since(start);
                if (arrived) {
                    Wait(std::move(package));
                } else {
                    Arrived();
                    Finish(package, package.result);
                }
            } else {
                const PackageResult result = run.Store(package);
                package.seconds += Since(start);
                Finish(package, result);
            }
        }
    }

    bool AnyFailed() const { return failed_; }

private:
    enum class Work { kFetch, kStore, kNone };
    // Descriptors are small, but one may be as large as 1 MiB: those waiting never hold more.
    static constexpr std::size_t kMostWaitingBytes = 16 * 1024 * 1024;

    static double Since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // What a free lane does next: fetch the descriptor at `package.index`, store `package`, or end.
    Work Next(FetchedPackage& package) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (platform::EndRequestStatus() != 0) return Work::kNone;
            const bool morePackages = next_ < options_.urls.size();
            const bool full = waiting_.size() >= window_ || waitingBytes_ >= kMostWaitingBytes;
            if (!waiting_.empty() && (full || !morePackages)) {
                // The most modules first; among equals, the one given first.
                const auto most = std::max_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
                    return a.modules < b.modules || (a.modules == b.modules && a.index > b.index);
                });
                package = std::move(*most);
                waiting_.erase(most);
                waitingBytes_ -= package.body.size();
                return Work::kStore;
            }
            if (morePackages) {
                package.index = next_++;
                ++fetching_;
                return Work::kFetch;
            }
            if (fetching_ == 0) return Work::kNone;
            changed_.wait(lock);  // another lane's descriptor is on its way
        }
    }

    // A descriptor is no longer on its way: it waits to be stored, or it failed.
    void Wait(FetchedPackage package) {
        {
            const std::lock_guard lock(mutex_);
            waitingBytes_ += package.body.size();
            waiting_.push_back(std::move(package));
            --fetching_;
        }
        changed_.notify_all();
    }
    void Arrived() {
        {
            const std::lock_guard lock(mutex_);
            --fetching_;
        }
        changed_.notify_all();
    }

    void Finish(const FetchedPackage& package, const PackageResult& result) {
        // Ended from outside: the package under way has stopped and left its folder as it was.
        if (platform::EndRequestStatus() != 0) return;
        console_.CountPackage(result.outcome);
        if (result.outcome == BatchConsole::Outcome::kFailed) failed_ = true;
        report_.Write({package.url, result.name, result.folder, StatusName(result.outcome), result.files, result.bytes,
                       package.seconds, result.reason});
    }

    const BatchOptions& options_;
    platform::NetworkContext& network_;
    BatchConsole& console_;
    Report& report_;
    const std::size_t window_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::size_t next_ = 0;      // the next address whose descriptor is fetched
    std::size_t fetching_ = 0;  // descriptors on their way
    std::vector<FetchedPackage> waiting_;
    std::size_t waitingBytes_ = 0;  // their descriptors' bytes
    std::atomic<bool> failed_{false};
};

}  // namespace

void WakeBatchRuns() {
    platform::UiQueue::Instance().Notify();
    RunningQueues::Instance().WakeAll();
}

AddressInput ReadAddresses(std::FILE* in) {
    // Far more than any descriptor's address, and little enough that a line past it is dropped
    // before it costs anything.
    constexpr std::size_t kLongestLine = 64 * 1024;
    constexpr const char* kBlanks = " \t\r";
    AddressInput input;
    std::string line;
    bool tooLong = false;
    std::size_t number = 0;
    // Takes the line read so far; false when the input is refused.
    const auto endLine = [&] {
        ++number;
        const std::size_t first = line.find_first_not_of(kBlanks);
        const bool comment = first != std::string::npos && line[first] == '#';
        if (tooLong && !comment) {
            input.skipped.push_back("standard input, line " + std::to_string(number) + ": longer than 64 KiB, skipped");
        } else if (first != std::string::npos && !comment) {
            if (line.find('\0') != std::string::npos) {
                input.refused = "standard input, line " + std::to_string(number) + ": the address holds a NUL character";
                return false;
            }
            input.urls.push_back(line.substr(first, line.find_last_not_of(kBlanks) - first + 1));
        }
        line.clear();
        tooLong = false;
        return true;
    };
    std::vector<char> buffer(kLongestLine);
    bool pending = false;  // bytes of a line without its line break yet
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) break;
        for (std::size_t at = 0; at < got;) {
            const char* start = buffer.data() + at;
            const void* found = std::memchr(start, '\n', got - at);
            const std::size_t length = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : got - at;
            if (!tooLong && line.size() + length > kLongestLine) {
                // What is kept of the line tells whether it is a comment, which may be as long as it likes.
                line.append(start, std::min(length, kLongestLine - line.size()));
                const std::size_t first = line.find_first_not_of(kBlanks);
                line = first != std::string::npos && line[first] == '#' ? "#" : std::string();
                tooLong = true;
            } else if (!tooLong) {
                line.append(start, length);
            }
            pending = true;
            at += length;
            if (found) {
                if (!endLine()) return input;
                pending = false;
                ++at;
            }
        }
    }
    if (std::ferror(in)) {
        input.refused = std::string("standard input could not be read: ") + std::strerror(errno);
        return input;
    }
    if (pending) endLine();
    return input;
}

bool IsUsableOutputFolder(const std::string& folder) {
    return !platform::PathExists(folder) || platform::DirectoryExists(folder);
}

int RunBatch(const BatchOptions& options, const BatchOutput& output) {
    std::string error;
    if (!CreateFolders(options.folder, error)) {
        std::fprintf(output.err, "%s\n", platform::ShownText(error).c_str());
        return 1;
    }
    Report report;
    if (const platform::Result<> opened = options.report.empty() ? platform::Result<>() : report.Open(options.report); !opened) {
        std::fprintf(output.err, "ota-downloader: %s\n", platform::ShownText(opened.failure().Text()).c_str());
        return 2;
    }
    const int lanes = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)),
                                                              std::max<std::size_t>(options.urls.size(), 1)));
    // Each lane sends one request at a time, so by default the lanes alone bound a host's share.
    platform::NetworkContext network(options.perHost > 0 ? options.perHost : options.jobs);
    BatchConsole console({output.out, output.err, output.progress, options.quiet}, lanes,
                         static_cast<int>(options.urls.size()));
    Packages packages(options, console, report, lanes, network);
    std::vector<std::thread> threads;
    for (int lane = 1; lane < lanes; ++lane) threads.emplace_back([&packages, lane] { packages.RunLane(lane); });
    packages.RunLane(0);
    for (std::thread& thread : threads) thread.join();
    if (const int status = platform::EndRequestStatus(); status != 0) return status;
    console.Finish();
    // A script must never take a report cut short for the whole story.
    if (const std::string failed = report.WriteError(); !failed.empty()) {
        std::fprintf(output.err, "ota-downloader: the report is incomplete: %s\n", platform::ShownText(failed).c_str());
        return 1;
    }
    return packages.AnyFailed() ? 1 : 0;
}

}  // namespace shell
