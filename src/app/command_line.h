// What the program was asked to do on its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CommandLine {
    enum class Mode {
        Window,      // the window, optionally starting a download of `urls[0]` at once
        Batch,       // no window: store each of `urls` (or those read from standard input) in `output`
        Verify,      // no network: check the packages stored in each of `folders`
        Serve,       // serve the packages stored in `folders[0]` (or the window's folder) over HTTP
        Help,        // print the usage and exit
        Version,     // print the version and exit
        UsageError,  // print `error` and a hint to --help, and exit with status 2
    };
    Mode mode = Mode::Window;
    std::vector<std::string> urls;
    std::vector<std::string> folders;
    std::string output = ".";
    std::string error;

    // --batch
    int jobs = 4;         // packages stored at once
    int perHost = 0;      // requests to one host at once; 0: as many as `jobs`
    int retries = 3;      // tries after the first for a transient failure
    int maxTime = 0;      // seconds each file may take, retries included; 0: no limit but the rate floor
    bool force = false;   // fetch every file, even those stored whole already
    bool quiet = false;   // print failures only
    std::string report;   // --batch and --verify: a JSON line per package in this file; "" for none

    // --batch through a web archive
    std::string archive;       // the replay prefix, ending in "/"; "" for none
    std::string at;            // the capture time asked for, 1 to 14 digits; "": the newest
    std::string find;          // the address prefix whose descriptors the archive's index is asked for
    bool allVersions = false;  // with `find`: every distinct version, not only the newest
    std::string archiveIndex;  // the index's address, when not the one `archive` implies

    // --serve
    int port = 8080;
    std::string bind;  // "": every address of the machine
};

// `args` without the program's own name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText(const std::string& program);
std::string VersionText();
// The one line after a usage error that points to the help.
std::string HelpHint(const std::string& program);

}  // namespace shell
