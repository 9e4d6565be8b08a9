// The command line read into what the program was asked to do.
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/batch_options.h"

namespace shell {
namespace {

using Mode = CommandLine::Mode;
using namespace std::string_literals;

// Each test hands ParseCommandLine a list of arguments and compares the CommandLine it returns. A
// refused list comes back as a value too, with the mode UsageError and the message in `error`, so
// accepted and refused lists are checked through the same fields. Where the batch run's view
// matters, the parsed line goes on through FromCommandLine and the resulting BatchOptions are
// compared. The longer checks are tables whose rows are parsed one by one and share no state, so a
// new case is a new row. The last test looks at the help text alone.
TEST(CommandLine, ReadsEachModesOptionsInAnyOrder) {
    // Mixes the three ways a value can be given: as the next argument (`-j 8`), after an equals
    // sign (`--per-host=2`) and joined to a short option (`-oout`). `-j` stands before `--batch`,
    // so an option cannot be judged against the mode until the whole list has been read.
    const CommandLine batch = ParseCommandLine(
        {"-j", "8", "--batch", "--per-host=2", "--retries", "0", "--max-time", "600", "--force", "-q", "--report", "r.json",
         "-oout", "a", "b"});
    // The parser's message is printed when the mode is wrong, as an unexpected UsageError is
    // explained there.
    EXPECT_EQ(batch.mode, Mode::Batch) << batch.error;
    EXPECT_EQ(batch.jobs, 8);
    EXPECT_EQ(batch.perHost, 2);
    // Zero is a real choice here, since the default is 3: it has to survive as given and not be
    // read as "not set".
    EXPECT_EQ(batch.retries, 0);
    EXPECT_EQ(batch.maxTime, 600);
    EXPECT_TRUE(batch.force);
    EXPECT_TRUE(batch.quiet);
    EXPECT_EQ(batch.report, "r.json");
    EXPECT_EQ(batch.output, "out");
    // What belongs to no option is left as addresses, in the order written. `-oout` carries its
    // own value, so "a" is not swallowed as the folder.
    EXPECT_EQ(batch.urls, (std::vector<std::string>{"a", "b"}));

    // The mode alone, so each field below shows its default.
    const CommandLine defaults = ParseCommandLine({"--batch"});
    EXPECT_EQ(defaults.jobs, 4);
    // 0 means that no limit was given. It cannot be confused with a user's choice, because
    // `--per-host 0` is refused in the table below.
    EXPECT_EQ(defaults.perHost, 0);
    EXPECT_EQ(defaults.retries, 3);
    // The same holds for the time limit: `--max-time 0` is refused, which leaves 0 free to mean
    // "none given".
    EXPECT_EQ(defaults.maxTime, 0);
    EXPECT_FALSE(defaults.force);

    const CommandLine verify = ParseCommandLine({"--verify", "--report=v.json", "x", "--", "-y"});
    EXPECT_EQ(verify.mode, Mode::Verify) << verify.error;
    // After `--` an argument is taken as a folder even when it begins with a dash, so "-y" is not
    // refused as an unknown option. The `--` itself is dropped.
    EXPECT_EQ(verify.folders, (std::vector<std::string>{"x", "-y"}));
    EXPECT_EQ(verify.report, "v.json");

    const CommandLine serve = ParseCommandLine({"--serve", "--port", "9000", "--bind", "127.0.0.1"});
    EXPECT_EQ(serve.mode, Mode::Serve) << serve.error;
    // A missing folder is left empty by the parser and is not an error for this mode.
    EXPECT_TRUE(serve.folders.empty());
    EXPECT_EQ(serve.port, 9000);
    EXPECT_EQ(serve.bind, "127.0.0.1");
    EXPECT_EQ(ParseCommandLine({"--serve"}).port, 8080);
}

// The rows keep apart a value that is missing ("needs") and one that does not fit ("takes"). A
// range message uses the long name even for `-j65`, while a message about the wrong mode repeats
// the spelling given, as in "-j applies to --batch only". Where two rules are broken, the mode is
// complained of first: `--find` without `--batch` and without `--archive` is told about `--batch`.
TEST(CommandLine, RefusesWhatDoesNotFit) {
    const struct {
        // Strings with a length, because some rows hold a NUL. Such a row needs the `s` suffix on
        // its literal: without it the text would end at the NUL, and the row would test an
        // ordinary address.
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--jobs", "x", "--batch"}, "--jobs takes a number from 1 to 64"},
        {{"--batch", "-j65"}, "--jobs takes a number from 1 to 64"},
        {{"--batch", "--per-host", "0"}, "--per-host takes a number from 1 to 64"},
        {{"--batch", "--retries=-1"}, "--retries takes a number from 0 to 100"},
        {{"--batch", "--max-time", "0"}, "--max-time takes a number from 1 to 2592000"},
        {{"--batch", "--max-time=-30"}, "--max-time takes a number from 1 to 2592000"},
        {{"--batch", "--max-time", "ten"}, "--max-time takes a number from 1 to 2592000"},
        {{"--batch", "--max-time", "1.5"}, "--max-time takes a number from 1 to 2592000"},
        {{"--batch", "--max-time"}, "--max-time needs a number of seconds"},
        {{"--max-time", "60", "u"}, "--max-time applies to --batch only"},
        {{"--serve", "--port", "70000"}, "--port takes a number from 1 to 65535"},
        {{"--batch", "--report"}, "--report needs a file"},
        {{"-j", "2", "u"}, "-j applies to --batch only"},
        {{"--serve", "--force"}, "--force applies to --batch only"},
        {{"--batch", "--port", "1"}, "--port applies to --serve only"},
        {{"--report", "r", "u"}, "--report applies to --batch or --verify only"},
        {{"--verify", "--batch", "d"}, "--verify and --batch cannot be combined"},
        {{"--serve", "a", "b"}, "--serve takes one folder"},
        {{"--batch", "--output="}, "--output needs a folder"},
        {{"--nope"}, "unknown option --nope"},
        // A NUL would cut the address or path short: what is reached would not be what was written.
        {{"--batch", "http://127.0.0.1/a.jad\0.evil"s}, "an address holds a NUL character"},
        {{"http://127.0.0.1/a\0b.jad"s}, "an address holds a NUL character"},
        {{"--verify", "dir\0x"s}, "a folder holds a NUL character"},
        {{"--batch", "-oout\0x"s, "u"}, "--output holds a NUL character"},

        // Web archives.
        {{"--archive", "wayback", "u"}, "--archive applies to --batch only"},
        {{"--verify", "--at=2011", "d"}, "--at applies to --batch only"},
        {{"--serve", "--all-versions"}, "--all-versions applies to --batch only"},
        {{"--find", "example.com"}, "--find applies to --batch only"},
        {{"--batch", "--archive"}, "--archive needs an address or \"wayback\""},
        {{"--batch", "--archive", "wayback", "--at"}, "--at needs a capture time"},
        {{"--batch", "--archive", "wayback", "--find"}, "--find needs an address prefix"},
        {{"--batch", "--archive", "wayback", "--archive-index"}, "--archive-index needs an address"},
        {{"--batch", "--archive", "Wayback", "u"}, "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive=web.archive.org/web/", "u"},
         "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "ftp://archive.example/web/", "u"},
         "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "https://", "u"}, "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "http:///web/", "u"}, "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "http://archive.example/web /", "u"},
         "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "http://archive.example/web/\0x"s, "u"},
         "--archive takes \"wayback\" or an http:// or https:// address"},
        // A stamp written after a query or a fragment would not be read as a stamp.
        {{"--batch", "--archive", "http://archive.example/web?x=1", "u"},
         "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "", "u"}, "--archive takes \"wayback\" or an http:// or https:// address"},
        {{"--batch", "--archive", "wayback", "--at", "", "u"}, "--at takes 1 to 14 digits (yyyyMMddhhmmss)"},
        {{"--batch", "--archive", "wayback", "--at=201103041234567", "u"}, "--at takes 1 to 14 digits (yyyyMMddhhmmss)"},
        {{"--batch", "--archive", "wayback", "--at", "2011-03-04", "u"}, "--at takes 1 to 14 digits (yyyyMMddhhmmss)"},
        {{"--batch", "--archive", "wayback", "--at", "-2011", "u"}, "--at takes 1 to 14 digits (yyyyMMddhhmmss)"},
        {{"--batch", "--archive", "wayback", "--at", "+2011", "u"}, "--at takes 1 to 14 digits (yyyyMMddhhmmss)"},
        {{"--batch", "--at", "2011", "u"}, "--at needs --archive"},
        {{"--batch", "--find", "apps.example.com"}, "--find needs --archive"},
        {{"--batch", "--archive-index", "https://web.archive.org/cdx/search/cdx", "u"}, "--archive-index needs --archive"},
        {{"--batch", "--all-versions", "u"}, "--all-versions needs --find"},
        {{"--batch", "--archive", "wayback", "--all-versions", "u"}, "--all-versions needs --find"},
        {{"--batch", "--archive", "wayback", "--at", "2011", "--find", "apps.example.com"}, "--at does not apply to --find"},
        {{"--batch", "--archive", "wayback", "--find=apps.example.com", "http://apps.example.com/a.jad"},
         "--find takes no addresses, neither as arguments nor on standard input"},
        {{"--batch", "--archive", "wayback", "--find", "apps.example.com", "--", "-"},
         "--find takes no addresses, neither as arguments nor on standard input"},
        {{"--batch", "--archive", "wayback", "--find="}, "--find needs an address prefix"},
        {{"--batch", "--archive", "wayback", "--find", "apps\0.example.com"s}, "--find holds a NUL character"},
        {{"--batch", "--archive", "wayback", "--archive-index", "web.archive.org/cdx", "u"},
         "--archive-index takes an http:// or https:// address"},
        {{"--batch", "--archive", "wayback", "--archive-index=file:///tmp/index", "u"},
         "--archive-index takes an http:// or https:// address"},
        {{"--batch", "--archive", "wayback", "--all-versions=yes", "u"}, "unknown option --all-versions=yes"},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        // The expected message doubles as the row's label when a check fails.
        EXPECT_EQ(line.mode, Mode::UsageError) << c.error;
        // The full text is compared, so rewording a message in the parser means changing its rows
        // here.
        EXPECT_EQ(line.error, c.error);
    }
}

// An address pasted into a quoted argument brings blanks and line breaks along; they are no part
// of it. A folder's name is taken as written.
TEST(CommandLine, AddressesLoseTheBlanksAroundThem) {
    // Blanks, tabs, carriage returns and line feeds go from both ends, but the blank inside "c
    // d.jad" stays: trimming does not reach into an address.
    const CommandLine batch = ParseCommandLine(
        {"--batch", "  http://host/a.jad ", "\thttp://host/b.jad\r\n", "\n http://host/c d.jad\t", "http://host/e.jad"});
    EXPECT_EQ(batch.mode, Mode::Batch) << batch.error;
    EXPECT_EQ(batch.urls,
              (std::vector<std::string>{"http://host/a.jad", "http://host/b.jad", "http://host/c d.jad", "http://host/e.jad"}));
    // The batch run gets the trimmed addresses, in the same order.
    EXPECT_EQ(FromCommandLine(batch).urls, batch.urls);

    // With no mode option the address is meant for the window, and it is trimmed in the same way.
    const CommandLine window = ParseCommandLine({" http://host/a.jad\n"});
    EXPECT_EQ(window.mode, Mode::Window) << window.error;
    EXPECT_EQ(window.urls, (std::vector<std::string>{"http://host/a.jad"}));

    // Blanks can be part of a folder's name, so " stored " keeps both of its own; trimming it
    // would point at another folder.
    EXPECT_EQ(ParseCommandLine({"--verify", " stored "}).folders, (std::vector<std::string>{" stored "}));
    EXPECT_EQ(ParseCommandLine({"--batch", "-o", " out ", "u"}).output, " out ");
}

// Each accepted form of the archive options, and what the batch run is handed.
TEST(CommandLine, ReadsTheArchiveOptions) {
    // What the word "wayback" must turn into. The closing slash belongs to it, because a stamp and
    // the original address are appended directly.
    const std::string wayback = "https://web.archive.org/web/";
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Expected addresses; empty in the `--find` rows, where the addresses come from the
        // archive's index.
        std::vector<std::string> urls;
        // Expected values as the batch run sees them; an empty string means that the option was
        // not given.
        std::string archive, at, find;
        bool allVersions;
        std::string archiveIndex;
    } cases[] = {
        {"wayback stands for the Wayback Machine's prefix",
         {"--batch", "--archive", "wayback", "http://apps.example.com/a.jad"},
         {"http://apps.example.com/a.jad"}, wayback, "", "", false, ""},
        {"a prefix without its closing slash gets one",
         {"--archive=https://archive.example.ac.uk/wayback", "--batch", "u"},
         {"u"}, "https://archive.example.ac.uk/wayback/", "", "", false, ""},
        {"a prefix with its closing slash is kept as it is",
         {"--batch", "--archive", "http://127.0.0.1:8080/my-collection/", "u"},
         {"u"}, "http://127.0.0.1:8080/my-collection/", "", "", false, ""},
        {"the scheme in any case",
         {"--batch", "--archive", "HTTPS://Archive.Example/web", "u"},
         {"u"}, "HTTPS://Archive.Example/web/", "", "", false, ""},
        {"a full stamp, and the last --archive counts",
         {"--batch", "--archive", "http://a.example/", "--archive", "wayback", "--at", "20110304123456", "u"},
         {"u"}, wayback, "20110304123456", "", false, ""},
        {"a short stamp, given before the archive",
         {"--batch", "--at=2011", "--archive=wayback", "u"},
         {"u"}, wayback, "2011", "", false, ""},
        {"find, and no address from anywhere",
         {"--batch", "--archive", "wayback", "--find", "apps.example.com/ota/"},
         {}, wayback, "", "apps.example.com/ota/", false, ""},
        {"find every version, with the index named",
         {"--batch", "--all-versions", "--find=apps.example.com", "--archive", "wayback", "--archive-index",
          "http://127.0.0.1:9000/cdx"},
         {}, wayback, "", "apps.example.com", true, "http://127.0.0.1:9000/cdx"},
        {"the index named for plain addresses",
         {"--batch", "--archive", "wayback", "--archive-index=https://index.example/cdx", "u"},
         {"u"}, wayback, "", "", false, "https://index.example/cdx"},
        {"no archive: none of it", {"--batch", "u"}, {"u"}, "", "", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.args);
        // Options drawn from a refused line would say nothing, so the first refused row ends the
        // test here.
        ASSERT_EQ(line.mode, Mode::Batch) << line.error;
        // Going through FromCommandLine checks the parsing and the handing over at once: a field
        // that is parsed but not copied fails its row.
        const BatchOptions options = FromCommandLine(line);
        EXPECT_EQ(options.urls, c.urls);
        EXPECT_EQ(options.archive, c.archive);
        // A short stamp is passed on as written: "2011" is not padded to 14 digits.
        EXPECT_EQ(options.at, c.at);
        EXPECT_EQ(options.find, c.find);
        EXPECT_EQ(options.allVersions, c.allVersions);
        EXPECT_EQ(options.archiveIndex, c.archiveIndex);
    }
}

// Every option the command line takes is in the help, with what it takes.
TEST(CommandLine, TheHelpNamesEveryOption) {
    const std::string help = UsageText("ota-downloader");
    // The list is kept by hand, so a new option has to be added here as well as to the help.
    for (const char* option :
         {"--batch", "-o, --output DIR", "-j, --jobs N", "--per-host N", "--retries N", "--max-time SECONDS", "--force",
          "-q, --quiet", "--report FILE", "--archive PREFIX", "--at STAMP", "--find ADDRESS", "--all-versions",
          "--archive-index URL", "--verify", "--serve", "--port N", "--bind ADDRESS", "-h, --help", "--version"}) {
        // The blanks on both sides make the match exact: an entry must be indented by at least two
        // blanks and be followed by one. "--report FILENAME", for instance, would not pass for
        // "--report FILE".
        EXPECT_THAT(help, ::testing::HasSubstr("  " + std::string(option) + " ")) << option;
    }
}

}  // namespace
}  // namespace shell
