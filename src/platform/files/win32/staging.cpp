#include "platform/files/staging.h"

#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/win32/file_system.h"
#include "platform/text/win32/wide.h"

#include <windows.h>

namespace platform {
namespace {

std::string Reason(const std::string& path, DWORD code) { return "Cannot write " + path + ": " + SystemReason(code); }

// Renames a file or a folder, replacing a file of the same name. The rename is on disk when the
// call returns, so that a package that reports success survives a crash right after.
bool Rename(const std::string& from, const std::string& to) {
    return ::MoveFileExW(detail::Win32Path(from).c_str(), detail::Win32Path(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::string WithoutSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

// Forces one file's bytes to disk. FlushFileBuffers needs a handle that may write.
DWORD FlushFile(const std::string& path) {
    const HANDLE file = ::CreateFileW(detail::Win32Path(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
    const DWORD code = ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(file);
    return code;
}

}  // namespace

StagingFolder::~StagingFolder() { Remove(); }

bool StagingFolder::Create(const std::string& parent, std::string& error) {
    Remove();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = parent + TemporaryName("stage");
        if (::CreateDirectoryW(detail::Win32Path(candidate).c_str(), nullptr)) {
            path_ = candidate + "/";
            return true;
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            error = "Cannot create the folder " + candidate + ": " + SystemReason(code);
            return false;
        }
    }
    error = "Cannot create a temporary folder in " + parent + ": " + SystemReason(ERROR_ALREADY_EXISTS);
    return false;
}

bool StagingFolder::Publish(const std::string& target, const std::vector<std::string>& names,
                            std::string& error) {
    const std::string folder = detail::WithSeparator(target);
    if (!DirectoryExists(target)) {
        // A new application folder appears in one rename, whole. A folder is never replaced: if
        // one of that name appeared meanwhile, the rename fails and nothing is touched.
        if (!::MoveFileExW(detail::Win32Path(WithoutSeparator(path_)).c_str(),
                           detail::Win32Path(WithoutSeparator(target)).c_str(), MOVEFILE_WRITE_THROUGH)) {
            error = "Cannot create the folder " + target + ": " + SystemReason(::GetLastError());
            return false;
        }
        path_.clear();
        return true;
    }

    // An existing folder takes the files one by one; what they replace waits in the staging folder
    // until every file is in, so that a failure can put everything back.
    const std::string replaced = path_ + ".replaced/";
    struct Move {
        std::string from, to;
    };
    std::vector<Move> done;
    auto fail = [&](const std::string& path, const std::string& reason) {
        error = "Cannot write " + path + ": " + reason;
        for (auto it = done.rbegin(); it != done.rend(); ++it) Rename(it->to, it->from);
        return false;
    };
    auto move = [&](const std::string& from, const std::string& to, const std::string& blamed) {
        if (!Rename(from, to)) return fail(blamed, SystemReason(::GetLastError()));
        done.push_back({from, to});
        return true;
    };
    for (const std::string& name : names) {
        const std::string destination = folder + name;
        // Windows has no error code of its own for this; the rename would only say "access denied".
        if (DirectoryExists(destination)) return fail(destination, "A folder has this name");
        if (PathExists(destination)) {
            if (!DirectoryExists(replaced) && !::CreateDirectoryW(detail::Win32Path(replaced).c_str(), nullptr))
                return fail(destination, SystemReason(::GetLastError()));
            if (!move(destination, replaced + name, destination)) return false;
        }
        if (!move(path_ + name, destination, destination)) return false;
    }
    Remove();
    return true;
}

bool StagingFolder::Flush(std::string& error) {
    // Windows has no flush of a whole file system that a program without administrator rights may
    // call, so each file of the package is flushed on its own.
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(detail::Win32Path(path_ + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        error = Reason(path_, ::GetLastError());
        return false;
    }
    DWORD code = ERROR_SUCCESS;
    std::string failed;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = path_ + Utf8FromWide(entry.cFileName);
        code = FlushFile(path);
        if (code != ERROR_SUCCESS) failed = path;
    } while (code == ERROR_SUCCESS && ::FindNextFileW(find, &entry));
    ::FindClose(find);
    if (code == ERROR_SUCCESS) return true;
    error = Reason(failed, code);
    return false;
}

void StagingFolder::Remove() {
    if (path_.empty()) return;
    // A folder that cannot be removed now goes with the next run's leftovers.
    detail::RemoveTree(detail::Win32Path(WithoutSeparator(path_)));
    path_.clear();
}

}  // namespace platform
