#include "platform/files/staging.h"

#include "platform/files/file_calls.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/paths.h"

namespace platform {
namespace {

using file_calls::SystemError;

// The renames of one publication, in order, so that a failure can undo them.
class Moves {
public:
    explicit Moves(std::string& error) : error_(error) {}

    // Renames `from` to `to`; on failure blames `blamed` and undoes every earlier rename.
    bool Move(const std::string& from, const std::string& to, const std::string& blamed) {
        if (const SystemError code = file_calls::RenameReplacing(from, to))
            return Fail(blamed, file_calls::Reason(code));
        done_.push_back({from, to});
        return true;
    }

    bool Fail(const std::string& path, const std::string& reason) {
        error_ = "Cannot write " + path + ": " + reason;
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) file_calls::RenameReplacing(it->to, it->from);
        return false;
    }

private:
    struct Rename {
        std::string from, to;
    };
    std::string& error_;
    std::vector<Rename> done_;
};

}  // namespace

StagingFolder::~StagingFolder() { Remove(); }

bool StagingFolder::Create(const std::string& parent, std::string& error) {
    Remove();
    SystemError code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = parent + TemporaryName("stage");
        code = file_calls::MakeFolder(candidate);
        if (code == 0) {
            path_ = candidate + "/";
            return true;
        }
        if (!file_calls::NameTaken(code)) {
            error = "Cannot create the folder " + candidate + ": " + file_calls::Reason(code);
            return false;
        }
    }
    error = "Cannot create a temporary folder in " + parent + ": " + file_calls::Reason(code);
    return false;
}

bool StagingFolder::Publish(const std::string& target, const std::vector<std::string>& names,
                            std::string& error) {
    if (!DirectoryExists(target)) return PublishAsNewFolder(target, error);
    return PublishIntoFolder(detail::WithSeparator(target), names, error);
}

bool StagingFolder::PublishAsNewFolder(const std::string& target, std::string& error) {
    // A new application folder appears in one rename, whole. A folder is never replaced: if one of
    // that name appeared meanwhile, the rename fails and nothing is touched.
    if (const SystemError code = file_calls::RenameFolder(path_.substr(0, path_.size() - 1), target)) {
        error = "Cannot create the folder " + target + ": " + file_calls::Reason(code);
        return false;
    }
    path_.clear();
    file_calls::SyncFolder(detail::WithSeparator(target) + "..");
    return true;
}

bool StagingFolder::PublishIntoFolder(const std::string& folder, const std::vector<std::string>& names,
                                      std::string& error) {
    // An existing folder takes the files one by one; what they replace waits in the staging folder
    // until every file is in, so that a failure can put everything back.
    const std::string replaced = path_ + ".replaced/";
    Moves moves(error);
    for (const std::string& name : names) {
        const std::string destination = folder + name;
        if (DirectoryExists(destination)) return moves.Fail(destination, file_calls::FolderInTheWay());
        if (PathExists(destination)) {
            if (const SystemError code = file_calls::EnsurePrivateFolder(replaced))
                return moves.Fail(destination, file_calls::Reason(code));
            if (!moves.Move(destination, replaced + name, destination)) return false;
        }
        if (!moves.Move(path_ + name, destination, destination)) return false;
    }
    file_calls::SyncFolder(folder);
    Remove();
    return true;
}

bool StagingFolder::Flush(std::string& error) {
    std::string blamed;
    const SystemError code = file_calls::FlushFolder(path_, blamed);
    if (code == 0) return true;
    error = "Cannot write " + blamed + ": " + file_calls::Reason(code);
    return false;
}

void StagingFolder::Remove() {
    if (path_.empty()) return;
    // A folder that cannot be removed now goes with the next run's leftovers.
    file_calls::RemoveTree(path_);
    path_.clear();
}

}  // namespace platform
