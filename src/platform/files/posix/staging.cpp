#include "platform/files/staging.h"

#include "platform/files/folders.h"
#include "platform/files/leftovers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Reason(const std::string& path, int errnum) {
    return "Cannot write " + path + ": " + std::strerror(errnum);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes the renames in `folder` durable.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

StagingFolder::~StagingFolder() { Remove(); }

bool StagingFolder::Create(const std::string& parent, std::string& error) {
    Remove();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = parent + TemporaryName("stage");
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            path_ = candidate + "/";
            return true;
        }
        if (errno != EEXIST) {
            error = "Cannot create the folder " + candidate + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "Cannot create a temporary folder in " + parent + ": " + std::strerror(EEXIST);
    return false;
}

bool StagingFolder::Publish(const std::string& target, const std::vector<std::string>& names,
                            std::string& error) {
    const std::string folder = target.ends_with('/') ? target : target + "/";
    if (!DirectoryExists(target)) {
        // A new application folder appears in one rename, whole.
        if (::rename(path_.substr(0, path_.size() - 1).c_str(), target.c_str()) != 0) {
            error = "Cannot create the folder " + target + ": " + std::strerror(errno);
            return false;
        }
        path_.clear();
        SyncFolder(folder + "..");
        return true;
    }

    // An existing folder takes the files one by one; what they replace waits in the staging folder
    // until every file is in, so that a failure can put everything back.
    const std::string replaced = path_ + ".replaced/";
    struct Move {
        std::string from, to;
    };
    std::vector<Move> done;
    auto fail = [&](const std::string& path, int errnum) {
        error = Reason(path, errnum);
        for (auto it = done.rbegin(); it != done.rend(); ++it) ::rename(it->to.c_str(), it->from.c_str());
        return false;
    };
    auto move = [&](const std::string& from, const std::string& to, const std::string& blamed) {
        if (::rename(from.c_str(), to.c_str()) != 0) return fail(blamed, errno);
        done.push_back({from, to});
        return true;
    };
    for (const std::string& name : names) {
        const std::string destination = folder + name;
        if (DirectoryExists(destination)) return fail(destination, EISDIR);
        if (Exists(destination)) {
            if (!Exists(replaced) && ::mkdir(replaced.c_str(), 0700) != 0) return fail(destination, errno);
            if (!move(destination, replaced + name, destination)) return false;
        }
        if (!move(path_ + name, destination, destination)) return false;
    }
    SyncFolder(folder);
    Remove();
    return true;
}

bool StagingFolder::Flush(std::string& error) {
    // One flush of the file system for the whole package: far cheaper than one per file.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        error = "Cannot write " + path_ + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

void StagingFolder::Remove() {
    if (path_.empty()) return;
    std::error_code ignored;  // a folder that cannot be removed now goes with the next run's leftovers
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

}  // namespace platform
