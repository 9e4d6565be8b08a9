#include "platform/ui/application.h"

#include "platform/ui/fonts.h"
#include "platform/ui/qt/qt_widget.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

namespace platform::ui {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether QT_QPA_PLATFORM names a platform that needs no display server (offscreen, minimal, vnc,
// linuxfb, eglfs...): Qt is then left to try it. It may list several, separated by ";", each with
// options after a ":".
bool AsksForAPlatformWithoutDisplay() {
    const char* value = std::getenv("QT_QPA_PLATFORM");
    if (value == nullptr) return false;
    std::string_view list = value;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(';'), list.size());
        const std::string_view name = list.substr(0, std::min(list.substr(0, end).find(':'), end));
        if (!name.empty() && name != "xcb" && !name.starts_with("wayland")) return true;
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

}  // namespace

std::string Application::MissingDisplay() {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || AsksForAPlatformWithoutDisplay()) return {};
    return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

struct Application::Toolkit {
    Toolkit(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
};

Application::Application(int& argc, char** argv) : toolkit_(std::make_unique<Toolkit>(argc, argv)) {
    LoadFonts();
    QApplication::setFont(detail::DefaultFont());
}

Application::~Application() = default;

// The wake must reach the event loop wherever it waits. A burst of calls posts only one event; the
// flag is cleared before `onWake` runs so that a call made meanwhile posts a fresh one.
std::function<void()> Application::MakeWaker(std::function<void()> onWake) {
    auto pending = std::make_shared<std::atomic<bool>>(false);
    auto wake = std::make_shared<std::function<void()>>(std::move(onWake));
    return [pending, wake] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || pending->exchange(true)) return;
        QMetaObject::invokeMethod(
            app,
            [pending, wake] {
                pending->store(false);
                (*wake)();
            },
            Qt::QueuedConnection);
    };
}

// The application name rather than the display name: on X11 Qt appends a display name to every
// window caption, and the window's caption is the shell's to choose. X11 also carries the
// application name as the class in every window's WM_CLASS, which the desktop entry's
// StartupWMClass names so that docks match the window to the entry and its icon.
void Application::SetTitle(const std::string& utf8) {
    QCoreApplication::setApplicationName(QString::fromStdString(utf8));
}

void Application::SetDesktopEntry(const std::string& name) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(name));
}

std::string Application::Title() const { return QCoreApplication::applicationName().toStdString(); }

int Application::Run() { return QApplication::exec(); }

void Application::ProcessMessages() { QCoreApplication::processEvents(); }

void Application::WaitForMessages() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

}  // namespace platform::ui
