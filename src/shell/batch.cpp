#include "shell/batch.h"

#include "platform/handoff/ui_queue.h"
#include "platform/net/url_grabber.h"
#include "retrieval/descriptor.h"
#include "retrieval/package_store.h"
#include "shell/downloader_settings.h"

#include <cinttypes>

namespace shell {
namespace {

std::string LastSegment(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// One package at a time: the descriptor, then the retrieval, which calls back here.
class BatchRun : public retrieval::RetrievalHost {
public:
    BatchRun(std::string folder, const BatchOutput& output) : folder_(std::move(folder)), output_(output) {
        if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
        ConfigureDescriptorGrabber(descriptorGrabber_);
        ConfigureModuleDownloader(downloader_);
        for (platform::UrlGrabber* grabber : {&descriptorGrabber_, &downloader_}) {
            grabber->OnError = [this](platform::UrlGrabber&, const std::string& text) {
                AddErrorLine(retrieval::FailureLine(text));
                hasError_ = true;
            };
            grabber->OnProgress = [this](platform::UrlGrabber& sender, std::int64_t position, std::int64_t total,
                                         const std::string& url, bool&) { ShowProgress(sender, position, total, url); };
        }
        descriptorGrabber_.OnDoneStream = [this](platform::UrlGrabber&, std::string_view body, std::int64_t,
                                                 const std::string&, const platform::Response& response) {
            body_ = body;
            descriptorUrl_ = response.finalUrl;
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
        lines_.clear();
        std::string error;
        if (!descriptorGrabber_.SetUrl(url, &error)) {
            AddErrorLine(error);
            return false;
        }
        descriptorGrabber_.Start();
        queue_.RunUntil([this] { return descriptorDone_ || hasError_; });
        descriptorGrabber_.Stop();
        if (hasError_) return false;

        const retrieval::Descriptor record = retrieval::ReadDescriptor(body_);
        if (!retrieval::IsValid(record)) {
            AddErrorLine(url + ": " + retrieval::kNotAnOtaFileLine);
            return false;
        }
        lines_ = retrieval::CodList(record);
        retrieval::Retrieve(record, *this);
        return !hasError_;
    }

    // RetrievalHost
    std::string DescriptorUrl() const override { return descriptorUrl_; }
    platform::ServerLogin DescriptorLogin() const override { return descriptorGrabber_.Login(); }
    std::vector<std::string> ListLines() const override { return lines_; }
    void AddLine(const std::string& line) override { Print(output_.out, line); }
    void AddErrorLine(const std::string& line) override { Print(output_.err, line); }
    std::string StorageFolder() const override { return folder_; }
    bool HasError() const override { return hasError_; }
    void SetHasError() override { hasError_ = true; }
    bool FileDone() const override { return fileDone_; }
    void ClearFileDone() override { fileDone_ = false; }
    bool Cancelled() const override { return false; }
    void ShowFilesAt(const std::string& staging, const std::string& final) override {
        staging_ = staging;
        final_ = final;
    }
    platform::UrlGrabber& Downloader() override { return downloader_; }
    void WaitForEvents() override { queue_.RunOnce(); }
    void OpenFolder(const std::string&) override {}

private:
    void Print(std::FILE* stream, const std::string& line) {
        EndProgress();
        std::fprintf(stream, "%s\n", retrieval::NameFinalPaths(line, staging_, final_).c_str());
        std::fflush(stream);
    }

    void ShowProgress(platform::UrlGrabber& sender, std::int64_t position, std::int64_t total, const std::string& url) {
        if (!output_.progress) return;
        const std::string name = LastSegment(&sender == &downloader_ ? sender.FileName() : url);
        std::fprintf(output_.err, "\r\033[K%s %" PRId64 " bytes", name.c_str(), position);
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
    BatchOutput output_;
    std::string body_;
    std::string descriptorUrl_;
    std::vector<std::string> lines_;
    std::string staging_, final_;
    bool descriptorDone_ = false;
    bool hasError_ = false;
    bool fileDone_ = false;
    bool progressShown_ = false;
};

}  // namespace

int RunBatch(const std::vector<std::string>& urls, const std::string& folder, const BatchOutput& output) {
    BatchRun run(folder, output);
    bool allStored = true;
    for (const std::string& url : urls) allStored = run.Store(url) && allStored;
    return allStored ? 0 : 1;
}

}  // namespace shell
