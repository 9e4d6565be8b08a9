#include "retrieval/package_store.h"

#include "platform/files/atomic_file.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/staging.h"
#include "platform/net/ui_queue.h"
#include "retrieval/alx.h"
#include "retrieval/module_check.h"

#include <functional>
#include <memory>
#include <thread>

namespace retrieval {
namespace {

// A module's body checked against what the descriptor says of it, as it arrives.
class ModuleBodyCheck : public platform::BodyCheck {
public:
    ModuleBodyCheck(ModuleExpectation expected, std::string shownPath)
        : check_(std::move(expected)), shownPath_(std::move(shownPath)) {}
    void Feed(const char* data, std::size_t size) override { check_.Feed(data, size); }
    std::string Finish() override {
        const std::string why = check_.Finish();
        return why.empty() ? why : shownPath_ + ": not a valid COD module: " + why;
    }

private:
    ModuleCheck check_;
    std::string shownPath_;
};

// Runs `job` on a thread of its own while the host goes on handling events, and returns its result.
bool OffTheUiThread(RetrievalHost& host, const std::function<bool()>& job) {
    bool result = false;
    bool finished = false;
    std::thread worker([&] {
        const bool outcome = job();
        // The hand-over wakes the host's event wait; the flag is set on the UI thread.
        platform::UiQueue::instance().invoke([&] {
            result = outcome;
            finished = true;
        });
    });
    while (!finished) host.WaitForEvents();
    worker.join();
    return result;
}

// Ends the run with `line`.
void Fail(RetrievalHost& host, const std::string& line) {
    host.AddErrorLine(line);
    host.SetHasError();
}

// While a run gathers its files in the staging folder, the host names them by their final paths.
class ShownAsFinal {
public:
    ShownAsFinal(RetrievalHost& host, const std::string& staging, const std::string& final) : host_(host) {
        host_.ShowFilesAt(staging, final);
    }
    ~ShownAsFinal() { host_.ShowFilesAt({}, {}); }

private:
    RetrievalHost& host_;
};

}  // namespace

std::string RetrievalHost::StorageFolder() const { return platform::StorageFolder(); }

std::string FailureLine(const std::string& reason) {
    return reason.empty() ? "There has been an error processing the URL" : reason;
}

std::string NameFinalPaths(std::string line, const std::string& staging, const std::string& final) {
    if (staging.empty()) return line;
    for (std::size_t at = 0; (at = line.find(staging, at)) != std::string::npos; at += final.size())
        line.replace(at, staging.size(), final);
    return line;
}

void Retrieve(const Descriptor& record, RetrievalHost& host) {
    const std::string base = BaseAddress(host.DescriptorUrl());
    const std::vector<std::string> entries = host.ListLines();

    // Every name becomes one path component below the storage folder, never more, and no file of
    // the package may take another's place.
    if (!NamesAreSafe(record.name, entries)) return Fail(host, FailureLine({}));
    if (host.Cancelled()) return;

    const std::string storageFolder = host.StorageFolder();
    const std::string appFolder = storageFolder + record.name;
    const std::string finalFolder = appFolder + "/";
    platform::RemoveLeftovers(storageFolder);
    if (platform::DirectoryExists(appFolder)) platform::RemoveLeftovers(appFolder);

    std::vector<ModuleSource> modules;
    std::vector<std::string> fileNames = {record.name + ".jad"};
    for (const auto& entry : entries) {
        modules.push_back(ResolveEntry(base, entry));
        fileNames.push_back(modules.back().storedName);
    }
    fileNames.push_back(record.name + ".alx");

    // What stands in the way is found before anything is fetched.
    std::string error;
    if (platform::PathExists(appFolder) && !platform::DirectoryExists(appFolder))
        return Fail(host, "Cannot create the folder " + appFolder + ": File exists");
    for (const auto& name : fileNames) {
        if (platform::DirectoryExists(finalFolder + name))
            return Fail(host, "Cannot write " + finalFolder + name + ": Is a directory");
    }

    platform::StagingFolder staging;
    if (!staging.Create(storageFolder, error)) return Fail(host, error);
    const ShownAsFinal shown(host, staging.Path(), finalFolder);
    if (!platform::WriteFileAtomically(staging.Path() + fileNames.front(), DescriptorFileBytes(record.lines), error))
        return Fail(host, error);

    platform::UrlGrabber& downloader = host.Downloader();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        downloader.Stop();
        host.ClearFileDone();
        downloader.SetFileName(staging.Path() + modules[i].storedName);
        downloader.SetUrl(modules[i].address);
        downloader.SetBodyCheck(std::make_shared<ModuleBodyCheck>(ExpectedModule(record, entries[i], i == 0),
                                                                  finalFolder + modules[i].storedName));
        downloader.Start();
        while (!host.FileDone() && !host.HasError() && !host.Cancelled()) host.WaitForEvents();
        // After a failure the rest of the list is not fetched: the run has already failed.
        if (host.HasError() || host.Cancelled()) break;
    }
    // No transfer of this run may outlive it and report into the next one; a stopped transfer
    // leaves no file behind.
    downloader.Stop();
    if (host.HasError() || host.Cancelled()) return;  // the staging folder goes, the folder stays as it was

    std::vector<std::string> storedModules(fileNames.begin() + 1, fileNames.end() - 1);
    const std::string alx = AlxFileBytes(record, storedModules);
    if (!platform::WriteFileAtomically(staging.Path() + fileNames.back(), alx, error)) return Fail(host, error);
    host.AddLine(SizeLine(static_cast<std::int64_t>(alx.size()), staging.Path() + fileNames.back()));

    if (!OffTheUiThread(host, [&] { return staging.Flush(error); })) return Fail(host, error);
    if (host.Cancelled()) return;
    if (!staging.Publish(appFolder, fileNames, error)) return Fail(host, error);
    host.OpenFolder(appFolder);
}

}  // namespace retrieval
