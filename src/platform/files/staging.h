// A folder in which a run gathers a whole package before any of it reaches the application folder,
// and the move of the gathered files into that folder, all or none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure/result.h"

namespace platform {

namespace detail {
class DeferredFlush;
}

class StagingFolder {
public:
    // Called with 0 before a publish into an existing folder changes anything, then with 1, 2, ...
    // after each of its steps: a test can stop or end the process at every one of them.
    using PublishStepHook = std::function<void(int step)>;

    explicit StagingFolder(PublishStepHook publishStep = {});
    // Removes the staging folder with whatever is still in it.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Creates a fresh, uniquely named folder in `parent` (which ends with "/"). It sits on the same
    // file system as the application folder beside it, so that publishing only renames. The folder
    // holds a lock for as long as this object owns it, which tells other runs that it is alive.
    // Call it while holding the parent's FolderLock, which the removal of leftovers takes too.
    Result<> Create(const std::string& parent);
    // The folder's path, ending with "/".
    const std::string& Path() const { return path_; }

    // Writes the file `name` into the staging folder in one piece. A file committed into the
    // folder, by this or by an AtomicFile on any thread, is flushed by Flush (deferred_flush.h):
    // the writer does not wait for the disk.
    Result<> Write(const std::string& name, std::string_view bytes);

    // Makes the staging folder safe to publish: forces every file committed into it to disk, then
    // its names. Only this run's files are flushed, so no other program's writes are waited for.
    // May take a while on a slow disk: call it off the UI thread.
    Result<> Flush();

    // Moves the files `names` from the staging folder into `target`, replacing files of the same
    // names there, and takes the files `stale` (of an earlier package, no longer part of this one)
    // out of `target`; a missing `target` is created. All or none: on failure every file already
    // moved is put back and `target` is left as it was; the failure names the path and the reason. An
    // interruption is finished by the next run's RemoveLeftovers (publish_journal.h). Call it while
    // holding the parent's FolderLock.
    Result<> Publish(const std::string& target, const std::vector<std::string>& names,
                     const std::vector<std::string>& stale = {});

    void Remove();

private:
    Result<> PublishAsNewFolder(const std::string& target);
    Result<> PublishIntoFolder(const std::string& folder, const std::vector<std::string>& names,
                               const std::vector<std::string>& stale);
    void ReleaseLock();

    std::string path_;
    std::intptr_t lock_ = -1;
    std::unique_ptr<detail::DeferredFlush> deferred_;
    PublishStepHook publishStep_;
};

}  // namespace platform
