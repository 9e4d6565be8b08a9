// The POSIX file calls under platform::files.
#include "platform/files/file_calls.h"

#include "platform/files/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

namespace {

// What is at `path` itself. A "/" at the end would make lstat look through a link at the last
// name, so it is left off.
bool DescribeEntry(std::string path, struct stat& st) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return DescribeEntry(path, st) && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return DescribeEntry(path, st) && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

namespace file_calls {
namespace {

SystemError Result(bool succeeded) { return succeeded ? 0 : static_cast<SystemError>(errno); }

// The names in the open folder `folder`, read before anything in it is removed.
std::vector<std::string> NamesIn(int folder) {
    std::vector<std::string> names;
    const int reading = ::dup(folder);
    if (reading < 0) return names;
    DIR* listing = ::fdopendir(reading);
    if (listing == nullptr) {
        ::close(reading);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Removes the entry `name` of the open folder `parent`. Each folder is opened relative to the one
// above it without following a link, so that a link put in place of a folder, before or during
// the removal, is removed as a link and what it leads to is never entered.
void RemoveEntry(int parent, const std::string& name) {
    const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    for (const std::string& inner : NamesIn(folder)) RemoveEntry(folder, inner);
    ::close(folder);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

std::string Reason(SystemError code) { return std::strerror(static_cast<int>(code)); }

bool NameTaken(SystemError code) { return code == EEXIST; }

bool NothingThere(SystemError code) { return code == ENOENT || code == ENOTDIR; }

bool AccessDenied(SystemError code) { return code == EACCES || code == EPERM; }

// O_NOFOLLOW refuses a link at the last step with ELOOP, which is otherwise only a path whose
// links never end: neither is a file of the program's own.
bool LinkRefused(SystemError code) { return code == ELOOP; }

std::string FolderInTheWay() { return Reason(EISDIR); }

std::string_view Separators() { return "/"; }

char ShownSeparator() { return '/'; }

bool CanWriteIn(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

SystemError MakeFolder(const std::string& path) { return Result(::mkdir(path.c_str(), 0777) == 0); }

// Anything but a real folder at `path`, a link to one included, makes mkdir fail: nothing moves
// into a folder that someone else put there under this name.
SystemError EnsurePrivateFolder(const std::string& path) {
    return IsRealFolder(path) ? 0 : Result(::mkdir(path.c_str(), 0700) == 0);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().native());
    return names;
}

void RemoveTree(const std::string& path) {
    // A path that ends with "/" would lead through a link at its last name; the name alone does not.
    std::string named = path;
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    if (named.empty()) return;
    RemoveEntry(AT_FDCWD, named);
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

SystemError OpenToRead(const std::string& path, FileHandle& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    file = fd;
    return Result(fd >= 0);
}

// O_NONBLOCK: opening a FIFO would otherwise wait for a writer, and a device for its line.
SystemError OpenToReadRefusingLinks(const std::string& path, FileHandle& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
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
