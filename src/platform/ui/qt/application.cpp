#include "platform/ui/application.h"

#include "platform/ui/fonts.h"
#include "platform/ui/qt/qt_widget.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <atomic>

namespace platform::ui {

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
