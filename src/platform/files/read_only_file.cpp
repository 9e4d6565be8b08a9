#include "platform/files/read_only_file.h"

#include "platform/files/file_calls.h"
#include "platform/files/shown_path.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Files are read in pieces of this size: enough to keep the reads few, little enough to leave on
// the heap for every read.
constexpr std::size_t kPiece = std::size_t{256} << 10;

// The failure of a file call on `path`, in the kinds a read tells apart.
Failure Failed(file_calls::SystemError code, const std::string& path) {
    if (file_calls::NothingThere(code)) return PathFailure(FailureKind::kMissing, path, {});
    if (file_calls::AccessDenied(code)) return PathFailure(FailureKind::kDenied, path, {});
    if (file_calls::LinkRefused(code)) return PathFailure(FailureKind::kNotRegular, path, {});
    return PathFailure(FailureKind::kUnreadable, path, file_calls::Reason(code));
}

// What the system says of `file`, opened at `path`, kept open only when it is a plain file.
Result<> DescribePlain(file_calls::FileHandle file, const std::string& path, file_calls::FileFacts& facts) {
    const file_calls::SystemError code = file_calls::DescribeFile(file, facts);
    if (code == 0 && facts.regular) return {};
    file_calls::CloseFile(file);
    return code != 0 ? Failed(code, path) : PathFailure(FailureKind::kNotRegular, path, {});
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
}

Result<> ReadOnlyFile::Open(const std::string& path) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToRead(path, file); code != 0) return Failed(code, path);
    return Adopt(file, path);
}

Result<> ReadOnlyFile::OpenRefusingLinks(const std::string& path) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToReadRefusingLinks(path, file); code != 0) return Failed(code, path);
    return Adopt(file, path);
}

Result<> ReadOnlyFile::Adopt(std::intptr_t file, const std::string& path) {
    file_calls::FileFacts facts;
    OTA_TRY(DescribePlain(file, path, facts));
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
    file_ = file;
    size_ = facts.size;
    modified_ = facts.modifiedSeconds;
    identity_ = facts.identity;
    return {};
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

Result<> ReadRegularFileInPieces(const std::string& path, std::size_t maxBytes,
                                 const std::function<void(const char*, std::size_t)>& take) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToReadRefusingLinks(path, file); code != 0) return Failed(code, path);
    file_calls::FileFacts facts;
    OTA_TRY(DescribePlain(file, path, facts));
    // The size asked for spares reading a file that is too large already; the reads themselves
    // stop one byte past the limit, for a file that grows meanwhile.
    const Failure tooLarge = PathFailure(FailureKind::kFileTooLarge, path, {});
    Result<> result;
    if (facts.size < 0 || static_cast<std::uint64_t>(facts.size) > maxBytes) result = tooLarge;
    std::vector<char> piece(kPiece);
    for (std::size_t done = 0; result.ok();) {
        const std::size_t left = maxBytes - done;
        const std::size_t wanted = left < piece.size() ? left + 1 : piece.size();
        std::size_t got = 0;
        if (const auto code = file_calls::ReadAt(file, static_cast<std::int64_t>(done), piece.data(), wanted, got);
            code != 0) {
            result = Failed(code, path);
        } else if (got == 0) {
            break;
        } else if (got > left) {
            result = tooLarge;
        } else {
            take(piece.data(), got);
            done += got;
        }
    }
    file_calls::CloseFile(file);
    return result;
}

Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    std::string bytes;
    OTA_TRY(ReadRegularFileInPieces(path, maxBytes, [&](const char* data, std::size_t size) { bytes.append(data, size); }));
    return bytes;
}

std::string ResolvedPath(const std::string& path) {
    std::string resolved;
    return file_calls::ResolvePath(path, resolved) == 0 ? resolved : std::string();
}

}  // namespace platform
