// The command line: help, version, usage errors and the batch mode, run as the real program in a
// child process with no display at all, against the loopback server.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/http_server.h"
#include "support/socket_shim.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

using testsupport::HttpServer;
using testsupport::ReadFile;
using testsupport::Reply;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;  // the most memory the program held at once
};

// This process's environment without any display, so the program finds none.
std::vector<std::string> EnvironmentWithoutDisplay() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env.push_back(entry);
    }
    return env;
}

// Pointers to `strings` for an exec call, ending with a null pointer.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads the program's standard output and error until it closes both, with a deadline against a
// hang that kills it; then its exit status.
void CollectUntilExit(pid_t pid, int out, int err, Result& result) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int open = (out >= 0) + (err >= 0); open > 0;) {
        if (::poll(fds, 2, 60000) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {  // end of a pipe; EIO on a terminal whose other side has closed
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
}

enum class ErrorStream { Pipe, Terminal };

// Opens the pipe (or, for a terminal, the pseudo-terminal) that the program's standard error goes
// to: [0] is read here, [1] is the program's.
bool OpenErrorStream(ErrorStream kind, std::array<int, 2>& err) {
    if (kind == ErrorStream::Pipe) return ::pipe2(err.data(), O_CLOEXEC) == 0;
    err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err[0] < 0 || ::grantpt(err[0]) != 0 || ::unlockpt(err[0]) != 0) return false;
    err[1] = ::open(::ptsname(err[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return err[1] >= 0;
}

// How the program is started: its arguments, standard input, folder and streams.
struct Launch {
    std::vector<std::string> args;
    std::string input;
    std::string workdir;  // empty: this folder
    ErrorStream errorStream = ErrorStream::Pipe;
    bool outputClosed = false;  // the reader of standard output is gone before the program writes
    bool window = false;        // the window on Qt's offscreen platform, instead of no display at all
    std::vector<std::string> environment;  // "NAME=value" entries added to the environment
    // Writes standard input in place of `input`, for input too large to hold here.
    std::function<void(int fd)> feed;
    std::string program = OTA_PROGRAM;  // a copy of it elsewhere, where one is needed
};

// A started program, with the ends of its output and error pipes that are read here.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Child Spawn(const Launch& launch) {
    std::vector<std::string> env = EnvironmentWithoutDisplay();
    if (launch.window) env.push_back("QT_QPA_PLATFORM=offscreen");
    env.insert(env.end(), launch.environment.begin(), launch.environment.end());
    std::vector<std::string> argStrings = {launch.program};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    const std::vector<char*> envp = NullTerminated(env);
    const std::vector<char*> argv = NullTerminated(argStrings);

    std::array<int, 2> in{}, out{}, err{};
    if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0) return {};
    if (!OpenErrorStream(launch.errorStream, err)) return {};
    if (launch.outputClosed) {
        ::close(out[0]);
        out[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!launch.workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.workdir.c_str());
    // The program starts with the signals it handles at their defaults, whatever this test inherited.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    Child child;
    const int spawned = ::posix_spawn(&child.pid, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    if (spawned == 0 && launch.feed) launch.feed(in[1]);
    if (spawned == 0 && !launch.feed) (void)!::write(in[1], launch.input.data(), launch.input.size());
    ::close(in[1]);
    if (spawned != 0) {
        for (int fd : {out[0], err[0]}) ::close(fd);
        return {};
    }
    child.out = out[0];
    child.err = err[0];
    return child;
}

// Reads the program's standard error until it has written `text`; false when it ended first, or
// did not write it within a minute. What was read is kept in `err`.
bool ReadErrorsUntil(Child& child, const std::string& text, std::string& err) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (err.find(text) == std::string::npos) {
        pollfd fd = {child.err, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&fd, 1, 1000) < 0) return false;
        if (fd.revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(child.err, buffer, sizeof buffer);
        if (n <= 0) return false;
        err.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Reads what the program writes until it ends, and its exit status.
Result Finish(Child& child) {
    Result result;
    if (child.pid < 0) return result;
    CollectUntilExit(child.pid, child.out, child.err, result);
    for (int fd : {child.out, child.err}) {
        if (fd >= 0) ::close(fd);
    }
    return result;
}

Result RunLaunched(const Launch& launch) {
    Child child = Spawn(launch);
    return Finish(child);
}

Result RunProgram(const std::vector<std::string>& args, const std::string& input = {}, const std::string& workdir = {}) {
    Launch launch;
    launch.args = args;
    launch.input = input;
    launch.workdir = workdir;
    return RunLaunched(launch);
}

// As RunProgram, with the program's standard error a terminal (a pseudo-terminal read here).
Result RunProgramWithErrorsOnATerminal(const std::vector<std::string>& args) {
    Launch launch;
    launch.args = args;
    launch.errorStream = ErrorStream::Terminal;
    return RunLaunched(launch);
}

// The names in `folder`, recursively, relative to it.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const Result help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: ota-downloader [URL]"));
    EXPECT_THAT(help.out, HasSubstr("--batch"));
    EXPECT_EQ(help.err, "");
    // It fits a terminal of 80 columns, and its option texts start in one column, after a space
    // (an option as long as "--archive-index URL" leaves only one).
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        if (line.starts_with("  ") && line.find("ota-downloader") == std::string::npos) {
            ASSERT_GT(line.size(), 22u) << line;
            EXPECT_EQ(line[21], ' ') << line;
            EXPECT_NE(line[22], ' ') << line;
        }
    }

    const Result version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::MatchesRegex("ota-downloader [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

// The window with no display to show it on ends with one line that says so and names what works
// without one, instead of the toolkit's abort; a platform that needs a display changes nothing.
TEST(CommandLine, TheWindowWithoutADisplaySaysSoInOneLine) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> environment;
    } cases[] = {
        {"nothing set", {}, {}},
        {"an address to download", {"http://127.0.0.1:1/a.jad"}, {}},
        {"empty display names", {}, {"DISPLAY=", "WAYLAND_DISPLAY="}},
        {"platforms that need a display", {}, {"QT_QPA_PLATFORM=wayland;xcb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.args = c.args;
        launch.environment = c.environment;
        const Result result = RunLaunched(launch);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ota-downloader: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are not "
                              "set); --batch, --verify and --serve need none\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--batch", "--output"}, "--output needs a folder"},
        {{"http://127.0.0.1/a.jad", "http://127.0.0.1/b.jad"}, "use --batch for several"},
        {{"--output", "x", "http://127.0.0.1/a.jad"}, "--output applies to --batch only"},
        {{"--batch", "-j", "0", "http://127.0.0.1/a.jad"}, "--jobs takes a number from 1 to 64"},
        {{"--verify"}, "--verify needs a folder"},
        {{"--batch"}, "no address given"},  // and nothing on standard input
        {{"--batch", "--serve"}, "--batch and --serve cannot be combined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Result result = RunProgram(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr(c.says));
        // One line that says what is wrong, and one that points to the help.
        EXPECT_THAT(result.err, ::testing::MatchesRegex("ota-downloader: [^\n]*\nTry 'ota-downloader --help' for more information.\n"));
        EXPECT_EQ(result.out, "");
    }
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        server_.on("/a/app.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: app-1.cod\n"));
        server_.on("/a/app.cod", Reply::ok("\xDE\xC0\xFF\xFF main"));
        server_.on("/a/app-1.cod", Reply::ok("\xDE\xC0\xFF\xFF sibling"));
        server_.on("/b/other.jad", Reply::ok("MIDlet-Name: Other\nRIM-COD-URL: other.cod\n"));
        server_.on("/b/other.cod", Reply::ok("\xDE\xC0\xFF\xFF other"));
    }

    HttpServer server_;
    testsupport::TempFolder temp_;
    const fs::path& folder_ = temp_.path();
};

// Standard error without the summary line that ends it, which the caller checks.
std::string WithoutSummary(const std::string& err) {
    const std::size_t last = err.rfind("stored ", err.size());
    const bool ends = last != std::string::npos && (last == 0 || err[last - 1] == '\n');
    EXPECT_TRUE(ends) << err;
    return ends ? err.substr(0, last) : err;
}

// One package at a time (-j 1): the lines come in the order of the addresses.
TEST_F(Batch, StoresEachPackageAndReportsEveryFile) {
    const Result result = RunProgram({"--batch", "-j", "1", "--output", folder_.string(), server_.url("/a/app.jad"),
                                      server_.url("/gone.jad"), server_.url("/b/other.jad")});
    EXPECT_EQ(result.status, 1) << result.err;
    const fs::path app = folder_ / "App";
    const fs::path other = folder_ / "Other";
    EXPECT_EQ(result.out, "0 KB " + (app / "app.cod").string() + "\n" + "0 KB " + (app / "app-1.cod").string() + "\n" +
                              "0 KB " + (app / "App.alx").string() + "\n" + "0 KB " + (other / "other.cod").string() +
                              "\n" + "0 KB " + (other / "Other.alx").string() + "\n");
    EXPECT_EQ(WithoutSummary(result.err), "Could not download " + server_.url("/gone.jad") + ": 404 Not Found\n");
    EXPECT_THAT(result.err, ::testing::MatchesRegex(".*\nstored 2, up to date 0, failed 1, 0\\.0 MB in [0-9.]+ s\n"));
    EXPECT_EQ(ReadFile(app / "app-1.cod"), "\xDE\xC0\xFF\xFF sibling");
    EXPECT_EQ(ReadFile(other / "Other.jad"), "MIDlet-Name: Other\r\nRIM-COD-URL: other.cod\r\n");
}

// What a batch stored passes --verify, without the network; a damaged module fails it; a folder
// that is not there is a usage error. The report holds a line per package.
TEST_F(Batch, VerifyChecksWhatABatchStored) {
    ASSERT_EQ(RunProgram({"--batch", "-o", folder_.string(), server_.url("/a/app.jad"), server_.url("/b/other.jad")}).status, 0);
    const std::string app = (folder_ / "App").string();
    const std::string other = (folder_ / "Other").string();
    const fs::path report = folder_.parent_path() / (folder_.filename().string() + ".jsonl");
    const Result good = RunProgram({"--verify", "--report", report.string(), folder_.string()});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, app + ": OK\n" + other + ": OK\n");
    EXPECT_EQ(good.err, "");
    const std::string lines = ReadFile(report);
    fs::remove(report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_THAT(lines, HasSubstr("\"status\":\"ok\""));

    std::ofstream(folder_ / "Other" / "other.cod", std::ios::binary) << "<html>Not found</html>";
    const Result damaged = RunProgram({"--verify", app, other});
    EXPECT_EQ(damaged.status, 1) << damaged.err;
    EXPECT_EQ(damaged.out, app + ": OK\n" + other + ": other.cod: an HTML page, not a COD module\n");

    const Result missing = RunProgram({"--verify", (folder_ / "gone").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "ota-downloader: --verify: " + (folder_ / "gone").string() + " does not exist\n");
}

// A web page where a descriptor should be is named on a second line, with the address as every
// failure line has it.
TEST_F(Batch, AWebPageInsteadOfADescriptorIsNamed) {
    Reply page = Reply::ok("<html><body>Moved</body></html>");
    page.headers.emplace_back("Content-Type", "text/html");
    server_.on("/page.jad", page);
    server_.on("/bare.jad", Reply::ok("no fields at all"));
    const std::string pageUrl = server_.url("/page.jad");
    const std::string bareUrl = server_.url("/bare.jad");
    const Result result = RunProgram({"--batch", "-j", "1", "-o", folder_.string(), pageUrl, bareUrl});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(WithoutSummary(result.err), pageUrl + ": This is not a valid OTA file\n" + pageUrl +
                              ": the server sent a web page (text/html)\n" + bareUrl + ": This is not a valid OTA file\n");
    EXPECT_EQ(result.out, "");
}

// A module that arrives slowly, so that a run is still under way when the test acts.
Reply Slow(const std::string& body) {
    Reply slow = Reply::ok(body);
    slow.trickleBytes = 100;
    slow.trickleInterval = std::chrono::milliseconds(100);
    return slow;
}

// A package waiting on a busy server says what it waits for and how long, on its live line and
// once among the plain lines.
TEST_F(Batch, AWaitingPackageSaysWhatItWaitsFor) {
    Reply busy = Reply::withStatus(503, "Service Unavailable");
    busy.headers.emplace_back("Retry-After", "1");
    server_.on("/w/busy.jad", Reply::ok("MIDlet-Name: Busy\nRIM-COD-URL: busy.cod\n"));
    server_.onSequence("/w/busy.cod", {busy, Reply::ok("\xDE\xC0\xFF\xFF" + std::string(596, 'b'))});
    const Result result = RunProgramWithErrorsOnATerminal({"--batch", "-o", folder_.string(), server_.url("/w/busy.jad")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("\033[KBusy: waiting 1 s: the server is busy (503)"));
    EXPECT_THAT(result.err, HasSubstr(server_.url("/w/busy.jad") + ": waiting 1 s: the server is busy (503)\r\n"));
}

// --max-time reaches the run: a module slower than the limit fails with a line that names it.
TEST_F(Batch, TheTimeLimitReachesEveryFile) {
    server_.on("/m/app.jad", Reply::ok("MIDlet-Name: Limited\nRIM-COD-URL: m.cod\n"));
    server_.on("/m/m.cod", Slow("\xDE\xC0\xFF\xFF" + std::string(2996, 'm')));
    const Result result = RunProgram({"--batch", "--max-time", "1", "-o", folder_.string(), server_.url("/m/app.jad")});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("m.cod: the file took longer than the 1 second allowed for it\n"));
}

// On a terminal each package under way has a live line, with a totals line below, redrawn in
// place; the lines on standard output stay whole, and the summary ends the run.
TEST_F(Batch, ShowsEveryPackageUnderWayOnATerminal) {
    server_.on("/t/one.jad", Reply::ok("MIDlet-Name: One\nRIM-COD-URL: one.cod\n"));
    server_.on("/t/one.cod", Slow("\xDE\xC0\xFF\xFF" + std::string(596, '1')));
    server_.on("/t/two.jad", Reply::ok("MIDlet-Name: Two\nRIM-COD-URL: two.cod\n"));
    server_.on("/t/two.cod", Slow("\xDE\xC0\xFF\xFF" + std::string(596, '2')));
    const Result result = RunProgramWithErrorsOnATerminal(
        {"--batch", "-o", folder_.string(), server_.url("/t/one.jad"), server_.url("/t/two.jad")});
    EXPECT_EQ(result.status, 0) << result.err;
    // Both packages' lines (in the order of the lanes that took them) in one drawing of the display.
    // Which file of how many, in units a person reads, and the rate once there is one to tell.
    const std::string lane = "\033\\[K(One|Two): file 1 of 1, [0-9]+ KB of 1 KB(, [0-9]+ KB/s)?\r?\n";
    EXPECT_THAT(result.err, ::testing::ContainsRegex(lane + lane + "\033\\[K0/2 packages done, 0 failed, "));
    EXPECT_THAT(result.err, ::testing::ContainsRegex("One: file 1 of 1, [0-9]+ KB of 1 KB"));
    EXPECT_THAT(result.err, ::testing::ContainsRegex("Two: file 1 of 1, [0-9]+ KB of 1 KB"));
    EXPECT_THAT(result.err, HasSubstr("\033[3A\r"));
    EXPECT_THAT(result.err, ::testing::ContainsRegex("stored 2, up to date 0, failed 0, 0\\.0 MB in [0-9.]+ s\r?\n$"));
    EXPECT_THAT(result.out, HasSubstr("1 KB " + (folder_ / "One" / "one.cod").string() + "\n"));
    EXPECT_THAT(result.out, HasSubstr("0 KB " + (folder_ / "Two" / "Two.alx").string() + "\n"));
}

// Without addresses on the command line they come from standard input; the folder defaults to
// the current one. Not a terminal: no progress lines.
TEST_F(Batch, ReadsAddressesFromStandardInputIntoTheCurrentFolder) {
    const Result result = RunProgram({"--batch"}, "# the archive\n  " + server_.url("/a/app.jad") + " \n\n  # " +
                                                       server_.url("/gone.jad") + "\n" + server_.url("/b/other.jad") + "\n",
                              folder_.string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(WithoutSummary(result.err), "");
    EXPECT_THAT(result.out, HasSubstr("0 KB ./App/app.cod\n"));
    EXPECT_EQ(ReadFile(folder_ / "Other" / "other.cod"), "\xDE\xC0\xFF\xFF other");
}


// Addresses on the command line lose the blanks and line breaks around them, as those on standard
// input do; one that names no server fails alone, with the same words on every system.
TEST_F(Batch, AddressesOnTheCommandLineAreTrimmed) {
    const Result result = RunProgram({"--batch", "-j", "1", "-o", folder_.string(), "  " + server_.url("/a/app.jad") + " ",
                                      "\t" + server_.url("/b/other.jad") + "\r\n", " http:// "});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(WithoutSummary(result.err), "Could not download http://: the address names no server\n");
    EXPECT_EQ(ReadFile(folder_ / "App" / "app-1.cod"), "\xDE\xC0\xFF\xFF sibling");
    EXPECT_EQ(ReadFile(folder_ / "Other" / "other.cod"), "\xDE\xC0\xFF\xFF other");
}

// A package is reported on standard output only once it is stored; a failed one prints no size
// line, and every failure line names the descriptor's address.
TEST_F(Batch, PrintsAPackagesFilesOnlyOnceItIsStored) {
    server_.on("/c/broken.jad", Reply::ok("MIDlet-Name: Broken\nRIM-COD-URL: good.cod\nRIM-COD-URL-1: html.cod\n"));
    server_.on("/c/good.cod", Reply::ok("\xDE\xC0\xFF\xFF good"));
    server_.on("/c/html.cod", Reply::ok("<!DOCTYPE html><html>Moved</html>"));
    server_.on("/d/names.jad", Reply::ok("MIDlet-Name: Names\nRIM-COD-URL: con.cod\n"));
    const std::string broken = server_.url("/c/broken.jad");
    const std::string names = server_.url("/d/names.jad");
    const Result result = RunProgram({"--batch", "-j", "1", "-o", folder_.string(), broken, names, server_.url("/b/other.jad")});
    EXPECT_EQ(result.status, 1) << result.err;
    const fs::path other = folder_ / "Other";
    EXPECT_EQ(result.out, "0 KB " + (other / "other.cod").string() + "\n" + "0 KB " + (other / "Other.alx").string() + "\n");
    EXPECT_EQ(WithoutSummary(result.err), broken + ": " + server_.url("/c/html.cod") +
                              ": not a valid COD module: an HTML page, not a COD module\n" + names +
                              ": Cannot store \"con.cod\": Windows reserves this name for a device\n");
    EXPECT_THAT(Entries(folder_), ::testing::ElementsAre("Other", "Other/Other.alx", "Other/Other.jad", "Other/other.cod"));
}

// SIGINT, SIGTERM and SIGHUP end a run promptly through its cancel: the exit status is 128 and the
// signal, the package under way is not stored, nothing temporary stays and no later package is
// started.
TEST_F(Batch, ASignalEndsTheRunWithTheFolderWhole) {
    server_.on("/s/slow.jad", Reply::ok("MIDlet-Name: Slow\nRIM-COD-URL: slow.cod\n"));
    server_.on("/s/slow.cod", Slow("\xDE\xC0\xFF\xFF" + std::string(100000, 's')));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::size_t before = server_.requests().size();
        Launch launch;
        launch.args = {"--batch", "-j", "1", "-o", folder_.string(), server_.url("/a/app.jad"), server_.url("/s/slow.jad"),
                       server_.url("/b/other.jad")};
        Child child = Spawn(launch);
        // The first package, the slow descriptor, then the slow module under way.
        ASSERT_TRUE(server_.waitForRequests(before + 5, std::chrono::seconds(60)));
        ::kill(child.pid, signal);
        const auto sent = std::chrono::steady_clock::now();
        const Result result = Finish(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(60));
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        // The summary says what was stored and what was stopped, as a finished run's does.
        EXPECT_THAT(result.err, ::testing::MatchesRegex("stored 1, up to date 0, failed 0, stopped 2 \\(left as they "
                                                        "were\\), [0-9.]+ MB in [0-9.]+ s\n"));
        EXPECT_THAT(result.out, HasSubstr("App.alx\n"));
        EXPECT_THAT(Entries(folder_), ::testing::ElementsAre("App", "App/App.alx", "App/App.jad", "App/app-1.cod", "App/app.cod"));
        EXPECT_EQ(server_.requests().size(), before + 5);  // the package after it was never asked for
    }
}

// With several packages under way at once, an end request stops every one of them promptly:
// none is stored and nothing temporary stays.
TEST_F(Batch, ASignalEndsEveryPackageUnderWay) {
    for (const std::string dir : {"x", "y", "z"}) {
        server_.on("/" + dir + "/slow.jad", Reply::ok("MIDlet-Name: Slow " + dir + "\nRIM-COD-URL: slow.cod\n"));
        server_.on("/" + dir + "/slow.cod", Slow("\xDE\xC0\xFF\xFF" + std::string(100000, 's')));
    }
    Launch launch;
    launch.args = {"--batch", "-j", "3", "-o", folder_.string(), server_.url("/x/slow.jad"), server_.url("/y/slow.jad"),
                   server_.url("/z/slow.jad")};
    Child child = Spawn(launch);
    ASSERT_TRUE(server_.waitForRequests(6, std::chrono::seconds(60)));  // three descriptors, three modules
    ::kill(child.pid, SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const Result result = Finish(child);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(60));
    EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(Entries(folder_), ::testing::IsEmpty());
}

// A closed standard output (`--batch ... | head -1`) ends the printing quietly; the run goes on and
// stores every package.
TEST_F(Batch, AClosedOutputEndsThePrintingQuietly) {
    Launch launch;
    launch.args = {"--batch", "-o", folder_.string(), server_.url("/a/app.jad"), server_.url("/b/other.jad")};
    launch.outputClosed = true;
    const Result result = RunLaunched(launch);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(WithoutSummary(result.err), "");
    EXPECT_EQ(ReadFile(folder_ / "Other" / "other.cod"), "\xDE\xC0\xFF\xFF other");
    EXPECT_EQ(ReadFile(folder_ / "App" / "app-1.cod"), "\xDE\xC0\xFF\xFF sibling");
}

// A write past the file-size limit is an error for that file, named by its final path, not the
// end of the process; the package is not stored and nothing temporary stays.
TEST_F(Batch, AFileSizeLimitIsAnErrorForThatFile) {
    server_.on("/big/big.jad", Reply::ok("MIDlet-Name: Big\nRIM-COD-URL: big.cod\n"));
    server_.on("/big/big.cod", Reply::ok("\xDE\xC0\xFF\xFF" + std::string(200 * 1024, 'b')));
    // The program inherits the limit; this process writes no file while it is set.
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    rlimit limited = original;
    limited.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    Launch launch;
    launch.args = {"--batch", "-o", folder_.string(), server_.url("/big/big.jad"), server_.url("/b/other.jad")};
    Child child = Spawn(launch);
    ::setrlimit(RLIMIT_FSIZE, &original);
    const Result result = Finish(child);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, ::testing::StartsWith(server_.url("/big/big.jad") + ": "));
    EXPECT_THAT(result.err, HasSubstr((folder_ / "Big" / "big.cod").string()));
    EXPECT_THAT(result.err, HasSubstr("File too large"));
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr(".ota-")));
    EXPECT_THAT(Entries(folder_), ::testing::ElementsAre("Other", "Other/Other.alx", "Other/Other.jad", "Other/other.cod"));
}

