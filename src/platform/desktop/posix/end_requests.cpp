// End requests as signals. The handler only records the signal and writes a byte to a pipe (both
// async-signal-safe); a watcher thread reads the pipe and delivers the request.
#include "platform/desktop/end_request_hooks.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform::end_requests {
namespace {

int wakePipe[2] = {-1, -1};

void OnSignal(int signal) {
    const int savedErrno = errno;
    Record(signal);
    const char byte = 1;
    // Non-blocking: when the pipe is full, the watcher has a wake pending already.
    (void)!::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

bool IsIgnored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Watch() {
    for (char byte = 0;;) {
        const ssize_t n = ::read(wakePipe[0], &byte, 1);
        if (n > 0) {
            Deliver();
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace

void InstallHooks() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) return;
    ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
    // The watcher lives as long as the process: it only ever waits on the pipe.
    std::thread(Watch).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (signal != SIGTERM && IsIgnored(signal)) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace platform::end_requests
