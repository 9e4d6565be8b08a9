// Junctions and symbolic links on Windows: both carry the folder attribute, and the sweep must
// take them for the links they are. A junction is made as the system's own tools make one (a
// mount-point reparse point set on an empty folder); where the system cannot (Wine refuses the
// request, and reports a symbolic link made that it never made), the attribute rule that tells
// links from folders is still checked on its own.
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/win32/file_system.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(ReparsePoints, AreNeverFoldersToEmpty) {
    struct Case {
        const char* name;
        unsigned long attributes;
        bool realFolder, plainFile;
    };
    const Case cases[] = {
        {"a folder", FILE_ATTRIBUTE_DIRECTORY, true, false},
        {"a read-only, hidden folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
         true, false},
        {"a junction or a link to a folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false, false},
        {"a link to a file", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, false, false},
        {"a file", FILE_ATTRIBUTE_ARCHIVE, false, true},
        {"a plain file with no attribute set", FILE_ATTRIBUTE_NORMAL, false, true},
        {"a device", FILE_ATTRIBUTE_DEVICE, false, false},
        {"nothing", INVALID_FILE_ATTRIBUTES, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::IsRealFolderAttributes(c.attributes), c.realFolder);
        EXPECT_EQ(detail::IsPlainFileAttributes(c.attributes), c.plainFile);
    }
}

// Turns the empty folder `junction` into a junction to `target`; false where the system refuses.
bool MakeJunction(const fs::path& target, const fs::path& junction) {
    if (!fs::create_directory(junction)) return false;
    const HANDLE folder = ::CreateFileW(junction.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    // REPARSE_DATA_BUFFER's mount-point form: the tag, the sizes, then the substitute name
    // ("\??\C:\...") and an empty print name, each ending with a null character.
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const auto nameBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    struct {
        DWORD tag;
        WORD dataLength, reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
        wchar_t names[MAX_PATH * 2];
    } buffer{};
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteLength = nameBytes;
    buffer.printOffset = static_cast<WORD>(nameBytes + sizeof(wchar_t));
    std::memcpy(buffer.names, substitute.c_str(), nameBytes);
    buffer.dataLength = static_cast<WORD>(4 * sizeof(WORD) + nameBytes + 2 * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer, buffer.dataLength + 8, nullptr, 0,
                                        &returned, nullptr);
    ::CloseHandle(folder);
    return made && (::GetFileAttributesW(junction.wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction shaped like a staging folder is passed over: it stays, and so does all it leads to.
TEST(ReparsePoints, AJunctionShapedLikeAStagingFolderIsPassedOver) {
    testsupport::TempFolder temp;
    const fs::path victim = temp.path() / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "keep.txt", std::ios::binary) << "the user's own";
    fs::create_directories(temp.path() / "share");
    const fs::path junction = temp.path() / "share" / ".ota-1-000000000001.stage";
    if (!MakeJunction(victim, junction)) GTEST_SKIP() << "this system makes no junctions";

    const std::string share = temp.path().generic_string() + "/share/";
    EXPECT_FALSE(IsRealFolder(junction.generic_string()));
    EXPECT_TRUE(RemoveLeftovers(share).empty());
    EXPECT_EQ(testsupport::ReadFile(victim / "keep.txt"), "the user's own");
    EXPECT_NE(::GetFileAttributesW(junction.wstring().c_str()), INVALID_FILE_ATTRIBUTES);
    ::RemoveDirectoryW(junction.wstring().c_str());
}

}  // namespace
}  // namespace platform
