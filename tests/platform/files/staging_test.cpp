#include "support/succeeded.h"
#include "platform/files/staging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "packages.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::Contents;

class StagingTest : public ::testing::Test {
protected:
    // A staging folder holding the new files a.cod and b.cod.
    void Stage(StagingFolder& staging) {
        std::string error;
        ASSERT_TRUE(testsupport::Succeeded(staging.Create(root_.generic_string() + "/")));
        std::ofstream(staging.Path() + "a.cod") << "new a";
        std::ofstream(staging.Path() + "b.cod") << "new b";
    }

    testsupport::TempFolder temp_;
    const fs::path& root_ = temp_.path();
};

TEST_F(StagingTest, ANewFolderAppearsWhole) {
    StagingFolder staging;
    Stage(staging);
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(staging.Publish((root_ / "App").generic_string(), {"a.cod", "b.cod"})));
    EXPECT_EQ(Contents(root_ / "App"), (std::map<std::string, std::string>{{"a.cod", "new a"}, {"b.cod", "new b"}}));
    EXPECT_EQ(Contents(root_).size(), 1u);  // no staging folder left
}

TEST_F(StagingTest, AnExistingFolderTakesTheFilesAndKeepsTheRest) {
    fs::create_directories(root_ / "App");
    std::ofstream(root_ / "App" / "a.cod") << "old a";
    std::ofstream(root_ / "App" / "notes.txt") << "kept";
    StagingFolder staging;
    Stage(staging);
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(staging.Publish((root_ / "App").generic_string(), {"a.cod", "b.cod"})));
    EXPECT_EQ(Contents(root_ / "App"), (std::map<std::string, std::string>{
                                           {"a.cod", "new a"}, {"b.cod", "new b"}, {"notes.txt", "kept"}}));
    EXPECT_EQ(Contents(root_).size(), 1u);
}

// An update takes out the files of the old package that the new one no longer lists, in the same
// step; files that no run wrote stay.
TEST_F(StagingTest, AnUpdateLeavesOnlyTheNewPackage) {
    fs::create_directories(root_ / "App");
    const std::string app = (root_ / "App").generic_string() + "/";
    testsupport::WriteFiles(app, testsupport::With(testsupport::kOldPackage, testsupport::kUsersOwn));
    StagingFolder staging;
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(staging.Create(root_.generic_string() + "/")));
    testsupport::WriteFiles(staging.Path(), testsupport::kNewPackage);
    // A name listed both as stale and as new is the new file.
    std::vector<std::string> stale = testsupport::kNoLongerListed;
    stale.push_back("a.cod");
    ASSERT_TRUE(testsupport::Succeeded(staging.Publish(app, testsupport::Names(testsupport::kNewPackage), stale)));
    EXPECT_EQ(Contents(root_ / "App"), testsupport::With(testsupport::kNewPackage, testsupport::kUsersOwn));
    EXPECT_EQ(Contents(root_).size(), 1u);
}

// When a later file cannot take its place, the files already moved go back: the folder is as before.
TEST_F(StagingTest, AFailedPublishPutsEverythingBack) {
    fs::create_directories(root_ / "App" / "b.cod");  // a folder where a file must go
    std::ofstream(root_ / "App" / "a.cod") << "old a";
    const auto before = Contents(root_ / "App");
    StagingFolder staging;
    Stage(staging);
    std::string error;
    error = testsupport::FailureText(staging.Publish((root_ / "App").generic_string(), {"a.cod", "b.cod"}));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, ::testing::HasSubstr(testsupport::Displayed((root_ / "App" / "b.cod").generic_string())));
    EXPECT_EQ(Contents(root_ / "App"), before);
    staging.Remove();
    EXPECT_EQ(Contents(root_).size(), 1u);
}

TEST_F(StagingTest, FlushReachesTheFilesAndNamesAFolderThatIsGone) {
    StagingFolder staging;
    Stage(staging);
    std::string error;
    EXPECT_TRUE(testsupport::Succeeded(staging.Flush()));

    std::error_code removal;
    fs::remove_all(staging.Path(), removal);
#ifdef _WIN32
    // Windows removes no folder while a file in it is open, as the lock of a living staging
    // folder is: nobody can take the folder away from its run.
    EXPECT_TRUE(removal);
    return;
#endif
    ASSERT_FALSE(removal) << removal.message();
    error = testsupport::FailureText(staging.Flush());
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, ::testing::HasSubstr(testsupport::Displayed(staging.Path())));
}

// The flush makes sure of the files that this run committed into the folder, and of nothing else:
// a file of someone else's there, which this run may not even open for writing (as flushing a file
// on Windows needs), is no reason to fail.
TEST_F(StagingTest, FlushTakesOnlyTheFilesThisRunWrote) {
    StagingFolder staging;
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(staging.Create(root_.generic_string() + "/")));
    ASSERT_TRUE(testsupport::Succeeded(staging.Write("App.jad", "descriptor")));
    const fs::path foreign = staging.Path() + "foreign.cod";
    std::ofstream(foreign) << "not ours";
    fs::permissions(foreign, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(testsupport::Succeeded(staging.Flush()));
    fs::permissions(foreign, fs::perms::owner_write, fs::perm_options::add);

    // A file committed into the folder is flushed there: one that is gone meanwhile is named, on
    // every later try as well.
    ASSERT_TRUE(testsupport::Succeeded(staging.Write("App.alx", "alx")));
    fs::remove(staging.Path() + "App.alx");
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = testsupport::FailureText(staging.Flush());
        EXPECT_FALSE(error.empty());
        EXPECT_THAT(error, ::testing::StartsWith("Cannot write " + testsupport::Displayed(staging.Path() + "App.alx") + ": "));
    }
    EXPECT_EQ(Contents(staging.Path()).at("App.jad"), "descriptor");
}

TEST_F(StagingTest, FailuresNameTheFolderThatCannotBeMade) {
    const std::string missing = root_.generic_string() + "/missing/";
    StagingFolder staging;
    std::string error;
    error = testsupport::FailureText(staging.Create(missing));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, ::testing::StartsWith("Cannot create the folder " + testsupport::Displayed(missing + ".ota-")));

    Stage(staging);
    error = testsupport::FailureText(staging.Publish(missing + "App", {"a.cod", "b.cod"}));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, ::testing::StartsWith("Cannot create the folder " + testsupport::Displayed(missing + "App") + ": "));
    EXPECT_TRUE(fs::exists(staging.Path() + "a.cod"));  // the staged files wait where they were
}

}  // namespace
}  // namespace platform
