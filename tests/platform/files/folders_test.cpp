/*
 * Checks where the program stores its files and how folder paths are tested, created and shown.
 * StorageFolder chooses between two folders: in the cases here the program folder is taken when
 * the marker file lies in it or no fallback is set, and otherwise the fallback is created and
 * used. Both are set through free functions and outlast a single test, so the fixture clears them
 * after each one.
 */
#include "support/succeeded.h"
#include "platform/files/folders.h"
#include "platform/files/shown_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

#ifdef _WIN32
// Has to match the file name the build gives this test program, since the first test looks for it
// in the program folder.
constexpr const char* kTestProgram = "files_test.exe";
#else
constexpr const char* kTestProgram = "files_test";
#endif

// Going through u8string makes the path read the bytes as UTF-8; on Windows a plain std::string
// would be read in the system's code page.
fs::path FromUtf8(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;  // one separator throughout the program
    EXPECT_TRUE(fs::is_regular_file(FromUtf8(folder + kTestProgram))) << folder;
}

// Each case points the program folder and the fallback into a fresh folder, and back afterwards.
class StorageFolderTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetProgramFolder({});
        SetFallbackFolder({});
    }

    // generic_string gives forward slashes on Windows too, the form in which StorageFolder's
    // result is compared.
    std::string Path(const std::string& relative) const { return temp_.path().generic_string() + "/" + relative; }

    testsupport::TempFolder temp_;
};

TEST_F(StorageFolderTest, APortableCopyStoresBesideItselfAndLeavesItsFolderClean) {
    fs::create_directories(Path("portable"));
    std::ofstream(Path("portable/") + kPortableMarker) << "portable";
    SetProgramFolder(Path("portable"));
    SetFallbackFolder(Path("downloads"));
    // The folder was set without a final slash and comes back with one, so callers can append a
    // file name directly.
    EXPECT_EQ(StorageFolder(), Path("portable/"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("portable")), {}), 1);  // the write probe is gone
    // Choosing the program folder must not create the unused fallback as a side effect.
    EXPECT_FALSE(fs::exists(Path("downloads")));
}

// An installed copy can often write where it is (run as root, or installed into a folder of the
// user's own) and must still store in the download folder.
TEST_F(StorageFolderTest, AnInstalledCopyStoresInTheFallbackThoughItCouldWriteBesideItself) {
    struct Case {
        const char* name;
        const char* marker;  // what stands beside the executable under the marker's name
    } const cases[] = {{"no marker", nullptr}, {"a marker of another name", "portable.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the temporary folder itself away as well; create_directories brings it back.
        // Without this the second case would find the download folder the first one made, and its
        // creation would go untested.
        fs::remove_all(temp_.path());
        fs::create_directories(Path("installed"));
        std::ofstream(Path("installed/ota-downloader")) << "program";
        if (c.marker != nullptr) std::ofstream(Path("installed/") + c.marker) << "portable";
        SetProgramFolder(Path("installed"));
        SetFallbackFolder(Path("home/Ren\xC3\xA9/Downloads"));
        EXPECT_EQ(StorageFolder(), Path("home/Ren\xC3\xA9/Downloads/"));
        EXPECT_TRUE(DirectoryExists(Path("home/Ren\xC3\xA9/Downloads")));
    }
}

TEST_F(StorageFolderTest, AMissingProgramFolderSendsToTheFallbackWhichIsCreated) {
    SetProgramFolder(Path("gone"));
    // The bytes C3 A9 are é in UTF-8. None of the three levels exists yet, so the parents have to
    // be created along with the last folder.
    SetFallbackFolder(Path("home/Ren\xC3\xA9/Downloads"));
    EXPECT_EQ(StorageFolder(), Path("home/Ren\xC3\xA9/Downloads/"));
    EXPECT_TRUE(DirectoryExists(Path("home/Ren\xC3\xA9/Downloads")));
}

TEST_F(StorageFolderTest, WithoutAFallbackTheProgramFolderStays) {
    SetProgramFolder(Path("gone"));
    // The folder does not exist, yet its path is still returned: a result from StorageFolder is no
    // proof that the folder is there.
    EXPECT_EQ(StorageFolder(), Path("gone/"));
}

TEST_F(StorageFolderTest, ExistenceOfFilesAndFolders) {
    fs::create_directories(Path("folder"));
    std::ofstream(Path("file")) << "x";
    EXPECT_TRUE(DirectoryExists(Path("folder")));
    EXPECT_TRUE(DirectoryExists(Path("folder/")));
    EXPECT_FALSE(DirectoryExists(Path("file")));
    EXPECT_TRUE(PathExists(Path("file")));
    EXPECT_TRUE(PathExists(Path("folder")));
    EXPECT_FALSE(PathExists(Path("missing")));
    EXPECT_FALSE(DirectoryExists(Path("missing")));
}

TEST_F(StorageFolderTest, CreateFolderMakesOneLevelAndNamesTheFolderItCannotMake) {
    std::string error;
    EXPECT_TRUE(testsupport::Succeeded(CreateFolder(Path("App"))));
    EXPECT_TRUE(fs::is_directory(Path("App")));
    error = testsupport::FailureText(CreateFolder(Path("missing/App")));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, HasSubstr(testsupport::Displayed(Path("missing/App"))));
    // An existing folder counts as a failure, so a caller that accepts one has to check for it
    // separately.
    error = testsupport::FailureText(CreateFolder(Path("App")));  // already there
    EXPECT_FALSE(error.empty());
}

// Windows writes "\" between folders, whatever mix the program built the path from; on Linux a "\"
// is part of a name and stays.
TEST(ShownPath, WritesTheSeparatorsAsTheSystemDoes) {
    // The path column is both the input and the result expected outside Windows. In the share case
    // each slash is replaced one for one, so the leading pair and the final one survive.
    struct Case {
        const char* name;
        const char* path;
        const char* windows;
    } const cases[] = {
        {"forward slashes", "C:/Out/Caf\xC3\xA9/Demo/Demo.cod", "C:\\Out\\Caf\xC3\xA9\\Demo\\Demo.cod"},
        {"mixed", "C:\\Out\\Caf\xC3\xA9/Demo/Demo.cod", "C:\\Out\\Caf\xC3\xA9\\Demo\\Demo.cod"},
        {"a share", "//server/share/Demo/", "\\\\server\\share\\Demo\\"},
        {"a plain name", "Demo.cod", "Demo.cod"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        EXPECT_EQ(ShownPath(c.path), c.windows);
#else
        EXPECT_EQ(ShownPath(c.path), c.path);
#endif
    }
}

}  // namespace
}  // namespace platform
