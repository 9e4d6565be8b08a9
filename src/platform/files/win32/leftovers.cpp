#include "platform/files/leftovers.h"

#include "platform/files/win32/file_system.h"
#include "platform/text/win32/wide.h"

#include <windows.h>

#include <cstdio>
#include <random>
#include <string_view>

namespace platform {
namespace {

constexpr std::wstring_view kPrefix = L".ota-";

// The process id in a name made by TemporaryName, or 0 when the name is not one of ours.
DWORD OwnerOf(std::wstring_view name) {
    if (!name.starts_with(kPrefix)) return 0;
    name.remove_prefix(kPrefix.size());
    unsigned long long pid = 0;
    std::size_t digits = 0;
    for (; digits < name.size() && name[digits] >= L'0' && name[digits] <= L'9' && digits < 10; ++digits)
        pid = pid * 10 + (name[digits] - L'0');
    if (digits == 0 || digits >= name.size() || name[digits] != L'-' || pid > MAXDWORD) return 0;
    return static_cast<DWORD>(pid);
}

bool ProcessIsAlive(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // No process has that id (any more). Other refusals, such as a process of another user that
    // we may not query, mean it is there.
    if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    // An ended process stays queryable while anyone holds a handle to it; its exit code tells.
    DWORD exitCode = 0;
    const bool queried = ::GetExitCodeProcess(process, &exitCode);
    ::CloseHandle(process);
    return !queried || exitCode == STILL_ACTIVE;
}

}  // namespace

std::string TemporaryName(const std::string& kind) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".ota-%lu-%012llx.%s", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL), kind.c_str());
    return name;
}

void RemoveLeftovers(const std::string& folder) {
    const std::string base = detail::WithSeparator(folder);
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(detail::Win32Path(base + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD owner = OwnerOf(entry.cFileName);
        if (owner == 0 || owner == ::GetCurrentProcessId() || ProcessIsAlive(owner)) continue;
        // What cannot be removed now is tried again by the next run.
        detail::RemoveTree(detail::Win32Path(base + Utf8FromWide(entry.cFileName)));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

}  // namespace platform
