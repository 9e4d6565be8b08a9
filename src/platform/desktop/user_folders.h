// Folders the desktop keeps for the user.
#pragma once

#include <string>

namespace platform {

// The user's download folder as the desktop names it (on Linux the XDG download directory, usually
// ~/Downloads), in the file system's encoding.
std::string UserDownloadFolder();

}  // namespace platform
