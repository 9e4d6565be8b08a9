#include "platform/files/folders.h"

#include "platform/files/leftovers.h"
#include "platform/files/win32/file_system.h"
#include "platform/text/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <vector>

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

// The executable's full path as the system reports it, or empty when it cannot.
std::wstring ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit comes back cut short, filling the buffer.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// The "\\?\" form of a path, which a program started under a long path may be given, in the
// ordinary form the rest of the program expects.
std::wstring WithoutLongPrefix(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

// Whether a file can be made in `folder`. The folder's attributes cannot tell: its read-only flag
// means nothing for folders, and access lists and locked media only show when one tries.
bool CanWriteIn(const std::string& folder) {
    const std::wstring probe = detail::Win32Path(folder + TemporaryName("probe"));
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    ::DeleteFileW(probe.c_str());
    return true;
}

// Creates `folder` and whatever folders above it are missing.
void CreateFolders(const std::string& folder) {
    for (std::size_t end = folder.find_first_of("/\\", 1); end != std::string::npos;
         end = folder.find_first_of("/\\", end + 1)) {
        ::CreateDirectoryW(detail::Win32Path(folder.substr(0, end)).c_str(), nullptr);
    }
    ::CreateDirectoryW(detail::Win32Path(folder).c_str(), nullptr);
}

}  // namespace

std::string ProgramFolder() {
    if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
    std::string path = Utf8FromWide(WithoutLongPrefix(ExecutablePath()));
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::string folder = detail::FolderOf(path);
    return folder.empty() ? "./" : folder;
}

void SetProgramFolder(std::string folder) { ProgramFolderOverride() = detail::WithSeparator(std::move(folder)); }

std::string StorageFolder() {
    const std::string program = ProgramFolder();
    if (DirectoryExists(program) && CanWriteIn(program)) return program;
    const std::string& fallback = FallbackFolder();
    if (fallback.empty()) return program;
    // A folder that cannot be made is reported when the run writes into it.
    CreateFolders(fallback);
    return fallback;
}

void SetFallbackFolder(std::string folder) { FallbackFolder() = detail::WithSeparator(std::move(folder)); }

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(detail::Win32Path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) {
    if (::GetFileAttributesW(detail::Win32Path(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // A file another program holds open without sharing (a page file) refuses even this question,
    // but it is there.
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool CreateFolder(const std::string& path, std::string& error) {
    if (::CreateDirectoryW(detail::Win32Path(path).c_str(), nullptr)) return true;
    error = "Cannot create the folder " + path + ": " + SystemReason(::GetLastError());
    return false;
}

}  // namespace platform
