#include "platform/files/leftovers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".ota-";

// The process id in a name made by TemporaryName, or 0 when the name is not one of ours.
pid_t OwnerOf(std::string_view name) {
    if (!name.starts_with(kPrefix)) return 0;
    name.remove_prefix(kPrefix.size());
    pid_t pid = 0;
    std::size_t digits = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10; ++digits)
        pid = pid * 10 + (name[digits] - '0');
    if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
    return pid;
}

bool ProcessIsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string TemporaryName(const std::string& kind) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".ota-%ld-%012llx.%s", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL), kind.c_str());
    return name;
}

void RemoveLeftovers(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const pid_t owner = OwnerOf(entry.path().filename().native());
        if (owner <= 0 || owner == ::getpid() || ProcessIsAlive(owner)) continue;
        std::error_code ignored;  // what cannot be removed now is tried again by the next run
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace platform
