// The desktop's own handler behind OpenWithDesktop, one per system (qt/, win32/); the launcher
// seam that tests replace is in launcher.cpp.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

// Whether `target` is a web address ("http://" or "https://", in any case), which goes to the
// handler as it is written; any other target is a local path.
bool IsWebAddress(std::string_view target);

// Hands `target` (as OpenWithDesktop takes it) to the system's default handler for it. Nothing is
// reported; an empty target opens nothing.
void OpenWithSystem(const std::string& target);

}  // namespace platform::detail
