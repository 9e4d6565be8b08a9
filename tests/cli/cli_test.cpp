// The command line: help, version, usage errors and the batch mode, run as the real program in a
// child process with no display at all, against the loopback server.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/http_server.h"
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
    for (int open = 2; open > 0;) {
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
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// Runs the program with `args`, `input` on its standard input, in `workdir` (empty: this folder)
// and no display in its environment.
Result Run(const std::vector<std::string>& args, const std::string& input, const std::string& workdir,
           ErrorStream errorStream) {
    std::vector<std::string> env = EnvironmentWithoutDisplay();
    std::vector<std::string> argStrings = {OTA_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    const std::vector<char*> envp = NullTerminated(env);
    const std::vector<char*> argv = NullTerminated(argStrings);

    std::array<int, 2> in{}, out{}, err{};
    if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0) return {};
    if (!OpenErrorStream(errorStream, err)) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, OTA_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    Result result;
    if (spawned == 0) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    if (spawned == 0) CollectUntilExit(pid, out[0], err[0], result);
    for (int fd : {out[0], err[0]}) ::close(fd);
    return result;
}

Result RunProgram(const std::vector<std::string>& args, const std::string& input = {}, const std::string& workdir = {}) {
    return Run(args, input, workdir, ErrorStream::Pipe);
}

// As RunProgram, with the program's standard error a terminal (a pseudo-terminal read here).
Result RunProgramWithErrorsOnATerminal(const std::vector<std::string>& args) {
    return Run(args, {}, {}, ErrorStream::Terminal);
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const Result help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: ota-downloader [URL]"));
    EXPECT_THAT(help.out, HasSubstr("--batch"));
    EXPECT_EQ(help.err, "");

    const Result version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::MatchesRegex("ota-downloader [0-9]+\\.[0-9]+\\.[0-9]+\n"));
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Result result = RunProgram(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr(c.says));
        EXPECT_THAT(result.err, HasSubstr("Usage:"));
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

TEST_F(Batch, StoresEachPackageAndReportsEveryFile) {
    const Result result = RunProgram({"--batch", "--output", folder_.string(), server_.url("/a/app.jad"), server_.url("/gone.jad"),
                               server_.url("/b/other.jad")});
    EXPECT_EQ(result.status, 1) << result.err;
    const fs::path app = folder_ / "App";
    const fs::path other = folder_ / "Other";
    EXPECT_EQ(result.out, "0 KB " + (app / "app.cod").string() + "\n" + "0 KB " + (app / "app-1.cod").string() + "\n" +
                              "0 KB " + (app / "App.alx").string() + "\n" + "0 KB " + (other / "other.cod").string() +
                              "\n" + "0 KB " + (other / "Other.alx").string() + "\n");
    EXPECT_EQ(result.err, "Could not download " + server_.url("/gone.jad") + ": 404 Not Found\n");
    EXPECT_EQ(ReadFile(app / "app-1.cod"), "\xDE\xC0\xFF\xFF sibling");
    EXPECT_EQ(ReadFile(other / "Other.jad"), "MIDlet-Name: Other\r\nRIM-COD-URL: other.cod\r\n");
}

// On a terminal each file gets one progress line, rewritten in place; the lines on standard output
// stay as they are.
TEST_F(Batch, ShowsProgressOnATerminal) {
    const Result result = RunProgramWithErrorsOnATerminal({"--batch", "-o", folder_.string(), server_.url("/a/app.jad")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("\r\033[Kapp.jad 63 bytes 100%"));
    EXPECT_THAT(result.err, HasSubstr("\r\033[Kapp-1.cod 12 bytes 100%"));
    EXPECT_THAT(result.out, HasSubstr("app-1.cod\n"));
}

// Without addresses on the command line they come from standard input; the folder defaults to
// the current one. Not a terminal: no progress lines.
TEST_F(Batch, ReadsAddressesFromStandardInputIntoTheCurrentFolder) {
    const Result result = RunProgram({"--batch"}, "  " + server_.url("/a/app.jad") + " \n\n" + server_.url("/b/other.jad") + "\n",
                              folder_.string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, HasSubstr("0 KB ./App/app.cod\n"));
    EXPECT_EQ(ReadFile(folder_ / "Other" / "other.cod"), "\xDE\xC0\xFF\xFF other");
}

}  // namespace
