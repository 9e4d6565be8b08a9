/*
 * Turns the stop signals into a descriptor and waits on it and standard input in one poll loop, so
 * commands and the stop are handled on the calling thread, without a signal handler.
 */
#include "support/stop_signals.h"

#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>

namespace bench {

int StopSignalFd() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return -1;
    return ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

void ServeCommands(int signalFd, const std::function<void(const std::string& line)>& command) {
    std::string pending;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;  // EINTR
        // Checked before the input, so a stop wins over commands that are ready at the same
        // moment.
        if (fds[1].revents != 0) break;
        // A closed pipe may report POLLHUP without POLLIN; the read below then finds the end.
        if (fds[0].revents == 0) continue;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;  // end of input: the benchmark is over
        pending.append(buffer, static_cast<std::size_t>(n));
        // After "counters\npub", the command gets "counters" and "pub" waits for the next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            command(pending.substr(0, end));
    }
    ::close(signalFd);
}

}  // namespace bench
