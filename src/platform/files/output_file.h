// A file written from its start in pieces, each piece handed to the system whole as it comes: output
// that a reader may follow while it grows, such as a run's report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure/result.h"

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Puts a new, empty file at `path` in place of whatever file is there; a link there is replaced,
    // never written through. A failure names the file and the system's reason.
    Result<> Create(const std::string& path);
    bool IsOpen() const;
    // Writes `bytes` at the end, straight to the system: no buffer of this process keeps a part of
    // them, so a reader never waits for a flush.
    Result<> Append(std::string_view bytes);

private:
    std::string path_;
    // A file descriptor on Linux, a HANDLE on Windows; -1 when no file is open.
    std::intptr_t file_ = -1;
};

}  // namespace platform
