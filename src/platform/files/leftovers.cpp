#include "platform/files/leftovers.h"

#include "platform/files/file_calls.h"
#include "platform/files/paths.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace platform {
namespace {

using file_calls::ProcessId;

constexpr std::string_view kPrefix = ".ota-";

// The process id in a name made by TemporaryName, or 0 when the name is not one of ours.
ProcessId OwnerOf(std::string_view name) {
    if (!name.starts_with(kPrefix)) return 0;
    name.remove_prefix(kPrefix.size());
    unsigned long long pid = 0;
    std::size_t digits = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10; ++digits)
        pid = pid * 10 + static_cast<unsigned>(name[digits] - '0');
    if (digits == 0 || digits >= name.size() || name[digits] != '-' || pid > file_calls::MaxProcessId()) return 0;
    return static_cast<ProcessId>(pid);
}

}  // namespace

std::string TemporaryName(const std::string& kind) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".ota-%lu-%012llx.%s", file_calls::CurrentProcessId(),
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL), kind.c_str());
    return name;
}

void RemoveLeftovers(const std::string& folder) {
    const std::string base = detail::WithSeparator(folder);
    for (const std::string& name : file_calls::FolderEntries(base)) {
        const ProcessId owner = OwnerOf(name);
        if (owner == 0 || owner == file_calls::CurrentProcessId() || file_calls::ProcessIsAlive(owner)) continue;
        // What cannot be removed now is tried again by the next run.
        file_calls::RemoveTree(base + name);
    }
}

}  // namespace platform
