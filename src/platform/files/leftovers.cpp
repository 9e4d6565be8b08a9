#include "platform/files/leftovers.h"

#include "platform/files/file_calls.h"
#include "platform/files/folder_lock.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/files/publish_journal.h"
#include "platform/files/shown_path.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".ota-";

// The staging folders whose journal this process has refused and named already: a batch run
// sweeps the folder once for each package, and a refusal is told once.
bool FirstRefusal(const std::string& staging) {
    static std::mutex mutex;
    static std::set<std::string> named;
    const std::lock_guard lock(mutex);
    return named.insert(staging).second;
}

// A staging folder whose owner has ended: an interrupted publish is finished, anything else goes.
// Returns the line that names a refused journal, or "" when there is nothing to tell.
std::string RemoveStagingFolder(const std::string& folder) {
    if (!PathExists(folder + detail::kJournalName)) {
        file_calls::RemoveTree(folder);
        return {};
    }
    if (detail::RecoverPublish(folder) != detail::Recovery::kRefused || !FirstRefusal(folder)) return {};
    return PathFailure(FailureKind::kCannotFinishPublish, folder,
                       "its journal is not one this program writes, so the folder is left as it is")
        .Text();
}

}  // namespace

namespace detail {

// The prefix, a number of up to ten digits and a dash. Anything else is someone else's, such as a
// user's ".ota-notes".
bool IsTemporaryName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(kPrefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && digits <= 10 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits > 0 && digits <= 10 && digits < name.size() && name[digits] == '-';
}

}  // namespace detail

std::string TemporaryName(const std::string& kind) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".ota-%lu-%012llx.%s", file_calls::CurrentProcessId(),
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL), kind.c_str());
    return name;
}

std::vector<std::string> RemoveLeftovers(const std::string& folder) {
    std::vector<std::string> refused;
    const std::string base = detail::WithSeparator(folder);
    for (const std::string& name : file_calls::FolderEntries(base)) {
        // The lock file of the folder's turn is not of that shape: it is removed by its holder, and
        // one left by a killed holder is taken over by the next.
        if (!detail::IsTemporaryName(name)) continue;
        const std::string path = base + name;
        // What cannot be removed now is tried again by the next run. The program makes nothing
        // but real folders and regular files: a link of such a name, whatever it leads to, or a
        // FIFO or a device, is someone else's and stays as it is.
        if (IsRealFolder(path)) {
            if (!LockIsFree(path + "/" + kLockFileName)) continue;
            if (std::string line = RemoveStagingFolder(path + "/"); !line.empty()) refused.push_back(std::move(line));
        } else if (IsPlainFile(path) && LockIsFree(path)) {
            file_calls::RemoveFile(path);
        }
    }
    return refused;
}

}  // namespace platform
