// Runs that store into one folder take turns for what they change there: the removal of leftovers,
// the creation of a staging folder and the publish. The turn is a lock on a file in the folder that
// the system drops when its holder ends, however it ends; the file exists only while the lock is
// held, so that a folder nobody stores into holds no file of this program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure/result.h"

namespace platform {

// The name of the lock file, in a storage folder and in each staging folder.
inline constexpr const char* kLockFileName = ".ota-lock";

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Waits, without using the processor, until this run alone holds the turn in `folder`. A
    // failure names the lock file and the reason.
    Result<> Acquire(const std::string& folder);
    // Ends the turn: the lock file goes, then the lock.
    void Release();

private:
    std::string path_;
    std::intptr_t file_ = -1;
};

// Whether no one holds the lock of the file at `path`. A missing file is free; a file that cannot
// even be opened (on Windows, one its writer keeps to itself) is held.
bool LockIsFree(const std::string& path);

}  // namespace platform
