#include "store/package_store.h"

#include "platform/files/folder_lock.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/read_only_file.h"
#include "platform/files/shown_path.h"
#include "platform/files/staging.h"
#include "platform/handoff/ui_queue.h"
#include "retrieval/alx.h"
#include "retrieval/module_check.h"
#include "store/size_line.h"
#include "store/stored_copies.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace retrieval {
namespace {

// A module's body checked against what the descriptor says of it, as it arrives.
class ModuleBodyCheck : public platform::BodyCheck {
public:
    // A module that fails is named by `address`: its file never comes to be.
    ModuleBodyCheck(ModuleExpectation expected, std::string address)
        : expected_(expected), check_(std::move(expected)), address_(std::move(address)) {}
    void Feed(const char* data, std::size_t size) override { check_.Feed(data, size); }
    void Reset() override { check_ = ModuleCheck(expected_); }
    platform::Result<> Finish() override {
        std::string why = check_.Finish();
        if (why.empty()) return {};
        return platform::Failure{platform::FailureKind::kNotACodModule, address_, std::move(why)};
    }

private:
    ModuleExpectation expected_;
    ModuleCheck check_;
    std::string address_;
};

// Runs `job` on a thread of its own while the host goes on handling events, and returns its result.
// A host cancelled meanwhile raises `stop`, when given, so that a job that waits on it ends
// promptly instead of holding the run (and a closing window) for as long as it waits.
bool OffTheUiThread(RetrievalHost& host, const std::function<bool()>& job, platform::TurnWaitStop* stop = nullptr) {
    bool result = false;
    bool finished = false;
    std::thread worker([&] {
        const bool outcome = job();
        // The hand-over wakes the host's event wait; the flag is set on the UI thread.
        host.Queue().Invoke([&] {
            result = outcome;
            finished = true;
        });
    });
    while (!finished) {
        if (stop != nullptr && host.Cancelled()) stop->Raise();
        if (!finished) host.WaitForEvents();
    }
    worker.join();
    return result;
}

// Whether `result` succeeded; the text of its failure into `error` when not.
bool Succeeded(const platform::Result<>& result, std::string& error) {
    if (!result) error = result.failure().Text();
    return result.ok();
}

// The lanes of one batch run take turns for moments at a time; a wait longer than this is for a
// run that is busy for longer, or one that stopped moving, and the host says so.
constexpr std::chrono::milliseconds kQuietTurnWait{1000};

// Takes the storage folder's turn, waiting off the UI thread while another run holds it, until the
// turn comes or the host is cancelled (false then, with `error` empty). A wait that goes on has the
// host say which folder the run waits for.
bool TakeTurn(platform::FolderLock& turn, const std::string& folder, RetrievalHost& host, std::string& error) {
    using Outcome = platform::FolderLock::Outcome;
    const platform::Result<Outcome> first = turn.TryAcquire(folder);
    if (!first) error = first.failure().Text();
    if (!first || *first != Outcome::kInUse) return first && *first == Outcome::kTaken;
    platform::TurnWaitStop stop;
    const auto wait = [&] {
        platform::Result<Outcome> outcome = turn.Acquire(folder, stop, kQuietTurnWait);
        if (outcome && *outcome == Outcome::kInUse) {
            host.Queue().Invoke([&] { host.WaitingForFolder(folder); });
            outcome = turn.Acquire(folder, stop);
        }
        if (!outcome) error = outcome.failure().Text();
        return outcome && *outcome == Outcome::kTaken;
    };
    return OffTheUiThread(host, wait, &stop);
}

// Ends the run with `line`.
void Fail(RetrievalHost& host, const std::string& line) {
    host.AddErrorLine(line);
    host.SetHasError();
}

// Ends the run with `line`, unless it was cancelled: a run that was asked to stop has failed in
// nothing, and says nothing more.
void FailUnlessCancelled(RetrievalHost& host, const std::string& line) {
    if (!host.Cancelled()) Fail(host, line);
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

void RetrievalHost::RefuseNames(const std::string& reason) {
    AddErrorLine(FailureLine({}));
    AddErrorLine(reason);
    SetHasError();
}

void RetrievalHost::Stored(const std::string&, const std::vector<std::string>&) {}

void RetrievalHost::UpToDate(const std::string&) {}

void RetrievalHost::WaitingForFolder(const std::string&) {}

std::string InUseLine(const std::string& folder) {
    std::string shown = platform::ShownPath(folder);
    // The storage folder ends with a separator, which a person does not write.
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    return "waiting for " + shown + ", in use by another run";
}

std::string ReceivedInsteadLine(const std::string& contentType) {
    if (contentType.empty() || contentType == "text/vnd.sun.j2me.app-descriptor") return {};
    const auto kind = [&]() -> std::string {
        if (contentType == "text/html" || contentType == "application/xhtml+xml") return "a web page";
        if (contentType == "text/plain") return "plain text";
        if (contentType == "application/java-archive") return "a Java archive";
        if (contentType.rfind("image/", 0) == 0) return "an image";
        return "a file of another kind";
    }();
    return "the server sent " + kind + " (" + contentType + ")";
}

std::string FailureLine(const std::string& reason) {
    return reason.empty() ? "There has been an error processing the URL" : reason;
}

std::string NameFinalPaths(std::string line, const std::string& staging, const std::string& final) {
    if (staging.empty()) return line;
    // Lines carry their paths as shown to a person.
    const std::string from = platform::ShownPath(staging), to = platform::ShownPath(final);
    for (std::size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
        line.replace(at, from.size(), to);
    return line;
}

namespace {

// What one run stores: the modules with their addresses, and every file name of the package in the
// order it is written (the descriptor first, the .alx last).
struct PackagePlan {
    std::string storageFolder;
    std::string appFolder;
    std::string finalFolder;  // appFolder and "/"
    std::vector<ModuleSource> modules;
    std::vector<std::string> fileNames;
};

PackagePlan Plan(const Descriptor& record, const std::vector<std::string>& entries, const std::string& base,
                 const std::string& storageFolder) {
    PackagePlan plan;
    const std::string name = StoredName(record.name);
    plan.storageFolder = storageFolder;
    plan.appFolder = storageFolder + name;
    plan.finalFolder = plan.appFolder + "/";
    plan.fileNames.push_back(name + ".jad");
    for (const auto& entry : entries) {
        plan.modules.push_back(ResolveEntry(base, entry));
        plan.fileNames.push_back(plan.modules.back().storedName);
    }
    plan.fileNames.push_back(name + ".alx");
    return plan;
}

// What stands in the way of the package, found before anything is fetched: "" when nothing does.
std::string Obstacle(const PackagePlan& plan) {
    if (platform::PathExists(plan.appFolder) && !platform::IsRealFolder(plan.appFolder))
        return "Cannot create the folder " + platform::ShownPath(plan.appFolder) + ": File exists";
    for (const auto& name : plan.fileNames) {
        if (platform::DirectoryExists(plan.finalFolder + name))
            return "Cannot write " + platform::ShownPath(plan.finalFolder + name) + ": Is a directory";
    }
    return {};
}

// The files of the package stored in the application folder now that the new one does not list:
// they leave in the same step as the new files come in. The stored descriptor tells which they are.
std::vector<std::string> StaleFiles(const Descriptor& record, const PackagePlan& plan) {
    std::string stored;
    if (!platform::ReadRegularFile(plan.finalFolder + plan.fileNames.front(), kLargestDescriptor, stored).Ok()) return {};
    return NoLongerListed(stored, record.name, plan.fileNames);
}

// Fetches one module into the staging folder; false when it failed or the run was cancelled. A
// module asked for with validators that the server says has not changed leaves no file, and
// `unchanged` is set.
bool FetchModule(const ModuleExpectation& expected, const ModuleSource& module, const std::string& stagingPath, const platform::Validators* validators, RetrievalHost& host,
                 bool& unchanged) {
    platform::UrlGrabber& downloader = host.Downloader();
    downloader.Stop();
    host.ClearFileDone();
    downloader.SetFileName(stagingPath + module.storedName);
    (void)downloader.SetUrl(module.address);  // stopped above
    downloader.SetBodyCheck(std::make_shared<ModuleBodyCheck>(expected, downloader.Url()));
    if (validators != nullptr) downloader.SetValidators(*validators);
    downloader.Start();
    while (!host.FileDone() && !host.HasError() && !host.Cancelled()) host.WaitForEvents();
    if (host.HasError() || host.Cancelled()) return false;
    unchanged = host.LastModuleResponse().status == 304;
    return true;
}

// Fetches the modules that cannot be taken from the stored package into the staging folder, one
// after another; false when one failed or the run was cancelled. Marks in `copies` the modules
// the server said are unchanged, and keeps the validators of those without a SHA-1 in
// `validators`. No transfer of this run outlives it to report into the next one, and a stopped
// transfer leaves no file behind.
bool FetchModules(const Descriptor& record, const std::vector<std::string>& entries, const PackagePlan& plan,
                  const std::string& stagingPath, StoredCopies& copies, ValidatorMap& validators,
                  RetrievalHost& host) {
    host.Downloader().SetLogin(host.DescriptorLogin());
    bool fetched = true;
    for (std::size_t i = 0; fetched && i < plan.modules.size(); ++i) {
        const ModuleSource& module = plan.modules[i];
        ModuleOrigin& origin = copies.origins[i];
        if (origin == ModuleOrigin::kStored) continue;
        const ModuleExpectation expected = ExpectedModule(record, entries[i], i == 0);
        const auto known = copies.validators.find(module.storedName);
        const platform::Validators* asked = origin == ModuleOrigin::kStoredIfUnchanged ? &known->second : nullptr;
        bool unchanged = false;
        // After a failure the rest of the list is not fetched: the run has already failed.
        fetched = FetchModule(expected, module, stagingPath, asked, host, unchanged);
        if (!fetched) break;
        if (unchanged) {
            validators[module.storedName] = known->second;
            continue;
        }
        origin = ModuleOrigin::kNetwork;
        const platform::Response response = host.LastModuleResponse();
        if (!expected.sha1) validators[module.storedName] = {response.etag, response.lastModified};
    }
    host.Downloader().Stop();
    return fetched && !host.HasError() && !host.Cancelled();
}

// Copies the modules taken from the stored package into the staging folder.
bool CopyStoredModules(const StoredCopies& copies, const PackagePlan& plan, platform::StagingFolder& staging,
                       RetrievalHost& host) {
    for (std::size_t i = 0; i < plan.modules.size(); ++i) {
        if (copies.origins[i] == ModuleOrigin::kNetwork) continue;
        const std::string& name = plan.modules[i].storedName;
        std::string bytes;
        std::string error;
        const std::string path = plan.finalFolder + name;
        if (const platform::ReadResult read = platform::ReadRegularFile(path, static_cast<std::size_t>(kLargestModule), bytes);
            !read.Ok()) {
            error = platform::ShownPath(path) + ": " + platform::ProblemWords(read);
        }
        if (error.empty()) {
            if (const platform::Result<> written = staging.Write(name, bytes); !written) error = written.failure().Text();
        }
        if (!error.empty()) {
            Fail(host, error);
            return false;
        }
        host.AddLine(SizeLine(static_cast<std::int64_t>(bytes.size()), staging.Path() + name));
    }
    return true;
}

bool NothingChanged(const StoredCopies& copies) {
    if (!copies.descriptorUnchanged || !copies.loaderUnchanged) return false;
    for (const ModuleOrigin origin : copies.origins) {
        if (origin == ModuleOrigin::kNetwork) return false;
    }
    return true;
}

// The .alx beside the fetched modules, then the package made safe on disk and published. The
// modules were flushed one by one on the downloader's worker as each arrived; what is left is the
// descriptor, the .alx and the staging folder's names.
void Complete(const Descriptor& record, const PackagePlan& plan, const ValidatorMap& validators,
              platform::StagingFolder& staging, RetrievalHost& host) {
    std::string error;
    const std::vector<std::string> storedModules(plan.fileNames.begin() + 1, plan.fileNames.end() - 1);
    const std::string alx = AlxFileBytes(record, storedModules);
    if (const platform::Result<> written = staging.Write(plan.fileNames.back(), alx); !written)
        return Fail(host, written.failure().Text());
    host.AddLine(SizeLine(static_cast<std::int64_t>(alx.size()), staging.Path() + plan.fileNames.back()));
    // The validators go with the package they describe; a package without any takes an old file along.
    std::vector<std::string> published = plan.fileNames;
    std::vector<std::string> stale = StaleFiles(record, plan);
    if (const std::string bytes = ValidatorsFileBytes(validators); !bytes.empty()) {
        if (const platform::Result<> written = staging.Write(kValidatorsFileName, bytes); !written)
            return Fail(host, written.failure().Text());
        published.push_back(kValidatorsFileName);
    } else if (platform::PathExists(plan.finalFolder + kValidatorsFileName)) {
        stale.push_back(kValidatorsFileName);
    }

    if (!OffTheUiThread(host, [&] { return Succeeded(staging.Flush(), error); })) return Fail(host, error);
    if (host.Cancelled()) return;
    // Another run into the same folder may be publishing: the turn is waited for off the UI thread.
    platform::FolderLock turn;
    if (!TakeTurn(turn, plan.storageFolder, host, error)) return FailUnlessCancelled(host, error);
    if (host.Cancelled()) return;
    if (const platform::Result<> publish = staging.Publish(plan.appFolder, published, stale); !publish)
        return Fail(host, publish.failure().Text());
    turn.Release();
    host.Stored(plan.appFolder, plan.fileNames);
    host.OpenFolder(plan.appFolder);
}

// Takes the storage folder's turn to finish or remove what killed runs left, to look for what
// stands in the way and to make the staging folder; the fetch runs without the turn.
bool Prepare(const PackagePlan& plan, platform::StagingFolder& staging, RetrievalHost& host, std::string& error) {
    platform::FolderLock turn;
    if (!TakeTurn(turn, plan.storageFolder, host, error)) return false;
    for (const std::string& line : platform::RemoveLeftovers(plan.storageFolder)) host.AddNote(line);
    if (platform::IsRealFolder(plan.appFolder)) {
        for (const std::string& line : platform::RemoveLeftovers(plan.appFolder)) host.AddNote(line);
    }
    error = Obstacle(plan);
    return error.empty() && Succeeded(staging.Create(plan.storageFolder), error);
}

}  // namespace

void Retrieve(const Descriptor& record, RetrievalHost& host) {
    const std::string base = BaseAddress(host.DescriptorUrl());
    const std::vector<std::string> entries = host.ListLines();

    // Every name becomes one path component below the storage folder, never more, and no file of
    // the package may take another's place.
    if (const std::string why = NameProblem(record.name, entries); !why.empty()) return host.RefuseNames(why);
    if (host.Cancelled()) return;

    const std::string storageFolder = host.StorageFolder();
    const PackagePlan plan = Plan(record, entries, base, storageFolder);
    std::string error;
    platform::StagingFolder staging;
    if (!Prepare(plan, staging, host, error)) return FailUnlessCancelled(host, error);
    const ShownAsFinal shown(host, staging.Path(), plan.finalFolder);
    if (!Succeeded(staging.Write(plan.fileNames.front(), DescriptorFileBytes(record.lines)), error))
        return Fail(host, error);
    StoredCopies copies;
    copies.origins.assign(plan.modules.size(), ModuleOrigin::kNetwork);
    if (host.ReuseStoredFiles())
        copies = FindStoredCopies(record, entries, plan.modules, plan.fileNames, plan.finalFolder);
    ValidatorMap validators;
    // After a failure the staging folder goes, and the application folder stays as it was.
    if (!FetchModules(record, entries, plan, staging.Path(), copies, validators, host)) return;
    if (host.ReuseStoredFiles() && NothingChanged(copies)) return host.UpToDate(plan.appFolder);
    if (!CopyStoredModules(copies, plan, staging, host)) return;
    Complete(record, plan, validators, staging, host);
}

}  // namespace retrieval
