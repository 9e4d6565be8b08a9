// How the program's paths reach the Windows file system: names from descriptor bytes, files other
// programs hold open, and paths beyond the classic length limit.
#include "support/succeeded.h"
#include "platform/files/atomic_file.h"
#include "platform/files/folders.h"
#include "platform/files/staging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "names_on_disk.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::NamesOnDisk;
using Names = std::vector<std::wstring>;

class WindowsNamesTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are initialized from it, in declaration
    // order.
    testsupport::TempFolder temp_;
    // The same folder as the program names it and as the system names it.
    const std::string root_ = temp_.path().generic_string() + "/";
    // Has no trailing separator, unlike root_, because NamesOnDisk and the tests add their own
    // backslash.
    const std::wstring wideRoot_ = temp_.path().wstring();
};

struct NameCase {
    const char* name;
    std::string bytes;
    std::wstring onDisk;
};

// Each file holds its own name's bytes as content, so reading it back through the wide name proves
// that both names reach the same file. Every case deletes its file, since the next one expects to
// find a single entry.
TEST_F(WindowsNamesTest, FilesTakeTheNamesTheWindowShows) {
    // In the mixed name the lone E9 is not valid UTF-8 and is read as Windows-1252, while C3 A9 is
    // read as UTF-8; both end up as U+00E9. The euro literal is split because the hex escape would
    // otherwise take in the 5.
    const NameCase cases[] = {
        {"Windows-1252 byte", "caf\xE9.cod", L"caf\u00E9.cod"},
        {"Windows-1252 euro sign", "\x80" "5.cod", L"\u20AC5.cod"},
        {"UTF-8", "\xC3\xA9t\xC3\xA9.cod", L"\u00E9t\u00E9.cod"},
        {"both in one name", "\xE9-\xC3\xA9.cod", L"\u00E9-\u00E9.cod"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(root_ + c.bytes, c.bytes)));
        EXPECT_THAT(NamesOnDisk(wideRoot_), ElementsAre(c.onDisk));
        EXPECT_TRUE(PathExists(root_ + c.bytes));
        EXPECT_EQ(testsupport::ReadFile(temp_.path() / c.onDisk), c.bytes);
        ::DeleteFileW((wideRoot_ + L"\\" + c.onDisk).c_str());
    }
}

TEST_F(WindowsNamesTest, FoldersTakeTheNamesTheWindowShows) {
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(CreateFolder(root_ + "Th\xE8mes")));
    EXPECT_THAT(NamesOnDisk(wideRoot_), ElementsAre(L"Th\u00E8mes"));
    EXPECT_TRUE(DirectoryExists(root_ + "Th\xE8mes"));

    StagingFolder staging;
    ASSERT_TRUE(testsupport::Succeeded(staging.Create(root_ + "Th\xE8mes/")));
    ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(staging.Path() + "caf\xE9.cod", "x")));
    // The target spells its accent in UTF-8 and the listed file in Windows-1252, so both forms
    // pass through one publish. The single entry expected below also shows that the staging folder
    // is gone from the parent.
    ASSERT_TRUE(testsupport::Succeeded(staging.Publish(root_ + "Th\xE8mes/Caf\xC3\xA9", {"caf\xE9.cod"})));
    EXPECT_THAT(NamesOnDisk(wideRoot_ + L"\\Th\u00E8mes"), ElementsAre(L"Caf\u00E9"));
    EXPECT_THAT(NamesOnDisk(wideRoot_ + L"\\Th\u00E8mes\\Caf\u00E9"), ElementsAre(L"caf\u00E9.cod"));
}

// Windows refuses to replace a file that another program has open without allowing deletion.
// The run must then fail with the file's name, keep the old file and leave no temporary file.
TEST_F(WindowsNamesTest, ATargetHeldOpenElsewhereStaysAsItWas) {
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(root_ + "a.cod", "old")));
    // Sharing only reads, this handle blocks both deleting and replacing the file until it is
    // closed.
    const HANDLE held = ::CreateFileW((wideRoot_ + L"\\a.cod").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    error = testsupport::FailureText(WriteFileAtomically(root_ + "a.cod", "new"));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, HasSubstr(testsupport::Displayed(root_ + "a.cod")));
    ::CloseHandle(held);
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "a.cod"), "old");
    // A temporary file left behind by the failed write would show up here as a second entry.
    EXPECT_THAT(NamesOnDisk(wideRoot_), ElementsAre(L"a.cod"));

    // The same write succeeds once the handle is closed, so the open handle was what made it fail.
    ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(root_ + "a.cod", "new")));
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "a.cod"), "new");
}

TEST_F(WindowsNamesTest, PathsBeyondTheClassicLimitWork) {
    std::string error;
    std::string folder = root_;
    std::wstring wideFolder = L"\\\\?\\" + wideRoot_;
    // MAX_PATH is 260, so the loop runs until the path has at least 280 characters. Each turn adds
    // 41: a root of 60 characters takes six turns and ends at 306. Every single name stays at 40,
    // well within the limit for one component, so only the total length is tested.
    while (folder.size() < MAX_PATH + 20) {
        folder += std::string(40, 'd') + "/";
        wideFolder += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(testsupport::Succeeded(CreateFolder(folder)));
    }
    ASSERT_TRUE(DirectoryExists(folder));
    ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(folder + "a.cod", "deep")));
    EXPECT_TRUE(PathExists(folder + "a.cod"));

    StagingFolder staging;
    ASSERT_TRUE(testsupport::Succeeded(staging.Create(folder)));
    ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(staging.Path() + "b.cod", "staged")));
    ASSERT_TRUE(testsupport::Succeeded(staging.Flush()));
    ASSERT_TRUE(testsupport::Succeeded(staging.Publish(folder + "App", {"b.cod"})));
    // NamesOnDisk sorts by character code, which puts the capital A of App before a.cod. A
    // leftover staging folder would be a third entry.
    EXPECT_THAT(NamesOnDisk(wideFolder), ElementsAre(L"App", L"a.cod"));
    EXPECT_THAT(NamesOnDisk(wideFolder + L"\\App"), ElementsAre(L"b.cod"));
}

}  // namespace
}  // namespace platform
