/*
 * Turns the argument list into one CommandLine in a single pass from left to right, then judges
 * the combination of options once all are known. Help, version and a malformed or unknown option
 * end the pass at once, so whatever follows them is not looked at. The usage and version texts are
 * returned as strings; nothing is printed here.
 */
#include "shell/command_line.h"

namespace shell {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // Returns a copy of `line`, so the addresses and options read before the error stay in the
    // result beside the message.
    auto usageError = [&line](std::string error) {
        line.mode = CommandLine::Mode::UsageError;
        line.error = std::move(error);
        return line;
    };
    bool batch = false;
    bool outputGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as addresses, and so does everything after "--":
        // `-- --help` gives the address "--help".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.urls.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            line.mode = CommandLine::Mode::Help;
            return line;
        } else if (arg == "--version") {
            line.mode = CommandLine::Mode::Version;
            return line;
        } else if (arg == "--batch") {
            batch = true;
        } else if (arg == "--output" || arg == "-o") {
            if (i + 1 >= args.size()) return usageError(arg + " needs a folder");
            // The next argument is taken whatever it looks like: `-o --batch` names the folder
            // "--batch" and leaves batch mode off, which the check after the loop then refuses.
            line.output = args[++i];
            outputGiven = true;
        } else if (arg.starts_with("--output=")) {
            // The prefix is 9 characters long, so `--output=` alone leaves an empty folder name.
            line.output = arg.substr(9);
            outputGiven = true;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (batch) {
        line.mode = CommandLine::Mode::Batch;
        if (line.output.empty()) return usageError("--output needs a folder");
        return line;
    }
    // This waits until the loop is over because --batch may come after --output.
    if (outputGiven) return usageError("--output applies to --batch only");
    if (line.urls.size() > 1) return usageError("the window takes one address; use --batch for several");
    return line;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program + " [URL]\n"
           "       " + program + " --batch [--output DIR] [URL...]\n"
           "\n"
           "Fetches a BlackBerry over-the-air application (a .jad descriptor and the .cod modules it\n"
           "lists) and stores it in a folder named after the application.\n"
           "\n"
           "  URL             open the window and download this descriptor at once\n"
           "  --batch         no window: store each URL in DIR/<name>/; with no URL given, read\n"
           "                  them from standard input, one per line\n"
           "  -o, --output DIR  the folder for --batch (default: the current folder)\n"
           "  -h, --help      show this help and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "Exit status of --batch: 0 when every package was stored, 1 when any failed, 2 for a\n"
           "usage error, 128 + the signal's number when a signal (SIGINT, SIGTERM, SIGHUP) ended it.\n"
           "A missing DIR is created with its parents.\n";
}

std::string VersionText() { return std::string("ota-downloader ") + OTA_VERSION + "\n"; }

}  // namespace shell
