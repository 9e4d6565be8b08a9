/*
 * Owns one open folder handle and closes it exactly once, on destruction or when another folder
 * takes its place. Open starts from a path; OpenFolder and OpenFile then look up names relative to
 * the held handle.
 */
#include "platform/files/folder_handle.h"

#include "platform/files/folder_calls.h"
#include "platform/files/read_only_file.h"
#include "platform/files/shown_path.h"

#include <utility>

namespace platform {

FolderHandle::~FolderHandle() {
    if (folder_ != file_calls::kNoFile) file_calls::CloseFile(folder_);
}

// The source is left with kNoFile, so its destructor does not close the handle a second time.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept : folder_(std::exchange(other.folder_, file_calls::kNoFile)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (folder_ != file_calls::kNoFile) file_calls::CloseFile(folder_);
        folder_ = std::exchange(other.folder_, file_calls::kNoFile);
    }
    return *this;
}

Result<> FolderHandle::Open(const std::string& path) {
    file_calls::FileHandle folder = file_calls::kNoFile;
    if (const auto code = file_calls::OpenFolderHandle(path, folder); code != 0)
        return PathFailure(FailureKind::kUnreadable, path, file_calls::Reason(code));
    *this = FolderHandle();
    // The old folder was closed only after the new one opened; a failed Open leaves the handle as
    // it was.
    folder_ = folder;
    return {};
}

bool FolderHandle::IsOpen() const { return folder_ != file_calls::kNoFile; }

Result<> FolderHandle::OpenFolder(const std::string& name, FolderHandle& child) const {
    file_calls::FileHandle folder = file_calls::kNoFile;
    if (const auto code = file_calls::OpenFolderBelow(folder_, name, folder); code != 0)
        return PathFailure(FailureKind::kUnreadable, name, file_calls::Reason(code));
    // Replaced only once folder_ has been used, so `child` may be this same object, which lets a
    // caller walk down with one handle.
    child = FolderHandle();
    child.folder_ = folder;
    return {};
}

Result<> FolderHandle::OpenFile(const std::string& name, ReadOnlyFile& file) const {
    file_calls::FileHandle opened = file_calls::kNoFile;
    if (const auto code = file_calls::OpenFileBelow(folder_, name, opened); code != 0)
        return PathFailure(FailureKind::kUnreadable, name, file_calls::Reason(code));
    return file.Adopt(opened, name);
}

}  // namespace platform
