// Package store benchmark: the real window, shown on the offscreen platform so that painting costs
// count, storing a descriptor and its modules (from the Download click to the folder handed to the
// desktop), against the curl command-line tool fetching the descriptor and the same modules one
// after another in one process. Prints the medians and the ratio ours/curl beside its target, with
// "-- MISSED" after a figure that misses it.
//
// Usage:
//   store_bench
//       The standard sets: 41 modules of 64 KiB against `curl -0`; then the CPU the program uses
//       while one module trickles in at 16 KB/s (waiting must cost nothing).
//   store_bench --modules N --size BYTES --runs R --per-module
//       N modules of BYTES against `curl -0` (HTTP/1.0: a new connection for every file), printed
//       as the cost of one module.
//   store_bench --modules N --size BYTES --runs R --synced
//       N modules of BYTES, from the first request to the folder handed to the desktop (when the
//       launcher is called), against `curl -0` followed by `sync -f` on the same files, one process
//       each: the cost of a package that is on disk when it is reported stored.
//   store_bench --modules N --size BYTES --runs R --link LATENCY_PROXY [--one-way MS]
//       N modules of BYTES, both clients going through LATENCY_PROXY (a link with a round trip of
//       2 x MS, default 25) to a server that keeps connections open, against plain curl (HTTP/1.1,
//       reusing its connection from file to file). No warm-up run: the link's delay dominates.
//
// The server runs in a child process and the proxy in a process of its own, so neither side's
// figures include them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QDeadlineTimer>
#include <QTimer>
#include <QWindow>

#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/handoff/ui_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/qt_widget.h"
#include "support/http_server.h"
#include "support/keep_alive_server.h"
#include "window/Unit2.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kTrickleSize = 80 * 1024;  // 5 s at 16 KB/s
constexpr int kRunLimitMs = 180000;                 // one run of the window, before it counts as failed

struct Set {
    int modules = 41;  // the main module and its siblings
    std::uint64_t moduleSize = 64 * 1024;
    int runs = 5;
    bool perModule = false;
    bool synced = false;  // curl followed by `sync -f`
    std::string proxy;  // the latency proxy's path; empty for a direct connection
    int oneWayMs = 25;
    bool standard = true;  // also the trickle figure
};

// Files are named main.cod, then mod-1.cod ... mod-(N-1).cod.
std::string ModuleName(int index) { return index == 0 ? "main.cod" : "mod-" + std::to_string(index) + ".cod"; }

// A module body begins like a real COD module, so that a check of the start of a module passes.
std::string ModuleBody(std::uint64_t size) {
    std::string body = "\xDE\xC0\xFF\xFF";
    while (body.size() < size) body += static_cast<char>('a' + body.size() % 26);
    body.resize(size);
    return body;
}

std::string Descriptor(const Set& set) {
    std::string text = "MIDlet-Name: Bench\r\nRIM-COD-URL: main.cod\r\n";
    for (int i = 1; i < set.modules; ++i) {
        text += "RIM-COD-URL-" + std::to_string(i) + ": " + ModuleName(i) + "\r\n";
    }
    return text;
}

template <typename Server>
void ServeFiles(Server& server, const Set& set, const auto& serveText) {
    serveText(server, "/app/bench.jad", Descriptor(set));
    const std::string body = ModuleBody(set.moduleSize);
    for (int i = 0; i < set.modules; ++i) serveText(server, "/app/" + ModuleName(i), body);
}