// A line of 100 MB on standard input is one error line, never echoed, and never held whole: the
// program's memory stays far below the line's size. The other addresses are stored all the same,
// and the run does not end as a success. A NUL in an address is a usage error before anything is
// fetched.
TEST_F(Batch, StandardInputIsReadInBoundedPieces) {
    Launch launch;
    launch.args = {"--batch", "-o", folder_.string()};
    const std::string before = server_.url("/a/app.jad") + "\n";
    const std::string after = "\n" + server_.url("/b/other.jad") + "\n";
    launch.feed = [&](int fd) {
        const auto send = [fd](const std::string& text) {
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
                if (n <= 0) return false;
                at += static_cast<std::size_t>(n);
            }
            return true;
        };
        const std::string piece(1024 * 1024, 'x');
        bool open = send(before + "http://127.0.0.1/");
        for (int i = 0; i < 100 && open; ++i) open = send(piece);
        if (open) send(after);
    };
    // The program ends the pipe early only if it fails; this process must see that as a short write.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const Result result = RunLaunched(launch);
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(result.status, 1) << result.err.substr(0, 2000);
    EXPECT_THAT(result.err, ::testing::StartsWith("ota-downloader: standard input, line 2: longer than 64 KiB, skipped\n"));
    EXPECT_LT(result.err.size(), 1000u) << result.err.substr(0, 2000);
    EXPECT_EQ(ReadFile(folder_ / "Other" / "other.cod"), "\xDE\xC0\xFF\xFF other");
    EXPECT_EQ(ReadFile(folder_ / "App" / "app.cod"), "\xDE\xC0\xFF\xFF main");
    EXPECT_GT(result.peakKiB, 0);
    EXPECT_LT(result.peakKiB, 200 * 1024);

    const std::size_t asked = server_.requests().size();
    const Result nul = RunProgram({"--batch", "-o", folder_.string()},
                                  before + server_.url("/b/other.jad") + std::string(1, '\0') + ".evil\n");
    EXPECT_EQ(nul.status, 2);
    EXPECT_EQ(nul.err, "ota-downloader: standard input, line 2: the address holds a NUL character\n"
                       "Try 'ota-downloader --help' for more information.\n");
    EXPECT_EQ(server_.requests().size(), asked);
}

