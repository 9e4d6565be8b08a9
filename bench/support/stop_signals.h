// The benchmark helpers end on SIGTERM, SIGINT or SIGHUP by polling a descriptor for them.
#pragma once

namespace bench {

// Blocks the stop signals for this thread and every thread started after it, so that they arrive
// only through the returned signalfd; -1 (with errno set) on failure. Call before starting threads.
int StopSignalFd();

}  // namespace bench