// Serves the benchmark's files until the parent closes the pipe; returns the port.
std::uint16_t StartServer(const Set& set, pid_t& child) {
    int toParent[2], fromParent[2];
    if (::pipe2(toParent, O_CLOEXEC) != 0 || ::pipe2(fromParent, O_CLOEXEC) != 0) std::exit(1);
    child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        ::close(fromParent[1]);
        const auto serve = [&](auto& server) {
            const std::uint16_t port = server.port();
            if (::write(toParent[1], &port, sizeof port) != sizeof port) ::_exit(1);
            char byte;
            while (::read(fromParent[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        };
        if (!set.proxy.empty()) {
            bench::KeepAliveServer server;
            ServeFiles(server, set, [](auto& s, const std::string& path, std::string body) { s.on(path, body); });
            serve(server);
        }
        testsupport::HttpServer server;
        ServeFiles(server, set, [](auto& s, const std::string& path, std::string body) {
            s.on(path, testsupport::Reply::ok(std::move(body)));
        });
        server.on("/slow/slow.jad", testsupport::Reply::ok("MIDlet-Name: Slow\r\nRIM-COD-URL: slow.cod\r\n"));
        testsupport::Reply slow = testsupport::Reply::ok(ModuleBody(kTrickleSize));
        slow.trickleBytes = 1600;
        slow.trickleInterval = std::chrono::milliseconds(100);
        server.on("/slow/slow.cod", slow);
        serve(server);
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    std::uint16_t port = 0;
    if (::read(toParent[0], &port, sizeof port) != sizeof port) std::exit(1);
    // The write end stays open for the parent's lifetime; the child ends when it closes.
    return port;
}

// Starts the latency proxy in front of `targetPort`; returns the proxy's port. The proxy ends when
// `stopFd`, its standard input, is closed.
std::uint16_t StartProxy(const Set& set, std::uint16_t targetPort, pid_t& pid, int& stopFd) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string port = std::to_string(targetPort), oneWay = std::to_string(set.oneWayMs);
    std::string program = set.proxy;
    char* argv[] = {program.data(), port.data(), oneWay.data(), nullptr};
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "store_bench: cannot start %s\n", program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stopFd = input[1];

    std::string line;
    char c;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(output[0]);
    const long proxyPort = std::strtol(line.c_str(), nullptr, 10);
    if (proxyPort <= 0 || proxyPort > 65535) {
        std::fprintf(stderr, "store_bench: %s did not report its port\n", program.c_str());
        std::exit(1);
    }
    return static_cast<std::uint16_t>(proxyPort);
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
    explicit Window(platform::ui::Application& app) : window(app) {}
    shell::Tfrmmain window;
};

// Shows the window and handles events until it is on screen and has painted once, as a user's
// window would be before the click.
void ShowWindow(platform::ui::Application& app, shell::Tfrmmain& window) {
    window.Show();
    const QWidget& widget = platform::ui::detail::WidgetOf(window);
    QDeadlineTimer deadline(5000);
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && !deadline.hasExpired()) {
        app.ProcessMessages();
    }
    if (!widget.windowHandle() || !widget.windowHandle()->isExposed()) {
        std::fprintf(stderr, "store_bench: the window was not shown\n");
        std::exit(1);
    }
    app.ProcessMessages();
}

// One run of the window: click, then handle events until the folder is handed over.
// The time is taken in the launcher seam, as the folder is handed over; the click sends the first
// request.
double StoreWithWindow(platform::ui::Application& app, const std::string& url, bool& opened) {
    opened = false;
    Clock::time_point handedOver;
    platform::SetLauncher([&](const std::string&) {
        handedOver = Clock::now();
        opened = true;
    });
    Window w(app);
    ShowWindow(app, w.window);
    w.window.theurl.SetText(url);
    QDeadlineTimer deadline(kRunLimitMs);
    QTimer wake;
    wake.start(200);
    const auto start = Clock::now();
    w.window.btngrabClick();
    while (!opened && !w.window.Idle() && !deadline.hasExpired()) {
        app.WaitForMessages();
    }
    const auto elapsed = handedOver - start;
    if (!opened) {
        std::fprintf(stderr, "store_bench: the run failed:\n");
        for (const auto& line : w.window.cods.Lines()) std::fprintf(stderr, "  %s\n", line.c_str());
        std::exit(1);
    }
    while (!w.window.Idle()) app.WaitForMessages();
    return Seconds(elapsed);
}

// Runs `args` as one process and waits for it; exits the benchmark when it fails.
void RunProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "store_bench: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "store_bench: %s failed\n", argv[0]);
        std::exit(1);
    }
}

// `http10`: curl -0, which opens a new connection for every file; otherwise curl's defaults
// (HTTP/1.1), which keep one connection open from file to file. `synced`: then `sync -f` on the
// files curl wrote.
double StoreWithCurl(const Set& set, const std::string& base, const fs::path& folder, bool http10) {
    std::vector<std::string> args = {"curl", "-s", "--fail"};
    if (http10) args.push_back("-0");
    std::vector<std::string> files;
    const auto add = [&](const std::string& name) {
        files.push_back((folder / name).string());
        args.push_back("-o");
        args.push_back(files.back());
        args.push_back(base + name);
    };
    add("bench.jad");
    for (int i = 0; i < set.modules; ++i) add(ModuleName(i));
    files.insert(files.begin(), {"sync", "-f"});

    const auto start = Clock::now();
    RunProcess(std::move(args));
    if (set.synced) RunProcess(std::move(files));
    return Seconds(Clock::now() - start);
}

// Every module is there with the bytes served; then the folder is removed for the next run.
void CheckAndRemove(const Set& set, const fs::path& folder) {
    const std::string expected = ModuleBody(set.moduleSize);
    for (int i = 0; i < set.modules; ++i) {
        const fs::path file = folder / ModuleName(i);
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in || bytes != expected) {
            std::fprintf(stderr, "store_bench: %s is missing or differs from what was served\n", file.c_str());
            std::exit(1);
        }
    }
    fs::remove_all(folder);
}

std::string SizeText(std::uint64_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " B";
}

// Prints one figure; `missed` adds the marker that scripts/bench looks for.
void Report(const std::string& line, bool missed) {
    std::printf("%s%s\n", line.c_str(), missed ? "  -- MISSED" : "");
    std::fflush(stdout);
}

