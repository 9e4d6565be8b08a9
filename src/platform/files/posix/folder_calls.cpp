// The POSIX calls below an open folder: openat with O_NOFOLLOW.
#include "platform/files/folder_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::file_calls {
namespace {

// Stores the descriptor and gives 0 or the errno of the open that has just run, with no call in
// between to change it.
SystemError Opened(int fd, FileHandle& handle) {
    handle = fd;
    return fd >= 0 ? 0 : static_cast<SystemError>(errno);
}

}  // namespace

// A link at `path` is followed here, unlike in the two calls below, which refuse one at `name`.
SystemError OpenFolderHandle(const std::string& path, FileHandle& folder) {
    return Opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
}

SystemError OpenFolderBelow(FileHandle folder, const std::string& name, FileHandle& child) {
    return Opened(::openat(static_cast<int>(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), child);
}

SystemError OpenFileBelow(FileHandle folder, const std::string& name, FileHandle& file) {
    // O_NONBLOCK keeps a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    return Opened(::openat(static_cast<int>(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC),
                  file);
}

// Unlike a rename, link() never replaces: an existing `to` gives EEXIST.
SystemError LinkFile(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : static_cast<SystemError>(errno);
}

}  // namespace platform::file_calls
