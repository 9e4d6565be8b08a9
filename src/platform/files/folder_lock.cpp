#include "platform/files/folder_lock.h"

#include "platform/files/file_calls.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/files/shown_path.h"

#include <algorithm>

namespace platform {

using file_calls::FileHandle;
using file_calls::kNoFile;
using file_calls::SystemError;

namespace {

// How often a waiting run looks at a lock that another run holds: soon at first, since the lanes
// of one batch run hold the turn for moments at a time and a lane that slept a tenth of a second
// for each would add that to every package; then less and less often, up to a tenth of a second,
// for a run that holds it longer. A stop does not wait for it; it only bounds how late a turn
// that was let go is taken.
constexpr std::chrono::milliseconds kFirstLockLook{1};
constexpr std::chrono::milliseconds kLongestLockLook{100};

// In milliseconds, which the longest wait is counted in without overflow, however long it is.
std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

void TurnWaitStop::Raise() {
    {
        const std::lock_guard lock(mutex_);
        isRaised_ = true;
    }
    raised_.notify_all();
}

bool TurnWaitStop::Raised() const {
    const std::lock_guard lock(mutex_);
    return isRaised_;
}

bool TurnWaitStop::SleepFor(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return raised_.wait_for(lock, interval, [this] { return isRaised_; });
}

Result<FolderLock::Outcome> FolderLock::TryAcquire(const std::string& folder) { return Take(folder, nullptr, {}); }

Result<FolderLock::Outcome> FolderLock::Acquire(const std::string& folder, TurnWaitStop& stop,
                                                std::chrono::milliseconds longest) {
    return Take(folder, &stop, longest);
}

// The lock file stays open while the run waits, and its lock is asked for again after each sleep.
Result<FolderLock::Outcome> FolderLock::Take(const std::string& folder, TurnWaitStop* stop,
                                             std::chrono::milliseconds longest) {
    Release();
    const auto start = std::chrono::steady_clock::now();
    const std::string path = detail::WithSeparator(folder) + kLockFileName;
    FileHandle file = kNoFile;
    const auto fail = [&](SystemError code) {
        if (file != kNoFile) file_calls::CloseFile(file);
        return PathFailure(FailureKind::kCannotWrite, path, file_calls::Reason(code));
    };
    std::chrono::milliseconds look = kFirstLockLook;
    for (;;) {
        if (stop != nullptr && stop->Raised()) break;
        if (file == kNoFile) {
            if (const SystemError code = file_calls::OpenLockFile(path, file); code != 0) return fail(code);
        }
        bool taken = false;
        if (const SystemError code = file_calls::LockIfFree(file, taken); code != 0) return fail(code);
        if (taken) {
            // The holder before us removed the file before letting go: a lock on a removed file is
            // no turn at all, and the next run would make a new file. Open again.
            if (file_calls::IsFileAt(file, path)) {
                path_ = path;
                file_ = file;
                return Outcome::kTaken;
            }
            file_calls::CloseFile(file);
            file = kNoFile;
            continue;
        }
        if (stop == nullptr || Since(start) >= longest) {
            file_calls::CloseFile(file);
            return Outcome::kInUse;
        }
        if (stop->SleepFor(look)) break;
        look = std::min(look * 2, kLongestLockLook);
    }
    if (file != kNoFile) file_calls::CloseFile(file);
    return Outcome::kStopped;
}

void FolderLock::Release() {
    if (file_ == kNoFile) return;
    // Removed while still held, so that whoever opened the file meanwhile sees that it is gone.
    file_calls::RemoveFile(path_);
    file_calls::CloseFile(file_);
    file_ = kNoFile;
    path_.clear();
}

bool LockIsFree(const std::string& path) {
    FileHandle file = kNoFile;
    if (file_calls::OpenToTestLock(path, file) != 0) return !PathExists(path);
    bool free = false;
    if (file_calls::LockIfFree(file, free) != 0) free = false;
    file_calls::CloseFile(file);
    return free;
}

}  // namespace platform
