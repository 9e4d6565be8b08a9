// Starts the program: the application object, its title, the main window, and the event loop.
#include "platform/desktop/user_folders.h"
#include "platform/files/folders.h"
#include "platform/net/ui_queue.h"
#include "platform/ui/application.h"
#include "shell/Unit2.h"

int main(int argc, char** argv) {
    platform::ui::Application application(argc, argv);
    // The downloaders' events wake the event loop, wherever it waits.
    platform::UiQueue::instance().setWakeHook(application.MakeWaker([] { platform::UiQueue::instance().pump(); }));
    application.SetTitle("Blackberry OTA Downloader");
    // A copy installed where it cannot write stores packages in the user's download folder.
    platform::SetFallbackFolder(platform::UserDownloadFolder());
    shell::Tfrmmain window(application);
    shell::frmmain = &window;
    window.Show();
    return application.Run();
}
