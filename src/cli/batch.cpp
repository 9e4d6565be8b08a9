#include "cli/batch.h"

#include "cli/batch_console.h"
#include "cli/batch_lane.h"
#include "cli/archive_find.h"
#include "cli/report.h"
#include "platform/desktop/end_requests.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"
#include "platform/net/network_context.h"
#include "platform/text/decode.h"
#include "retrieval/archive_address.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_names.h"
#include "store/archive_modules.h"
#include "store/downloader_settings.h"
#include "store/text_fetch.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>

namespace shell {
namespace {

// Creates `folder` and any parent it lacks, as wget's -P does.
platform::Result<> CreateFolders(const std::string& folder) {
    constexpr const char* kSeparators = "/\\";
    for (std::size_t end = folder.find_first_not_of(kSeparators); end != std::string::npos;) {
        end = folder.find_first_of(kSeparators, end);
        const std::string level = folder.substr(0, end);
        if (!platform::DirectoryExists(level)) OTA_TRY(platform::CreateFolder(level));
        if (end != std::string::npos) end = folder.find_first_not_of(kSeparators, end);
    }
    return {};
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
    Packages(const BatchOptions& options, std::vector<std::string> urls, BatchConsole& console, Report& report,
             int lanes, platform::NetworkContext& network, platform::StopRequest& stop)
        : options_(options),
          urls_(std::move(urls)),
          network_(network),
          console_(console),
          report_(report),
          stop_(stop),
          window_(lanes == 1 ? 1 : 32 * static_cast<std::size_t>(lanes)) {}

    void RunLane(int lane) {
        BatchLane run(options_.folder, options_, console_, lane, network_, stop_);
        for (;;) {
            FetchedPackage package;
            const Work work = Next(package);
            if (work == Work::kNone) break;
            const auto start = std::chrono::steady_clock::now();
            if (work == Work::kFetch) {
                const bool arrived = run.FetchDescriptor(urls_[package.index], package);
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
            if (stop_.IsRaised()) return Work::kNone;
            const bool morePackages = next_ < urls_.size();
            const bool full = waiting_.size() >= window_ || waitingBytes_ >= kMostWaitingBytes;
            // Every version's folder is named once all of them are in: two that share a name and a
            // version both take their capture time.
            const bool allIn = !morePackages && fetching_ == 0;
            if (options_.allVersions && allIn && !named_) NameVersions();
            const bool mayStore = options_.allVersions ? allIn : full || !morePackages;
            if (!waiting_.empty() && mayStore) {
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
        if (stop_.IsRaised()) return;
        console_.CountPackage(result.outcome);
        if (result.outcome == BatchConsole::Outcome::kFailed) failed_ = true;
        report_.Write({package.url, result.name, result.folder, StatusName(result.outcome), result.files, result.bytes,
                       package.seconds, result.reason, result.source, result.captures});
    }

    // Under --all-versions: each waiting package's folder, after its application's name and version.
    void NameVersions() {
        named_ = true;
        std::map<std::pair<std::string, std::string>, int> seen;
        std::vector<std::pair<std::string, std::string>> keys;
        for (const FetchedPackage& package : waiting_) {
            const retrieval::Descriptor record = retrieval::ReadDescriptor(package.body);
            keys.emplace_back(retrieval::StoredName(record.name), record.Attribute("MIDlet-Version").value_or(""));
            ++seen[keys.back()];
        }
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            const auto archive = retrieval::ArchiveSourceOf(waiting_[i].finalUrl);
            waiting_[i].folderName = retrieval::VersionFolderName(keys[i].first, retrieval::StoredName(keys[i].second),
                                                                  archive ? archive->stamp : "", seen[keys[i]] > 1);
        }
    }

    const BatchOptions& options_;
    const std::vector<std::string> urls_;
    platform::NetworkContext& network_;
    BatchConsole& console_;
    Report& report_;
    platform::StopRequest& stop_;
    const std::size_t window_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::size_t next_ = 0;      // the next address whose descriptor is fetched
    std::size_t fetching_ = 0;  // descriptors on their way
    std::vector<FetchedPackage> waiting_;
    std::size_t waitingBytes_ = 0;  // their descriptors' bytes
    bool named_ = false;            // the versions' folders are named
    std::atomic<bool> failed_{false};
};

}  // namespace

namespace {

// Far more than any descriptor's address, and little enough that a line past it is dropped before
// it costs anything.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr const char* kBlanks = " \t\r";

// The addresses of standard input, taken line by line as the pieces of it arrive.
class AddressLines {
public:
    // Adds `length` bytes of the line under way.
    void Append(const char* start, std::size_t length) {
        if (!tooLong_ && line_.size() + length > kLongestLine) {
            // What is kept of the line tells whether it is a comment, which may be as long as it likes.
            line_.append(start, std::min(length, kLongestLine - line_.size()));
            const std::size_t first = line_.find_first_not_of(kBlanks);
            line_ = first != std::string::npos && line_[first] == '#' ? "#" : std::string();
            tooLong_ = true;
        } else if (!tooLong_) {
            line_.append(start, length);
        }
    }

    // Takes the line read so far; false when the input is refused.
    bool EndLine() {
        ++number_;
        const std::size_t first = line_.find_first_not_of(kBlanks);
        const bool comment = first != std::string::npos && line_[first] == '#';
        if (tooLong_ && !comment) {
            input.skipped.push_back("standard input, line " + std::to_string(number_) + ": longer than 64 KiB, skipped");
        } else if (first != std::string::npos && !comment) {
            if (line_.find('\0') != std::string::npos) {
                input.refused = "standard input, line " + std::to_string(number_) + ": the address holds a NUL character";
                return false;
            }
            input.urls.push_back(line_.substr(first, line_.find_last_not_of(kBlanks) - first + 1));
        }
        line_.clear();
        tooLong_ = false;
        return true;
    }

    AddressInput input;

private:
    std::string line_;
    bool tooLong_ = false;
    std::size_t number_ = 0;
};

}  // namespace

AddressInput ReadAddresses(std::FILE* in) {
    AddressLines lines;
    std::vector<char> buffer(kLongestLine);
    bool pending = false;  // bytes of a line without its line break yet
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) break;
        for (std::size_t at = 0; at < got;) {
            const char* start = buffer.data() + at;
            const void* found = std::memchr(start, '\n', got - at);
            const std::size_t length = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : got - at;
            lines.Append(start, length);
            pending = true;
            at += length;
            if (found) {
                if (!lines.EndLine()) return lines.input;
                pending = false;
                ++at;
            }
        }
    }
    if (std::ferror(in)) {
        lines.input.refused = std::string("standard input could not be read: ") + std::strerror(errno);
        return lines.input;
    }
    if (pending) lines.EndLine();
    return lines.input;
}

bool IsUsableOutputFolder(const std::string& folder) {
    return !platform::PathExists(folder) || platform::DirectoryExists(folder);
}

namespace {

// A run that was stopped: raised by an end request, it ends with its signal's status; any other
// stop is no success.
int StoppedStatus() {
    const int status = platform::EndRequestStatus();
    return status != 0 ? status : 1;
}

// The archive's replay prefixes the run's addresses name, --archive's among them.
std::set<std::string> ArchivesOf(const BatchOptions& options) {
    std::set<std::string> prefixes;
    if (!options.archive.empty()) prefixes.insert(options.archive);
    for (const std::string& url : options.urls) {
        if (const auto address = retrieval::ParseArchiveAddress(url)) prefixes.insert(address->prefix);
    }
    return prefixes;
}

// The addresses the run fetches: those given; with --archive, each original address through the
// archive, at --at or its newest capture; with --find, the descriptors the archive's index names.
// Every archive the run asks is treated as one, with its own bound and its blocks waited out.
platform::Result<std::vector<std::string>> RunAddresses(const BatchOptions& options, platform::NetworkContext& network,
                                                        platform::StopRequest& stop) {
    for (const std::string& prefix : ArchivesOf(options))
        network.TreatAsArchive(prefix, options.perHost > 0 ? options.perHost : kArchiveRequestsAtOnce, options.archiveBlock);
    if (options.archive.empty()) return options.urls;
    if (options.find.empty()) {
        const std::string stamp = options.at.empty() ? retrieval::StampOf(std::chrono::system_clock::now()) : options.at;
        std::vector<std::string> urls;
        for (const std::string& url : options.urls) {
            const bool plain = !retrieval::ParseArchiveAddress(url);
            const bool schemed = url.find("://") != std::string::npos;
            urls.push_back(plain ? retrieval::CaptureAddress(options.archive, stamp, schemed ? url : "http://" + url) : url);
        }
        return urls;
    }
    platform::UiQueue queue;
    const platform::StopRequest::Wake wake(stop, [&queue] { queue.Notify(); });
    TextFetch texts(network, queue, [&queue](const std::function<bool()>& done) { queue.RunUntil(done); }, stop);
    ConfigureBatchRetries(texts.Grabber(), options.retries);
    if (options.maxTime > 0) ConfigureBatchTimeLimit(texts.Grabber(), std::chrono::seconds(options.maxTime));
    const std::string index = options.archiveIndex.empty() ? retrieval::IndexAddress(options.archive) : options.archiveIndex;
    const auto fetchPage = [&](const std::string& address) { return texts.Fetch(address, retrieval::kLargestIndexPage); };
    platform::Result<std::vector<FoundDescriptor>> found =
        FindDescriptors(options.archive, index, options.find, options.allVersions, fetchPage);
    if (!found) return found.failure();
    std::vector<std::string> urls;
    for (const FoundDescriptor& descriptor : *found) urls.push_back(descriptor.address);
    return urls;
}

}  // namespace

int RunBatch(const BatchOptions& options, const BatchOutput& output, platform::StopRequest& stop) {
    if (const platform::Result<> made = CreateFolders(options.folder); !made) {
        std::fprintf(output.err, "%s\n", platform::ShownText(made.failure().Text()).c_str());
        return 1;
    }
    Report report;
    if (const platform::Result<> opened = options.report.empty() ? platform::Result<>() : report.Open(options.report); !opened) {
        std::fprintf(output.err, "ota-downloader: %s\n", platform::ShownText(opened.failure().Text()).c_str());
        return 2;
    }
    // Each lane sends one request at a time, so by default the lanes alone bound a host's share.
    platform::NetworkContext network(options.perHost > 0 ? options.perHost : options.jobs);
    platform::Result<std::vector<std::string>> urls = RunAddresses(options, network, stop);
    if (!urls) {
        if (stop.IsRaised()) return StoppedStatus();
        std::fprintf(output.err, "ota-downloader: %s\n", platform::ShownText(urls.failure().Text()).c_str());
        return 1;
    }
    const int lanes = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)),
                                                              std::max<std::size_t>(urls->size(), 1)));
    BatchConsole console({output.out, output.err, output.progress, options.quiet}, lanes, static_cast<int>(urls->size()));
    Packages packages(options, std::move(*urls), console, report, lanes, network, stop);
    std::vector<std::thread> threads;
    for (int lane = 1; lane < lanes; ++lane) threads.emplace_back([&packages, lane] { packages.RunLane(lane); });
    packages.RunLane(0);
    for (std::thread& thread : threads) thread.join();
    // A run ended from outside still says what it stored, stopped and failed.
    console.Finish(stop.IsRaised());
    if (stop.IsRaised()) return StoppedStatus();
    // A script must never take a report cut short for the whole story.
    if (const std::string failed = report.WriteError(); !failed.empty()) {
        std::fprintf(output.err, "ota-downloader: the report is incomplete: %s\n", platform::ShownText(failed).c_str());
        return 1;
    }
    return packages.AnyFailed() ? 1 : 0;
}

}  // namespace shell
