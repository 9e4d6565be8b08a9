/*
 * Collects output in a temporary file beside the target and renames it over the target in Commit,
 * so a reader finds the old content or the new, never a part. Open comes first, then the Writes,
 * then Commit. A failing step goes through Fail, which discards the temporary file, and the
 * destructor does the same for one never committed.
 */
#include "platform/files/atomic_file.h"

#include "platform/files/leftovers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr std::size_t kBufferSize = 256 * 1024;

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. After false,
// errno still holds the reason, which the callers hand to Fail.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string CannotWrite(const std::string& path, int errnum) {
    return "Cannot write " + path + ": " + std::strerror(errnum);
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

// Returns false so that callers can return its result directly. The code arrives by value, so the
// calls in Discard cannot change the reported reason.
bool AtomicFile::Fail(std::string& error, int code) {
    error = CannotWrite(target_, code);
    Discard();
    return false;
}

bool AtomicFile::Open(const std::string& target, std::string& error) {
    Discard();
    target_ = target;
    // A short temporary name, so that a target name close to the file system's limit still fits.
    // open() with O_EXCL instead of mkstemp(), so that the file gets the usual umask-based mode.
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + TemporaryName("part");
        file_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file_ >= 0) {
            temp_ = std::move(candidate);
            buffer_.reserve(kBufferSize);
            return true;
        }
        // Only a name already taken is worth another try with a fresh one; any other error would
        // just repeat.
        if (errno != EEXIST) return Fail(error, errno);
    }
    return Fail(error, EEXIST);
}

bool AtomicFile::Write(const char* data, std::size_t size, std::string& error) {
    // What is buffered goes out first, which keeps the bytes in order. With 200 KiB waiting, a
    // piece of 100 KiB flushes the 200 and is then buffered; a piece of 300 KiB is written
    // directly after the flush.
    if (buffer_.size() + size > kBufferSize && !Flush(error)) return false;
    if (size >= kBufferSize) return WriteAll(static_cast<int>(file_), data, size) || Fail(error, errno);
    buffer_.append(data, size);
    return true;
}

bool AtomicFile::Flush(std::string& error) {
    if (buffer_.empty()) return true;
    if (!WriteAll(static_cast<int>(file_), buffer_.data(), buffer_.size())) return Fail(error, errno);
    buffer_.clear();
    return true;
}

bool AtomicFile::Commit(std::string& error) {
    if (!Flush(error)) return false;
    if (::close(static_cast<int>(file_)) != 0) {
        // Linux releases the descriptor even when close fails. A second close from Discard could
        // hit a file that another thread has just opened under the same number.
        file_ = -1;
        return Fail(error, errno);
    }
    file_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(error, errno);
    // The temporary name is gone after the rename; emptying it leaves the destructor nothing to
    // unlink.
    temp_.clear();
    return true;
}

void AtomicFile::Discard() {
    buffer_.clear();
    if (file_ >= 0) {
        ::close(static_cast<int>(file_));
        file_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(bytes.data(), bytes.size(), error) &&
           file.Commit(error);
}

}  // namespace platform
