// A folder held open, and the folders and files below it opened through that open folder: whatever
// renames or replaces a name on the way meanwhile, what is opened is an entry of this very folder,
// and a link is refused instead of followed. A check made on what was opened then holds for what
// is read, which a check of a path before opening it does not.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure/result.h"

namespace platform {

class ReadOnlyFile;

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder at `path` (links on the way followed: it is the folder the user named).
    Result<> Open(const std::string& path);
    bool IsOpen() const;
    // Opens the folder `name` in this one; a link there is refused.
    Result<> OpenFolder(const std::string& name, FolderHandle& child) const;
    // Opens the plain file `name` in this one; a link, a folder, a device or a FIFO there is refused
    // without waiting and without reading from it. A failure below the folder names the entry.
    Result<> OpenFile(const std::string& name, ReadOnlyFile& file) const;

private:
    std::intptr_t folder_ = -1;
};

}  // namespace platform
