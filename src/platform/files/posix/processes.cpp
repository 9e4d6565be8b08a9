// The POSIX process calls under platform::files: whose temporary files are whose, and where the
// program runs from.
#include "platform/files/file_calls.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace platform::file_calls {

std::string ExecutableFolder() {
    // The kernel's own record of the executable, independent of the working folder and of argv[0].
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

ProcessId CurrentProcessId() { return static_cast<ProcessId>(::getpid()); }

ProcessId MaxProcessId() { return static_cast<ProcessId>(std::numeric_limits<pid_t>::max()); }

// A process of another user that we may not signal is there all the same.
bool ProcessIsAlive(ProcessId pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace platform::file_calls
