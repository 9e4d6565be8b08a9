#include "platform/files/atomic_file.h"

#include "platform/files/file_calls.h"
#include "platform/files/deferred_flush.h"
#include "platform/files/leftovers.h"
#include "platform/files/paths.h"
#include "platform/files/shown_path.h"

namespace platform {
namespace {

using file_calls::kNoFile;
using file_calls::SystemError;

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::uint64_t kEarlyWritebackSize = 1024 * 1024;

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(std::string& error, unsigned long code) {
    error = "Cannot write " + ShownPath(target_) + ": " + file_calls::Reason(code);
    Discard();
    return false;
}

bool AtomicFile::Open(const std::string& target, std::string& error) {
    Discard();
    target_ = target;
    // The temporary file sits in the target's own folder, so that Commit is a rename within one
    // volume and never a copy. A short name, so that a target name close to the limit still fits.
    const std::string folder = detail::FolderOf(target);
    SystemError code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + TemporaryName("part");
        code = file_calls::CreateNewFile(candidate, file_);
        if (code == 0) {
            // Held until the file is committed or discarded, so that a sweeping run leaves it alone.
            file_calls::TryLock(file_);
            temp_ = std::move(candidate);
            written_ = 0;
            buffer_.reserve(kBufferSize);
            return true;
        }
        if (!file_calls::NameTaken(code)) break;
    }
    return Fail(error, code);
}

bool AtomicFile::Write(const char* data, std::size_t size, std::string& error) {
    written_ += size;
    if (buffer_.size() + size > kBufferSize && !WriteBuffer(error)) return false;
    if (size >= kBufferSize) {
        const SystemError code = file_calls::WriteAll(file_, data, size);
        return code == 0 || Fail(error, code);
    }
    buffer_.append(data, size);
    return true;
}

bool AtomicFile::WriteBuffer(std::string& error) {
    if (buffer_.empty()) return true;
    if (const SystemError code = file_calls::WriteAll(file_, buffer_.data(), buffer_.size())) return Fail(error, code);
    buffer_.clear();
    return true;
}

bool AtomicFile::Commit(std::string& error) { return Finish(Durability::kAsItsFolder, error); }

bool AtomicFile::CommitDurably(std::string& error) { return Finish(Durability::kOnDisk, error); }

bool AtomicFile::Finish(Durability durability, std::string& error) {
    if (!WriteBuffer(error)) return false;
    // In a staging folder the file only starts on its way to disk here; its folder's flush waits
    // for it before anything takes a final name.
    const bool later = durability == Durability::kAsItsFolder && detail::FlushesLater(target_);
    if (later) {
        // A large file's bytes start for the disk now, while the next file downloads; for a small
        // one the call costs more than the early start saves, and the folder's flush starts it.
        if (written_ >= kEarlyWritebackSize) file_calls::StartWriteback(file_);
    } else if (durability == Durability::kOnDisk) {
        if (const SystemError code = file_calls::FlushOpenFile(file_)) return Fail(error, code);
    }
    const SystemError closed = file_calls::CloseFile(file_);
    file_ = kNoFile;
    if (closed != 0) return Fail(error, closed);
    // Replaces an existing target in one step; a reader sees the old file or the new one.
    if (const SystemError code = file_calls::RenameReplacing(temp_, target_)) return Fail(error, code);
    temp_.clear();
    // A folder that stopped deferring meanwhile is going away; the file is flushed here all the same.
    if (later && !detail::HandOverFlush(target_)) {
        if (const SystemError code = file_calls::FlushFile(target_)) return Fail(error, code);
    }
    return true;
}

void AtomicFile::Discard() {
    buffer_.clear();
    if (file_ != kNoFile) {
        file_calls::CloseFile(file_);
        file_ = kNoFile;
    }
    if (!temp_.empty()) {
        file_calls::RemoveFile(temp_);
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(bytes.data(), bytes.size(), error) && file.Commit(error);
}

bool WriteFileDurably(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(bytes.data(), bytes.size(), error) && file.CommitDurably(error);
}

}  // namespace platform
