// What the program was asked to do on its command line.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct CommandLine {
    enum class Mode {
        Window,      // the window, optionally starting a download of `urls[0]` at once
        Batch,       // no window: store each of `urls` (or those read from standard input) in `output`
        Help,        // print the usage and exit
        Version,     // print the version and exit
        UsageError,  // print `error` and the usage, and exit with status 2
    };
    Mode mode = Mode::Window;
    std::vector<std::string> urls;
    std::string output = ".";
    std::string error;
};

// `args` without the program's own name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText(const std::string& program);
std::string VersionText();

}  // namespace shell
