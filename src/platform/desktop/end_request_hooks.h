// What a backend of the end requests (platform/desktop/end_requests.h) fills in, and the front's
// calls it makes: the system's own hook (signal handlers, a console control handler) records a
// request and has it delivered from a thread that may run ordinary code.
#pragma once

namespace platform::end_requests {

// Backend: hooks the system's end requests, and makes SIGPIPE and SIGXFSZ (where they exist)
// ordinary write errors. Called once.
void InstallHooks();

// Front, async-signal-safe: remembers `signal` when it is the first request.
void Record(int signal);
// Front, from a thread that is not a signal handler: tells the program, unless it stopped watching.
void Deliver();

}  // namespace platform::end_requests
