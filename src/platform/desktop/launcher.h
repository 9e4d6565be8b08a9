// Hands a web address or a folder to the desktop's default handler (browser, file manager).
#pragma once

#include <functional>
#include <string>

namespace platform {

// `target` is an address beginning "http://" or "https://", or a local path in the file system's
// encoding. Failures are not reported: the desktop may have no handler, and nothing depends on it.
void OpenWithDesktop(const std::string& target);

using Launcher = std::function<void(const std::string&)>;

// Replaces what OpenWithDesktop does (tests record targets instead of starting a browser) and
// returns the previous launcher. An empty function restores the desktop's handler.
Launcher SetLauncher(Launcher replacement);

}  // namespace platform
