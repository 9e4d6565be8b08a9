// Which leftovers a run removes, with real processes: this one, one still running, and one that has
// ended and been forgotten by the system.
#include "platform/files/leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "leftovers_fixture.h"

namespace platform {
namespace {

using ::testing::UnorderedElementsAreArray;
using testsupport::ChildProcess;
using LeftoversTest = testsupport::LeftoversTest;

unsigned long ThisProcess() { return static_cast<unsigned long>(::getpid()); }

TEST(TemporaryName, CarriesTheWritersProcess) {
    const std::string name = TemporaryName("part");
    // std::regex rather than MatchesRegex: GoogleTest's own regular expressions on Windows know no
    // character classes or counts.
    const std::regex expected("\\.ota-" + std::to_string(ThisProcess()) + "-[0-9a-f]{12}\\.part");
    EXPECT_TRUE(std::regex_match(name, expected)) << name;
    EXPECT_NE(TemporaryName("part"), name);
}

TEST_F(LeftoversTest, OnlyThoseOfEndedProcessesAreRemoved) {
    ChildProcess running(ChildProcess::kRunning);
    ChildProcess gone(ChildProcess::kEnded);
    ASSERT_TRUE(running.Started() && gone.Started());
    const unsigned long goneId = gone.Id();
    gone.Release();

    std::vector<std::string> kept = PlantLeftoversOf(ThisProcess());
    for (const std::string& name : PlantLeftoversOf(running.Id())) kept.push_back(name);
    PlantLeftoversOf(goneId);
    // Names that only look like ours belong to someone else.
    const std::string dead = std::to_string(goneId);
    const std::string lookalikes[] = {
        "ota-" + dead + "-1.part",          // no leading dot
        ".ota-" + dead + ".part",           // no dash after the number
        ".ota-x-1.part",                    // no number
        ".ota-" + dead + "0000000000-1.part",  // a number longer than any process id
        ".ota-" + std::string(10, '9') + "-1.part",  // beyond the system's process ids
    };
    for (const std::string& name : lookalikes) {
        Plant(name);
        kept.push_back(name);
    }

    RemoveLeftovers(root_.generic_string());
    EXPECT_THAT(Names(), UnorderedElementsAreArray(kept));
}

TEST_F(LeftoversTest, AFolderThatIsNotThereIsNoFailure) {
    RemoveLeftovers((root_ / "missing").generic_string());
    RemoveLeftovers("");
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace platform
