// The desktop's own handler behind OpenWithDesktop, one per system (qt/, win32/); the launcher
// seam that tests replace is in launcher.cpp.
#pragma once

#include <string>

namespace platform::detail {

// Hands `target` (as OpenWithDesktop takes it) to the system's default handler for it. Nothing is
// reported; an empty target opens nothing.
void OpenWithSystem(const std::string& target);

}  // namespace platform::detail
