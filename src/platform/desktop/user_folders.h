// Folders the desktop keeps for the user.
#pragma once

#include <string>

namespace platform {

// The user's download folder as the desktop names it (on Linux the XDG download directory, usually
// ~/Downloads, in the file system's encoding; on Windows the Downloads known folder, in UTF-8 with
// "/" as the separator). Empty when the desktop names none.
std::string UserDownloadFolder();

}  // namespace platform
