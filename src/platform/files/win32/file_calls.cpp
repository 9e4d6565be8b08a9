// The Win32 file calls under platform::files. Every path goes through Win32Path, so that names
// from descriptor bytes and paths beyond the classic length limit reach the system as meant.
#include "platform/files/file_calls.h"

#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/paths.h"
#include "platform/files/win32/file_system.h"
#include "platform/text/win32/wide.h"

#include <windows.h>

#include <algorithm>

namespace platform {

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(detail::Win32Path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The attributes of what is at `path` itself, with no separator at the end that could make the
// system look through a junction at the last name.
DWORD EntryAttributes(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
        path.pop_back();
    return ::GetFileAttributesW(detail::Win32Path(path).c_str());
}

}  // namespace

bool IsRealFolder(const std::string& path) { return detail::IsRealFolderAttributes(EntryAttributes(path)); }

bool IsPlainFile(const std::string& path) { return detail::IsPlainFileAttributes(EntryAttributes(path)); }

bool PathExists(const std::string& path) {
    if (::GetFileAttributesW(detail::Win32Path(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // A file another program holds open without sharing (a page file) refuses even this question,
    // but it is there.
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

namespace file_calls {
namespace {

SystemError Result(bool succeeded) { return succeeded ? ERROR_SUCCESS : ::GetLastError(); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

std::string WithoutSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(detail::Win32Path(path).c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lock is one byte far beyond any end of file, so that it never stands in the way of the
// holder's own reads and writes.
OVERLAPPED LockedRange() {
    OVERLAPPED range{};
    range.OffsetHigh = 0x40000000;
    return range;
}

}  // namespace

// Forces one file's bytes to disk. FlushFileBuffers needs a handle that may write.
SystemError FlushFile(const std::string& path) {
    const HANDLE file = OpenShared(path, GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
    const SystemError code = Result(::FlushFileBuffers(file));
    ::CloseHandle(file);
    return code;
}

std::string Reason(SystemError code) { return SystemReason(code); }

bool NameTaken(SystemError code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

bool NothingThere(SystemError code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool AccessDenied(SystemError code) { return code == ERROR_ACCESS_DENIED; }

// A link is opened as itself here, and DescribeFile tells it from a plain file.
bool LinkRefused(SystemError) { return false; }

// Windows has no error code of its own for this; the rename would only say "access denied".
std::string FolderInTheWay() { return "A folder has this name"; }

std::string_view Separators() { return "/\\"; }

char ShownSeparator() { return '\\'; }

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

SystemError MakeFolder(const std::string& path) {
    return Result(::CreateDirectoryW(detail::Win32Path(path).c_str(), nullptr));
}

// A junction or a link under this name makes the creation fail: nothing moves into a folder that
// someone else put there.
SystemError EnsurePrivateFolder(const std::string& path) { return IsRealFolder(path) ? 0 : MakeFolder(path); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(detail::Win32Path(detail::WithSeparator(folder) + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

void RemoveTree(const std::string& path) { detail::RemoveTree(detail::Win32Path(WithoutSeparator(path))); }

SystemError CreateNewFile(const std::string& path, FileHandle& file) {
    const HANDLE handle = ::CreateFileW(detail::Win32Path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    file = reinterpret_cast<FileHandle>(handle);
    return Result(handle != INVALID_HANDLE_VALUE);
}

SystemError CreateNewReadableFile(const std::string& path, FileHandle& file) {
    const HANDLE handle = ::CreateFileW(detail::Win32Path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    file = reinterpret_cast<FileHandle>(handle);
    return Result(handle != INVALID_HANDLE_VALUE);
}

SystemError WriteAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count; a write that large is split.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(AsHandle(file), data, chunk, &written, nullptr)) return ::GetLastError();
        data += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

SystemError CloseFile(FileHandle file) { return Result(::CloseHandle(AsHandle(file))); }

void RemoveFile(const std::string& path) { ::DeleteFileW(detail::Win32Path(path).c_str()); }

// The rename is on disk when the call returns, so that a package that reports success survives a
// crash right after.
SystemError RenameReplacing(const std::string& from, const std::string& to) {
    return Result(::MoveFileExW(detail::Win32Path(from).c_str(), detail::Win32Path(to).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

SystemError RenameFolder(const std::string& from, const std::string& to) {
    return Result(::MoveFileExW(detail::Win32Path(WithoutSeparator(from)).c_str(),
                                detail::Win32Path(WithoutSeparator(to)).c_str(), MOVEFILE_WRITE_THROUGH));
}

// Every rename is written through already: only whether the folder is there is left to tell.
SystemError FlushFolderEntries(const std::string& folder) {
    return DirectoryExists(folder) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

void SyncFolder(const std::string&) {}

// FlushFileBuffers needs a handle that may write.
SystemError OpenToFlush(const std::string& path, FileHandle& file) {
    const HANDLE handle = OpenShared(path, GENERIC_WRITE, OPEN_EXISTING);
    file = reinterpret_cast<FileHandle>(handle);
    return Result(handle != INVALID_HANDLE_VALUE);
}

// Windows writes a file's cache out on its own; a program cannot ask it to start.
void StartWriteback(FileHandle) {}

SystemError FlushOpenFile(FileHandle file) { return Result(::FlushFileBuffers(AsHandle(file))); }

SystemError OpenToRead(const std::string& path, FileHandle& file) {
    const HANDLE handle = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
    file = reinterpret_cast<FileHandle>(handle);
    return handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link (a symbolic link, a junction, any reparse point) as
// itself; FILE_FLAG_BACKUP_SEMANTICS lets a folder open instead of failing as "access denied", so
// that DescribeFile can say what it is. A device or a pipe opens without waiting for anything.
SystemError OpenToReadRefusingLinks(const std::string& path, FileHandle& file) {
    const HANDLE handle = ::CreateFileW(detail::Win32Path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr);
    file = reinterpret_cast<FileHandle>(handle);
    return Result(handle != INVALID_HANDLE_VALUE);
}

SystemError DescribeFile(FileHandle file, FileFacts& facts) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    facts = {};
    // A device or a pipe is no disk file, and may not answer the questions below at all.
    if (::GetFileType(handle) != FILE_TYPE_DISK) return ERROR_SUCCESS;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return ::GetLastError();
    // A folder and a link are disk files that are not plain.
    facts.regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    facts.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // FILETIME counts 100 ns steps from 1601-01-01.
    const std::int64_t ticks =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    facts.modifiedSeconds = ticks / 10000000 - 11644473600LL;
    facts.identity = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.identity ^= static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 48;
    return ERROR_SUCCESS;
}

SystemError ReadAt(FileHandle file, std::int64_t offset, char* buffer, std::size_t size, std::size_t& got) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), buffer, wanted, &read, &at)) {
        got = 0;
        const SystemError code = ::GetLastError();
        return code == ERROR_HANDLE_EOF ? ERROR_SUCCESS : code;
    }
    got = read;
    return ERROR_SUCCESS;
}

SystemError ResolvePath(const std::string& path, std::string& resolved) {
    // Opening with no access right reads nothing; it only names the file or folder for the query.
    const HANDLE handle = ::CreateFileW(detail::Win32Path(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    std::wstring wide(1024, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, wide.data(), static_cast<DWORD>(wide.size()), 0);
    if (length >= wide.size()) {
        wide.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, wide.data(), static_cast<DWORD>(wide.size()), 0);
    }
    const SystemError code = length == 0 ? ::GetLastError() : ERROR_SUCCESS;
    ::CloseHandle(handle);
    if (code != ERROR_SUCCESS) return code;
    wide.resize(length);
    resolved = Utf8FromWide(wide);
    return ERROR_SUCCESS;
}

SystemError OpenLockFile(const std::string& path, FileHandle& file) {
    // A lock file that its last holder is removing refuses to be opened until that holder has
    // closed it, which it does at once: the open is tried again.
    for (int attempt = 0;; ++attempt) {
        const HANDLE handle = OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        file = reinterpret_cast<FileHandle>(handle);
        if (handle != INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
        const SystemError code = ::GetLastError();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_DELETE_PENDING) || attempt == 1000) return code;
        ::Sleep(1);
    }
}

SystemError OpenToTestLock(const std::string& path, FileHandle& file) {
    const HANDLE handle = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
    file = reinterpret_cast<FileHandle>(handle);
    return Result(handle != INVALID_HANDLE_VALUE);
}

SystemError LockIfFree(FileHandle file, bool& taken) {
    OVERLAPPED range = LockedRange();
    taken = ::LockFileEx(AsHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range);
    if (taken) return ERROR_SUCCESS;
    // Held by another open of the file, in this process or another.
    const SystemError code = ::GetLastError();
    return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? ERROR_SUCCESS : code;
}

bool TryLock(FileHandle file) {
    OVERLAPPED range = LockedRange();
    return ::LockFileEx(AsHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range);
}

bool IsFileAt(FileHandle file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    if (!::GetFileInformationByHandle(AsHandle(file), &open)) return false;
    const HANDLE other = OpenShared(path, 0, OPEN_EXISTING);
    if (other == INVALID_HANDLE_VALUE) return false;
    const bool read = ::GetFileInformationByHandle(other, &named);
    ::CloseHandle(other);
    return read && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace file_calls
}  // namespace platform
