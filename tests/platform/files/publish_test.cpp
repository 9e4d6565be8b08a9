// A publish into an existing folder against interruptions and a second run: a real child process
// is ended at each step of its publish, and two runs publish into one folder at once.
#include "platform/files/staging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "child_process.h"
#include "packages.h"
#include "platform/files/file_calls.h"
#include "platform/files/folder_lock.h"
#include "platform/files/leftovers.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

class PublishTest : public ::testing::Test {
protected:
    std::string Root() const { return root_.generic_string() + "/"; }

    void PlantOldPackage() {
        fs::remove_all(root_);
        fs::create_directories(root_ / "App");
        WriteFiles(Root() + "App/", With(kOldPackage, kUsersOwn));
    }

    // What the next run does before anything else: takes the folder's turn and sweeps.
    void NextRun() {
        FolderLock turn;
        std::string error;
        ASSERT_TRUE(turn.Acquire(Root(), error)) << error;
        RemoveLeftovers(Root());
    }

    TempFolder temp_;
    const fs::path& root_ = temp_.path();
};

// The child ends at step K, for every K; the next run finds the folder whole old (ended before the
// first change) or finishes it to whole new, byte for byte, with the user's file and no leftover.
TEST_F(PublishTest, AnInterruptionAtAnyStepIsFinishedByTheNextRun) {
    int step = 0;
    for (;; ++step) {
        SCOPED_TRACE("ended after step " + std::to_string(step));
        PlantOldPackage();
        ChildProcess run({"--child", "publish"});
        ASSERT_TRUE(run.Started());
        run.WriteLine(Root());
        run.WriteLine(std::to_string(step));
        const int status = run.Wait();
        ASSERT_TRUE(status == 9 || status == 0) << status;
        NextRun();
        const Files expected = With(step == 0 ? kOldPackage : kNewPackage, kUsersOwn);
        EXPECT_EQ(Contents(root_ / "App"), expected);
        EXPECT_EQ(Names(Contents(root_)), std::vector<std::string>{"App"});
        if (status == 0) break;
    }
    // Step 0, the journal, five files leaving (three replaced, two no longer listed), four coming
    // in, the commit and the clean-up; the run ended after step 12 was the last one killed.
    EXPECT_EQ(step, 13);
}

// Two runs, each with its own staging folder made before either publishes; the second publish
// asks for the turn while the first is halfway and waits for it. Both orders.
TEST_F(PublishTest, TwoRunsIntoOneFolderTakeTurns) {
    const Files first = {{"App.jad", "first"}, {"one.cod", "1"}, {"both.cod", "first's"}};
    const Files second = {{"App.jad", "second"}, {"two.cod", "2"}, {"both.cod", "second's"}};
    for (const bool secondLast : {true, false}) {
        SCOPED_TRACE(secondLast ? "first, then second" : "second, then first");
        PlantOldPackage();
        const Files& early = secondLast ? first : second;
        const Files& late = secondLast ? second : first;
        StagingFolder earlyStaging, lateStaging;
        std::string error;
        for (auto* staging : {&earlyStaging, &lateStaging}) {
            NextRun();  // neither run's sweep takes the other's staging folder
            ASSERT_TRUE(staging->Create(Root(), error)) << error;
        }
        WriteFiles(earlyStaging.Path(), early);
        WriteFiles(lateStaging.Path(), late);

        std::mutex mutex;
        std::condition_variable changed;
        bool halfway = false, goOn = false;
        SetPublishStepHook([&](int step) {
            if (step != 3) return;
            std::unique_lock lock(mutex);
            if (halfway) return;  // only the early run stops
            halfway = true;
            changed.notify_all();
            changed.wait(lock, [&] { return goOn; });
        });
        // Each run publishes under the turn; the late one lists what the early one stored as stale.
        auto publish = [&](StagingFolder& staging, const Files& files, const Files& before) {
            FolderLock turn;
            std::string why;
            EXPECT_TRUE(turn.Acquire(Root(), why)) << why;
            std::vector<std::string> stale;
            for (const auto& [name, bytes] : before) stale.push_back(name);
            EXPECT_TRUE(staging.Publish(Root() + "App", Names(files), why, stale)) << why;
        };
        std::thread earlyRun([&] { publish(earlyStaging, early, kOldPackage); });
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return halfway; }));
        }
        std::thread lateRun([&] { publish(lateStaging, late, early); });
        // The early run holds the turn while it is halfway.
        EXPECT_FALSE(LockIsFree(Root() + kLockFileName));
        {
            std::lock_guard lock(mutex);
            goOn = true;
        }
        changed.notify_all();
        earlyRun.join();
        lateRun.join();
        SetPublishStepHook({});

        EXPECT_EQ(Contents(root_ / "App"), With(late, kUsersOwn));
        EXPECT_EQ(Names(Contents(root_)), std::vector<std::string>{"App"});
    }
}

}  // namespace
}  // namespace platform
