// A staging folder shared with a run in another pid namespace (a container sharing the folder):
// that run's process id means nothing here, and its folder is still left alone while it lives.
#include "platform/files/leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(PidNamespace, ALiveRunsStagingFolderStaysAndADeadOnesGoes) {
    testsupport::TempFolder temp;
    const std::string root = temp.path().generic_string() + "/";
    testsupport::ChildProcess run({"--child", "stage"},
                                  {"unshare", "--user", "--pid", "--fork", "--map-root-user"});
    if (!run.Started()) GTEST_SKIP() << "unshare cannot be started here";
    run.WriteLine(root);
    const std::string staging = run.ReadLine();
    if (staging.empty()) GTEST_SKIP() << "a user and pid namespace may not be made here (unshare refused)";
    // Inside its namespace the run is one of its first processes, whatever it is called here.
    EXPECT_TRUE(staging.starts_with(root + ".ota-1-") || staging.starts_with(root + ".ota-2-")) << staging;

    RemoveLeftovers(root);
    EXPECT_TRUE(fs::is_directory(staging));

    run.CloseInput();
    run.Wait();
    ASSERT_TRUE(fs::is_directory(staging));
    RemoveLeftovers(root);
    EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace platform
