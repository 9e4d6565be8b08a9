// Starts the program: the command line first, then either the batch mode, which needs no display,
// or the application object, its title, the main window and the event loop. On Windows this file
// is built twice: as the windowed ota-downloader.exe, and as its console companion
// ota-downloader.com (OTA_CONSOLE_COMPANION), which runs every command itself and hands only the
// window to the .exe.
#include "app/batch_options.h"
#include "app/command_line.h"
#include "cli/batch.h"
#include "cli/verify.h"
#include "platform/desktop/arguments.h"
#include "platform/desktop/console_text.h"
#include "platform/desktop/end_requests.h"
#include "platform/desktop/user_folders.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"
#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/text/decode.h"
#include "platform/ui/application.h"
#include "serve/serve.h"
#include "window/Unit2.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

#ifndef OTA_CONSOLE_COMPANION
int RunWindow(const std::string& program, int argc, char** argv, const std::string& url) {
    // Started from a shell with no desktop (over ssh, in a container), the program says what it
    // needs and what works without it.
    if (const std::string missing = platform::ui::Application::MissingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "%s: cannot open the window: %s; --batch, --verify and --serve need none\n", program.c_str(),
                     missing.c_str());
        return 1;
    }
    platform::ui::Application application(argc, argv);
    // The downloaders' events wake the event loop, wherever it waits.
    platform::UiQueue::Instance().SetWakeHook(application.MakeWaker([] { platform::UiQueue::Instance().Pump(); }));
    application.SetTitle("Blackberry OTA Downloader");
    application.SetDesktopEntry("io.github.otadownloader.OtaDownloader");
    // An installed copy, or a portable one that cannot write beside itself, stores packages in the
    // user's download folder.
    platform::SetFallbackFolder(platform::UserDownloadFolder());
    shell::Tfrmmain frmmain(application);
    // Asked from outside to end (SIGTERM, SIGHUP, Ctrl+C), the window closes as if the user closed
    // it: a run under way stops and leaves its folder as it was.
    platform::WatchEndRequests(application.MakeWaker([&frmmain] { frmmain.Close(); }));
    frmmain.Show();
    if (!url.empty()) {
        // As if the address had been typed and Enter pressed (a link opened with the program).
        frmmain.theurl.SetText(url);
        frmmain.btngrabClick();
    }
    const int status = application.Run();
    platform::StopWatchingEndRequests();
    return status;
}
#endif

// The error may quote an argument, whose control characters are written out.
int UsageError(const std::string& program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), platform::ShownText(error).c_str(),
                 shell::HelpHint(program).c_str());
    return 2;
}

int RunBatch(const std::string& program, const shell::CommandLine& line, const platform::ConsoleText& console) {
    if (!shell::IsUsableOutputFolder(line.output))
        return UsageError(program, "--output " + platform::ShownPath(line.output) + " is not a folder");
    shell::BatchOptions options = shell::FromCommandLine(line);
    // With no address on the command line they come from standard input, never from a person
    // typing at a terminal who was not asked for them. With --find they come from the archive's
    // index, and standard input is left unread.
    const bool found = !options.find.empty();
    std::size_t skipped = 0;
    if (options.urls.empty() && !found && !console.InputIsTerminal()) {
        shell::AddressInput input = shell::ReadAddresses(stdin);
        if (!input.refused.empty()) return UsageError(program, input.refused);
        for (const std::string& line : input.skipped) std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str());
        skipped = input.skipped.size();
        options.urls = std::move(input.urls);
    }
    // A skipped line is an address that was not stored: the run cannot end as a success.
    if (options.urls.empty() && skipped > 0) return 1;
    if (options.urls.empty() && !found) return UsageError(program, "no address given");
    // The run stops through its stop request, promptly and with its folders whole, when asked to end.
    static platform::StopRequest stop;
    platform::WatchEndRequests([] { stop.Raise(); });
    const int status = shell::RunBatch(options, {stdout, stderr, console.ErrorIsTerminal()}, stop);
    return status == 0 && skipped > 0 ? 1 : status;
}

int RunServe(const shell::CommandLine& line) {
    // Without a folder, the one the window stores into.
    platform::SetFallbackFolder(platform::UserDownloadFolder());
    const std::string folder = line.folders.empty() ? platform::StorageFolder() : line.folders.front();
    // Ctrl+C and SIGTERM end the serving: the server stops listening and closes its connections.
    static platform::StopRequest stop;
    platform::WatchEndRequests([] { stop.Raise(); });
    return shell::RunServe({folder, line.port, line.bind}, stdout, stderr, stop);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = "ota-downloader";
    const shell::CommandLine line = shell::ParseCommandLine(platform::ProgramArguments(argc, argv));
    if (line.mode != shell::CommandLine::Mode::Window) platform::UseParentConsole();
    // Text reaches a console as characters; its end, when main returns, writes out the last lines.
    const platform::ConsoleText console;
    switch (line.mode) {
    case shell::CommandLine::Mode::Help:
        std::fputs(shell::UsageText(program).c_str(), stdout);
        return 0;
    case shell::CommandLine::Mode::Version:
        std::fputs(shell::VersionText().c_str(), stdout);
        return 0;
    case shell::CommandLine::Mode::UsageError:
        return UsageError(program, line.error);
    case shell::CommandLine::Mode::Batch:
        return RunBatch(program, line, console);
    case shell::CommandLine::Mode::Verify:
        return shell::RunVerify(line.folders, line.report, stdout, stderr);
    case shell::CommandLine::Mode::Serve:
        return RunServe(line);
    case shell::CommandLine::Mode::Window:
        break;
    }
#ifdef OTA_CONSOLE_COMPANION
    // The console companion hands the window to the windowed program and gives the console back
    // at once, as double-clicking would have started it.
    if (const platform::Result<> started = platform::StartWindowedCompanion(); !started) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), started.failure().Text().c_str());
        return 1;
    }
    return 0;
#else
    return RunWindow(program, argc, argv, line.urls.empty() ? std::string() : line.urls.front());
#endif
}
