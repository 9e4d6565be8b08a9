// The POSIX process calls under platform::files: the id that makes temporary names unique, and
// where the program runs from.
#include "platform/files/file_calls.h"

#include <filesystem>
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

}  // namespace platform::file_calls
