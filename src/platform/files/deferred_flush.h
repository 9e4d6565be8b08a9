// The files committed into one folder (a staging folder, whose names are not final), whose flush
// waits until they are needed on disk. Each file's writing to disk starts as it is committed, so
// the disk catches up while the writer goes on with the next file (a downloader's worker fetches
// the next module meanwhile); Flush then forces the whole batch at once, which costs the file
// system about one flush of its records instead of one per file, and touches nothing but these
// files.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/failure/result.h"

namespace platform::detail {

class DeferredFlush {
public:
    // Takes the files committed into `folder` (which ends with a separator) from now on.
    explicit DeferredFlush(std::string folder);
    ~DeferredFlush();
    DeferredFlush(const DeferredFlush&) = delete;
    DeferredFlush& operator=(const DeferredFlush&) = delete;

    // Forces every file handed over so far to disk; a failure names the first file that could not
    // be flushed.
    Result<> Flush();

private:
    friend bool FlushesLater(const std::string& path);
    friend bool HandOverFlush(const std::string& path);

    const std::string folder_;
    std::mutex mutex_;
    std::vector<std::string> files_;  // handed over and not flushed yet
};

// Whether a file committed at `path` is flushed later, by its folder's DeferredFlush.
bool FlushesLater(const std::string& path);
// Hands the file at `path` to its folder's DeferredFlush; false when none takes it (any longer),
// and the caller must flush the file itself.
bool HandOverFlush(const std::string& path);

}  // namespace platform::detail