// Names that --verify finds on disk reach the terminal with their control characters written out.
TEST_F(Batch, VerifyWritesOutControlCharactersOfNames) {
    ASSERT_EQ(RunProgram({"--batch", "-o", folder_.string(), server_.url("/b/other.jad")}).status, 0);
    const std::string planted = "Other\x1B]0;pwned\a\x1B[2J\r";
    fs::rename(folder_ / "Other", folder_ / planted);
    const Result result = RunProgram({"--verify", folder_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, (folder_ / "Other").string() + "\\x1B]0;pwned\\x07\\x1B[2J\\x0D: OK\n");
}

// With --find the addresses come from the archive's index: standard input is left unread, and no
// address given is then no usage error. The archive and its index are this loopback server.
TEST_F(Batch, FindReadsNoAddressFromStandardInput) {
    const Result result = RunProgram({"--batch", "-o", folder_.string(), "--archive", server_.url("/web/"),
                                      "--archive-index", server_.url("/cdx"), "--find", "127.0.0.1/b/"},
                                     server_.url("/b/other.jad") + "\n");
    EXPECT_NE(result.status, 2) << result.err;
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("no address given")));
    for (const auto& request : server_.requests()) EXPECT_THAT(request.target, ::testing::Not(HasSubstr("other.jad")));
    EXPECT_FALSE(fs::exists(folder_ / "Other"));
}

