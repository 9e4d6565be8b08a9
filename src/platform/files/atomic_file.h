// Writes a file so that it appears in one piece: the bytes go to a temporary file in the target's
// folder, which is renamed over the target only on Commit. A writer that is destroyed without a
// successful Commit removes its temporary file and leaves an existing target untouched. One writer
// may serve one file after another, keeping its write buffer. In a staging folder, whose names are
// not final, Commit starts the bytes on their way to disk and the folder's flush waits for them
// (deferred_flush.h), so that the writer goes on with the next file meanwhile; elsewhere the bytes
// are left to the system, as any program's writes are, unless CommitDurably asks for them to be on
// disk before the file takes its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure/result.h"

namespace platform {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `target`. A failure names the target and the reason.
    Result<> Open(const std::string& target);
    Result<> Write(const char* data, std::size_t size);
    // Closes the temporary file and renames it over the target.
    Result<> Commit();
    // Forces the bytes to disk, then closes the temporary file and renames it over the target.
    Result<> CommitDurably();
    // Removes the temporary file, if any.
    void Discard();

private:
    // `code` is the system's error number: errno on Linux, GetLastError() on Windows.
    Failure Fail(unsigned long code);
    Result<> WriteBuffer();
    enum class Durability { kAsItsFolder, kOnDisk };
    Result<> Finish(Durability durability);

    std::string target_;
    // Small writes are gathered into large ones: a download arrives in pieces of a few KiB.
    std::string buffer_;
    std::string temp_;
    std::uint64_t written_ = 0;  // bytes of the current file so far
    // The open temporary file, or -1: a file descriptor on Linux, a HANDLE on Windows (whose
    // INVALID_HANDLE_VALUE is -1 as well).
    std::intptr_t file_ = -1;
};

// Writes `bytes` to `path` in one piece, replacing an existing file, as Commit does.
Result<> WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same, with the bytes on disk before the file takes its name, as CommitDurably does.
Result<> WriteFileDurably(const std::string& path, std::string_view bytes);

}  // namespace platform
