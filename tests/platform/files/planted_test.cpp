// What others plant in a folder the program stores into (a shared download folder, a tar unpacked
// into it, a USB stick): links shaped like its temporary names and journals it never wrote. The
// sweep of the next run must leave every file outside its own, and every file of the user's,
// byte for byte where it was.
#include "support/succeeded.h"
#include "platform/files/leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files/folder_lock.h"
#include "platform/files/publish_journal.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Tree = std::map<std::string, std::string>;

// Every entry below `folder`, without following links: a file reads as its bytes, a folder as
// "<folder>" and a link as where it leads.
Tree Snapshot(const fs::path& folder) {
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).generic_string();
        if (it->is_symlink()) {
            tree[name] = "<link to " + fs::read_symlink(it->path()).generic_string() + ">";
        } else if (it->is_directory()) {
            tree[name] = "<folder>";
        } else {
            tree[name] = testsupport::ReadFile(it->path());
        }
    }
    return tree;
}

class PlantedTest : public ::testing::Test {
protected:
    PlantedTest() { Reset(); }

    // The user's folder outside the storage folder, and the storage folder with one application
    // folder in which the user keeps files of their own, as each case starts.
    void Reset() {
        testsupport::RemoveTree(root_ / "victim");
        testsupport::RemoveTree(root_ / "share");
        fs::create_directories(root_ / "victim" / "sub");
        Write(root_ / "victim" / "keep.txt", "the user's own");
        Write(root_ / "victim" / "sub" / "deep.txt", "deeper down");
        fs::create_directories(root_ / "share" / "App" / "docs");
        Write(root_ / "share" / "App" / "App.jad", "stored descriptor");
        Write(root_ / "share" / "App" / "a.cod", "stored a");
        Write(root_ / "share" / "App" / "notes.txt", "the user's notes");
        Write(root_ / "share" / "App" / "docs" / "manual.txt", "the user's manual");
        victim_ = Snapshot(root_ / "victim");
    }

    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A link at `link` to `target`; false where this system (Wine, say) makes none.
    static bool PlantLink(const fs::path& target, const fs::path& link, bool toFolder) {
        std::error_code ec;
        if (toFolder) {
            fs::create_directory_symlink(target, link, ec);
        } else {
            fs::create_symlink(target, link, ec);
        }
        return !ec && fs::is_symlink(fs::symlink_status(link));
    }

    std::string Share() const { return (root_ / "share").generic_string() + "/"; }
    fs::path Victim() const { return root_ / "victim"; }

    // What the next store into the folder does before anything else: takes the turn and sweeps.
    std::vector<std::string> NextRun(const std::string& folder) {
        FolderLock turn;
        EXPECT_TRUE(testsupport::Holds(turn.TryAcquire(Share()), FolderLock::Outcome::kTaken));
        return RemoveLeftovers(folder);
    }

    testsupport::TempFolder temp_;
    const fs::path& root_ = temp_.path();
    Tree victim_;
};

// A link shaped like the program's names, at each step of the sweep, is passed over: neither it
// nor what it leads to is touched.
TEST_F(PlantedTest, ALinkShapedLikeOurNamesIsPassedOver) {
    struct Case {
        const char* name;
        std::function<bool()> plant;  // false when no link can be made here
        fs::path link;                            // relative to the share; stays as it is
        std::string swept = "";                   // the folder swept, relative to the share
    };
    const fs::path stage = ".ota-1-000000000001.stage";
    const Case cases[] = {
        {"a staging folder's name, relative", [&] { return PlantLink("../victim", root_ / "share" / stage, true); },
         stage},
        {"a staging folder's name, absolute",
         [&] { return PlantLink(Victim(), root_ / "share" / stage, true); }, stage},
        {"a staging folder's name, dangling",
         [&] { return PlantLink(root_ / "missing", root_ / "share" / stage, true); }, stage},
        {"a temporary file's name, to a folder with files",
         [&] { return PlantLink(Victim(), root_ / "share" / ".ota-1-000000000002.part", true); },
         ".ota-1-000000000002.part"},
        {"a temporary file's name, to a file",
         [&] {
             return PlantLink(Victim() / "keep.txt", root_ / "share" / ".ota-1-000000000003.part", false);
         },
         ".ota-1-000000000003.part"},
        {"a staging folder's name in an application folder",
         [&] { return PlantLink(Victim(), root_ / "share" / "App" / stage, true); },
         fs::path("App") / stage, "App/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (!c.plant()) GTEST_SKIP() << "this system makes no links in " << root_;
        EXPECT_TRUE(NextRun(Share() + c.swept).empty());
        EXPECT_EQ(Snapshot(Victim()), victim_);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root_ / "share" / c.link)));
    }
}

