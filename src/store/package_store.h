// Stores a valid descriptor's application beside the program: the application folder, the
// descriptor file, and every module file fetched one at a time. One call does it: the caller hands
// over what the run needs (the request), a fetcher that brings one file at a time and an observer
// that hears the run's lines, and gets back what happened.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure/result.h"
#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/handoff/worker.h"
#include "platform/net/url_grabber.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_check.h"
#include "retrieval/module_names.h"
#include "store/store_lines.h"

namespace retrieval {

// Where a package from a web archive comes from: its modules come through the same archive.
struct ArchiveSource {
    std::string prefix;    // the archive's replay prefix, "https://web.archive.org/web/"
    std::string stamp;     // the descriptor's own capture time, 14 digits
    std::string original;  // the descriptor's original address, after the redirects captured with it
    std::string index;     // where the archive answers queries over its captures (IndexAddress)
};

// What one run stores, and where.
struct StoreRequest {
    // The address the descriptor finally came from, after any redirects, as the descriptor
    // downloader reads addresses back; module addresses are resolved against it.
    std::string descriptorUrl;
    // The user name and password the descriptor's address carried: the module requests to the
    // same server send them too.
    platform::ServerLogin login;
    // The lines of the module list (bytes, as the descriptor gave them).
    std::vector<std::string> listLines;
    // The folder that application folders are made in, ending with "/".
    std::string storageFolder;
    // Whether modules already stored whole in the application folder are taken from there instead
    // of being fetched again (and a package stored whole already is left as it is). Off: every
    // file is fetched.
    bool reuseStoredFiles = false;
    // Raised, the run stops at once and changes nothing more. Never null.
    platform::StopRequest* stop = nullptr;
    // Set when the descriptor is a capture in a web archive: every module is fetched through it, from
    // the capture nearest the descriptor's that passes the module's checks.
    std::optional<ArchiveSource> archive;
    // The application folder's name, when it is not the one the descriptor's name gives (as
    // StoredName gives it); held to the same rules as that name.
    std::string folderName;
};

// One module to fetch into a file.
struct ModuleFetch {
    std::string address;
    std::string fileName;  // the path the module's file is written to
    platform::ServerLogin login;
    ModuleExpectation expected;  // what the body must be; a body that is not never becomes the file
    // Sent with the request; a module the server says is unchanged leaves no file (status 304).
    std::optional<platform::Validators> validators;
    // A failure is only returned: the observer hears nothing of it from the fetcher, and the store
    // decides what the run says (another capture of the module may be tried next).
    bool quiet = false;
};

// Brings the files of a run, on the caller's thread, and keeps that thread answering while it waits.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // Fetches one module to its file and returns once it has it: the response it ended with (304
    // for a module that is unchanged), or why not. The observer has heard that failure already, as
    // every failure of a transfer (the downloader's error event shows it), and the store does not
    // show it again. Returns promptly, with a failure, once the run's stop is raised.
    virtual platform::Result<platform::Response> Fetch(const ModuleFetch& module) = 0;
    // Fetches the text at `address`, `largest` bytes at most, and returns it, or why not; quietly, as
    // a quiet module fetch. Returns promptly, with a failure, once the run's stop is raised.
    virtual platform::Result<std::string> FetchText(const std::string& address, std::size_t largest) = 0;
    // Runs `job`, a step that blocks (a flush, the wait for the folder's turn), off the caller's
    // thread, and returns its result once it has ended; meanwhile the caller keeps answering.
    virtual platform::Result<> Aside(std::function<platform::Result<>()> job) = 0;
};

// Hears what a run has to say, on the caller's thread, as it happens.
class StoreObserver {
public:
    virtual ~StoreObserver() = default;
    // A line about a file of the package (its size line).
    virtual void AddLine(const std::string& line) = 0;
    // A line that says why the run failed; shown as any other line unless the observer tells them apart.
    virtual void AddErrorLine(const std::string& line) { AddLine(line); }
    // A line worth knowing that is neither a file of the package nor why the run failed, such as
    // a staging folder left alone; shown as any other line unless the observer tells them apart.
    virtual void AddNote(const std::string& line) { AddLine(line); }
    // The package's names cannot be stored: `reason` says which name and why. By default, a general
    // line and then the reason.
    virtual void RefuseNames(const std::string& reason);
    // While a run gathers its files in `staging`, every path of a line the observer shows that lies
    // in that folder is named by its final place in `final` instead (NameFinalPaths does it). Empty
    // texts end the renaming.
    virtual void ShowFilesAt(const std::string& staging, const std::string& final) = 0;
    // Another run has held the turn of the storage folder `folder` for a while: this run waits for
    // it, until the turn comes or the stop is raised. By default nothing is shown (InUseLine says it).
    virtual void WaitingForFolder(const std::string& folder);
};

// What a run that did not fail did.
struct StoreOutcome {
    enum class Kind {
        kStored,    // the package now stands whole in `folder` as the files `fileNames`
        kUpToDate,  // the package in `folder` was stored whole already, just as the descriptor
                    // describes it now: nothing of it was written
        kStopped,   // the stop was raised: the run changed nothing more, and failed in nothing
    };
    Kind kind = Kind::kStopped;
    std::string folder;
    std::vector<std::string> fileNames;
    // For a package from a web archive: the capture time (14 digits) of each of `fileNames`, the
    // .alx's "" (it is made here). Empty for any other package.
    std::vector<std::string> captureStamps;
};

// Stores a valid descriptor's package, as `request` says. The package is gathered beside the
// application folder and moves into it only when every module has arrived and passed its checks:
// a run leaves the whole new package, or the folder as it was. Returns what it did, or the failure
// that ended it; the observer has heard every line of it already, that failure's included.
[[nodiscard]] platform::Result<StoreOutcome> StorePackage(const Descriptor& record, const StoreRequest& request,
                                                          Fetcher& fetcher, StoreObserver& observer);

// For a fetcher that drives a downloader: makes `downloader` ready for `module` and starts it.
// The done event of the downloader then comes for the module's file, or its error event.
void StartModuleFetch(platform::UrlGrabber& downloader, const ModuleFetch& module);

// For a fetcher: runs `job` on `worker` and returns its result, which comes back through `queue`.
// `waitOnce` runs on the caller's thread until it has: it must sleep until something was queued
// (or at least some event arrived) and run what `queue` holds.
platform::Result<> RunAside(platform::Worker& worker, platform::UiQueue& queue,
                            const std::function<platform::Result<>()>& job, const std::function<void()>& waitOnce);

}  // namespace retrieval
