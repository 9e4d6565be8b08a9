// The Windows answers for the window tests: the Win32 window, and the words for a refused connection.
#include "system.h"

#include <windows.h>

#include "platform/ui/win32/win32_widget.h"

namespace shelltest {

bool IsOnScreen(const platform::ui::Form& window) {
    return ::IsWindowVisible(platform::ui::detail::HwndOf(window)) != FALSE;
}

::testing::Matcher<const std::string&> RefusedReason() { return ::testing::HasSubstr(": connection refused"); }

// A folder's read-only attribute does not stop files being made in it, so only a missing folder
// is unwritable here.
std::vector<UnwritableFolder> UnwritableFolders(const std::filesystem::path& base) { return {{"missing", base / "gone"}}; }

}  // namespace shelltest
