// The packages stored in a folder served to a handset's browser: `--serve [DIR]`.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure/result.h"
#include "platform/handoff/stop_request.h"

namespace shell {

struct ServeOptions {
    std::string folder;  // the folder that holds the application folders
    int port = 8080;     // 0: one the system picks
    std::string bind;    // "": every address of the machine
};

class PackageSite;

// The server for one folder, listening until Stop (or its end).
class PackageServer {
public:
    PackageServer();
    ~PackageServer();
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    // Checks the folder and the address, then listens and serves on threads of its own, writing one
    // access line per request to `log` (nullptr: none) once Announce has written its text there;
    // the lines of requests answered before then follow that text. A failure's text is a message
    // for the user, e.g. "port 8080 is in use; choose another with --port".
    platform::Result<> Start(const ServeOptions& options, std::FILE* log);
    // The port listened on.
    int Port() const;
    // The addresses a handset can open, e.g. "http://192.168.1.20:8080/": one per IPv4 address of
    // the machine other than loopback, or the one address listened on. When the machine has no
    // such address, the loopback one, for a browser on this machine.
    std::vector<std::string> Addresses() const;
    // Writes `text` to the log, ahead of every access line.
    void Announce(const std::string& text);
    // Stops listening; returns once the requests under way have ended.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Serves until `stop` is raised (main.cpp raises it for Ctrl+C and SIGTERM). Prints the
// addresses to open and then the access lines to `out`. Returns the exit status: 0 after the end,
// 2 when the server cannot start (the reason is printed to `err`).
int RunServe(const ServeOptions& options, std::FILE* out, std::FILE* err, const platform::StopRequest& stop);

}  // namespace shell
