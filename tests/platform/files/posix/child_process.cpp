#include "child_process.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ChildProcess::ChildProcess(State state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec: the child waits for its end, or ends.
        if (state == kRunning) {
            for (;;) ::pause();
        }
        ::_exit(0);
    }
    started_ = pid > 0;
    id_ = started_ ? static_cast<unsigned long>(pid) : 0;
}

// An ended child stays a zombie, its id taken, until it is reaped here.
void ChildProcess::Release() {
    if (!started_) return;
    const pid_t pid = static_cast<pid_t>(id_);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    started_ = false;
}

}  // namespace testsupport
