/*
 * Decides where the program stores its folders and wraps the system calls for listing and creating
 * them. StorageFolder builds on ProgramFolder and on the two settings below, which start empty,
 * meaning not set. Setters pass their folder through WithSeparator, because callers append names
 * directly.
 */
#include "platform/files/folders.h"

#include "platform/files/file_calls.h"
#include "platform/files/paths.h"
#include "platform/files/shown_path.h"

#include <algorithm>

namespace platform {

const char kPortableMarker[] = OTA_PORTABLE_MARKER;

namespace {

std::string& ProgramFolderOverride() {
    static std::string folder;
    return folder;
}

std::string& FallbackFolder() {
    static std::string folder;
    return folder;
}

// Creates `folder` and whatever folders above it are missing. A folder that cannot be made is
// reported when the run writes into it.
void CreateFolders(const std::string& folder) {
    const std::string_view separators = file_calls::Separators();
    // The search starts at 1 so that a leading separator is not taken for a folder: "/a/b/" makes
    // "/a", then "/a/b". Result codes are ignored, as levels that already exist are expected.
    for (std::size_t end = folder.find_first_of(separators, 1); end != std::string::npos;
         end = folder.find_first_of(separators, end + 1)) {
        file_calls::MakeFolder(folder.substr(0, end));
    }
    file_calls::MakeFolder(folder);
}

}  // namespace

std::string ProgramFolder() {
    if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
    const std::string folder = file_calls::ExecutableFolder();
    return folder.empty() ? "./" : folder;
}

void SetProgramFolder(std::string folder) { ProgramFolderOverride() = detail::WithSeparator(std::move(folder)); }

std::string StorageFolder() {
    const std::string program = ProgramFolder();
    if (PathExists(program + kPortableMarker) && file_calls::CanWriteIn(program)) return program;
    const std::string& fallback = FallbackFolder();
    // Without a fallback the program folder is returned even when it is not writable or has no
    // marker.
    if (fallback.empty()) return program;
    CreateFolders(fallback);
    return fallback;
}

void SetFallbackFolder(std::string folder) { FallbackFolder() = detail::WithSeparator(std::move(folder)); }

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names = file_calls::FolderEntries(folder);
    // The system lists entries in no promised order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Result<> CreateFolder(const std::string& path) {
    // Missing parents are not created here, unlike in CreateFolders, and a failure is reported.
    const file_calls::SystemError code = file_calls::MakeFolder(path);
    if (code == 0) return {};
    return PathFailure(FailureKind::kCannotCreateFolder, path, file_calls::Reason(code));
}

}  // namespace platform
