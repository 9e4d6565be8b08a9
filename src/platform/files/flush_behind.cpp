/*
 * Runs a queue of file paths through FlushFile on one thread per FlushBehind. A process-wide
 * registry links committing code to these objects: HandOverFlush finds the one whose folder
 * matches and queues the path, Loop takes paths in order, and Wait blocks until none is queued or
 * being flushed. The registry mutex is taken before an object's own mutex, so new code must not
 * nest them the other way round.
 */
#include "platform/files/flush_behind.h"

#include "platform/files/file_calls.h"
#include "platform/files/paths.h"

#include <algorithm>
#include <vector>

namespace platform::detail {
namespace {

// The folders whose files are flushed behind, across every thread that commits files.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<FlushBehind*>& Registry() {
    static std::vector<FlushBehind*> registry;
    return registry;
}

}  // namespace

FlushBehind::FlushBehind(std::string folder) : folder_(std::move(folder)) {
    thread_ = std::thread([this] { Loop(); });
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(this);
}

// Leaving the registry comes first: HandOverFlush queues while holding the registry mutex, so
// after this block no caller can still reach the object being destroyed.
FlushBehind::~FlushBehind() {
    {
        const std::lock_guard<std::mutex> lock(RegistryMutex());
        auto& registry = Registry();
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        pending_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

bool FlushBehind::Wait(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough, since Loop removes a path before flushing it; flushing_ covers
    // that last file.
    changed_.wait(lock, [this] { return pending_.empty() && !flushing_; });
    // The error is never cleared, so each later Wait reports the same first failure.
    if (error_.empty()) return true;
    error = error_;
    return false;
}

void FlushBehind::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || !pending_.empty(); });
        if (quit_) return;
        const std::string path = std::move(pending_.front());
        pending_.pop_front();
        flushing_ = true;
        // Unlocked during the slow disk call, so that writers can go on queueing.
        lock.unlock();
        const file_calls::SystemError code = file_calls::FlushFile(path);
        lock.lock();
        flushing_ = false;
        if (code != 0 && error_.empty()) error_ = "Cannot write " + path + ": " + file_calls::Reason(code);
        changed_.notify_all();
    }
}

bool FlushesBehind(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto& registry = Registry();
    return std::any_of(registry.begin(), registry.end(), [&](const FlushBehind* f) { return f->folder_ == folder; });
}

bool HandOverFlush(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    for (FlushBehind* flusher : Registry()) {
        if (flusher->folder_ != folder) continue;
        {
            const std::lock_guard<std::mutex> own(flusher->mutex_);
            flusher->pending_.push_back(path);
        }
        flusher->changed_.notify_all();
        return true;
    }
    return false;
}

}  // namespace platform::detail
