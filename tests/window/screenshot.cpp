// Draws the window after a finished download of a small demo application and saves it as PNG.
//
//   screenshot <output.png>      (run with QT_QPA_PLATFORM=offscreen)
//
// The application is served from a loopback server and stored in a fresh folder under /tmp, which
// is removed again afterwards; nothing is opened on the desktop.
#include <QDeadlineTimer>
#include <QPixmap>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/handoff/ui_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/qt_widget.h"
#include "support/http_server.h"
#include "window/Unit2.h"

namespace {

// Module files of a plausible size: the bytes a COD module begins with, then contents that look
// like nothing in particular.
std::string ModuleBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    bytes.replace(0, 4, "\xDE\xC0\xFF\xFF");
    return bytes;
}

// The demo application: a descriptor and three modules.
void ServeDemo(testsupport::HttpServer& server) {
    server.on("/apps/PocketWeather.jad",
              testsupport::Reply::ok("MIDlet-Name: Pocket Weather\r\n"
                                     "MIDlet-Version: 2.1.0\r\n"
                                     "MIDlet-Vendor: Example Software\r\n"
                                     "MIDlet-Description: Forecasts for five days, with radar maps\r\n"
                                     "RIM-COD-URL: PocketWeather.cod\r\n"
                                     "RIM-COD-URL-1: PocketWeather-1.cod\r\n"
                                     "RIM-COD-URL-2: PocketWeather-2.cod\r\n"));
    server.on("/apps/PocketWeather.cod", testsupport::Reply::ok(ModuleBytes(48 * 1024 + 300, 1)));
    server.on("/apps/PocketWeather-1.cod", testsupport::Reply::ok(ModuleBytes(37 * 1024 + 100, 2)));
    server.on("/apps/PocketWeather-2.cod", testsupport::Reply::ok(ModuleBytes(21 * 1024 + 700, 3)));
}

// Downloads the demo in the window and saves the window once the run is over and its list is on
// screen. Returns the exit status.
int Screenshot(platform::ui::Application& application, const std::string& output) {
    testsupport::HttpServer server;
    ServeDemo(server);
    shell::Tfrmmain window(application);
    window.Show();
    application.ProcessMessages();

    window.theurl.SetText(server.url("/apps/PocketWeather.jad"));
    platform::ui::detail::WidgetOf(window.btngrab).click();

    QDeadlineTimer deadline(30000);
    QTimer wake;  // lets the wait below look at the deadline even when nothing else happens
    wake.start(100);
    // The list shows its lines at most once a frame: wait for the last one to be on screen too.
    const QPlainTextEdit& list = platform::ui::detail::WidgetOf(window.cods);
    const auto listShown = [&] {
        return list.document()->blockCount() == window.cods.Count() &&
               list.document()->lastBlock().text().toStdString() == window.cods.Line(window.cods.Count() - 1);
    };
    while (!(window.Idle() && listShown()) && !deadline.hasExpired())
        application.WaitForMessages();
    application.ProcessMessages();

    if (!window.Idle()) {
        std::fprintf(stderr, "the download did not finish in time\n");
    } else if (window.HasError()) {
        std::fprintf(stderr, "the download failed:\n");
        for (const std::string& line : window.cods.Lines()) std::fprintf(stderr, "  %s\n", line.c_str());
    } else if (!platform::ui::detail::WidgetOf(window).grab().save(QString::fromStdString(output), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
    } else {
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];

    char folderTemplate[] = "/tmp/ota-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderTemplate;

    int result = 1;
    {
        platform::ui::Application application(argc, argv);
        platform::UiQueue::Instance().SetWakeHook(
            application.MakeWaker([] { platform::UiQueue::Instance().Pump(); }));
        platform::SetProgramFolder(folder.string() + "/");
        platform::SetLauncher([](const std::string&) {});
        result = Screenshot(application, output);
        platform::SetLauncher({});
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
