#include "platform/desktop/user_folders.h"

#include "platform/text/win32/wide.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

namespace platform {

std::string UserDownloadFolder() {
    // The folder as the user may have moved it (its properties in Explorer), not a guess below the
    // profile folder.
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = Utf8FromWide(path);
    ::CoTaskMemFree(path);  // allocated even when the call fails
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

}  // namespace platform