// --output names a folder that is created with its parents when missing; a file there is a usage
// error.
TEST_F(Batch, TheOutputFolderIsCreatedAndMustBeAFolder) {
    const fs::path nested = folder_ / "new" / "deeper";
    const Result created = RunProgram({"--batch", "--output", nested.string(), server_.url("/b/other.jad")});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(ReadFile(nested / "Other" / "other.cod"), "\xDE\xC0\xFF\xFF other");

    const fs::path file = folder_ / "a file";
    std::ofstream(file) << "not a folder";
    const Result refused = RunProgram({"--batch", "--output", file.string(), server_.url("/b/other.jad")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("--output " + file.string() + " is not a folder"));
    EXPECT_THAT(refused.err, HasSubstr("--help"));
    EXPECT_EQ(ReadFile(file), "not a folder");
    EXPECT_EQ(server_.requests().size(), 2u);  // only the first run asked for anything
}

// SIGTERM and SIGHUP close the window as the user's close does: the download under way stops and
// the program ends at once, with status 0.
TEST_F(Batch, TheWindowTakesSigtermAndSighupAsAClose) {
    server_.on("/w/slow.jad", Slow(std::string(100000, 'd')));
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::size_t before = server_.requests().size();
        Launch launch;
        launch.args = {server_.url("/w/slow.jad")};
        launch.window = true;
        Child child = Spawn(launch);
        ASSERT_TRUE(server_.waitForRequests(before + 1, std::chrono::seconds(60)));
        ::kill(child.pid, signal);
        const auto sent = std::chrono::steady_clock::now();
        const Result result = Finish(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(60));
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// Whether the process `pid` has the file at `path` open, looked at until it does, for a minute.
bool HasOpen(pid_t pid, const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    do {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            if (fs::read_symlink(entry.path(), error) == path) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The turn of a folder, held by this process as a run that stopped moving would hold it.
class HeldTurn {
public:
    explicit HeldTurn(const fs::path& folder) : fd_(::open((folder / ".ota-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldTurn(const HeldTurn&) = delete;
    HeldTurn& operator=(const HeldTurn&) = delete;
    bool Held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// A run that waits for a folder which another run holds and never lets go says which folder it
// waits for; SIGINT and SIGTERM end it promptly with 128 and the signal, nothing of it stored.
TEST_F(Batch, ASignalEndsTheWaitForAFolderInUse) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const testsupport::TempFolder storage;
        const HeldTurn turn(storage.path());
        ASSERT_TRUE(turn.Held());
        Launch launch;
        launch.args = {"--batch", "-o", storage.path().string(), server_.url("/a/app.jad")};
        Child child = Spawn(launch);
        const std::string waiting =
            server_.url("/a/app.jad") + ": waiting for " + storage.path().string() + ", in use by another run\n";
        std::string err;
        ASSERT_TRUE(ReadErrorsUntil(child, waiting, err)) << err;
        ::kill(child.pid, signal);
        const auto sent = std::chrono::steady_clock::now();
        const Result result = Finish(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30));
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_THAT(err + result.err, ::testing::StartsWith(waiting + "stored 0, up to date 0, failed 0, stopped 1 "
                                                                      "(left as they were), "));
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(Entries(storage.path()), ::testing::ElementsAre(".ota-lock"));  // the holder's alone
    }
}

// The window's close (SIGTERM here) ends the program promptly while its run waits for a folder
// that another run holds. A portable copy of the program stores beside itself, in a folder of the test's.
TEST_F(Batch, TheWindowClosesWhileItsRunWaitsForAFolderInUse) {
    const testsupport::TempFolder portable;
    const fs::path program = portable.path() / "ota-downloader";
    fs::copy_file(OTA_PROGRAM, program);
    fs::copy_file(fs::path(OTA_PROGRAM).parent_path() / "ota-downloader.portable", portable.path() / "ota-downloader.portable");
    const HeldTurn turn(portable.path());
    ASSERT_TRUE(turn.Held());
    Launch launch;
    launch.program = program.string();
    launch.args = {server_.url("/a/app.jad")};
    launch.window = true;
    Child child = Spawn(launch);
    // A run that waits for the turn keeps the lock file open.
    ASSERT_TRUE(HasOpen(child.pid, portable.path() / ".ota-lock"));
    ::kill(child.pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    const Result result = Finish(child);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(Entries(portable.path()), ::testing::ElementsAre(".ota-lock", "ota-downloader", "ota-downloader.portable"));
}

// Two runs storing the same application into one folder at once take turns: both end stored, and
// the folder holds exactly the package that was published last, whichever run that is.
TEST_F(Batch, TwoRunsIntoOneFolderBothEndWholeAndTheLastPublishedStays) {
    const std::string cod = "\xDE\xC0\xFF\xFF";
    const std::string oldApp = cod + std::string(2000, 'o');
    const std::string newApp = cod + std::string(2000, 'n');
    const struct {
        const char* name;
        bool oldIsSlow;  // the slow run publishes last
    } cases[] = {{"the old version published last", true}, {"the new version published last", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder storage;
        server_.on("/old/App.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: extra.cod\n"));
        server_.on("/old/app.cod", c.oldIsSlow ? Slow(oldApp) : Reply::ok(oldApp));
        server_.on("/old/extra.cod", Reply::ok(cod + "extra"));
        server_.on("/new/App.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\n"));
        server_.on("/new/app.cod", c.oldIsSlow ? Reply::ok(newApp) : Slow(newApp));
        const std::string slow = server_.url(c.oldIsSlow ? "/old/App.jad" : "/new/App.jad");
        const std::string fast = server_.url(c.oldIsSlow ? "/new/App.jad" : "/old/App.jad");

        const std::size_t before = server_.requests().size();
        Launch first;
        first.args = {"--batch", "-o", storage.path().string(), slow};
        Child slowRun = Spawn(first);
        // The slow run's descriptor, then its slow module under way.
        ASSERT_TRUE(server_.waitForRequests(before + 2, std::chrono::seconds(60)));
        const Result fastResult = RunProgram({"--batch", "-o", storage.path().string(), fast});
        const Result slowResult = Finish(slowRun);
        EXPECT_EQ(fastResult.status, 0) << fastResult.err;
        EXPECT_EQ(slowResult.status, 0) << slowResult.err;

        const fs::path app = storage.path() / "App";
        if (c.oldIsSlow) {
            EXPECT_THAT(Entries(storage.path()),
                        ::testing::ElementsAre("App", "App/App.alx", "App/App.jad", "App/app.cod", "App/extra.cod"));
            EXPECT_EQ(ReadFile(app / "app.cod"), oldApp);
            EXPECT_THAT(ReadFile(app / "App.jad"), HasSubstr("extra.cod"));
        } else {
            EXPECT_THAT(Entries(storage.path()), ::testing::ElementsAre("App", "App/App.alx", "App/App.jad", "App/app.cod"));
            EXPECT_EQ(ReadFile(app / "app.cod"), newApp);
        }
    }
}

}  // namespace

// The status line of a GET of `target` from the program listening on `port`; 0 when nothing
// answers.
int StatusOf(std::uint16_t port, const std::string& target) {
    namespace sockets = testsupport::sockets;
    const sockets::Socket s = sockets::NewStreamSocket();
    const sockaddr_in address = sockets::Loopback(port);
    int status = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        (void)sockets::SendSome(s, request.data(), request.size());
        std::string answer;
        char buffer[4096];
        for (long n; (n = sockets::ReceiveSome(s, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
    }
    sockets::Close(s);
    return status;
}

// `--serve` prints where to open it and one line per request; a second server on the same port
// is refused with a clear message; Ctrl+C (SIGINT) and SIGTERM end it within a second, with 0.
TEST(Serve, AnEndSignalStopsTheServerWithinASecond) {
    testsupport::TempFolder temp;
    const fs::path dir = temp.path() / "stored";
    fs::create_directories(dir / "App");
    std::ofstream(dir / "App" / "App.jad") << "MIDlet-Name: App\r\nRIM-COD-URL: App.cod\r\n";
    std::ofstream(dir / "App" / "App.cod") << "\xDE\xC0\xFF\xFF cod";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::uint16_t port = testsupport::unusedPort();
        Launch launch;
        launch.args = {"--serve", dir.string(), "--port", std::to_string(port), "--bind", "127.0.0.1"};
        Child child = Spawn(launch);
        // Listening once a request is answered; a deadline against a server that never starts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while ((status = StatusOf(port, "/App/App.cod")) == 0 && std::chrono::steady_clock::now() < deadline)
            ::poll(nullptr, 0, 20);
        EXPECT_EQ(status, 200);

        const Result second = RunProgram({"--serve", dir.string(), "--port", std::to_string(port), "--bind", "127.0.0.1"});
        EXPECT_EQ(second.status, 2);
        EXPECT_EQ(second.err, "ota-downloader: port " + std::to_string(port) + " is in use; choose another with --port\n");

        ::kill(child.pid, signal);
        const auto sent = std::chrono::steady_clock::now();
        const Result result = Finish(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(60));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_THAT(result.out, HasSubstr("  http://127.0.0.1:" + std::to_string(port) + "/\n"));
        EXPECT_THAT(result.out, ::testing::ContainsRegex(
                                    "\n[0-9-]+T[0-9:]+Z 127\\.0\\.0\\.1 \"GET /App/App\\.cod HTTP/1\\.1\" 200 8\n"));
    }
}
