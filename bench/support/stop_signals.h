// The benchmark helpers end on SIGTERM, SIGINT or SIGHUP by polling a descriptor for them.
#pragma once

#include <functional>
#include <string>

namespace bench {

// Blocks the stop signals for this thread and every thread started after it, so that they arrive
// only through the returned signalfd; -1 (with errno set) on failure. Call before starting threads.
int StopSignalFd();

// Hands each line of standard input to `command` as it arrives, until standard input ends or a stop
// signal arrives on `signalFd` (from StopSignalFd); then closes `signalFd`.
void ServeCommands(int signalFd, const std::function<void(const std::string& line)>& command);

}  // namespace bench
