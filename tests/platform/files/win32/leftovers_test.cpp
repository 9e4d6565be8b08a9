// A Windows process that has ended stays known to the system while anyone holds a handle to it;
// its leftovers are removed all the same.
#include "platform/files/leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include "child_process.h"
#include "leftovers_fixture.h"

namespace platform {
namespace {

using testsupport::ChildProcess;
using LeftoversTest = testsupport::LeftoversTest;

TEST_F(LeftoversTest, AnEndedProcessStillHeldCountsAsEnded) {
    ChildProcess endedButHeld(ChildProcess::kEnded);
    ASSERT_TRUE(endedButHeld.Started());
    const std::vector<std::string> kept = PlantLeftoversOf(::GetCurrentProcessId());
    PlantLeftoversOf(endedButHeld.Id());

    RemoveLeftovers(root_.generic_string());
    EXPECT_THAT(Names(), ::testing::UnorderedElementsAreArray(kept));
}

}  // namespace
}  // namespace platform
