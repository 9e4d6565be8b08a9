/*
 * Streams a stored file through a ModuleCheck and turns the first obstacle, be it the path, the
 * read or the content, into a Failure.
 */
#include "store/stored_module.h"

#include "platform/files/folders.h"
#include "platform/files/read_only_file.h"
#include "platform/files/shown_path.h"

namespace retrieval {

platform::Result<> CheckStoredModule(const ModuleExpectation& expected, const std::string& path) {
    std::int64_t size = 0;
    return CheckStoredModule(expected, path, size);
}

platform::Result<> CheckStoredModule(const ModuleExpectation& expected, const std::string& path, std::int64_t& size) {
    // Stays -1 on every return before the whole file has been read, even if some pieces had
    // arrived.
    size = -1;
    // A folder at this path counts as kMissing, decided before a read is tried.
    if (platform::DirectoryExists(path)) return platform::PathFailure(platform::FailureKind::kMissing, path, {});
    // Checked as it is read, never held whole: a module may be as large as the downloader takes.
    ModuleCheck check(expected);
    std::int64_t read = 0;
    platform::Result<> result = platform::ReadRegularFileInPieces(
        path, static_cast<std::size_t>(kLargestModule), [&](const char* data, std::size_t n) {
            check.Feed(data, n);
            read += static_cast<std::int64_t>(n);
        });
    if (!result) {
        platform::Failure failure = std::move(result).failure();
        if (failure.kind == platform::FailureKind::kFileTooLarge) failure.words = kTooLargeForAModule;
        return failure;
    }
    // Set ahead of the verdict, so a file that fails the check still reports its length.
    size = read;
    if (std::string why = check.Finish(); !why.empty())
        return platform::PathFailure(platform::FailureKind::kNotAsDescribed, path, std::move(why));
    return {};
}

}  // namespace retrieval
