#include "store/stored_module.h"

#include "platform/files/folders.h"
#include "platform/files/read_only_file.h"

namespace retrieval {

std::string CheckStoredModule(const ModuleExpectation& expected, const std::string& path) {
    std::int64_t size = 0;
    return CheckStoredModule(expected, path, size);
}

std::string CheckStoredModule(const ModuleExpectation& expected, const std::string& path, std::int64_t& size) {
    size = -1;
    if (platform::DirectoryExists(path)) return "missing";
    // Checked as it is read, never held whole: a module may be as large as the downloader takes.
    ModuleCheck check(expected);
    std::int64_t read = 0;
    const platform::ReadResult result = platform::ReadRegularFileInPieces(
        path, static_cast<std::size_t>(kLargestModule), [&](const char* data, std::size_t n) {
            check.Feed(data, n);
            read += static_cast<std::int64_t>(n);
        });
    if (result.problem == platform::ReadProblem::kTooLarge) return kTooLargeForAModule;
    if (!result.Ok()) return platform::ProblemWords(result);
    size = read;
    return check.Finish();
}

}  // namespace retrieval
