// Names for the program's temporary files and folders, and the removal of those a killed run left.
//
// A temporary name carries the process id of the run that made it, so that a later run removes
// only what no living process is still writing.
#pragma once

#include <string>

namespace platform {

// A fresh name, unique with high probability, e.g. ".ota-4711-1f0c93a2b7e4.part" for `kind` "part".
std::string TemporaryName(const std::string& kind);

// Removes from `folder` every temporary file or folder of this program whose process has ended.
void RemoveLeftovers(const std::string& folder);

}  // namespace platform
