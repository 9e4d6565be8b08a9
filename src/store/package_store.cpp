#include "store/package_store.h"

#include "platform/files/folder_lock.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/read_only_file.h"
#include "platform/files/shown_path.h"
#include "platform/files/staging.h"
#include "retrieval/alx.h"
#include "store/archive_modules.h"
#include "store/size_line.h"
#include "store/stored_copies.h"

#include <chrono>

namespace retrieval {
namespace {

using Outcome = platform::Result<StoreOutcome>;
using FolderOutcome = platform::FolderLock::Outcome;

// What one run stores: the modules with their addresses, and every file name of the package in the
// order it is written (the descriptor first, the .alx last).
struct PackagePlan {
    std::string storageFolder;
    std::string appFolder;
    std::string finalFolder;  // appFolder and "/"
    std::vector<ModuleSource> modules;  // for a package from an archive, with their original addresses
    std::vector<std::string> fileNames;
    std::vector<std::string> captureStamps;  // beside fileNames, for a package from an archive
};

// One run under way: what it was given, and its plan.
struct Run {
    const Descriptor& record;
    const StoreRequest& request;
    Fetcher& fetcher;
    StoreObserver& observer;
    PackagePlan plan;

    bool Stopped() const { return request.stop->IsRaised(); }
};

StoreOutcome StoppedOutcome() { return {StoreOutcome::Kind::kStopped, {}, {}, {}}; }

// Ends the run with `failure`, which the observer hears.
platform::Failure Fail(StoreObserver& observer, platform::Failure failure) {
    observer.AddErrorLine(failure.Text());
    return failure;
}

platform::Failure Other(std::string words) { return {platform::FailureKind::kOther, {}, std::move(words)}; }

// Ends the run with `failure`, unless it was stopped: a run that was asked to stop has failed in
// nothing, and says nothing more.
Outcome FailUnlessStopped(Run& run, platform::Failure failure) {
    if (run.Stopped()) return StoppedOutcome();
    return Fail(run.observer, std::move(failure));
}

// The lanes of one batch run take turns for moments at a time; a wait longer than this is for a
// run that is busy for longer, or one that stopped moving, and the observer hears of it.
constexpr std::chrono::milliseconds kQuietTurnWait{1000};

// Waits off the caller's thread, for `longest` at most, for the turn another run holds. The run's
// stop ends the wait at once.
platform::Result<FolderOutcome> WaitForTurn(platform::FolderLock& turn, const std::string& folder, Run& run,
                                            std::chrono::milliseconds longest) {
    platform::Result<FolderOutcome> outcome = FolderOutcome::kStopped;
    platform::TurnWaitStop stop;
    const platform::StopRequest::Wake wake(*run.request.stop, [&stop] { stop.Raise(); });
    const platform::Result<> waited = run.fetcher.Aside([&]() -> platform::Result<> {
        outcome = turn.Acquire(folder, stop, longest);
        return {};
    });
    if (!waited) return waited.failure();
    return outcome;
}

// Takes the storage folder's turn, waiting while another run holds it: true once taken, false
// when the run was stopped first. A wait that goes on has the observer hear which folder it is for.
platform::Result<bool> TakeTurn(platform::FolderLock& turn, const std::string& folder, Run& run) {
    platform::Result<FolderOutcome> outcome = turn.TryAcquire(folder);
    if (outcome && *outcome == FolderOutcome::kInUse) outcome = WaitForTurn(turn, folder, run, kQuietTurnWait);
    if (outcome && *outcome == FolderOutcome::kInUse) {
        run.observer.WaitingForFolder(folder);
        outcome = WaitForTurn(turn, folder, run, std::chrono::milliseconds::max());
    }
    if (!outcome) return outcome.failure();
    return *outcome == FolderOutcome::kTaken;
}

// While a run gathers its files in the staging folder, the observer names them by their final paths.
class ShownAsFinal {
public:
    ShownAsFinal(StoreObserver& observer, const std::string& staging, const std::string& final) : observer_(observer) {
        observer_.ShowFilesAt(staging, final);
    }
    ~ShownAsFinal() { observer_.ShowFilesAt({}, {}); }

private:
    StoreObserver& observer_;
};

PackagePlan Plan(const Descriptor& record, const StoreRequest& request) {
    PackagePlan plan;
    const std::vector<std::string>& entries = request.listLines;
    // A package from an archive names its modules as its original server did.
    const std::string base = BaseAddress(request.archive ? request.archive->original : request.descriptorUrl);
    const std::string name = StoredName(record.name);
    plan.storageFolder = request.storageFolder;
    plan.appFolder = request.storageFolder + (request.folderName.empty() ? name : request.folderName);
    plan.finalFolder = plan.appFolder + "/";
    plan.fileNames.push_back(name + ".jad");
    for (const auto& entry : entries) {
        plan.modules.push_back(ResolveEntry(base, entry));
        plan.fileNames.push_back(plan.modules.back().storedName);
    }
    plan.fileNames.push_back(name + ".alx");
    if (request.archive) {
        plan.captureStamps.assign(plan.fileNames.size(), {});
        plan.captureStamps.front() = request.archive->stamp;
    }
    return plan;
}

// What stands in the way of the package, found before anything is fetched: a file or a link where
// its folder belongs, or a folder where one of its files does.
platform::Result<> Obstacle(const PackagePlan& plan) {
    if (platform::PathExists(plan.appFolder) && !platform::IsRealFolder(plan.appFolder))
        return platform::PathFailure(platform::FailureKind::kCannotCreateFolder, plan.appFolder, "File exists");
    for (const auto& name : plan.fileNames) {
        if (platform::DirectoryExists(plan.finalFolder + name))
            return platform::PathFailure(platform::FailureKind::kCannotWrite, plan.finalFolder + name, "Is a directory");
    }
    return {};
}

// The files of the package stored in the application folder now that the new one does not list:
// they leave in the same step as the new files come in. The stored descriptor tells which they are.
std::vector<std::string> StaleFiles(const Descriptor& record, const PackagePlan& plan) {
    const auto stored = platform::ReadRegularFile(plan.finalFolder + plan.fileNames.front(), kLargestDescriptor);
    if (!stored) return {};
    return NoLongerListed(*stored, record.name, plan.fileNames);
}

// Fetches one module, through the archive the package comes from when it comes from one, and keeps
// its capture time. Failures the observer has not heard yet it hears here.
platform::Result<platform::Response> FetchModule(Run& run, const ModuleFetch& fetch, std::size_t index) {
    if (!run.request.archive) return run.fetcher.Fetch(fetch);
    platform::Result<ArchiveModule> fetched = FetchFromArchive(*run.request.archive, fetch, run.fetcher, run.observer);
    if (!fetched) {
        if (run.Stopped()) return fetched.failure();
        return Fail(run.observer, std::move(fetched).failure());
    }
    run.plan.captureStamps[index + 1] = fetched->stamp;
    return fetched->response;
}

// Fetches the modules that cannot be taken from the stored package into the staging folder, one
// after another, and stops at the first that fails. Marks in `copies` the modules the server said
// are unchanged, and keeps the validators of those without a SHA-1 in `validators`.
platform::Result<> FetchModules(Run& run, const std::string& stagingPath, StoredCopies& copies,
                                ValidatorMap& validators) {
    for (std::size_t i = 0; i < run.plan.modules.size(); ++i) {
        const ModuleSource& module = run.plan.modules[i];
        ModuleOrigin& origin = copies.origins[i];
        if (origin == ModuleOrigin::kStored) continue;
        ModuleFetch fetch{module.address, stagingPath + module.storedName, run.request.login,
                          ExpectedModule(run.record, run.request.listLines[i], i == 0), std::nullopt};
        const auto known = copies.validators.find(module.storedName);
        if (origin == ModuleOrigin::kStoredIfUnchanged) fetch.validators = known->second;
        const platform::Result<platform::Response> response = FetchModule(run, fetch, i);
        if (!response) return response.failure();
        if (response->status == 304) {
            validators[module.storedName] = known->second;
            continue;
        }
        origin = ModuleOrigin::kNetwork;
        if (!fetch.expected.sha1) validators[module.storedName] = {response->etag, response->lastModified};
    }
    return {};
}

// Copies the modules taken from the stored package into the staging folder.
platform::Result<> CopyStoredModules(const StoredCopies& copies, Run& run, platform::StagingFolder& staging) {
    for (std::size_t i = 0; i < run.plan.modules.size(); ++i) {
        if (copies.origins[i] == ModuleOrigin::kNetwork) continue;
        const std::string& name = run.plan.modules[i].storedName;
        platform::Result<std::string> bytes =
            platform::ReadRegularFile(run.plan.finalFolder + name, static_cast<std::size_t>(kLargestModule));
        if (!bytes) return Fail(run.observer, std::move(bytes).failure());
        if (platform::Result<> written = staging.Write(name, *bytes); !written)
            return Fail(run.observer, std::move(written).failure());
        run.observer.AddLine(SizeLine(static_cast<std::int64_t>(bytes->size()), staging.Path() + name));
    }
    return {};
}

bool NothingChanged(const StoredCopies& copies) {
    if (!copies.descriptorUnchanged || !copies.loaderUnchanged) return false;
    for (const ModuleOrigin origin : copies.origins) {
        if (origin == ModuleOrigin::kNetwork) return false;
    }
    return true;
}

// Writes `bytes` as the staging folder's `name`; the observer hears of a failure.
platform::Result<> WriteStaged(Run& run, platform::StagingFolder& staging, const std::string& name,
                               const std::string& bytes) {
    if (platform::Result<> written = staging.Write(name, bytes); !written)
        return Fail(run.observer, std::move(written).failure());
    return {};
}

// The .alx beside the fetched modules and the validators file; fills `published` and `stale` with
// what the publish brings in and takes away.
platform::Result<> WriteLastFiles(Run& run, const ValidatorMap& validators, platform::StagingFolder& staging,
                                  std::vector<std::string>& published, std::vector<std::string>& stale) {
    const PackagePlan& plan = run.plan;
    const std::vector<std::string> storedModules(plan.fileNames.begin() + 1, plan.fileNames.end() - 1);
    const std::string alx = AlxFileBytes(run.record, storedModules);
    OTA_TRY(WriteStaged(run, staging, plan.fileNames.back(), alx));
    run.observer.AddLine(SizeLine(static_cast<std::int64_t>(alx.size()), staging.Path() + plan.fileNames.back()));
    // The validators go with the package they describe; a package without any takes an old file along.
    published = plan.fileNames;
    stale = StaleFiles(run.record, plan);
    if (const std::string bytes = ValidatorsFileBytes(validators); !bytes.empty()) {
        OTA_TRY(WriteStaged(run, staging, kValidatorsFileName, bytes));
        published.push_back(kValidatorsFileName);
    } else if (platform::PathExists(plan.finalFolder + kValidatorsFileName)) {
        stale.push_back(kValidatorsFileName);
    }
    return {};
}

// The last files, then the package made safe on disk and published. The modules were flushed one
// by one on the downloader's worker as each arrived; what is left is the descriptor, the .alx and
// the staging folder's names.
Outcome Complete(Run& run, const ValidatorMap& validators, platform::StagingFolder& staging) {
    std::vector<std::string> published, stale;
    OTA_TRY(WriteLastFiles(run, validators, staging, published, stale));
    if (platform::Result<> flushed = run.fetcher.Aside([&] { return staging.Flush(); }); !flushed)
        return Fail(run.observer, std::move(flushed).failure());
    if (run.Stopped()) return StoppedOutcome();
    // Another run into the same folder may be publishing: the turn is waited for off the caller's thread.
    platform::FolderLock turn;
    const platform::Result<bool> taken = TakeTurn(turn, run.plan.storageFolder, run);
    if (!taken) return FailUnlessStopped(run, taken.failure());
    if (!*taken || run.Stopped()) return StoppedOutcome();
    if (platform::Result<> publish = staging.Publish(run.plan.appFolder, published, stale); !publish)
        return Fail(run.observer, std::move(publish).failure());
    turn.Release();
    return StoreOutcome{StoreOutcome::Kind::kStored, run.plan.appFolder, run.plan.fileNames, run.plan.captureStamps};
}

// Takes the storage folder's turn to finish or remove what killed runs left, to look for what
// stands in the way and to make the staging folder; the fetch runs without the turn. False when
// the run was stopped first.
platform::Result<bool> Prepare(Run& run, platform::StagingFolder& staging) {
    const PackagePlan& plan = run.plan;
    platform::FolderLock turn;
    const platform::Result<bool> taken = TakeTurn(turn, plan.storageFolder, run);
    if (!taken || !*taken) return taken;
    for (const std::string& line : platform::RemoveLeftovers(plan.storageFolder)) run.observer.AddNote(line);
    if (platform::IsRealFolder(plan.appFolder)) {
        for (const std::string& line : platform::RemoveLeftovers(plan.appFolder)) run.observer.AddNote(line);
    }
    OTA_TRY(Obstacle(plan));
    OTA_TRY(staging.Create(plan.storageFolder));
    return true;
}

// Gathers the package in `staging` and publishes it.
Outcome Gather(Run& run, platform::StagingFolder& staging) {
    const ShownAsFinal shown(run.observer, staging.Path(), run.plan.finalFolder);
    OTA_TRY(WriteStaged(run, staging, run.plan.fileNames.front(), DescriptorFileBytes(run.record.lines)));
    StoredCopies copies;
    copies.origins.assign(run.plan.modules.size(), ModuleOrigin::kNetwork);
    if (run.request.reuseStoredFiles)
        copies = FindStoredCopies(run.record, run.request.listLines, run.plan.modules, run.plan.fileNames,
                                  run.plan.finalFolder);
    ValidatorMap validators;
    // After a failure the staging folder goes, and the application folder stays as it was.
    if (platform::Result<> fetched = FetchModules(run, staging.Path(), copies, validators); !fetched) {
        if (run.Stopped()) return StoppedOutcome();
        return std::move(fetched).failure();  // the observer has heard it from the fetcher
    }
    if (run.Stopped()) return StoppedOutcome();
    if (run.request.reuseStoredFiles && NothingChanged(copies))
        return StoreOutcome{StoreOutcome::Kind::kUpToDate, run.plan.appFolder, {}, {}};
    OTA_TRY(CopyStoredModules(copies, run, staging));
    return Complete(run, validators, staging);
}

}  // namespace

Outcome StorePackage(const Descriptor& record, const StoreRequest& request, Fetcher& fetcher, StoreObserver& observer) {
    const std::vector<std::string>& entries = request.listLines;
    // Every name becomes one path component below the storage folder, never more, and no file of
    // the package may take another's place.
    std::string why = NameProblem(record.name, entries);
    if (why.empty() && !request.folderName.empty()) why = NameProblem(request.folderName, {});
    if (!why.empty()) {
        observer.RefuseNames(why);
        return Other(std::move(why));
    }
    Run run{record, request, fetcher, observer, {}};
    if (run.Stopped()) return StoppedOutcome();
    run.plan = Plan(record, request);
    platform::StagingFolder staging;
    const platform::Result<bool> prepared = Prepare(run, staging);
    if (!prepared) return FailUnlessStopped(run, prepared.failure());
    if (!*prepared) return StoppedOutcome();
    return Gather(run, staging);
}

}  // namespace retrieval
