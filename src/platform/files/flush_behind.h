// Flushes the files committed into one folder on a thread of its own, so that the writer goes on
// with the next file while the disk catches up (a downloader's worker fetches the next module
// meanwhile). Used for a staging folder, whose names are not final: nothing takes its final name
// before Wait has seen every file of the folder on disk.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::detail {

class FlushBehind {
public:
    // Takes the files committed into `folder` (which ends with a separator) from now on.
    explicit FlushBehind(std::string folder);
    // Stops taking files and ends the thread; a flush under way is waited for, the rest dropped.
    ~FlushBehind();
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;

    // Waits until every file handed over so far is on disk; false with `error` naming the first
    // file that could not be flushed.
    bool Wait(std::string& error);

private:
    friend bool FlushesBehind(const std::string& path);
    friend bool HandOverFlush(const std::string& path);
    void Loop();

    const std::string folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pending_;
    bool flushing_ = false;
    bool quit_ = false;
    std::string error_;
    std::thread thread_;
};

// Whether a file committed at `path` is flushed behind, after its rename, by a FlushBehind.
bool FlushesBehind(const std::string& path);
// Hands the file at `path` to its folder's FlushBehind; false when no FlushBehind takes it (any
// longer), and the caller must flush it itself.
bool HandOverFlush(const std::string& path);

}  // namespace platform::detail
