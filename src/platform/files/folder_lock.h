// Runs that store into one folder take turns for what they change there: the removal of leftovers,
// the creation of a staging folder and the publish. The turn is a lock on a file in the folder that
// the system drops when its holder ends, however it ends; the file exists only while the lock is
// held, so that a folder nobody stores into holds no file of this program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/failure/result.h"

namespace platform {

// The name of the lock file, in a storage folder and in each staging folder.
inline constexpr const char* kLockFileName = ".ota-lock";

// Ends a wait for a turn from another thread: the run that waits is being stopped.
class TurnWaitStop {
public:
    // Any thread: a wait under way, or one that begins later, ends at once.
    void Raise();
    bool Raised() const;
    // Sleeps for `interval`, or less when Raise comes first; true once it has come.
    bool SleepFor(std::chrono::milliseconds interval);

private:
    mutable std::mutex mutex_;
    std::condition_variable raised_;
    bool isRaised_ = false;
};

class FolderLock {
public:
    enum class Outcome { kTaken, kInUse, kStopped };

    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the turn in `folder` when no other run holds it, without waiting: kTaken or kInUse,
    // or a failure naming the lock file and the reason.
    Result<Outcome> TryAcquire(const std::string& folder);
    // Waits until this run alone holds the turn in `folder`: kTaken, kStopped once `stop` is
    // raised, kInUse when `longest` has passed first, or a failure as above. The system offers no
    // wait on a lock that another thread could end (a signal does not end a blocking flock, which
    // the program restarts), so the wait looks at the lock a few times a second and sleeps on
    // `stop` in between: no processor is used, and a stop ends it at once.
    Result<Outcome> Acquire(const std::string& folder, TurnWaitStop& stop,
                            std::chrono::milliseconds longest = std::chrono::milliseconds::max());
    // Ends the turn: the lock file goes, then the lock.
    void Release();

private:
    // Without `stop`, a turn another run holds is kInUse at once.
    Result<Outcome> Take(const std::string& folder, TurnWaitStop* stop, std::chrono::milliseconds longest);

    std::string path_;
    std::intptr_t file_ = -1;
};

// Whether no one holds the lock of the file at `path`. A missing file is free; a file that cannot
// even be opened (on Windows, one its writer keeps to itself) is held.
bool LockIsFree(const std::string& path);

}  // namespace platform
