// Names for the program's temporary files and folders, and the removal of those a killed run left.
//
// A temporary file or folder is alive while its owner holds its lock: a writer locks its temporary
// file, a run locks a file in its staging folder for the folder's whole life. The system drops a
// lock when its holder ends, so a free lock means a dead owner, in whatever pid namespace or on
// whatever machine it ran. The process id in a name only keeps names of runs apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A fresh name, unique with high probability, e.g. ".ota-4711-1f0c93a2b7e4.part" for `kind` "part".
std::string TemporaryName(const std::string& kind);

// Removes from `folder` every temporary file or folder of this program whose owner has ended. A
// staging folder of an interrupted publish is not removed but finished first (publish_journal.h),
// so that no stored file loses its only copy. Only real folders and regular files count: a link,
// a junction, a FIFO or a device with a name of that shape is someone else's and stays, and so
// does whatever it leads to. Call it while holding the folder's FolderLock.
//
// Returns a line for each staging folder whose journal was refused (one that does not describe
// a publish into `folder`), the first time this process finds it; the caller shows them.
std::vector<std::string> RemoveLeftovers(const std::string& folder);

namespace detail {
// Whether `name` has the shape that TemporaryName gives.
bool IsTemporaryName(std::string_view name);
}  // namespace detail

}  // namespace platform
