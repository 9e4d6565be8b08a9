#include "platform/files/output_file.h"

#include "platform/files/file_calls.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"

namespace platform {

OutputFile::~OutputFile() {
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
}

bool OutputFile::Create(const std::string& path, std::string& error) {
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
    file_ = file_calls::kNoFile;
    path_ = path;
    if (DirectoryExists(path)) {
        error = "Cannot write " + ShownPath(path) + ": " + file_calls::FolderInTheWay();
        return false;
    }
    // Removed first, so that a link at `path` is replaced and the file it points to is left alone.
    file_calls::RemoveFile(path);
    if (const file_calls::SystemError code = file_calls::CreateNewReadableFile(path, file_)) {
        file_ = file_calls::kNoFile;
        error = "Cannot write " + ShownPath(path) + ": " + file_calls::Reason(code);
        return false;
    }
    return true;
}

bool OutputFile::IsOpen() const { return file_ != file_calls::kNoFile; }

bool OutputFile::Append(std::string_view bytes, std::string& error) {
    if (file_ == file_calls::kNoFile) {
        error = "Cannot write " + path_ + ": the file is not open";
        return false;
    }
    if (const file_calls::SystemError code = file_calls::WriteAll(file_, bytes.data(), bytes.size())) {
        error = "Cannot write " + ShownPath(path_) + ": " + file_calls::Reason(code);
        return false;
    }
    return true;
}

}  // namespace platform
