#include "platform/desktop/launcher.h"

#include "platform/desktop/qt/desktop_url.h"

#include <QDesktopServices>

#include <mutex>

namespace platform {
namespace {

void OpenWithDefaultHandler(const std::string& target) {
    // Qt starts the handler with an argument list, never through a shell.
    const QUrl url = detail::DesktopUrlFor(target);
    if (url.isValid()) QDesktopServices::openUrl(url);
}

std::mutex launcherMutex;
Launcher current = OpenWithDefaultHandler;

}  // namespace

void OpenWithDesktop(const std::string& target) {
    Launcher launcher;
    {
        std::lock_guard lock(launcherMutex);
        launcher = current;
    }
    // Opening a page or a folder is a courtesy nothing depends on: whatever goes wrong is dropped,
    // and an exception must not leave through an event handler, which Qt cannot carry it through.
    try {
        launcher(target);
    } catch (...) {
    }
}

Launcher SetLauncher(Launcher replacement) {
    std::lock_guard lock(launcherMutex);
    Launcher previous = std::move(current);
    current = replacement ? std::move(replacement) : Launcher(OpenWithDefaultHandler);
    return previous;
}

}  // namespace platform
