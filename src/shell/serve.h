// The packages stored in a folder served to a handset's browser: `--serve [DIR]`.
#pragma once

#include <cstdio>
#include <string>

namespace shell {

struct ServeOptions {
    std::string folder;  // the folder that holds the application folders
    int port = 8080;
    std::string bind;  // "": every address of the machine
};

// Serves until an end request (Ctrl+C, SIGTERM) arrives. Returns the exit status: 0 after an end
// request, 2 when the server cannot start (the reason is printed to `err`).
int RunServe(const ServeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace shell