// Links inside a dead staging folder go with it as links; what they lead to stays.
TEST_F(PlantedTest, LinksInADeadStagingFolderGoAsLinks) {
    const fs::path staging = root_ / "share" / ".ota-1-000000000004.stage";
    fs::create_directory(staging);
    Write(staging / "a.cod", "staged a");
    if (!PlantLink(Victim(), staging / "folder", true) || !PlantLink(Victim() / "keep.txt", staging / "file", false))
        GTEST_SKIP() << "this system makes no links in " << root_;
    EXPECT_TRUE(NextRun(Share()).empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging)));
    EXPECT_EQ(Snapshot(Victim()), victim_);
}

// A journal that is not one a publish writes is refused whole: nothing outside moves, the
// application folder stays as the user has it, the staging folder stays, and one line names it
// the first time.
TEST_F(PlantedTest, AJournalThatIsNotAPublishsIsRefused) {
    const std::string app = Share() + "App/";
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> leaving, incoming;
        std::function<bool(const fs::path& staging)> plant = {};  // false: no links here
    };
    const Case cases[] = {
        {"a target outside the storage folder", Victim().generic_string() + "/", {"keep.txt"}, {"planted.txt"}},
        {"a target that leaves the storage folder by ..", app + "../../victim/", {"keep.txt"}, {"planted.txt"}},
        {"the storage folder as the target, an application folder leaving", Share(), {"App"}, {}},
        {"a name with a separator", app, {"docs/manual.txt"}, {}},
        {"a name that leaves the target by ..", app, {"../../victim/keep.txt"}, {"planted.txt"}},
        {"a name that is a folder", app, {"docs"}, {}},
        {"a target of a staging folder's name", Share() + ".ota-1-000000000005.stage/", {"a.cod"}, {}},
        {"a name that is a link", app, {"link.cod"}, {},
         [&](const fs::path&) {
             return PlantLink(Victim() / "keep.txt", root_ / "share" / "App" / "link.cod", false);
         }},
        {"a target that is a link", Share() + "Linked/", {"keep.txt"}, {},
         [&](const fs::path&) { return PlantLink(Victim(), root_ / "share" / "Linked", true); }},
        {"a displaced folder that is a link", app, {"a.cod"}, {},
         [&](const fs::path& staging) { return PlantLink(Victim(), staging / ".ota-old", true); }},
    };
    int number = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const std::string name = ".ota-1-00000000000" + std::to_string(number++) + ".stage";
        const fs::path staging = root_ / "share" / name;
        fs::create_directory(staging);
        Write(staging / "planted.txt", "planted");
        Write(staging / ".ota-journal", detail::JournalBytes({c.target, c.leaving, c.incoming}));
        if (c.plant && !c.plant(staging)) continue;  // no links on this system
        const Tree share = Snapshot(root_ / "share");

        EXPECT_THAT(NextRun(Share()), ElementsAre(HasSubstr(name)));
        EXPECT_EQ(Snapshot(Victim()), victim_);
        EXPECT_EQ(Snapshot(root_ / "share"), share);
        EXPECT_TRUE(NextRun(Share()).empty()) << "named once";
    }
}

// The storage folder may be reached by another spelling than the one the interrupted run wrote in
// its journal: the publish is still finished.
TEST_F(PlantedTest, AJournalOfAPublishIsFinishedUnderAnotherSpellingOfTheFolder) {
    const fs::path staging = root_ / "share" / ".ota-1-000000000020.stage";
    fs::create_directories(staging / ".ota-old");
    fs::rename(root_ / "share" / "App" / "a.cod", staging / ".ota-old" / "a.cod");  // left already
    Write(staging / "a.cod", "new a");
    Write(staging / ".ota-journal", detail::JournalBytes({Share() + "App/", {"a.cod"}, {"a.cod"}}));

    EXPECT_TRUE(RemoveLeftovers((root_ / "share" / "App" / "..").generic_string() + "/").empty());
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(testsupport::ReadFile(root_ / "share" / "App" / "a.cod"), "new a");
    EXPECT_EQ(testsupport::ReadFile(root_ / "share" / "App" / "notes.txt"), "the user's notes");
}

}  // namespace
}  // namespace platform