std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void RunSet(platform::ui::Application& app, const Set& set, const std::string& origin, const fs::path& work) {
    const bool overLink = !set.proxy.empty();
    const auto runOurs = [&] {
        bool opened = false;
        const double seconds = StoreWithWindow(app, origin + "/app/bench.jad", opened);
        CheckAndRemove(set, work / "Bench");
        return seconds;
    };
    const auto runCurl = [&] {
        fs::create_directories(work / "curl");
        const double seconds = StoreWithCurl(set, origin + "/app/", work / "curl", !overLink);
        CheckAndRemove(set, work / "curl");
        return seconds;
    };
    if (!overLink) {
        // One untimed run each first, so that neither side pays for a cold start.
        runOurs();
        runCurl();
    }
    std::vector<double> ours, theirs;
    for (int run = 0; run < set.runs; ++run) {
        // Swap who goes first every other run, so that drift on the machine is shared.
        if (run % 2 == 0) {
            ours.push_back(runOurs());
            theirs.push_back(runCurl());
        } else {
            theirs.push_back(runCurl());
            ours.push_back(runOurs());
        }
    }
    const double o = Median(ours), c = Median(theirs), ratio = o / c;
    const std::string files = Format("1+%d x %s", set.modules - 1, SizeText(set.moduleSize).c_str());
    if (overLink) {
        constexpr double kTarget = 1.05;
        Report(Format("%d ms link, store %s: ours %.2f s, curl %.2f s (HTTP/1.1, one connection reused), "
                      "ratio %.2f (target <= %.2f)",
                      2 * set.oneWayMs, files.c_str(), o, c, ratio, kTarget),
               ratio > kTarget);
    } else if (set.synced) {
        constexpr double kTarget = 1.2;
        Report(Format("store %s, on disk: ours %.3f s (first request to folder handed over), curl -0 + sync -f "
                      "%.3f s, ratio %.2f (target <= %.2f)",
                      files.c_str(), o, c, ratio, kTarget),
               ratio > kTarget);
    } else if (set.perModule) {
        constexpr double kTarget = 1.2;
        Report(Format("store %s, per module: ours %.3f ms, curl -0 %.3f ms (a connection per file), "
                      "ratio %.2f (target <= %.2f)",
                      files.c_str(), 1000 * o / set.modules, 1000 * c / set.modules, ratio, kTarget),
               ratio > kTarget);
    } else {
        constexpr double kTarget = 1.15;
        Report(Format("store %s: ours %.3f s, curl %.3f s, ratio %.2f (target <= %.2f)", files.c_str(), o, c,
                      ratio, kTarget),
               ratio > kTarget);
    }
    std::fprintf(stderr, "    runs (s): ours");
    for (double s : ours) std::fprintf(stderr, " %.3f", s);
    std::fprintf(stderr, "; curl");
    for (double s : theirs) std::fprintf(stderr, " %.3f", s);
    std::fprintf(stderr, "\n");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: store_bench [--modules N --size BYTES --runs R (--per-module | --synced | --link PROXY "
                 "[--one-way MS])]\n");
    return 2;
}

bool ParseArguments(int argc, char** argv, Set& set) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--per-module") {
            set.perModule = true;
            continue;
        }
        if (option == "--synced") {
            set.synced = true;
            set.standard = false;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (option == "--modules") set.modules = std::atoi(value);
        else if (option == "--size") set.moduleSize = std::strtoull(value, nullptr, 10);
        else if (option == "--runs") set.runs = std::atoi(value);
        else if (option == "--link") set.proxy = value;
        else if (option == "--one-way") set.oneWayMs = std::atoi(value);
        else return false;
        set.standard = false;
    }
    return set.modules >= 1 && set.moduleSize >= 4 && set.runs >= 1 && set.oneWayMs >= 0 &&
           int{set.perModule} + int{set.synced} + int{!set.proxy.empty()} <= 1;
}

}  // namespace

int main(int argc, char** argv) {
    Set set;
    if (!ParseArguments(argc, argv, set)) return Usage();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pid_t server = 0;
    const std::uint16_t serverPort = StartServer(set, server);
    pid_t proxy = 0;
    int proxyStop = -1;
    const std::uint16_t port = set.proxy.empty() ? serverPort : StartProxy(set, serverPort, proxy, proxyStop);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    const fs::path work = fs::temp_directory_path() / ("ota-store-bench-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    platform::SetProgramFolder(work.string());

    platform::ui::Application app(argc, argv);
    platform::UiQueue::Instance().SetWakeHook(app.MakeWaker([] { platform::UiQueue::Instance().Pump(); }));
    RunSet(app, set, origin, work);

    if (set.standard) {
        // Waiting for a slow module: the CPU the whole program uses over the wall time.
        bool opened = false;
        const double cpuBefore = CpuSeconds();
        const double wall = StoreWithWindow(app, origin + "/slow/slow.jad", opened);
        const double cpu = CpuSeconds() - cpuBefore;
        Report(Format("trickle 80 KB at 16 KB/s: %.2f s wall, %.3f s CPU, %.2f %% (target <= 2 %%)", wall, cpu,
                      100.0 * cpu / wall),
               100.0 * cpu / wall > 2.0);
    }

    fs::remove_all(work);
    if (proxy != 0) {
        ::close(proxyStop);  // end of its input: the proxy stops by itself
        ::waitpid(proxy, nullptr, 0);
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 0;
}
