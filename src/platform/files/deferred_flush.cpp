#include "platform/files/deferred_flush.h"

#include "platform/files/file_calls.h"
#include "platform/files/paths.h"
#include "platform/files/shown_path.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace platform::detail {
namespace {

// How many flushes wait side by side at most.
constexpr std::size_t kFlushThreads = 16;

// The folders whose files are flushed later, for every thread that commits files.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<DeferredFlush*>& Registry() {
    static std::vector<DeferredFlush*> registry;
    return registry;
}

// Opens every file and starts its writes without waiting for them. A file that cannot be opened is
// left as kNoFile, with the system's code beside it in `codes`.
std::vector<file_calls::FileHandle> StartWritebacks(const std::vector<std::string>& batch,
                                                    std::vector<file_calls::SystemError>& codes) {
    std::vector<file_calls::FileHandle> files(batch.size(), file_calls::kNoFile);
    codes.assign(batch.size(), 0);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (const file_calls::SystemError code = file_calls::OpenToFlush(batch[i], files[i])) {
            codes[i] = code;
            files[i] = file_calls::kNoFile;
        } else {
            file_calls::StartWriteback(files[i]);
        }
    }
    return files;
}

// Waits for the writes of every open file and closes it, the code of each wait in `codes`. The
// waits run side by side: the file system then commits many files' records in one go, where one
// wait after another would pay for a commit of its own each.
void WaitSideBySide(const std::vector<file_calls::FileHandle>& files, std::vector<file_calls::SystemError>& codes) {
    codes.assign(files.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto flushSome = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (files[i] == file_calls::kNoFile) continue;
            codes[i] = file_calls::FlushOpenFile(files[i]);
            file_calls::CloseFile(files[i]);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t n = 1; n < std::min(files.size(), kFlushThreads); ++n) helpers.emplace_back(flushSome);
    flushSome();
    for (std::thread& helper : helpers) helper.join();
}

// The first file that could not be opened, else the first whose writes failed: the failure a
// caller sees first is the one that happened first.
std::optional<Failure> FirstFailure(const std::vector<std::string>& batch,
                                    const std::vector<file_calls::SystemError>& openCodes,
                                    const std::vector<file_calls::SystemError>& waitCodes) {
    for (const auto* codes : {&openCodes, &waitCodes}) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const file_calls::SystemError code = (*codes)[i];
            if (code != 0) return PathFailure(FailureKind::kCannotWrite, batch[i], file_calls::Reason(code));
        }
    }
    return std::nullopt;
}

}  // namespace

DeferredFlush::DeferredFlush(std::string folder) : folder_(std::move(folder)) {
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(this);
}

DeferredFlush::~DeferredFlush() {
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& registry = Registry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

// The writes of every file are started before the first is waited for, so that the file system
// records them together.
Result<> DeferredFlush::Flush() {
    std::vector<std::string> batch;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(files_);
    }
    std::vector<file_calls::SystemError> openCodes, waitCodes;
    const std::vector<file_calls::FileHandle> files = StartWritebacks(batch, openCodes);
    WaitSideBySide(files, waitCodes);
    std::optional<Failure> failure = FirstFailure(batch, openCodes, waitCodes);
    if (!failure) return {};
    // What could not be flushed stays to be flushed, so that a second call cannot report success.
    const std::lock_guard<std::mutex> lock(mutex_);
    files_.insert(files_.begin(), batch.begin(), batch.end());
    return *std::move(failure);
}

bool FlushesLater(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto& registry = Registry();
    return std::any_of(registry.begin(), registry.end(), [&](const DeferredFlush* d) { return d->folder_ == folder; });
}

bool HandOverFlush(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::lock_guard<std::mutex> lock(RegistryMutex());
    for (DeferredFlush* deferred : Registry()) {
        if (deferred->folder_ != folder) continue;
        const std::lock_guard<std::mutex> own(deferred->mutex_);
        deferred->files_.push_back(path);
        return true;
    }
    return false;
}

}  // namespace platform::detail
