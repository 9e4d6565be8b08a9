/*
 * Holds at most one open file and passes each piece directly to the file calls. Create comes
 * before Append, which refuses to write without an open file; both turn a system error code into a
 * PathFailure that names the path. The destructor closes whatever is still open.
 */
#include "platform/files/output_file.h"

#include "platform/files/file_calls.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"

namespace platform {

OutputFile::~OutputFile() {
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
}

Result<> OutputFile::Create(const std::string& path) {
    // A repeated Create ends the earlier file first, so one object never holds two handles.
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
    file_ = file_calls::kNoFile;
    path_ = path;
    if (DirectoryExists(path)) return PathFailure(FailureKind::kCannotWrite, path, file_calls::FolderInTheWay());
    // Removed first, so that a link at `path` is replaced and the file it points to is left alone.
    file_calls::RemoveFile(path);
    if (const file_calls::SystemError code = file_calls::CreateNewReadableFile(path, file_)) {
        // Whatever the failed call stored, the handle again means "no file" to IsOpen, Append and
        // the destructor.
        file_ = file_calls::kNoFile;
        return PathFailure(FailureKind::kCannotWrite, path, file_calls::Reason(code));
    }
    return {};
}

bool OutputFile::IsOpen() const { return file_ != file_calls::kNoFile; }

Result<> OutputFile::Append(std::string_view bytes) {
    if (file_ == file_calls::kNoFile) return PathFailure(FailureKind::kCannotWrite, path_, "the file is not open");
    if (const file_calls::SystemError code = file_calls::WriteAll(file_, bytes.data(), bytes.size()))
        return PathFailure(FailureKind::kCannotWrite, path_, file_calls::Reason(code));
    return {};
}

}  // namespace platform
