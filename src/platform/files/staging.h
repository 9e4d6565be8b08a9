// A folder in which a run gathers a whole package before any of it reaches the application folder,
// and the move of the gathered files into that folder, all or none.
#pragma once

#include <string>
#include <vector>

namespace platform {

class StagingFolder {
public:
    StagingFolder() = default;
    // Removes the staging folder with whatever is still in it.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Creates a fresh, uniquely named folder in `parent` (which ends with "/"). It sits on the same
    // file system as the application folder beside it, so that publishing only renames.
    bool Create(const std::string& parent, std::string& error);
    // The folder's path, ending with "/".
    const std::string& Path() const { return path_; }

    // Forces everything written in the staging folder to disk, so that no file can take its final
    // name before its bytes are safe. May take a while on a slow disk: call it off the UI thread.
    bool Flush(std::string& error);

    // Moves the files `names` from the staging folder into `target`, replacing files of the same
    // names there; a missing `target` is created. On failure every file already moved is put back
    // and `target` is left as it was; `error` names the path and the reason.
    bool Publish(const std::string& target, const std::vector<std::string>& names, std::string& error);

    void Remove();

private:
    bool PublishAsNewFolder(const std::string& target, std::string& error);
    bool PublishIntoFolder(const std::string& folder, const std::vector<std::string>& names, std::string& error);

    std::string path_;
};

}  // namespace platform
