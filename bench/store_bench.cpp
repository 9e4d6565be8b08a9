// Package store benchmark: the real window, offscreen, storing a descriptor with 40 sibling module
// files of 64 KiB (from the Download click to the folder handed to the desktop), against the curl
// command-line tool fetching the descriptor and the 41 files one after another in one process.
// Then the CPU the program uses while one module trickles in at 16 KB/s: waiting must cost nothing.
//
// The server runs in a child process, so neither side's figures include it.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QDeadlineTimer>
#include <QTimer>

#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/ui/application.h"
#include "shell/Unit2.h"
#include "support/http_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kSiblings = 40;
constexpr std::uint64_t kModuleSize = 64 * 1024;
constexpr std::uint64_t kTrickleSize = 80 * 1024;  // 5 s at 16 KB/s

std::string ModuleName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "mod-%02d.cod", index);
    return name;
}

std::string Descriptor() {
    std::string text = "MIDlet-Name: Bench\r\nRIM-COD-URL: main.cod\r\n";
    for (int i = 1; i <= kSiblings; ++i) text += "RIM-COD-URL-" + std::to_string(i) + ": " + ModuleName(i) + "\r\n";
    return text;
}

// Serves the benchmark's files until the parent closes the pipe; returns the port.
std::uint16_t StartServer(pid_t& child) {
    int toParent[2], fromParent[2];
    if (::pipe(toParent) != 0 || ::pipe(fromParent) != 0) std::exit(1);
    child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        ::close(fromParent[1]);
        testsupport::HttpServer server;
        server.on("/app/bench.jad", testsupport::Reply::ok(Descriptor()));
        testsupport::Reply module;
        module.generatedSize = kModuleSize;
        server.on("/app/main.cod", module);
        for (int i = 1; i <= kSiblings; ++i) server.on("/app/" + ModuleName(i), module);
        server.on("/slow/slow.jad", testsupport::Reply::ok("MIDlet-Name: Slow\r\nRIM-COD-URL: slow.cod\r\n"));
        testsupport::Reply slow;
        slow.generatedSize = kTrickleSize;
        slow.trickleBytes = 1600;
        slow.trickleInterval = std::chrono::milliseconds(100);
        server.on("/slow/slow.cod", slow);
        const std::uint16_t port = server.port();
        if (::write(toParent[1], &port, sizeof port) != sizeof port) ::_exit(1);
        char byte;
        while (::read(fromParent[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    std::uint16_t port = 0;
    if (::read(toParent[0], &port, sizeof port) != sizeof port) std::exit(1);
    // The write end stays open for the parent's lifetime; the child ends when it closes.
    return port;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto tv = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return tv(usage.ru_utime) + tv(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Window {
    explicit Window(platform::ui::Application& app) : window(app) { shell::frmmain = &window; }
    shell::Tfrmmain window;
};

// One run of the window: click, then handle events until the folder is handed over.
double StoreWithWindow(platform::ui::Application& app, const std::string& url, bool& opened) {
    opened = false;
    platform::SetLauncher([&](const std::string&) { opened = true; });
    Window w(app);
    w.window.theurl.SetText(url);
    QDeadlineTimer deadline(60000);
    QTimer wake;
    wake.start(200);
    const auto start = Clock::now();
    w.window.btngrabClick();
    while (!opened && !w.window.Idle() && !deadline.hasExpired()) {
        app.WaitForMessages();
    }
    const auto elapsed = Clock::now() - start;
    if (!opened) {
        std::fprintf(stderr, "store_bench: the run failed:\n");
        for (const auto& line : w.window.cods.Lines()) std::fprintf(stderr, "  %s\n", line.c_str());
        std::exit(1);
    }
    while (!w.window.Idle()) app.WaitForMessages();
    return Seconds(elapsed);
}

double StoreWithCurl(const std::string& base, const fs::path& folder) {
    std::vector<std::string> args = {"curl", "-0", "-s", "--fail"};
    const auto add = [&](const std::string& name) {
        args.push_back("-o");
        args.push_back((folder / name).string());
        args.push_back(base + name);
    };
    add("bench.jad");
    add("main.cod");
    for (int i = 1; i <= kSiblings; ++i) add(ModuleName(i));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "store_bench: cannot start curl\n");
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto elapsed = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "store_bench: curl failed\n");
        std::exit(1);
    }
    return Seconds(elapsed);
}

void CheckStored(const fs::path& folder) {
    for (int i = 0; i <= kSiblings; ++i) {
        const fs::path file = folder / (i == 0 ? "main.cod" : ModuleName(i));
        if (!fs::exists(file) || fs::file_size(file) != kModuleSize) {
            std::fprintf(stderr, "store_bench: %s is missing or has the wrong size\n", file.c_str());
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pid_t server = 0;
    const std::uint16_t port = StartServer(server);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    const fs::path work = fs::temp_directory_path() / ("ota-store-bench-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "curl");
    platform::SetProgramFolder(work.string());

    platform::ui::Application app(argc, argv);
    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        bool opened = false;
        ours.push_back(StoreWithWindow(app, origin + "/app/bench.jad", opened));
        CheckStored(work / "Bench");
        fs::remove_all(work / "Bench");

        theirs.push_back(StoreWithCurl(origin + "/app/", work / "curl"));
        CheckStored(work / "curl");
        fs::remove_all(work / "curl");
        fs::create_directories(work / "curl");
    }
    const double ourMedian = Median(ours), curlMedian = Median(theirs);
    std::printf("store 1+%d x 64 KiB: ours %.3f s, curl %.3f s, ratio %.2f (target <= 1.15)\n", kSiblings,
                ourMedian, curlMedian, ourMedian / curlMedian);

    // Waiting for a slow module: the CPU the whole program uses over the wall time.
    bool opened = false;
    const double cpuBefore = CpuSeconds();
    const double wall = StoreWithWindow(app, origin + "/slow/slow.jad", opened);
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf("trickle 80 KB at 16 KB/s: %.2f s wall, %.3f s CPU, %.2f %% (target <= 2 %%)\n", wall, cpu,
                100.0 * cpu / wall);

    fs::remove_all(work);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 0;
}
