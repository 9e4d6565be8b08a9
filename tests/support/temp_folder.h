// A fresh, empty folder for the running test, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

#ifdef _WIN32
// Removes `path` (a "\\?\" path, so that no length limit applies) with everything in it. Unlike
// std::filesystem::remove_all it also takes read-only files and folders deeper than MAX_PATH, which
// the file tests make on purpose.
inline void RemoveTreeWin32(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(path.c_str());
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW entry;
        const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..") RemoveTreeWin32(path + L"\\" + name);
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
        }
    }
    ::RemoveDirectoryW(path.c_str());
}
#endif

// Removes `path` with everything in it; what cannot be removed stays.
inline void RemoveTree(const std::filesystem::path& path) {
#ifdef _WIN32
    RemoveTreeWin32(L"\\\\?\\" + std::filesystem::absolute(path).wstring());
#else
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
#endif
}

class TempFolder {
public:
    // Named after the process and the test ("/" of parameterised names made "_"), so that tests
    // running in parallel never share one.
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "ota-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = std::filesystem::temp_directory_path() / name;
        RemoveTree(path_);  // left by an earlier run whose process had the same id
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { RemoveTree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
