#include "platform/files/folder_handle.h"

#include "platform/files/folder_calls.h"
#include "platform/files/read_only_file.h"

#include <utility>

namespace platform {

FolderHandle::~FolderHandle() {
    if (folder_ != file_calls::kNoFile) file_calls::CloseFile(folder_);
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : folder_(std::exchange(other.folder_, file_calls::kNoFile)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (folder_ != file_calls::kNoFile) file_calls::CloseFile(folder_);
        folder_ = std::exchange(other.folder_, file_calls::kNoFile);
    }
    return *this;
}

bool FolderHandle::Open(const std::string& path, std::string& error) {
    file_calls::FileHandle folder = file_calls::kNoFile;
    if (const auto code = file_calls::OpenFolderHandle(path, folder); code != 0) {
        error = file_calls::Reason(code);
        return false;
    }
    *this = FolderHandle();
    folder_ = folder;
    return true;
}

bool FolderHandle::IsOpen() const { return folder_ != file_calls::kNoFile; }

bool FolderHandle::OpenFolder(const std::string& name, FolderHandle& child, std::string& error) const {
    file_calls::FileHandle folder = file_calls::kNoFile;
    if (const auto code = file_calls::OpenFolderBelow(folder_, name, folder); code != 0) {
        error = file_calls::Reason(code);
        return false;
    }
    child = FolderHandle();
    child.folder_ = folder;
    return true;
}

bool FolderHandle::OpenFile(const std::string& name, ReadOnlyFile& file, std::string& error) const {
    file_calls::FileHandle opened = file_calls::kNoFile;
    if (const auto code = file_calls::OpenFileBelow(folder_, name, opened); code != 0) {
        error = file_calls::Reason(code);
        return false;
    }
    const ReadResult adopted = file.Adopt(opened);
    if (!adopted.Ok()) error = adopted.problem == ReadProblem::kFailed ? adopted.reason : ProblemWords(adopted);
    return adopted.Ok();
}

}  // namespace platform
