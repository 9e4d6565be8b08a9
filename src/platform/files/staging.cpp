#include "platform/files/staging.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_calls.h"
#include "platform/files/deferred_flush.h"
#include "platform/files/folder_calls.h"
#include "platform/files/folder_lock.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/paths.h"
#include "platform/files/publish_journal.h"
#include "platform/files/shown_path.h"

#include <algorithm>

namespace platform {
namespace {

using file_calls::kNoFile;
using file_calls::SystemError;

// The steps of one publish, reported to the staging folder's hook.
class Steps {
public:
    explicit Steps(const StagingFolder::PublishStepHook& hook) : hook_(hook) { Done(); }
    void Done() {
        if (hook_) hook_(count_);
        ++count_;
    }

private:
    const StagingFolder::PublishStepHook& hook_;
    int count_ = 0;
};

// The renames of one publication, in order, so that a failure can undo them.
class Moves {
public:
    explicit Moves(std::string journal) : journal_(std::move(journal)) {}

    // Renames `from` to `to`; on failure blames `blamed` and undoes every earlier rename.
    Result<> Move(const std::string& from, const std::string& to, const std::string& blamed) {
        if (const SystemError code = file_calls::RenameReplacing(from, to))
            return Fail(blamed, file_calls::Reason(code));
        done_.push_back({from, to});
        return {};
    }

    // Gives `from` its second name `to`, to keep the old file while a new one is renamed over
    // `from`; false, with nothing done, where the file system has no second names.
    bool Keep(const std::string& from, const std::string& to) {
        if (file_calls::LinkFile(from, to) != 0) return false;
        done_.push_back({from, to, true});
        return true;
    }

    // Puts every moved file back; the journal goes last, so that an interruption meanwhile is
    // finished forward by the next run instead. A file that cannot be put back keeps the journal:
    // the next run finishes the publish rather than lose the file.
    Failure Fail(const std::string& path, const std::string& reason) {
        bool restored = true;
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            // A new file renamed over a kept one is not taken back first: the kept one is renamed
            // back over it, in one step, so the name is never missing on the way back either.
            const bool overKept = std::any_of(done_.begin(), done_.end(), [&](const Rename& r) { return r.kept && r.from == it->to; });
            if (!overKept) restored = file_calls::RenameReplacing(it->to, it->from) == 0 && restored;
        }
        if (restored) file_calls::RemoveFile(journal_);
        return PathFailure(FailureKind::kCannotWrite, path, reason);
    }

private:
    struct Rename {
        std::string from, to;
        bool kept = false;  // `to` is a second name of `from`, made by Keep
    };
    std::string journal_;
    std::vector<Rename> done_;
};

// The files of `folder` that the publish takes out: those that new files replace and the stale
// ones. "" when all can go; otherwise the path of a folder that stands where a file must go.
std::string Leaving(const std::string& folder, const std::vector<std::string>& names,
                    const std::vector<std::string>& stale, std::vector<std::string>& leaving) {
    for (const std::string& name : names) {
        if (DirectoryExists(folder + name)) return folder + name;
        if (PathExists(folder + name)) leaving.push_back(name);
    }
    // A stale name that is a folder now is not a file of the old package: it stays.
    for (const std::string& name : stale) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        if (!DirectoryExists(folder + name) && PathExists(folder + name)) leaving.push_back(name);
    }
    return {};
}

// Writes the journal and makes it durable, its bytes and its name, before anything moves.
Result<> WriteJournal(const std::string& path, const detail::PublishPlan& plan) {
    OTA_TRY(WriteFileDurably(path, detail::JournalBytes(plan)));
    if (const SystemError code = file_calls::FlushFolderEntries(detail::FolderOf(path))) {
        file_calls::RemoveFile(path);
        return PathFailure(FailureKind::kCannotWrite, path, file_calls::Reason(code));
    }
    return {};
}

}  // namespace

StagingFolder::StagingFolder(PublishStepHook publishStep) : publishStep_(std::move(publishStep)) {}

StagingFolder::~StagingFolder() { Remove(); }

Result<> StagingFolder::Create(const std::string& parent) {
    Remove();
    SystemError code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = parent + TemporaryName("stage");
        code = file_calls::MakeFolder(candidate);
        if (code == 0) {
            path_ = candidate + "/";
            // The lock, held until the folder goes, is what tells a sweeping run that this folder
            // is alive.
            code = file_calls::OpenLockFile(path_ + kLockFileName, lock_);
            if (code == 0 && file_calls::TryLock(lock_)) {
                deferred_ = std::make_unique<detail::DeferredFlush>(path_);
                return {};
            }
            Failure failure = PathFailure(FailureKind::kCannotWrite, path_ + kLockFileName, file_calls::Reason(code));
            Remove();
            return failure;
        }
        if (!file_calls::NameTaken(code))
            return PathFailure(FailureKind::kCannotCreateFolder, candidate, file_calls::Reason(code));
    }
    return PathFailure(FailureKind::kCannotCreateTemporaryFolder, parent, file_calls::Reason(code));
}

