// The names in a folder exactly as Windows stores them, for tests that check what reached the disk.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

// The entries of `folder` (a wide path), without "." and "..", sorted.
inline std::vector<std::wstring> NamesOnDisk(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
