#include "platform/files/folder_lock.h"

#include "platform/files/file_calls.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/files/shown_path.h"

namespace platform {

using file_calls::FileHandle;
using file_calls::kNoFile;
using file_calls::SystemError;

Result<> FolderLock::Acquire(const std::string& folder) {
    Release();
    const std::string path = detail::WithSeparator(folder) + kLockFileName;
    for (;;) {
        FileHandle file = kNoFile;
        SystemError code = file_calls::OpenLockFile(path, file);
        if (code == 0) code = file_calls::LockWaiting(file);
        if (code != 0) {
            if (file != kNoFile) file_calls::CloseFile(file);
            return PathFailure(FailureKind::kCannotWrite, path, file_calls::Reason(code));
        }
        // The holder before us removed the file before letting go: a lock on a removed file is no
        // turn at all, and the next run would make a new file. Open again.
        if (file_calls::IsFileAt(file, path)) {
            path_ = path;
            file_ = file;
            return {};
        }
        file_calls::CloseFile(file);
    }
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
    const bool free = file_calls::TryLock(file);
    file_calls::CloseFile(file);
    return free;
}

}  // namespace platform
