/*
 * Turns the argument list into one CommandLine, or into a usage error that says what is wrong. The
 * arguments are read once from left to right: operands are kept aside, modes and flags are noted,
 * and other options go through a table whose rows hold the function that checks and stores the
 * value. Checks that need the whole line, such as whether an option fits the mode, wait until the
 * end, because the mode may come last. Reading stops at the first error and at help or version, so
 * whichever stands further left wins.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "platform/text/ascii.h"
#include "retrieval/archive_address.h"

namespace shell {
namespace {

// Which modes an option belongs to.
enum Modes : unsigned { kBatch = 1, kVerify = 2, kServe = 4 };

// A whole number from `low` to `high`, or nothing.
std::optional<int> Number(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "8x" parses as 8 and only the
    // comparison of `end` refuses it. Empty text and a number too large for an int come back as an
    // error code.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// One row of the option table. `take` both checks the value and stores it, so a new option needs a
// row and a field but no change to the parser.
struct ValueOption {
    const char* longName;
    const char* shortName;  // "" for none
    unsigned modes;
    const char* needs;  // what the value is, for "--x needs <this>"
    std::function<std::string(CommandLine&, const std::string&)> take;  // "" or what is wrong with the value
};

std::function<std::string(CommandLine&, const std::string&)> TakeNumber(int CommandLine::*field, int low, int high,
                                                                       std::string name) {
    // The captures are copies because the function stays in the static option table long after
    // this call has returned. A refused value leaves the field as it was: "--jobs 65" only yields
    // "--jobs takes a number from 1 to 64".
    return [=](CommandLine& line, const std::string& value) -> std::string {
        const std::optional<int> number = Number(value, low, high);
        if (!number) return name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high);
        line.*field = *number;
        return {};
    };
}

// A NUL cannot stand in an address or a path: the system would cut the text there and reach
// something else than what was written.
bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool AnyHoldsNul(const std::vector<std::string>& texts) {
    return std::any_of(texts.begin(), texts.end(), HoldsNul);
}

// The addresses without the blanks and line breaks a pasted or quoted address brings along, as
// standard input and the window take them. A folder keeps its name as written: blanks may be part
// of it.
std::vector<std::string> TrimmedAddresses(const std::vector<std::string>& operands) {
    std::vector<std::string> addresses;
    for (const std::string& operand : operands)
        addresses.emplace_back(platform::TrimAscii(operand, platform::kAsciiBlanksAndBreaks));
    return addresses;
}

// An empty value is let through here: "--report=" means no report, while "--output=" is refused in
// Finish, and only for --batch.
std::function<std::string(CommandLine&, const std::string&)> TakeText(std::string CommandLine::*field, std::string name) {
    return [=](CommandLine& line, const std::string& value) -> std::string {
        if (HoldsNul(value)) return name + " holds a NUL character";
        line.*field = value;
        return {};
    };
}

// Whether `text` is an http:// or https:// address (the scheme in any case) that names a host, with
// no blank or control character: it is sent to a server as it is.
bool IsWebAddress(const std::string& text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = text.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    if (scheme != "http" && scheme != "https") return false;
    const std::size_t host = colon + 3;
    if (host == text.size() || text[host] == '/') return false;
    // The byte is taken as unsigned so that those above 0x7F, as in UTF-8 text, do not turn
    // negative and count as control characters.
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

// ReplayPrefix answers with an empty string for a value it does not accept, and that is the
// refusal. What is stored is its result, not the text as typed.
std::string TakeArchive(CommandLine& line, const std::string& value) {
    line.archive = retrieval::ReplayPrefix(value);
    return line.archive.empty() ? "--archive takes \"wayback\" or an http:// or https:// address" : "";
}

std::string TakeStamp(CommandLine& line, const std::string& value) {
    const bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    // all_of is true for an empty text, so emptiness needs its own test. A short stamp such as
    // "2009" passes and is stored as written, with no digits added.
    if (value.empty() || value.size() > 14 || !digits) return "--at takes 1 to 14 digits (yyyyMMddhhmmss)";
    line.at = value;
    return {};
}

std::string TakeFind(CommandLine& line, const std::string& value) {
    // An empty `find` later means that the option was not given, so letting "--find=" through
    // would turn the search into an ordinary batch run without a word.
    if (value.empty()) return "--find needs an address prefix";
    if (HoldsNul(value)) return "--find holds a NUL character";
    line.find = value;
    return {};
}

std::string TakeArchiveIndex(CommandLine& line, const std::string& value) {
    // An empty value or one with a NUL fails this test too, so neither needs a message of its own.
    if (!IsWebAddress(value)) return "--archive-index takes an http:// or https:// address";
    line.archiveIndex = value;
    return {};
}

// The table is built on the first call and then shared. The row order does not matter, since a
// long name must match whole or up to its "=": "--archive-index=x" does not match "--archive". The
// lower limit of 1 for --per-host keeps 0, "as many as jobs", for lines that leave the option out.
// The upper limit of --max-time, 2592000 seconds, is 30 days.
const std::vector<ValueOption>& ValueOptions() {
    static const std::vector<ValueOption> options = {
        {"--output", "-o", kBatch, "a folder", TakeText(&CommandLine::output, "--output")},
        {"--jobs", "-j", kBatch, "a number", TakeNumber(&CommandLine::jobs, 1, 64, "--jobs")},
        {"--per-host", "", kBatch, "a number", TakeNumber(&CommandLine::perHost, 1, 64, "--per-host")},
        {"--retries", "", kBatch, "a number", TakeNumber(&CommandLine::retries, 0, 100, "--retries")},
        {"--max-time", "", kBatch, "a number of seconds", TakeNumber(&CommandLine::maxTime, 1, 2592000, "--max-time")},
        {"--report", "", kBatch | kVerify, "a file", TakeText(&CommandLine::report, "--report")},
        {"--archive", "", kBatch, "an address or \"wayback\"", TakeArchive},
        {"--at", "", kBatch, "a capture time", TakeStamp},
        {"--find", "", kBatch, "an address prefix", TakeFind},
        {"--archive-index", "", kBatch, "an address", TakeArchiveIndex},
        {"--port", "", kServe, "a number", TakeNumber(&CommandLine::port, 1, 65535, "--port")},
        {"--bind", "", kServe, "an address", TakeText(&CommandLine::bind, "--bind")},
    };
    return options;
}

// The mode an option asks for, and the mode the line is in.
const char* ModeOption(unsigned mode) {
    // Expects exactly one mode bit: 0 or a combination would come out as "--serve".
    return mode == kBatch ? "--batch" : mode == kVerify ? "--verify" : "--serve";
}

// Names the modes in a set for an error message: kBatch | kVerify is 3 and gives "--batch or
// --verify".
std::string AllowedWith(unsigned modes) {
    std::string text;
    for (unsigned mode : {kBatch, kVerify, kServe}) {
        if ((modes & mode) == 0) continue;
        text += text.empty() ? "" : " or ";
        text += ModeOption(mode);
    }
    return text;
}

// Good for one command line only, because its fields gather state while the arguments are read and
// are not reset.
class Parser {
public:
    CommandLine Parse(const std::vector<std::string>& args) {
        for (std::size_t i = 0; i < args.size() && line_.mode != CommandLine::Mode::UsageError; ++i) {
            // Help and version skip Finish, so "--port 80 --help" prints the help although --port
            // lacks its --serve. The index goes in by reference because an option may use up the
            // following argument as well.
            if (!TakeArgument(args, i)) return line_;
        }
        // Finish sets the mode anew from `mode_`, which would put Batch, for example, over the
        // UsageError found here.
        if (line_.mode == CommandLine::Mode::UsageError) return line_;
        return Finish();
    }

private:
    // False when the line is settled already (help or version).
    bool TakeArgument(const std::vector<std::string>& args, std::size_t& i) {
        const std::string& arg = args[i];
        // The test for an empty argument comes before the look at its first character. A lone "-"
        // counts as an operand, and after "--" so does everything else, which lets a folder name
        // start with a dash.
        if (optionsEnded_ || arg.empty() || arg[0] != '-' || arg == "-") {
            operands_.push_back(arg);
        } else if (arg == "--") {
            optionsEnded_ = true;
        } else if (arg == "--help" || arg == "-h") {
            line_.mode = CommandLine::Mode::Help;
            return false;
        } else if (arg == "--version") {
            line_.mode = CommandLine::Mode::Version;
            return false;
        } else if (arg == "--batch" || arg == "--verify" || arg == "--serve") {
            SetMode(arg == "--batch" ? kBatch : arg == "--verify" ? kVerify : kServe);
        } else if (arg == "--force" || arg == "--quiet" || arg == "-q" || arg == "--all-versions") {
            // The option is noted as typed, so "-q" without --batch is reported as "-q applies to
            // --batch only".
            Use(arg, kBatch);
            (arg == "--force" ? line_.force : arg == "--all-versions" ? line_.allVersions : line_.quiet) = true;
        } else {
            TakeValueOption(args, i);
        }
        return true;
    }

    // Accepts "--jobs 8", "--jobs=8", "-j 8" and "-j8". The first matching row settles the
    // argument, and an option given twice keeps its last value.
    void TakeValueOption(const std::vector<std::string>& args, std::size_t& i) {
        const std::string& arg = args[i];
        for (const ValueOption& option : ValueOptions()) {
            const std::string longName = option.longName;
            const std::string shortName = option.shortName;
            std::optional<std::string> value;
            std::string shown = arg;
            if (arg == longName || (!shortName.empty() && arg == shortName)) {
                // The next argument is the value whatever it looks like: "-o --force" names a
                // folder called "--force".
                if (i + 1 >= args.size()) return UsageError(arg + " needs " + option.needs);
                // Moves the index of the loop in Parse, so the value is not read again as an
                // argument. `arg` still refers to the option itself.
                value = args[++i];
            } else if (arg.starts_with(longName + "=")) {
                value = arg.substr(longName.size() + 1);
                // Only the name is kept for messages, so "--port=80" without --serve is reported
                // as "--port".
                shown = longName;
            } else if (!shortName.empty() && arg.starts_with(shortName) && arg.size() > shortName.size()) {
                value = arg.substr(shortName.size());
                shown = shortName;
            } else {
                continue;
            }
            Use(shown, option.modes);
            // The value is checked at once, before the mode is known, so a bad number is reported
            // ahead of an option that does not fit the mode.
            if (const std::string wrong = option.take(line_, *value); !wrong.empty()) return UsageError(wrong);
            return;
        }
        // Flags take no value, so "--force=1" ends here as well.
        UsageError("unknown option " + arg);
    }

    void SetMode(unsigned mode) {
        // Repeating the same mode is harmless; a second, different one is an error, so `mode_`
        // holds one bit at most.
        if (mode_ != 0 && mode_ != mode) return UsageError(std::string(ModeOption(mode_)) + " and " + ModeOption(mode) +
                                                           " cannot be combined");
        mode_ = mode;
    }

    // Options are checked against the mode once the whole line is read: they may come before it.
    void Use(const std::string& option, unsigned modes) { used_.push_back({option, modes}); }

    // Only records the error. The caller has to return afterwards, as a later call would replace
    // the message.
    void UsageError(std::string error) {
        line_.mode = CommandLine::Mode::UsageError;
        line_.error = std::move(error);
    }

    // Applies the checks that need the whole line, then moves the operands to the field the mode
    // reads.
    CommandLine Finish() {
        for (const auto& [option, modes] : used_) {
            // Without a mode `mode_` is 0 and the test holds for each noted option, so the window
            // takes none of them. With --serve, --report gives 3 & 4 = 0 and is refused as
            // applying to "--batch or --verify only". The first misplaced option in the order
            // typed is the one reported.
            if ((modes & mode_) == 0) {
                UsageError(option + " applies to " + AllowedWith(modes) + " only");
                return line_;
            }
        }
        if (AnyHoldsNul(operands_)) {
            UsageError(mode_ == kVerify || mode_ == kServe ? "a folder holds a NUL character"
                                                           : "an address holds a NUL character");
            return line_;
        }
        switch (mode_) {
        case kBatch:
            line_.mode = CommandLine::Mode::Batch;
            line_.urls = TrimmedAddresses(operands_);
            // The default is ".", so the folder is empty only when --output was given an empty
            // value.
            if (line_.output.empty()) UsageError("--output needs a folder");
            else if (const std::string wrong = ArchiveOptionsRefusal(); !wrong.empty()) UsageError(wrong);
            break;
        case kVerify:
            line_.mode = CommandLine::Mode::Verify;
            // Folders are copied untrimmed, unlike addresses.
            line_.folders = operands_;
            if (line_.folders.empty()) UsageError("--verify needs a folder");
            break;
        case kServe:
            line_.mode = CommandLine::Mode::Serve;
            line_.folders = operands_;
            // No folder at all is allowed and leaves the list empty; main then chooses the
            // window's folder.
            if (line_.folders.size() > 1) UsageError("--serve takes one folder");
            break;
        // No mode option was given: the mode keeps its initial value, Window, and an empty list of
        // addresses is fine.
        default:
            line_.urls = TrimmedAddresses(operands_);
            if (line_.urls.size() > 1) UsageError("the window takes one address; use --batch for several");
        }
        return line_;
    }

    // What is wrong with how a --batch line combines the archive options, or "".
    std::string ArchiveOptionsRefusal() const {
        // An empty string stands for an option that was not given. This holds because the
        // functions that take these four values refuse an empty one.
        const bool archive = !line_.archive.empty();
        if (!line_.at.empty() && !archive) return "--at needs --archive";
        if (!line_.find.empty() && !archive) return "--find needs --archive";
        if (!line_.archiveIndex.empty() && !archive) return "--archive-index needs --archive";
        // --archive need not be asked for here: --find is required, and the test above has already
        // tied --find to it.
        if (line_.allVersions && line_.find.empty()) return "--all-versions needs --find";
        // --find stores the newest capture of every descriptor the index names, whatever the time.
        if (!line_.at.empty() && !line_.find.empty()) return "--at does not apply to --find";
        // The addresses come from the index; standard input is then not read at all.
        if (!line_.find.empty() && !line_.urls.empty())
            return "--find takes no addresses, neither as arguments nor on standard input";
        return {};
    }

    // The result so far; its mode doubles as the signal that stops the loop in Parse.
    CommandLine line_;
    // One bit of Modes, or 0 while no mode option has been read.
    unsigned mode_ = 0;
    bool optionsEnded_ = false;
    std::vector<std::string> operands_;
    // Each option as it is to be shown, with the modes it belongs to, in the order typed.
    std::vector<std::pair<std::string, unsigned>> used_;
};

// The help's lines for the options that reach a web archive, in the column of the others.
std::string ArchiveOptionsHelp() {
    return "  --archive PREFIX    fetch each URL, and its modules, through the web archive\n"
           "                      whose replay addresses start with PREFIX (\"wayback\":\n"
           "                      https://web.archive.org/web/)\n"
           "  --at STAMP          the capture nearest to STAMP, 1 to 14 digits of UTC time\n"
           "                      (yyyyMMddhhmmss; default: the newest), with --archive\n"
           "  --find ADDRESS      in place of URLs (none given, standard input not read):\n"
           "                      ask the archive's index for every descriptor captured\n"
           "                      under ADDRESS (a host, or a host and path) and store\n"
           "                      the newest capture of each, with --archive\n"
           "  --all-versions      with --find: every distinct version, each in a folder\n"
           "                      \"<name> <MIDlet-Version>\"\n"
           "  --archive-index URL ask the index at URL (default: the one PREFIX implies)\n";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser().Parse(args); }

// The defaults quoted in the text (4 jobs, 3 retries, port 8080) repeat the initial values in
// CommandLine and have to be changed together with them.
std::string UsageText(const std::string& program) {
    return "Usage: " + program + " [URL]\n"
           "       " + program + " --batch [OPTION...] [URL...]\n"
           "       " + program + " --batch --archive PREFIX --find ADDRESS [OPTION...]\n"
           "       " + program + " --verify [--report FILE] DIR...\n"
           "       " + program + " --serve [DIR] [--port N] [--bind ADDRESS]\n"
           "\n"
           "Fetches a BlackBerry over-the-air application (a .jad descriptor and the .cod\n"
           "modules it lists) and stores it in a folder named after the application.\n"
           "\n"
           "  URL                 open the window and download this descriptor at once\n"
           "  --batch             no window: store each URL in DIR/<name>/; with no URL,\n"
           "                      read them from standard input, one per line (lines\n"
           "                      starting with # are skipped)\n"
           "  -o, --output DIR    the folder for --batch (default: the current folder)\n"
           "  -j, --jobs N        store up to N packages at once (default: 4)\n"
           "  --per-host N        at most N requests to one server at once (default: as\n"
           "                      many as --jobs); halved when the server says it is busy\n"
           "  --retries N         try a transient failure N more times (default: 3)\n"
           "  --max-time SECONDS  let each file take at most SECONDS, retries included, in\n"
           "                      place of the default floor (a file slower than 1 KiB/s\n"
           "                      for 5 minutes fails)\n"
           "  --force             fetch every file, even those stored whole already\n"
           "  -q, --quiet         print failures only\n"
           "  --report FILE       write one JSON object per package to FILE\n" +
           ArchiveOptionsHelp() +
           "  --verify            check the packages stored in each DIR (or below it),\n"
           "                      without the network\n"
           "  --serve             serve the packages stored in DIR to a handset's browser\n"
           "  --port N            the port for --serve (default: 8080)\n"
           "  --bind ADDRESS      the address --serve listens on (default: all)\n"
           "  -h, --help          show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Exit status: 0 when every package was stored (or verified), 1 when any failed,\n"
           "2 for a usage error, 128 + the signal's number when a signal (SIGINT, SIGTERM,\n"
           "SIGHUP) ended the run. A missing DIR for --batch is created with its parents.\n";
}

std::string HelpHint(const std::string& program) { return "Try '" + program + " --help' for more information.\n"; }

std::string VersionText() { return std::string("ota-downloader ") + OTA_VERSION + "\n"; }

}  // namespace shell
