// A plain file opened once and read from that open file only: whatever renames, replaces or removes
// its name meanwhile, every read sees the bytes of the file that was opened, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the plain file at `path`. A folder, a device or a FIFO is refused without waiting and
    // without reading from it. On failure `error` holds the system's reason.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    std::int64_t Size() const { return size_; }
    std::int64_t ModifiedSeconds() const { return modified_; }
    std::uint64_t Identity() const { return identity_; }
    // Reads up to `size` bytes at `offset`; 0 at the end of the file or on a read error.
    std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const;
    // The first `limit` bytes at most; false when a read failed.
    [[nodiscard]] bool ReadAll(std::string& bytes, std::size_t limit) const;

private:
    friend class FolderHandle;
    // Takes `file`, just opened, as this file's: it stays open only when it is a plain file.
    [[nodiscard]] bool Adopt(std::intptr_t file, std::string& error);

    std::intptr_t file_ = -1;
    std::int64_t size_ = 0;
    std::int64_t modified_ = 0;
    std::uint64_t identity_ = 0;
};

// `path` made absolute with every link resolved, as the system spells it; "" when it cannot be
// resolved (nothing there, or no access).
std::string ResolvedPath(const std::string& path);

}  // namespace platform
