#include "platform/desktop/launcher.h"

#include "platform/desktop/system_opener.h"
#include "platform/text/ascii.h"

#include <mutex>

namespace platform {
namespace {

std::mutex launcherMutex;
Launcher current = detail::OpenWithSystem;

}  // namespace

bool detail::IsWebAddress(std::string_view target) {
    return StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://");
}

void OpenWithDesktop(const std::string& target) {
    Launcher launcher;
    {
        std::lock_guard lock(launcherMutex);
        launcher = current;
    }
    // Opening a page or a folder is a courtesy nothing depends on: whatever goes wrong is dropped,
    // and an exception must not leave through an event handler or a window procedure, neither of
    // which can carry it.
    try {
        launcher(target);
    } catch (...) {
    }
}

Launcher SetLauncher(Launcher replacement) {
    std::lock_guard lock(launcherMutex);
    Launcher previous = std::move(current);
    current = replacement ? std::move(replacement) : Launcher(detail::OpenWithSystem);
    return previous;
}

}  // namespace platform
