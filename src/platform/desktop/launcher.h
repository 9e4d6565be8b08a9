// Hands a web address or a folder to the desktop's default handler (browser, file manager).
#pragma once

#include <functional>
#include <string>

namespace platform {

// `target` is an address beginning "http://" or "https://", or a local path in the file system's
// encoding (on Windows UTF-8, a byte that is not UTF-8 counting as Windows-1252). Failures are not
// reported: the desktop may have no handler, and nothing depends on it. On Windows the desktop's handler initialises COM on the calling thread
// (single-threaded apartment) at its first call there, as the shell requires: call it from the UI
// thread, or from a thread that has not joined the multi-threaded apartment.
void OpenWithDesktop(const std::string& target);

using Launcher = std::function<void(const std::string&)>;

// Replaces what OpenWithDesktop does (tests record targets instead of starting a browser) and
// returns the previous launcher. An empty function restores the desktop's handler.
Launcher SetLauncher(Launcher replacement);

}  // namespace platform
