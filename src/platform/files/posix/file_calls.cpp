// The POSIX file calls under platform::files.
#include "platform/files/file_calls.h"

#include "platform/files/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

namespace file_calls {
namespace {

SystemError Result(bool succeeded) { return succeeded ? 0 : static_cast<SystemError>(errno); }

}  // namespace

std::string Reason(SystemError code) { return std::strerror(static_cast<int>(code)); }

bool NameTaken(SystemError code) { return code == EEXIST; }

std::string FolderInTheWay() { return Reason(EISDIR); }

std::string_view Separators() { return "/"; }

char ShownSeparator() { return '/'; }

bool CanWriteIn(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

SystemError MakeFolder(const std::string& path) { return Result(::mkdir(path.c_str(), 0777) == 0); }

SystemError EnsurePrivateFolder(const std::string& path) {
    return PathExists(path) ? 0 : Result(::mkdir(path.c_str(), 0700) == 0);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().native());
    return names;
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

SystemError CreateNewFile(const std::string& path, FileHandle& file) {
    // open() with O_EXCL instead of mkstemp(), so that the file gets the usual umask-based mode.
    file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return Result(file >= 0);
}

SystemError CreateNewReadableFile(const std::string& path, FileHandle& file) { return CreateNewFile(path, file); }

SystemError WriteAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return static_cast<SystemError>(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

SystemError CloseFile(FileHandle file) { return Result(::close(static_cast<int>(file)) == 0); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

SystemError RenameReplacing(const std::string& from, const std::string& to) {
    return Result(::rename(from.c_str(), to.c_str()) == 0);
}

SystemError RenameFolder(const std::string& from, const std::string& to) { return RenameReplacing(from, to); }

SystemError FlushFolderEntries(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return static_cast<SystemError>(errno);
    const SystemError code = Result(::fsync(fd) == 0);
    ::close(fd);
    return code;
}

void SyncFolder(const std::string& folder) { FlushFolderEntries(folder); }

SystemError FlushFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return static_cast<SystemError>(errno);
    const SystemError code = Result(::fsync(fd) == 0);
    ::close(fd);
    return code;
}

SystemError OpenToFlush(const std::string& path, FileHandle& file) {
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    return Result(file >= 0);
}

void StartWriteback(FileHandle file) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(static_cast<int>(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(file);
#endif
}

// fdatasync: the bytes and the size, without the times that nobody reads back after a crash.
SystemError FlushOpenFile(FileHandle file) {
    while (::fdatasync(static_cast<int>(file)) != 0) {
        if (errno != EINTR) return static_cast<SystemError>(errno);
    }
    return 0;
}

SystemError ReadWholeFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return static_cast<SystemError>(errno);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const SystemError code = got < 0 ? static_cast<SystemError>(errno) : 0;
            ::close(fd);
            return code;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

SystemError OpenToRead(const std::string& path, FileHandle& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    file = fd;
    return Result(fd >= 0);
}

SystemError DescribeFile(FileHandle file, FileFacts& facts) {
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0) return static_cast<SystemError>(errno);
    facts.regular = S_ISREG(st.st_mode);
    facts.size = st.st_size;
    facts.modifiedSeconds = st.st_mtim.tv_sec;
    facts.identity = static_cast<std::uint64_t>(st.st_ino) ^ (static_cast<std::uint64_t>(st.st_dev) << 40);
    return 0;
}

SystemError ReadAt(FileHandle file, std::int64_t offset, char* buffer, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        got = n < 0 ? 0 : static_cast<std::size_t>(n);
        return Result(n >= 0);
    }
}

SystemError ResolvePath(const std::string& path, std::string& resolved) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return static_cast<SystemError>(errno);
    resolved = real;
    std::free(real);
    return 0;
}

SystemError OpenLockFile(const std::string& path, FileHandle& file) {
    file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    return Result(file >= 0);
}

SystemError OpenToTestLock(const std::string& path, FileHandle& file) {
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    return Result(file >= 0);
}

SystemError LockIfFree(FileHandle file, bool& taken) {
    taken = false;
    for (;;) {
        if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            return 0;
        }
        if (errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return static_cast<SystemError>(errno);
    }
}

bool TryLock(FileHandle file) { return ::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0; }

bool IsFileAt(FileHandle file, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(static_cast<int>(file), &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace file_calls
}  // namespace platform
