#include "platform/files/win32/file_system.h"

#include "platform/text/win32/wide.h"

#include <windows.h>

#include <string_view>
#include <vector>

namespace platform::detail {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// CreateDirectoryW refuses a path that leaves no room for an 8.3 file name in the folder, which
// is 12 characters below MAX_PATH; the other calls stop at MAX_PATH itself.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(path.size() + MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return path;
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

// `path` with a "\\" at the end unless it has a separator there.
std::wstring WithSeparator(std::wstring path) {
    if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
    return path;
}

// Removes one file, clearing the read-only attribute that DeleteFileW does not override.
void RemoveFile(const std::wstring& path, DWORD attributes) {
    if (::DeleteFileW(path.c_str())) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        ::DeleteFileW(path.c_str());
    }
}

}  // namespace

std::wstring Win32Path(const std::string& path) {
    std::wstring wide = WideFromBytes(path);
    if (wide.size() < kClassicLimit || wide.starts_with(kLongPrefix)) return wide;
    // The prefix turns off the system's own clean-up of the path, so it is done here first:
    // GetFullPathNameW makes the path absolute, turns "/" into "\" and resolves "." and "..".
    wide = FullPath(wide);
    if (wide.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + wide.substr(2);
    return std::wstring(kLongPrefix) + wide;
}

bool IsRealFolderAttributes(unsigned long attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsPlainFileAttributes(unsigned long attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        RemoveFile(path, attributes);
        return;
    }
    // A junction or a link to a folder is removed as the link it is: RemoveDirectoryW below takes
    // the link away and never what it leads to.
    if (IsRealFolderAttributes(attributes)) {
        const std::wstring folder = WithSeparator(path);
        WIN32_FIND_DATAW entry;
        const HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring_view name = entry.cFileName;
                if (name != L"." && name != L"..") RemoveTree(folder + entry.cFileName);
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
        }
    }
    if (!::RemoveDirectoryW(path.c_str()) && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        ::RemoveDirectoryW(path.c_str());
    }
}

}  // namespace platform::detail
