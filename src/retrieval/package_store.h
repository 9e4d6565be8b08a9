// Stores a valid descriptor's application beside the program: the application folder, the
// descriptor file, and every module file fetched one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/url_grabber.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_names.h"

namespace retrieval {

// What the retrieval needs of the window that runs it. Everything is called on the UI thread.
class RetrievalHost {
public:
    virtual ~RetrievalHost() = default;

    // The address the descriptor finally came from, after any redirects, as the descriptor
    // downloader reads addresses back.
    virtual std::string DescriptorUrl() const = 0;
    // The user name and password the descriptor's address carried: the module requests to the
    // same server send them too.
    virtual platform::ServerLogin DescriptorLogin() const = 0;
    // The lines of the module list as it stands now (bytes, as the descriptor gave them).
    virtual std::vector<std::string> ListLines() const = 0;
    virtual void AddLine(const std::string& line) = 0;
    // A line that says why the run failed; shown as any other line unless the host tells them apart.
    virtual void AddErrorLine(const std::string& line) { AddLine(line); }
    // A line worth knowing that is neither a file of the package nor why the run failed, such as
    // a staging folder left alone; shown as any other line unless the host tells them apart.
    virtual void AddNote(const std::string& line) { AddLine(line); }
    // The folder that application folders are made in, ending with "/".
    virtual std::string StorageFolder() const;

    virtual bool HasError() const = 0;
    virtual void SetHasError() = 0;
    virtual bool FileDone() const = 0;
    // Forgets the last module's done event, before the next module is fetched.
    virtual void ClearFileDone() = 0;
    // The user asked to end the program: the run stops at once and changes nothing more.
    virtual bool Cancelled() const = 0;
    // While a run gathers its files in `staging`, every path of a line the host shows that lies in
    // that folder is named by its final place in `final` instead (NameFinalPaths does it). Empty
    // texts end the renaming.
    virtual void ShowFilesAt(const std::string& staging, const std::string& final) = 0;

    // The downloader that writes module files; its done event must make FileDone() true and its
    // error event call SetHasError().
    virtual platform::UrlGrabber& Downloader() = 0;
    // Sleeps until at least one window or transfer event has arrived, and handles what is pending.
    virtual void WaitForEvents() = 0;
    // Shows a folder in the desktop's file manager.
    virtual void OpenFolder(const std::string& path) = 0;
    // The package's names cannot be stored: `reason` says which name and why. The host shows it
    // and marks the run failed (SetHasError).
    virtual void RefuseNames(const std::string& reason);
    // The package now stands whole in `folder` as the files `fileNames`.
    virtual void Stored(const std::string& folder, const std::vector<std::string>& fileNames);

    // Whether modules already stored whole in the application folder are taken from there instead
    // of being fetched again (and a package stored whole already is left as it is). Off by default:
    // every run fetches every file.
    virtual bool ReuseStoredFiles() const { return false; }
    // The response the last module transfer ended with (its status, 304 for a module the server
    // says is unchanged, and its validators). Hosts that reuse stored files keep it.
    virtual platform::Response LastModuleResponse() const { return {}; }
    // The package in `folder` was stored whole already, just as the descriptor describes it now:
    // nothing of it was written.
    virtual void UpToDate(const std::string& folder);
    // Another run has held the turn of the storage folder `folder` for a while: this run waits for
    // it, until the turn comes or Cancelled() holds. The host says so (InUseLine); by default it shows nothing.
    virtual void WaitingForFolder(const std::string& folder);
    // The queue whose calls the host runs while it waits for events (WaitForEvents).
    virtual platform::UiQueue& Queue() { return platform::UiQueue::Instance(); }
};

// The name of the file in an application folder that keeps, for modules without a SHA-1, the
// validators (ETag, Last-Modified) the server sent with them.
inline constexpr const char* kValidatorsFileName = ".ota-validators";

// The line for a descriptor that lacks a name or a module.
inline constexpr const char* kNotAnOtaFileLine = "This is not a valid OTA file";

// The line after kNotAnOtaFileLine that says what came instead, from the media type the server
// named ("the server sent a web page (text/html)"): a login or "moved" page is the usual cause.
// "" when the server named no type, or the descriptor's own.
std::string ReceivedInsteadLine(const std::string& contentType);

// The line for a failure: the downloader's or the file calls' own words, or a general one when
// they gave none.
std::string FailureLine(const std::string& reason);

// The words for a run that waits for the storage folder `folder`, which another run is storing
// into: "waiting for <folder>, in use by another run".
std::string InUseLine(const std::string& folder);

// `line` with every mention of the staging folder replaced by the final folder.
std::string NameFinalPaths(std::string line, const std::string& staging, const std::string& final);

// Runs the whole store for a valid descriptor whose module list already stands in the host's list.
// The package is gathered beside the application folder and moves into it only when every module
// has arrived and passed its checks: a run leaves the whole new package, or the folder as it was.
// Returns when the package is stored or the first failure has been reported.
void Retrieve(const Descriptor& record, RetrievalHost& host);

}  // namespace retrieval
