// The folder's turn against another process that holds it and does not move: the wait sleeps, a
// stop ends it at once, and the turn is taken as soon as the holder lets go.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "child_process.h"
#include "platform/files/folder_lock.h"
#include "support/succeeded.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Outcome = FolderLock::Outcome;

// Another process of this test program that holds the folder's turn until its input ends.
class Holder {
public:
    explicit Holder(const std::string& folder) : child_({"--child", "turn"}) {
        child_.WriteLine(folder);
        held_ = child_.ReadLine() == "held";
    }
    bool Held() const { return held_; }
    void LetGo() {
        child_.CloseInput();
        EXPECT_EQ(child_.Wait(), 0);
    }

private:
    testsupport::ChildProcess child_;
    bool held_ = false;
};

class FolderLockTest : public ::testing::Test {
protected:
    std::string Folder() const { return temp_.path().generic_string() + "/"; }
    testsupport::TempFolder temp_;
};

TEST_F(FolderLockTest, AWaitForAHeldTurnEndsWhenStopped) {
    Holder holder(Folder());
    ASSERT_TRUE(holder.Held());
    FolderLock turn;
    EXPECT_TRUE(testsupport::Holds(turn.TryAcquire(Folder()), Outcome::kInUse));

    TurnWaitStop stop;
    auto waiting = std::async(std::launch::async, [&] { return turn.Acquire(Folder(), stop); });
    // Still waiting a while later, for as long as the holder holds the turn.
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    stop.Raise();
    // A deadline against a hang, not a measure of speed.
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(testsupport::Holds(waiting.get(), Outcome::kStopped));
    // A stop raised before the wait ends it before it begins.
    EXPECT_TRUE(testsupport::Holds(turn.Acquire(Folder(), stop), Outcome::kStopped));
    holder.LetGo();
}

TEST_F(FolderLockTest, TheTurnIsTakenOnceItsHolderLetsGo) {
    Holder holder(Folder());
    ASSERT_TRUE(holder.Held());
    FolderLock turn;
    TurnWaitStop stop;
    auto waiting = std::async(std::launch::async, [&] { return turn.Acquire(Folder(), stop); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    holder.LetGo();
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(testsupport::Holds(waiting.get(), Outcome::kTaken));
    EXPECT_FALSE(LockIsFree(Folder() + kLockFileName));
    turn.Release();
    EXPECT_TRUE(LockIsFree(Folder() + kLockFileName));
}

}  // namespace
}  // namespace platform