Result<> StagingFolder::Publish(const std::string& target, const std::vector<std::string>& names,
                                const std::vector<std::string>& stale) {
    // No file takes its final name before its bytes are on disk; after a Flush nothing is left.
    if (deferred_) OTA_TRY(deferred_->Flush());
    deferred_.reset();
    if (!PathExists(target)) return PublishAsNewFolder(target);
    // A link or a junction in the application folder's place leads where this program made
    // nothing: no file is replaced or taken out through it.
    if (!IsRealFolder(target)) return PathFailure(FailureKind::kCannotCreateFolder, target, "File exists");
    return PublishIntoFolder(detail::WithSeparator(target), names, stale);
}

Result<> StagingFolder::PublishAsNewFolder(const std::string& target) {
    // A new application folder appears in one rename, whole. A folder is never replaced: if one of
    // that name appeared meanwhile, the rename fails and nothing is touched. The lock file does not
    // go along; the caller's FolderLock keeps sweeps away until the rename is done.
    ReleaseLock();
    if (const SystemError code = file_calls::RenameFolder(path_.substr(0, path_.size() - 1), target))
        return PathFailure(FailureKind::kCannotCreateFolder, target, file_calls::Reason(code));
    path_.clear();
    file_calls::SyncFolder(detail::WithSeparator(target) + "..");
    return {};
}

// An existing folder takes the files one by one under a journal (publish_journal.h), never by
// swapping whole folders: a folder that a file manager shows cannot be renamed on Windows.
Result<> StagingFolder::PublishIntoFolder(const std::string& folder, const std::vector<std::string>& names,
                                          const std::vector<std::string>& stale) {
    detail::PublishPlan plan{folder, {}, names};
    if (const std::string blocked = Leaving(folder, names, stale, plan.leaving); !blocked.empty())
        return PathFailure(FailureKind::kCannotWrite, blocked, file_calls::FolderInTheWay());
    Steps steps(publishStep_);
    const std::string journal = path_ + detail::kJournalName;
    OTA_TRY(WriteJournal(journal, plan));
    steps.Done();
    const std::string displaced = path_ + detail::kDisplacedFolder;
    Moves moves(journal);
    if (const SystemError code = file_calls::EnsurePrivateFolder(displaced))
        return moves.Fail(displaced, file_calls::Reason(code));
    for (const std::string& name : plan.leaving) {
        // A file that a new one replaces stays under its name until the new one is renamed over
        // it, so that a reader (the package server) never finds it missing; the old one is kept
        // under a second name for an undo. Where that cannot be, it moves out first, as a stale
        // file does.
        const bool replaced = std::find(names.begin(), names.end(), name) != names.end();
        if (!(replaced && moves.Keep(folder + name, displaced + name)))
            OTA_TRY(moves.Move(folder + name, displaced + name, folder + name));
        steps.Done();
    }
    for (const std::string& name : names) {
        OTA_TRY(moves.Move(path_ + name, folder + name, folder + name));
        steps.Done();
    }
    file_calls::SyncFolder(folder);
    file_calls::SyncFolder(displaced);
    // The new package is stored from here on.
    file_calls::RemoveFile(journal);
    file_calls::SyncFolder(path_);
    steps.Done();
    Remove();
    steps.Done();
    return {};
}

Result<> StagingFolder::Write(const std::string& name, std::string_view bytes) {
    return WriteFileAtomically(path_ + name, bytes);
}

Result<> StagingFolder::Flush() {
    if (deferred_) OTA_TRY(deferred_->Flush());
    if (const SystemError code = file_calls::FlushFolderEntries(path_))
        return PathFailure(FailureKind::kCannotWrite, path_, file_calls::Reason(code));
    return {};
}

void StagingFolder::ReleaseLock() {
    if (lock_ == kNoFile) return;
    file_calls::RemoveFile(path_ + kLockFileName);
    file_calls::CloseFile(lock_);
    lock_ = kNoFile;
}

void StagingFolder::Remove() {
    deferred_.reset();
    ReleaseLock();
    if (path_.empty()) return;
    // A folder that cannot be removed now goes with the next run's leftovers, and one whose
    // journal stays holds a publish that the next run finishes.
    if (!PathExists(path_ + detail::kJournalName)) file_calls::RemoveTree(path_);
    path_.clear();
}

}  // namespace platform
