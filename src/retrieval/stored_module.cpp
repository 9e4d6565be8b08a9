#include "retrieval/stored_module.h"

#include "platform/files/folders.h"

namespace retrieval {

std::string CheckStoredModule(const ModuleExpectation& expected, const std::string& path) {
    std::int64_t size = 0;
    return CheckStoredModule(expected, path, size);
}

std::string CheckStoredModule(const ModuleExpectation& expected, const std::string& path, std::int64_t& size) {
    size = 0;
    std::string bytes;
    if (platform::DirectoryExists(path) || !platform::ReadWholeFile(path, bytes)) return "missing";
    size = static_cast<std::int64_t>(bytes.size());
    ModuleCheck check(expected);
    check.Feed(bytes.data(), bytes.size());
    return check.Finish();
}

}  // namespace retrieval
