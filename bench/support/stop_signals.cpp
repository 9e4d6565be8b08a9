#include "support/stop_signals.h"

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

}  // namespace bench
