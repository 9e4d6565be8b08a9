// The Linux answers for the window tests: the Qt window, libcurl's words for a refused connection,
// and a folder made read-only through its permission bits.
#include "system.h"

#include <unistd.h>

#include "platform/ui/qt/qt_widget.h"

namespace shelltest {

namespace fs = std::filesystem;

bool IsOnScreen(const platform::ui::Form& window) { return platform::ui::detail::WidgetOf(window).isVisible(); }

::testing::Matcher<const std::string&> RefusedReason() { return ::testing::HasSubstr(": connection refused"); }

std::vector<UnwritableFolder> UnwritableFolders(const fs::path& base) {
    std::vector<UnwritableFolder> folders = {{"missing", base / "gone"}};
    if (::geteuid() != 0) {  // the superuser writes through any permission bits
        fs::create_directories(base / "readonly");
        fs::permissions(base / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
        folders.push_back({"read-only", base / "readonly"});
    }
    return folders;
}

}  // namespace shelltest
