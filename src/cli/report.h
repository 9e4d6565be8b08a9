// A report for scripts: one JSON object per line for every package a batch or verify run handled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure/result.h"

namespace shell {

struct ReportEntry {
    std::string address;  // the descriptor's address; "" for a package verified on disk
    std::string name;     // the application's name, when the descriptor gave one
    std::string folder;   // the application folder
    std::string status;   // "stored", "up to date", "failed" or "ok"
    int files = 0;        // files of the package (descriptor, modules and .alx)
    std::int64_t bytes = 0;
    double seconds = 0;
    std::string reason;   // why it failed; "" otherwise

    // For a package from a web archive; left out of its line when empty, so that the lines of every
    // other package stay as they were.
    std::string source;  // the archive's replay prefix
    // Each file's name and its capture time (14 digits), in the package's order; a file with no
    // capture time (the .alx, made here) is left out.
    std::vector<std::pair<std::string, std::string>> captures;
};

// Writes the report's lines whole, from any thread, each flushed as it is written.
class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Creates (or empties) the file at `path`, or says why it cannot.
    platform::Result<> Open(const std::string& path);
    bool IsOpen() const;
    // Nothing when no file is open. After a write that failed (a full disk) nothing more is written.
    void Write(const ReportEntry& entry);
    // Why a write failed, naming the file and the system's reason; "" while none has.
    std::string WriteError() const;

private:
    struct File;
    std::unique_ptr<File> file_;
};

}  // namespace shell
