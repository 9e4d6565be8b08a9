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

Failure AtomicFile::Fail(unsigned long code) {
    Discard();
    return PathFailure(FailureKind::kCannotWrite, target_, file_calls::Reason(code));
}

Result<> AtomicFile::Open(const std::string& target) {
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
            return {};
        }
        if (!file_calls::NameTaken(code)) break;
    }
    return Fail(code);
}

Result<> AtomicFile::Write(const char* data, std::size_t size) {
    written_ += size;
    if (buffer_.size() + size > kBufferSize) OTA_TRY(WriteBuffer());
    if (size >= kBufferSize) {
        if (const SystemError code = file_calls::WriteAll(file_, data, size)) return Fail(code);
        return {};
    }
    buffer_.append(data, size);
    return {};
}

Result<> AtomicFile::WriteBuffer() {
    if (buffer_.empty()) return {};
    if (const SystemError code = file_calls::WriteAll(file_, buffer_.data(), buffer_.size())) return Fail(code);
    buffer_.clear();
    return {};
}

Result<> AtomicFile::Commit() { return Finish(Durability::kAsItsFolder); }

Result<> AtomicFile::CommitDurably() { return Finish(Durability::kOnDisk); }

Result<> AtomicFile::Finish(Durability durability) {
    OTA_TRY(WriteBuffer());
    // In a staging folder the file only starts on its way to disk here; its folder's flush waits
    // for it before anything takes a final name.
    const bool later = durability == Durability::kAsItsFolder && detail::FlushesLater(target_);
    if (later) {
        // A large file's bytes start for the disk now, while the next file downloads; for a small
        // one the call costs more than the early start saves, and the folder's flush starts it.
        if (written_ >= kEarlyWritebackSize) file_calls::StartWriteback(file_);
    } else if (durability == Durability::kOnDisk) {
        if (const SystemError code = file_calls::FlushOpenFile(file_)) return Fail(code);
    }
    const SystemError closed = file_calls::CloseFile(file_);
    file_ = kNoFile;
    if (closed != 0) return Fail(closed);
    // Replaces an existing target in one step; a reader sees the old file or the new one.
    if (const SystemError code = file_calls::RenameReplacing(temp_, target_)) return Fail(code);
    temp_.clear();
    // A folder that stopped deferring meanwhile is going away; the file is flushed here all the same.
    if (later && !detail::HandOverFlush(target_)) {
        if (const SystemError code = file_calls::FlushFile(target_)) return Fail(code);
    }
    return {};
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

Result<> WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFile file;
    OTA_TRY(file.Open(path));
    OTA_TRY(file.Write(bytes.data(), bytes.size()));
    return file.Commit();
}

Result<> WriteFileDurably(const std::string& path, std::string_view bytes) {
    AtomicFile file;
    OTA_TRY(file.Open(path));
    OTA_TRY(file.Write(bytes.data(), bytes.size()));
    return file.CommitDurably();
}

}  // namespace platform
