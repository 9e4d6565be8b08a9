/*
 * Stores a list of packages one after another and reports on two output streams instead of in a
 * window. For each address, BatchRun fetches the descriptor, checks it and passes it to
 * retrieval::Retrieve, which calls back through the RetrievalHost methods. The grabbers' callbacks
 * leave results and flags in members, which the waits on the UI queue then test. Error lines are
 * printed at once, while size lines are kept until Stored is called. RunBatch turns the outcomes
 * into an exit status.
 */
#include "shell/batch.h"

#include "platform/desktop/end_requests.h"
#include "platform/files/folders.h"
#include "platform/handoff/ui_queue.h"
#include "platform/net/url_grabber.h"
#include "retrieval/descriptor.h"
#include "retrieval/package_store.h"
#include "shell/downloader_settings.h"

#include <cerrno>
#include <cinttypes>

namespace shell {
namespace {

// Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole path is returned.
std::string LastSegment(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// One package at a time: the descriptor, then the retrieval, which calls back here.
class BatchRun : public retrieval::RetrievalHost {
public:
    BatchRun(std::string folder, const BatchOutput& output) : folder_(std::move(folder)), output_(output) {
        // An empty folder stays empty: a slash added to it would name the root of the file system.
        if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
        ConfigureDescriptorGrabber(descriptorGrabber_);
        ConfigureModuleDownloader(downloader_);
        for (platform::UrlGrabber* grabber : {&descriptorGrabber_, &downloader_}) {
            // The callbacks capture `this`, so a BatchRun must stay where it was built. Both
            // grabbers report failure alike, and the flag ends the wait in Store.
            grabber->OnError = [this](platform::UrlGrabber&, const std::string& text) {
                AddErrorLine(retrieval::FailureLine(text));
                hasError_ = true;
            };
            grabber->OnProgress = [this](platform::UrlGrabber& sender, std::int64_t position, std::int64_t total,
                                         const std::string& url, bool&) { ShowProgress(sender, position, total, url); };
        }
        descriptorGrabber_.OnDoneStream = [this](platform::UrlGrabber&, std::string_view body, std::int64_t,
                                                 const std::string&, const platform::Response& response) {
            // Copied into the member because Store reads the body after this callback has
            // returned.
            body_ = body;
            descriptorUrl_ = response.finalUrl;
            descriptorType_ = response.contentType;
            descriptorDone_ = true;
            EndProgress();
        };
        downloader_.OnDoneFile = [this](platform::UrlGrabber&, const std::string& fileName, std::int64_t size,
                                        const std::string&, const platform::Response&) {
            fileDone_ = true;
            EndProgress();
            AddLine(retrieval::SizeLine(size, fileName));
        };
    }

    // True when the package was stored.
    bool Store(const std::string& url) {
        hasError_ = descriptorDone_ = false;
        // Clears what a failed package may have left: its size lines must not come out with those
        // of the next one. url_ is set before SetUrl is tried, since AddErrorLine puts it in front
        // of a refusal.
        lines_.clear();
        sizeLines_.clear();
        url_ = url;
        std::string error;
        if (!descriptorGrabber_.SetUrl(url, &error)) {
            AddErrorLine(error);
            return false;
        }
        descriptorGrabber_.Start();
        // Turns the queue until the descriptor has arrived, an error was reported or an end was
        // requested. Without the last test a run told to end would go on waiting for the network.
        queue_.RunUntil([this] { return descriptorDone_ || hasError_ || Cancelled(); });
        descriptorGrabber_.Stop();
        if (hasError_ || Cancelled()) return false;

        const retrieval::Descriptor record = retrieval::ReadDescriptor(body_);
        if (!retrieval::IsValid(record)) {
            AddErrorLine(url + ": " + retrieval::kNotAnOtaFileLine);
            if (const std::string instead = retrieval::ReceivedInsteadLine(descriptorType_); !instead.empty())
                AddErrorLine(url + ": " + instead);
            return false;
        }
        // Filled before Retrieve starts, because ListLines hands these lines to it. Retrieve
        // reports failure through the host's error flag, so the flag is the result here.
        lines_ = retrieval::CodList(record);
        retrieval::Retrieve(record, *this);
        return !hasError_;
    }

    // RetrievalHost
    std::string DescriptorUrl() const override { return descriptorUrl_; }
    platform::ServerLogin DescriptorLogin() const override { return descriptorGrabber_.Login(); }
    std::vector<std::string> ListLines() const override { return lines_; }
    // A size line waits until its package is stored: a script reading standard output must never
    // find a file that a failed run did not leave.
    void AddLine(const std::string& line) override {
        sizeLines_.push_back(retrieval::NameFinalPaths(line, staging_, final_));
    }
    // Every failure line names the descriptor's address, so that among several packages it is
    // clear which one failed.
    void AddErrorLine(const std::string& line) override {
        // A line that already contains the address is printed as it is, which keeps the address
        // from appearing twice.
        Print(err_, line.find(url_) == std::string::npos ? url_ + ": " + line : line);
    }
    void RefuseNames(const std::string& reason) override {
        AddErrorLine(reason);
        hasError_ = true;
    }
    // The one place where size lines reach standard output; if the package fails, this is not
    // reached and the next Store drops them.
    void Stored(const std::string&, const std::vector<std::string>&) override {
        for (const std::string& line : sizeLines_) Print(out_, line);
        sizeLines_.clear();
    }
    std::string StorageFolder() const override { return folder_; }
    bool HasError() const override { return hasError_; }
    void SetHasError() override { hasError_ = true; }
    bool FileDone() const override { return fileDone_; }
    void ClearFileDone() override { fileDone_ = false; }
    bool Cancelled() const override { return platform::EndRequestStatus() != 0; }
    // Keeps the two places so that lines naming a file in the staging folder can be printed with
    // its final path.
    void ShowFilesAt(const std::string& staging, const std::string& final) override {
        staging_ = staging;
        final_ = final;
    }
    platform::UrlGrabber& Downloader() override { return downloader_; }
    void WaitForEvents() override { queue_.RunOnce(); }
    void OpenFolder(const std::string&) override {}

private:
    // An output stream that ends quietly when its reader goes away.
    struct Stream {
        std::FILE* file;
        bool closed = false;
    };

    // A closed standard output (`--batch ... | head -1`) ends the printing to it and nothing else:
    // the run goes on storing the packages it was asked for, and its exit status says how that went.
    void Print(Stream& stream, const std::string& line) {
        // Ends a progress line first, so that the message starts on a line of its own.
        EndProgress();
        if (stream.closed) return;
        std::fprintf(stream.file, "%s\n", retrieval::NameFinalPaths(line, staging_, final_).c_str());
        // Flushing after each line brings a write error out here. EPIPE, a pipe without a reader,
        // closes the stream for good; after another error the next line is tried again.
        if (std::fflush(stream.file) != 0 && errno == EPIPE) stream.closed = true;
    }

    void ShowProgress(platform::UrlGrabber& sender, std::int64_t position, std::int64_t total, const std::string& url) {
        if (!output_.progress) return;
        const std::string name = LastSegment(&sender == &downloader_ ? sender.FileName() : url);
        // The carriage return and the escape sequence clear the terminal line, so each report
        // replaces the one before. No line break follows; EndProgress adds it later.
        std::fprintf(output_.err, "\r\033[K%s %" PRId64 " bytes", name.c_str(), position);
        // The percentage is left out when the total is not above 0, which also avoids dividing by
        // zero. 512 of 2048 bytes gives 25%.
        if (total > 0) std::fprintf(output_.err, " %d%%", static_cast<int>(position * 100 / total));
        std::fflush(output_.err);
        progressShown_ = true;
    }

    void EndProgress() {
        if (!progressShown_) return;
        std::fprintf(output_.err, "\n");
        progressShown_ = false;
    }

    platform::UiQueue& queue_ = platform::UiQueue::Instance();
    platform::UrlGrabber descriptorGrabber_;
    platform::UrlGrabber downloader_;
    std::string folder_;
    // Must stay declared before out_ and err_, which are initialised from it.
    BatchOutput output_;
    Stream out_{output_.out};
    Stream err_{output_.err};
    std::string url_;
    std::vector<std::string> sizeLines_;
    std::string body_;
    std::string descriptorUrl_;
    std::string descriptorType_;  // the media type the descriptor came with
    std::vector<std::string> lines_;
    std::string staging_, final_;
    bool descriptorDone_ = false;
    bool hasError_ = false;
    bool fileDone_ = false;
    bool progressShown_ = false;
};

// Creates `folder` and any parent it lacks, as wget's -P does.
bool CreateFolders(const std::string& folder, std::string& error) {
    constexpr const char* kSeparators = "/\\";
    for (std::size_t end = folder.find_first_not_of(kSeparators); end != std::string::npos;) {
        // Each pass takes the path up to the next separator: "/a/b//c" gives "/a", "/a/b" and
        // "/a/b//c". Runs of separators are skipped, and leading ones are never taken as a level.
        // An empty path creates nothing and succeeds.
        end = folder.find_first_of(kSeparators, end);
        const std::string level = folder.substr(0, end);
        if (!platform::DirectoryExists(level) && !platform::CreateFolder(level, error)) return false;
        if (end != std::string::npos) end = folder.find_first_not_of(kSeparators, end);
    }
    return true;
}

}  // namespace

// Notifies the queue in which Store and WaitForEvents wait, so that a run can notice a request to
// end.
void WakeBatchRuns() { platform::UiQueue::Instance().Notify(); }

// A path where nothing exists yet counts as usable, since RunBatch creates it; an existing file
// does not.
bool IsUsableOutputFolder(const std::string& folder) {
    return !platform::PathExists(folder) || platform::DirectoryExists(folder);
}

int RunBatch(const BatchOptions& options, const BatchOutput& output) {
    const std::vector<std::string>& urls = options.urls;
    const std::string& folder = options.folder;
    std::string error;
    if (!CreateFolders(folder, error)) {
        std::fprintf(output.err, "%s\n", error.c_str());
        return 1;
    }
    // One run serves all addresses, so an output found closed stays closed for the packages that
    // follow.
    BatchRun run(folder, output);
    bool allStored = true;
    for (const std::string& url : urls) {
        // Store stands on the left of &&, so it runs even when an earlier package has failed. The
        // other way round, the first failure would skip the rest.
        allStored = run.Store(url) && allStored;
        // Ended from outside: the run under way has stopped and left its folder as it was.
        if (const int status = platform::EndRequestStatus(); status != 0) return status;
    }
    return allStored ? 0 : 1;
}

}  // namespace shell
