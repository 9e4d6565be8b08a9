// Requests from outside the program to end it: on Linux the signals SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl+C, Ctrl+Break and the closing of the console, a logoff or a shutdown.
//
// A request never ends the process where it stands: it is recorded, and the program is told on a
// thread of its own, so that a run under way stops through its ordinary cancel and leaves the
// application folder whole.
#pragma once

#include <functional>

namespace platform {

// Starts watching for end requests; `onRequest` runs on a thread of the watcher's own (never in a
// signal handler) each time one arrives. Call before any worker starts. It also turns two
// signals that would kill the process in the middle of a write into ordinary write errors: a
// closed standard output (SIGPIPE, so a write fails with EPIPE) and the file-size limit (SIGXFSZ,
// so a write fails with EFBIG). A signal that was ignored when the program started (as nohup
// ignores SIGHUP) stays ignored.
void WatchEndRequests(std::function<void()> onRequest);
// From here on a request is still recorded, but `onRequest` is no longer called: for the end of
// whatever it refers to. Returns once a call under way has ended.
void StopWatchingEndRequests();

// The exit status for the first end request that arrived: 128 and the signal's number (Ctrl+C
// counts as SIGINT, Ctrl+Break as SIGBREAK and a closing console as SIGTERM); 0 while none has.
int EndRequestStatus();

}  // namespace platform
