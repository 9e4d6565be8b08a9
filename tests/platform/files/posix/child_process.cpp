/*
 * Runs this test program again as a child process, directly or through a launcher command, with
 * its standard input and output on pipes. Tests exchange lines with it through the parent's ends.
 * CloseInput gives the child end of file, and Wait reaps it once and keeps the status for later
 * calls.
 */
#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher) {
    std::vector<std::string> words = launcher;
    words.push_back("/proc/self/exe");
    if (!launcher.empty()) {
        // A launcher that opened /proc/self/exe would find itself there, so the link is resolved
        // here first.
        char path[4096];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        words.back() = std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
    // input open.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    started_ = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    process_ = pid;
}

ChildProcess::~ChildProcess() {
    // Killed first, since Wait would block on a child that keeps running.
    if (started_ && !ended_) ::kill(static_cast<pid_t>(process_), SIGKILL);
    CloseInput();
    if (started_) Wait();
    if (output_ >= 0) ::close(static_cast<int>(output_));
}

std::string ChildProcess::ReadLine() {
    std::string line;
    // Single-byte reads leave whatever follows the newline in the pipe for the next call.
    char c = 0;
    while (::read(static_cast<int>(output_), &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void ChildProcess::WriteLine(const std::string& line) {
    const std::string bytes = line + "\n";
    if (input_ >= 0) (void)!::write(static_cast<int>(input_), bytes.data(), bytes.size());
}

void ChildProcess::CloseInput() {
    if (input_ < 0) return;
    ::close(static_cast<int>(input_));
    input_ = -1;
}

int ChildProcess::Wait() {
    if (!started_ || ended_) return status_;
    int status = 0;
    ::waitpid(static_cast<pid_t>(process_), &status, 0);
    ended_ = true;
    // Death by SIGKILL (9) gives 137, while a plain exit with 9 gives 9.
    status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return status_;
}

// Skips destructors and exit handlers, as an interruption would.
void DieAtOnce() { ::_exit(9); }

}  // namespace testsupport
