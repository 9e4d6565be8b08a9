#include "retrieval/stored_module.h"

#include "platform/files/folders.h"

namespace retrieval {

std::string CheckStoredModule(const ModuleExpectation& expected, const std::string& path) {
    std::string bytes;
    if (platform::DirectoryExists(path) || !platform::ReadWholeFile(path, bytes)) return "missing";
    ModuleCheck check(expected);
    check.Feed(bytes.data(), bytes.size());
    return check.Finish();
}

}  // namespace retrieval
