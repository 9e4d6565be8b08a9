// Which leftovers a run removes: those whose owner no longer holds their lock. Owners are real: a
// staging folder and a temporary file of this process, and the staging folder of another process
// that is then ended as a kill ends it.
#include "support/succeeded.h"
#include "platform/files/leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "platform/files/atomic_file.h"
#include "platform/files/folder_lock.h"
#include "platform/files/staging.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::UnorderedElementsAreArray;
using testsupport::ChildProcess;

class LeftoversTest : public ::testing::Test {
protected:
    enum class LockFile { kLeftBehind, kNone };

    // A staging folder as a killed run leaves it, with or without its (unheld) lock file; it holds
    // a read-only file and one with a name outside ASCII, which must not stop its removal.
    std::string PlantDeadStagingFolder(const std::string& name, LockFile lockFile) {
        fs::create_directory(root_ / name);
        Plant(fs::path(name) / u8"caf\u00E9.cod");
        Plant(fs::path(name) / "locked.cod");
        if (lockFile == LockFile::kLeftBehind) Plant(fs::path(name) / kLockFileName);
        fs::permissions(root_ / name / "locked.cod", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        return name;
    }

    void Plant(const fs::path& relative) { std::ofstream(root_ / relative) << "x"; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
        return names;
    }

    std::string Root() const { return root_.generic_string() + "/"; }

    testsupport::TempFolder temp_;
    const fs::path& root_ = temp_.path();
};

TEST(TemporaryName, IsUniqueAndOfOurShape) {
    const std::string name = TemporaryName("part");
    // std::regex rather than MatchesRegex: GoogleTest's own regular expressions on Windows know no
    // character classes or counts.
    const std::regex expected("\\.ota-" + std::to_string(::getpid()) + "-[0-9a-f]{12}\\.part");
    EXPECT_TRUE(std::regex_match(name, expected)) << name;
    EXPECT_NE(TemporaryName("part"), name);
}

TEST_F(LeftoversTest, OnlyThoseWhoseLockIsFreeAreRemoved) {
    StagingFolder ownStaging;
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(ownStaging.Create(Root())));
    AtomicFile ownWriter;
    ASSERT_TRUE(testsupport::Succeeded(ownWriter.Open(Root() + "App.jad")));
    std::vector<std::string> kept = Names();  // the living staging folder and temporary file
    ASSERT_EQ(kept.size(), 2u);

    PlantDeadStagingFolder(".ota-1-000000000002.stage", LockFile::kLeftBehind);
    PlantDeadStagingFolder(".ota-1-000000000003.stage", LockFile::kNone);
    Plant(".ota-1-000000000001.part");
    // Names that only look like ours belong to someone else, and so does the lock of a turn.
    const std::string others[] = {
        "ota-1-1.part",                  // no leading dot
        ".ota-1.part",                   // no dash after the number
        ".ota-x-1.part",                 // no number
        ".ota-12345678901-1.part",       // a number longer than any TemporaryName gives
        ".ota-notes",                    // a user's own
        "notes.txt",
        kLockFileName,
    };
    for (const std::string& name : others) {
        Plant(name);
        kept.push_back(name);
    }

    RemoveLeftovers(Root());
    EXPECT_THAT(Names(), UnorderedElementsAreArray(kept));
}

// The staging folder of a run in another process stays while that process lives, whatever its
// name says, and goes once it has been killed.
TEST_F(LeftoversTest, AnotherProcessesStagingFolderGoesWhenItEnds) {
    ChildProcess run({"--child", "stage"});
    ASSERT_TRUE(run.Started());
    run.WriteLine(Root());
    const std::string staging = run.ReadLine();
    ASSERT_FALSE(staging.empty());
    ASSERT_TRUE(fs::is_directory(staging));

    RemoveLeftovers(Root());
    EXPECT_TRUE(fs::is_directory(staging));

    run.CloseInput();
    EXPECT_EQ(run.Wait(), 9);
    ASSERT_TRUE(fs::is_directory(staging));  // a killed run cleans nothing up
    RemoveLeftovers(Root());
    EXPECT_TRUE(Names().empty()) << ::testing::PrintToString(Names());
}

// A dead staging folder with a journal holds a publish to finish; when the journal cannot be read,
// the folder may hold the only copy of a stored file and stays.
TEST_F(LeftoversTest, AStagingFolderWithAnUnreadableJournalStays) {
    const std::string name = PlantDeadStagingFolder(".ota-1-000000000004.stage", LockFile::kNone);
    fs::create_directory(root_ / name / ".ota-old");
    std::ofstream(root_ / name / ".ota-old" / "a.cod") << "the only copy";
    for (const std::string journal : {"", "ota-publish 1\nT3:App\n", "ota-publish 1\nT3:App\nE0:\nL1:x\n",
                                      "ota-publish 1\nT999:App\nE0:\n", "other\nT3:App\nE0:\n"}) {
        SCOPED_TRACE(journal);
        std::ofstream(root_ / name / ".ota-journal", std::ios::binary) << journal;
        RemoveLeftovers(Root());
        EXPECT_EQ(testsupport::ReadFile(root_ / name / ".ota-old" / "a.cod"), "the only copy");
    }
}

TEST_F(LeftoversTest, AFolderThatIsNotThereIsNoFailure) {
    RemoveLeftovers((root_ / "missing").generic_string());
    RemoveLeftovers("");
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace platform
