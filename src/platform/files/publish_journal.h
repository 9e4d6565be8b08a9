// The record that makes a publish into an existing folder survive an interruption.
//
// Before the first rename, the staging folder receives a journal: the target folder, the files of
// the target that leave it (replaced or no longer part of the package) and the files that come in.
// Then every leaving file moves into the staging folder's ".ota-old" folder, every new file moves
// into the target, and the journal is removed: that removal is the moment the new package is
// stored. A run killed at any point in between leaves a staging folder with a journal and no
// living owner; the next run that sweeps the storage folder finishes the publish (it rolls
// forward) before anything else, so the target ends whole new. Rolling forward needs nothing that
// might be missing: every new file was flushed before the journal was written, and each step
// checks what is already done, so that an interrupted recovery is simply run again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

inline constexpr const char* kJournalName = ".ota-journal";
inline constexpr const char* kDisplacedFolder = ".ota-old/";

struct PublishPlan {
    std::string target;                  // the application folder, ending with a separator
    std::vector<std::string> leaving;    // names in the target that move out
    std::vector<std::string> incoming;   // names in the staging folder that move in
};

std::string JournalBytes(const PublishPlan& plan);
// False when `bytes` is not a whole journal.
bool ReadJournal(std::string_view bytes, PublishPlan& plan);

enum class Recovery {
    kFinished,  // the publish is finished and the staging folder removed
    kLater,     // a step failed now; the next run tries again
    kRefused,   // the journal is not one of a publish: nothing was touched
};

// Finishes the publish that the journal in `staging` (ending with a separator) records, then removes
// the staging folder. A staging folder whose publish cannot be finished now is left as it is: it
// may hold the only copy of a stored file.
//
// A journal is input like any other: someone who can write in the storage folder can plant one.
// It is obeyed only when it describes what a publish leaves (AcceptableJournal); any other is
// refused and its staging folder left alone.
Recovery RecoverPublish(const std::string& staging);

// Whether `plan`, read from the journal in `staging`, is one that a publish writes: its target is
// a folder beside the staging folder (staging folders are made in the folder that holds the
// application folders) and no link; each name is one plain file name; every file it names, where
// it stands now (in the target, in the staging folder, in its ".ota-old"), is a regular file, and
// ".ota-old" is a real folder or absent.
bool AcceptableJournal(const std::string& staging, const PublishPlan& plan);

}  // namespace platform::detail
