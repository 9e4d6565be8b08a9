/*
 * Finds the program's own folder and the folder for its stored files, with a few basic folder
 * calls. The setters keep their values in function-local statics that are read again on each
 * lookup, so a setter affects only the lookups after it. Folders are handed out with a "/" at the
 * end, ready for a file name to be appended.
 */
#include "platform/files/folders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string& ProgramFolderOverride() {
    static std::string folder;
    return folder;
}

std::string& FallbackFolder() {
    static std::string folder;
    return folder;
}

// An empty folder stays empty, which the lookups take as "not set".
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string ProgramFolder() {
    if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
    // The kernel's own record of the executable, independent of the working folder and of argv[0].
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void SetProgramFolder(std::string folder) { ProgramFolderOverride() = WithSeparator(std::move(folder)); }

std::string StorageFolder() {
    const std::string program = ProgramFolder();
    // Creating files in a folder needs both write and search permission, hence W_OK with X_OK.
    if (DirectoryExists(program) && ::access(program.c_str(), W_OK | X_OK) == 0) return program;
    const std::string& fallback = FallbackFolder();
    // With no fallback set, the program folder is returned even though it cannot be written.
    if (fallback.empty()) return program;
    std::error_code ignored;  // a folder that cannot be made is reported when the run writes into it
    std::filesystem::create_directories(fallback, ignored);
    return fallback;
}

void SetFallbackFolder(std::string folder) { FallbackFolder() = WithSeparator(std::move(folder)); }

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so a link that leads nowhere counts as existing here but not in
// DirectoryExists.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// mkdir makes the last level only: a missing parent is an error, and so is a folder that already
// exists.
bool CreateFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    error = "Cannot create the folder " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform
