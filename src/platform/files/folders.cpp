#include "platform/files/folders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace platform {
namespace {

std::string& ProgramFolderOverride() {
    static std::string folder;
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

void SetProgramFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    ProgramFolderOverride() = std::move(folder);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    error = "Cannot create the folder " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform
