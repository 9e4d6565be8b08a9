#include "platform/ui/application.h"

#include "platform/net/ui_queue.h"
#include "platform/ui/fonts.h"

#include <QEventLoop>
#include <QMetaObject>

namespace platform::ui {

Application::Application(int& argc, char** argv)
    : app_(argc, argv), wakePending_(std::make_shared<std::atomic<bool>>(false)) {
    LoadFonts();
    QApplication::setFont(DefaultFont());

    // A worker's queued call must wake the event loop wherever it waits. A burst of calls posts
    // only one wake; the flag is cleared before pumping so that a call queued during the pump
    // posts a fresh one.
    std::shared_ptr<std::atomic<bool>> pending = wakePending_;
    UiQueue::instance().setWakeHook([pending] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || pending->exchange(true)) return;
        QMetaObject::invokeMethod(
            app,
            [pending] {
                pending->store(false);
                UiQueue::instance().pump();
            },
            Qt::QueuedConnection);
    });
}

Application::~Application() { UiQueue::instance().setWakeHook({}); }

// The application name rather than the display name: on X11 Qt appends a display name to every
// window caption, and the window's caption is the shell's to choose.
void Application::SetTitle(const std::string& utf8) {
    QCoreApplication::setApplicationName(QString::fromStdString(utf8));
}

std::string Application::Title() const { return QCoreApplication::applicationName().toStdString(); }

int Application::Run() {
    if (terminated_) return 0;
    return QApplication::exec();
}

void Application::Terminate() {
    terminated_ = true;
    QCoreApplication::quit();
}

void Application::ProcessMessages() { QCoreApplication::processEvents(); }

void Application::WaitForMessages() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

}  // namespace platform::ui
