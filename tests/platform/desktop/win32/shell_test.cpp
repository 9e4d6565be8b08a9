// What the Windows shell is given to open, and the folders it names for the user.
#include "platform/desktop/user_folders.h"
#include "platform/desktop/win32/shell_target.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/text/win32/wide.h"

namespace platform {
namespace {

struct TargetCase {
    const char* name;
    std::string target;
    std::wstring expected;
};
// Failure messages then show the row's name, not a dump of the struct.
void PrintTo(const TargetCase& row, std::ostream* out) { *out << row.name; }

class ShellTarget : public testing::TestWithParam<TargetCase> {};

// Unlike a path, an address keeps its forward slashes and the case of its letters.
TEST_P(ShellTarget, AddressesStayAsWrittenAndPathsTakeBackslashes) {
    EXPECT_EQ(detail::ShellTargetFor(GetParam().target), GetParam().expected);
}

// Bytes that are not valid UTF-8 are read as Windows-1252: E9 gives é and 80 gives the euro sign.
// "httpfolder/x" begins like an address but is a path, so its slash is turned.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellTarget,
    testing::Values(
        TargetCase{"http", "http://www.example.com/how-to.html", L"http://www.example.com/how-to.html"},
        TargetCase{"https_upper_case", "HTTPS://Example.org/a/b", L"HTTPS://Example.org/a/b"},
        TargetCase{"folder", "C:/Users/Ren/My Themes/", L"C:\\Users\\Ren\\My Themes\\"},
        TargetCase{"utf8_folder", "C:/Th\xC3\xA8mes/App", L"C:\\Th\u00E8mes\\App"},
        TargetCase{"windows_1252_folder", "C:/Caf\xE9/\x80", L"C:\\Caf\u00E9\\\u20AC"},
        TargetCase{"network_folder", "//server/share/App", L"\\\\server\\share\\App"},
        TargetCase{"relative_folder", "downloads/App", L"downloads\\App"},
        TargetCase{"address_like_folder", "httpfolder/x", L"httpfolder\\x"},
        TargetCase{"empty", "", L""}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// Asks the system the test runs on, so only properties that hold for any user are checked, not a
// fixed path.
TEST(UserDownloadFolder, IsAnExistingFolderWithForwardSlashes) {
    const std::string folder = UserDownloadFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
    const DWORD attributes = ::GetFileAttributesW(WideFromBytes(folder).c_str());
    // Has to stop the test here: INVALID_FILE_ATTRIBUTES has all bits set, so the folder check
    // below would pass for a path that does not exist.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << folder;
}

}  // namespace
}  // namespace platform
