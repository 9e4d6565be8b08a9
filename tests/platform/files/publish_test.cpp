// A publish into an existing folder against interruptions and a second run: a real child process
// is ended at each step of its publish, and two runs publish into one folder at once.
#include "support/succeeded.h"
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
        TurnWaitStop stop;
        ASSERT_TRUE(testsupport::Holds(turn.Acquire(Root(), stop), FolderLock::Outcome::kTaken));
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

// Stops the first publish of a staging folder given Hook that reaches `step`, on its own thread,
// until Resume: the test can act while that publish is halfway. It must outlive those folders.
class PauseAtStep {
public:
    explicit PauseAtStep(int step) : step_(step) {}
    ~PauseAtStep() { Resume(); }
    StagingFolder::PublishStepHook Hook() {
        return [this](int done) {
            if (done != step_) return;
            std::unique_lock lock(mutex_);
            if (reached_) return;  // only the first publish stops
            reached_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return resumed_; });
        };
    }
    bool WaitUntilReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return reached_; });
    }
    void Resume() {
        std::lock_guard lock(mutex_);
        resumed_ = true;
        changed_.notify_all();
    }

private:
    const int step_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false, resumed_ = false;
};

// One run's publish under the folder's turn; `before` is the package it finds stored, all of
// whose files it lists as stale, as the store does from the stored descriptor.
void PublishUnderTheTurn(const std::string& root, StagingFolder& staging, const Files& files, const Files& before) {
    FolderLock turn;
    TurnWaitStop stop;
    ASSERT_TRUE(testsupport::Holds(turn.Acquire(root, stop), FolderLock::Outcome::kTaken));
    EXPECT_TRUE(testsupport::Succeeded(staging.Publish(root + "App", Names(files), Names(before))));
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
        PauseAtStep pause(3);
        StagingFolder earlyStaging(pause.Hook()), lateStaging(pause.Hook());
        std::string error;
        for (auto* staging : {&earlyStaging, &lateStaging}) {
            NextRun();  // neither run's sweep takes the other's staging folder
            ASSERT_TRUE(testsupport::Succeeded(staging->Create(Root())));
        }
        WriteFiles(earlyStaging.Path(), early);
        WriteFiles(lateStaging.Path(), late);

        std::thread earlyRun([&] { PublishUnderTheTurn(Root(), earlyStaging, early, kOldPackage); });
        EXPECT_TRUE(pause.WaitUntilReached());
        std::thread lateRun([&] { PublishUnderTheTurn(Root(), lateStaging, late, early); });
        // The early run holds the turn while it is halfway.
        EXPECT_FALSE(LockIsFree(Root() + kLockFileName));
        pause.Resume();
        earlyRun.join();
        lateRun.join();
        EXPECT_EQ(Contents(root_ / "App"), With(late, kUsersOwn));
        EXPECT_EQ(Names(Contents(root_)), std::vector<std::string>{"App"});
    }
}

}  // namespace
}  // namespace platform
