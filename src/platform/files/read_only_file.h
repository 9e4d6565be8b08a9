// A plain file opened once and read from that open file only: whatever renames, replaces or removes
// its name meanwhile, every read sees the bytes of the file that was opened, never a mix.
//
// Every file the program reads as its own (a journal, a validators file, a stored descriptor, .alx
// or module) is read through here, since anyone may have put a FIFO, a device, a link or a file of
// any size under one of its names: such a read opens without waiting, refuses what is not a plain
// file, and reads at most what the caller can use, in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/failure/result.h"

namespace platform {

// A read that failed gives a failure of one of the file kinds, naming the path as ShownPath shows
// it: kMissing (nothing has the name), kDenied (the system does not let the program open it),
// kNotRegular (a folder, a FIFO, a device, a socket, or a link where the program's own file
// belongs), kFileTooLarge (more bytes than the caller can use; its words are "too large", which a
// caller that knows what its limit stands for replaces) or kUnreadable (the system's words).

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the plain file at `path`. A folder, a device or a FIFO is refused without waiting and
    // without reading from it.
    Result<> Open(const std::string& path);
    // The same for a file that must be the program's own: a link at `path` is refused too, never
    // followed.
    Result<> OpenRefusingLinks(const std::string& path);
    std::int64_t Size() const { return size_; }
    std::int64_t ModifiedSeconds() const { return modified_; }
    std::uint64_t Identity() const { return identity_; }
    // Reads up to `size` bytes at `offset`; 0 at the end of the file or on a read error.
    std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const;
    // The first `limit` bytes at most; false when a read failed.
    [[nodiscard]] bool ReadAll(std::string& bytes, std::size_t limit) const;

private:
    // A folder handle opens files below its folder itself and hands them over.
    friend class FolderHandle;
    // Keeps `file`, opened at `path`, when it is a plain file; closes it otherwise.
    Result<> Adopt(std::intptr_t file, const std::string& path);

    std::intptr_t file_ = -1;
    std::int64_t size_ = 0;
    std::int64_t modified_ = 0;
    std::uint64_t identity_ = 0;
};

// The whole plain file at `path` (a link there is refused, not followed), when it holds at most
// `maxBytes` bytes; kFileTooLarge when it holds more, found without reading more than `maxBytes` + 1
// of them, however large the file is or grows while it is read.
Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);
// The same, handing the bytes to `take` piece by piece as they are read, so that a large file is
// never held whole; on a failure part way `take` has had the pieces before it.
Result<> ReadRegularFileInPieces(const std::string& path, std::size_t maxBytes,
                                 const std::function<void(const char*, std::size_t)>& take);

// `path` made absolute with every link resolved, as the system spells it; "" when it cannot be
// resolved (nothing there, or no access).
std::string ResolvedPath(const std::string& path);

}  // namespace platform
