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

ReadResult Failed(file_calls::SystemError code) {
    if (file_calls::NothingThere(code)) return {ReadProblem::kMissing, {}};
    if (file_calls::AccessDenied(code)) return {ReadProblem::kDenied, {}};
    if (file_calls::LinkRefused(code)) return {ReadProblem::kNotRegular, {}};
    return {ReadProblem::kFailed, file_calls::Reason(code)};
}

// What the system says of `file`, kept open only when it is a plain file.
ReadResult DescribePlain(file_calls::FileHandle file, file_calls::FileFacts& facts) {
    const file_calls::SystemError code = file_calls::DescribeFile(file, facts);
    if (code == 0 && facts.regular) return {};
    file_calls::CloseFile(file);
    return code != 0 ? Failed(code) : ReadResult{ReadProblem::kNotRegular, {}};
}

}  // namespace

std::string ProblemWords(const ReadResult& result) {
    switch (result.problem) {
    case ReadProblem::kNone: return {};
    case ReadProblem::kMissing: return "missing";
    case ReadProblem::kDenied: return "unreadable (permission denied)";
    case ReadProblem::kNotRegular: return "not a regular file";
    case ReadProblem::kTooLarge: return "too large";
    case ReadProblem::kFailed: break;
    }
    return "unreadable (" + result.reason + ")";
}

Failure ReadFailure(const ReadResult& result, const std::string& path) {
    const auto kind = [&] {
        switch (result.problem) {
        case ReadProblem::kMissing: return FailureKind::kMissing;
        case ReadProblem::kDenied: return FailureKind::kDenied;
        case ReadProblem::kNotRegular: return FailureKind::kNotRegular;
        case ReadProblem::kTooLarge: return FailureKind::kTooLarge;
        case ReadProblem::kNone:
        case ReadProblem::kFailed: break;
        }
        return FailureKind::kUnreadable;
    }();
    // A file too large for its caller keeps the words a caller would give it.
    if (kind == FailureKind::kTooLarge) return {FailureKind::kOther, {}, ShownPath(path) + ": " + ProblemWords(result)};
    return PathFailure(kind, path, result.reason);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (file_ != file_calls::kNoFile) file_calls::CloseFile(file_);
}

Result<> ReadOnlyFile::Open(const std::string& path) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToRead(path, file); code != 0) return ReadFailure(Failed(code), path);
    if (const ReadResult adopted = Adopt(file); !adopted.Ok()) return ReadFailure(adopted, path);
    return {};
}

ReadResult ReadOnlyFile::OpenRefusingLinks(const std::string& path) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToReadRefusingLinks(path, file); code != 0) return Failed(code);
    return Adopt(file);
}

ReadResult ReadOnlyFile::Adopt(std::intptr_t file) {
    file_calls::FileFacts facts;
    if (ReadResult described = DescribePlain(file, facts); !described.Ok()) return described;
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

ReadResult ReadRegularFileInPieces(const std::string& path, std::size_t maxBytes,
                                  const std::function<void(const char*, std::size_t)>& take) {
    file_calls::FileHandle file = file_calls::kNoFile;
    if (const auto code = file_calls::OpenToReadRefusingLinks(path, file); code != 0) return Failed(code);
    file_calls::FileFacts facts;
    if (ReadResult described = DescribePlain(file, facts); !described.Ok()) return described;
    // The size asked for spares reading a file that is too large already; the reads themselves
    // stop one byte past the limit, for a file that grows meanwhile.
    ReadResult result;
    if (facts.size < 0 || static_cast<std::uint64_t>(facts.size) > maxBytes) result.problem = ReadProblem::kTooLarge;
    std::vector<char> piece(kPiece);
    for (std::size_t done = 0; result.Ok();) {
        const std::size_t left = maxBytes - done;
        const std::size_t wanted = left < piece.size() ? left + 1 : piece.size();
        std::size_t got = 0;
        if (const auto code = file_calls::ReadAt(file, static_cast<std::int64_t>(done), piece.data(), wanted, got);
            code != 0) {
            result = Failed(code);
        } else if (got == 0) {
            break;
        } else if (got > left) {
            result.problem = ReadProblem::kTooLarge;
        } else {
            take(piece.data(), got);
            done += got;
        }
    }
    file_calls::CloseFile(file);
    return result;
}

ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    const ReadResult result =
        ReadRegularFileInPieces(path, maxBytes, [&](const char* data, std::size_t size) { bytes.append(data, size); });
    if (!result.Ok()) bytes.clear();
    return result;
}

std::string ResolvedPath(const std::string& path) {
    std::string resolved;
    return file_calls::ResolvePath(path, resolved) == 0 ? resolved : std::string();
}

}  // namespace platform
