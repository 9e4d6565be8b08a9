// The Win32 calls below an open folder. Win32 has no open relative to a folder handle: the name is
// opened under the folder's final path without following a reparse point (a link or a junction),
// and what was opened is then checked to be a plain entry of that very folder.
#include "platform/files/folder_calls.h"

#include "platform/files/win32/file_system.h"
#include "platform/text/win32/wide.h"

#include <windows.h>

namespace platform::file_calls {
namespace {

// Opens files and folders one name at a time below an already open folder, and makes hard links.
// OpenFolderHandle gives the first folder handle; OpenFolderBelow and OpenFileBelow take it, and a
// child folder's handle can serve as the next parent. Both go through OpenBelow, which compares
// final paths before it hands out a handle that the caller must close.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring FinalPath(HANDLE handle) {
    std::wstring wide(1024, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, wide.data(), static_cast<DWORD>(wide.size()), 0);
    // A buffer too small returns the size needed with the terminator, success the length without
    // it: 1500 characters give 1501 first, then 1500.
    if (length >= wide.size()) {
        wide.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, wide.data(), static_cast<DWORD>(wide.size()), 0);
    }
    // A failed call (0) and a path that has outgrown the buffer both come back empty.
    wide.resize(length < wide.size() ? length : 0);
    return wide;
}

SystemError OpenBelow(FileHandle folder, const std::string& name, DWORD access, bool wantFolder, FileHandle& opened) {
    opened = kNoFile;
    const std::wstring parent = FinalPath(reinterpret_cast<HANDLE>(folder));
    if (parent.empty()) return ::GetLastError();
    // The final path already starts with "\\?\", so long names need no Win32Path here.
    const HANDLE handle =
        ::CreateFileW((parent + L"\\" + WideFromBytes(name)).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | (wantFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    const std::wstring path = FinalPath(handle);
    const bool isFolder = ::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // If the query failed, the attributes are still 0 and the entry is refused. Below "\\?\C:\a",
    // "\\?\C:\a\b" passes, but "\\?\C:\a\b\c" has a further separator and fails.
    const bool plain = info.dwFileAttributes != 0 && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                       isFolder == wantFolder && path.size() > parent.size() + 1 &&
                       path.compare(0, parent.size(), parent) == 0 && path[parent.size()] == L'\\' &&
                       path.find(L'\\', parent.size() + 1) == std::wstring::npos;
    if (!plain) {
        ::CloseHandle(handle);
        return wantFolder ? ERROR_DIRECTORY : ERROR_CANT_ACCESS_FILE;
    }
    opened = reinterpret_cast<FileHandle>(handle);
    return ERROR_SUCCESS;
}

}  // namespace

SystemError OpenFolderHandle(const std::string& path, FileHandle& folder) {
    // Links in `path` are followed here, unlike in OpenBelow.
    const HANDLE handle = ::CreateFileW(detail::Win32Path(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    folder = reinterpret_cast<FileHandle>(handle);
    return handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
}

SystemError OpenFolderBelow(FileHandle folder, const std::string& name, FileHandle& child) {
    return OpenBelow(folder, name, 0, true, child);
}

SystemError OpenFileBelow(FileHandle folder, const std::string& name, FileHandle& file) {
    return OpenBelow(folder, name, GENERIC_READ, false, file);
}

SystemError LinkFile(const std::string& from, const std::string& to) {
    // CreateHardLinkW takes the new name first, and fails if `to` already exists.
    return ::CreateHardLinkW(detail::Win32Path(to).c_str(), detail::Win32Path(from).c_str(), nullptr)
               ? ERROR_SUCCESS
               : ::GetLastError();
}

}  // namespace platform::file_calls
