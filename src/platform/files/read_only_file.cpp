#include "platform/files/read_only_file.h"

#include "platform/files/file_calls.h"

#include <algorithm>

namespace platform {

ReadOnlyFile::~ReadOnlyFile() {
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
}

bool ReadOnlyFile::Open(const std::string& path, std::string& error) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToRead(path, file); code != 0) {
        error = file_calls::Reason(code);
        return false;
    }
    return Adopt(file, error);
}

bool ReadOnlyFile::Adopt(std::intptr_t file, std::string& error) {
    file_calls::FileFacts facts;
    if (const auto code = file_calls::DescribeFile(file, facts); code != 0 || !facts.regular) {
        error = code != 0 ? file_calls::Reason(code) : "not a plain file";
        file_calls::CloseFile(file);
        return false;
    }
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
    file_ = file;
    size_ = facts.size;
    modified_ = facts.modifiedSeconds;
    identity_ = facts.identity;
    return true;
}

std::size_t ReadOnlyFile::ReadAt(std::int64_t offset, char* buffer, std::size_t size) const {
    std::size_t got = 0;
    return file_calls::ReadAt(file_, offset, buffer, size, got) == 0 ? got : 0;
}

bool ReadOnlyFile::ReadAll(std::string& bytes, std::size_t limit) const {
    bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(size_, static_cast<std::int64_t>(limit))));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t got = ReadAt(static_cast<std::int64_t>(filled), bytes.data() + filled, bytes.size() - filled);
        if (got == 0) break;
        filled += got;
    }
    const bool whole = filled == bytes.size();
    bytes.resize(filled);
    return whole;
}

std::string ResolvedPath(const std::string& path) {
    std::string resolved;
    return file_calls::ResolvePath(path, resolved) == 0 ? resolved : std::string();
}

}  // namespace platform
