// The command line read into what the program was asked to do.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using Mode = CommandLine::Mode;
using namespace std::string_literals;

TEST(CommandLine, ReadsEachModesOptionsInAnyOrder) {
    const CommandLine batch = ParseCommandLine(
        {"-j", "8", "--batch", "--per-host=2", "--retries", "0", "--max-time", "600", "--force", "-q", "--report", "r.json",
         "-oout", "a", "b"});
    EXPECT_EQ(batch.mode, Mode::Batch) << batch.error;
    EXPECT_EQ(batch.jobs, 8);
    EXPECT_EQ(batch.perHost, 2);
    EXPECT_EQ(batch.retries, 0);
    EXPECT_EQ(batch.maxTime, 600);
    EXPECT_TRUE(batch.force);
    EXPECT_TRUE(batch.quiet);
    EXPECT_EQ(batch.report, "r.json");
    EXPECT_EQ(batch.output, "out");
    EXPECT_EQ(batch.urls, (std::vector<std::string>{"a", "b"}));

    const CommandLine defaults = ParseCommandLine({"--batch"});
    EXPECT_EQ(defaults.jobs, 4);
    EXPECT_EQ(defaults.perHost, 0);
    EXPECT_EQ(defaults.retries, 3);
    EXPECT_EQ(defaults.maxTime, 0);
    EXPECT_FALSE(defaults.force);

    const CommandLine verify = ParseCommandLine({"--verify", "--report=v.json", "x", "--", "-y"});
    EXPECT_EQ(verify.mode, Mode::Verify) << verify.error;
    EXPECT_EQ(verify.folders, (std::vector<std::string>{"x", "-y"}));
    EXPECT_EQ(verify.report, "v.json");

    const CommandLine serve = ParseCommandLine({"--serve", "--port", "9000", "--bind", "127.0.0.1"});
    EXPECT_EQ(serve.mode, Mode::Serve) << serve.error;
    EXPECT_TRUE(serve.folders.empty());
    EXPECT_EQ(serve.port, 9000);
    EXPECT_EQ(serve.bind, "127.0.0.1");
    EXPECT_EQ(ParseCommandLine({"--serve"}).port, 8080);
}

TEST(CommandLine, RefusesWhatDoesNotFit) {
    const struct {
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
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.mode, Mode::UsageError) << c.error;
        EXPECT_EQ(line.error, c.error);
    }
}

}  // namespace
}  // namespace shell
