// Runs a command as a whole process and measures its wall time on the monotonic clock.
//
// Usage: run_timed LIMIT_SECONDS RESULT_FILE COMMAND [ARG...]
// Writes "<seconds> <peak RSS KiB>" of the command to RESULT_FILE and exits with the command's
// status (128 + signal number when it was killed). A command still running after LIMIT_SECONDS is
// killed, and run_timed then exits 124 without writing RESULT_FILE.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: run_timed LIMIT_SECONDS RESULT_FILE COMMAND [ARG...]\n");
        return 2;
    }
    const double limit = std::atof(argv[1]);
    const char* resultFile = argv[2];
    if (limit <= 0) {
        std::fprintf(stderr, "run_timed: LIMIT_SECONDS must be positive\n");
        return 2;
    }

    // SIGCHLD stays blocked so that sigtimedwait below can wait for it with a deadline.
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, nullptr);

    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("run_timed: fork");
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &childSignal, nullptr);
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }

    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            std::perror("run_timed: wait4");
            return 1;
        }
        const double left = start + limit - Now();
        if (left <= 0) {
            std::fprintf(stderr, "run_timed: %s still running after %g s; killed\n", argv[3], limit);
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            return 124;
        }
        timespec wait{};
        wait.tv_sec = static_cast<time_t>(left);
        wait.tv_nsec = static_cast<long>((left - static_cast<double>(wait.tv_sec)) * 1e9);
        sigtimedwait(&childSignal, nullptr, &wait);
    }
    const double elapsed = Now() - start;

    std::FILE* out = std::fopen(resultFile, "w");
    if (!out) {
        std::perror(resultFile);
        return 1;
    }
    std::fprintf(out, "%.6f %ld\n", elapsed, usage.ru_maxrss);
    std::fclose(out);

    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}
