#include "platform/files/leftovers.h"

#include "platform/files/file_calls.h"
#include "platform/files/folder_lock.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/files/publish_journal.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".ota-";

// Whether `name` has the shape TemporaryName gives: the prefix, a number of up to ten digits and a
// dash. Anything else is someone else's, such as a user's ".ota-notes".
bool IsTemporaryName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(kPrefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && digits <= 10 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits > 0 && digits <= 10 && digits < name.size() && name[digits] == '-';
}

// A staging folder whose owner has ended: an interrupted publish is finished, anything else goes.
void RemoveStagingFolder(const std::string& folder) {
    if (PathExists(folder + detail::kJournalName)) {
        detail::RecoverPublish(folder);
        return;
    }
    file_calls::RemoveTree(folder);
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
        // The lock file of the folder's turn is not of that shape: it is removed by its holder, and
        // one left by a killed holder is taken over by the next.
        if (!IsTemporaryName(name)) continue;
        const std::string path = base + name;
        // What cannot be removed now is tried again by the next run.
        if (DirectoryExists(path)) {
            if (LockIsFree(path + "/" + kLockFileName)) RemoveStagingFolder(path + "/");
        } else if (LockIsFree(path)) {
            file_calls::RemoveTree(path);
        }
    }
}

}  // namespace platform
