/*
 * Drives AtomicFile and WriteFileAtomically against real files in a temporary folder. Written
 * bytes collect in a second file beside the target, and the target changes only at Commit; a
 * writer destroyed before that leaves it alone. The tests therefore check the target's bytes and
 * also count the folder's entries, which shows whether a temporary file stayed behind.
 */
#include "support/succeeded.h"
#include "platform/files/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "platform/text/win32/wide.h"

#include <windows.h>
#endif

#include "support/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class AtomicFileTest : public ::testing::Test {
protected:
    std::size_t EntryCount() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    testsupport::TempFolder temp_;
    // Refers into temp_, so it must stay declared after it: members are initialized in declaration
    // order.
    const fs::path& folder_ = temp_.path();
};

TEST_F(AtomicFileTest, DiscardLeavesTheTargetAsItWas) {
    const fs::path target = folder_ / "a.jad";
    std::ofstream(target) << "before";
    {
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(testsupport::Succeeded(file.Open(target.string())));
        ASSERT_TRUE(testsupport::Succeeded(file.Write("after", 5)));
        // The target and the writer's temporary file. The scope then ends without Commit, so the
        // destructor has to remove the second.
        EXPECT_EQ(EntryCount(), 2u);
    }
    EXPECT_EQ(testsupport::ReadFile(target), "before");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFileTest, WriteInOnePieceReplacesTheTarget) {
    const fs::path target = folder_ / "a.jad";
    // Longer than the three new bytes, so writing over the old file without cutting it would leave
    // a tail.
    std::ofstream(target) << "before, and longer";
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(WriteFileAtomically(target.string(), std::string_view("x\0y", 3))));
    EXPECT_EQ(testsupport::ReadFile(target), std::string("x\0y", 3));
    EXPECT_EQ(EntryCount(), 1u);
}

// Pieces smaller and larger than the write buffer, in one file after another through one writer.
TEST_F(AtomicFileTest, PiecesOfAnySizeArriveInOrder) {
    const std::size_t sizes[] = {1, 4096, 300 * 1024, 7, 256 * 1024 - 1, 2};
    std::string expected;
    // The letter follows from the length so far, which gives the six pieces a, b, p, z, g and r; a
    // lost or swapped piece changes the result.
    for (const std::size_t size : sizes) expected += std::string(size, static_cast<char>('a' + expected.size() % 26));
    AtomicFile file;
    std::string error;
    for (const char* name : {"a.cod", "b.cod"}) {
        ASSERT_TRUE(testsupport::Succeeded(file.Open((folder_ / name).string())));
        std::size_t at = 0;
        for (const std::size_t size : sizes) {
            ASSERT_TRUE(testsupport::Succeeded(file.Write(expected.data() + at, size)));
            at += size;
        }
        ASSERT_TRUE(testsupport::Succeeded(file.Commit()));
        EXPECT_EQ(testsupport::ReadFile(folder_ / name), expected) << name;
    }
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(AtomicFileTest, FailureNamesTheFileAndTheReason) {
    const std::string target = (folder_ / "no-folder" / "a.jad").string();
    std::string error;
    error = testsupport::FailureText(WriteFileAtomically(target, "x"));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, HasSubstr(target));
#ifdef _WIN32
    EXPECT_THAT(error, HasSubstr(SystemReason(ERROR_PATH_NOT_FOUND)));
#else
    EXPECT_THAT(error, HasSubstr("No such file or directory"));
#endif
}

}  // namespace
}  // namespace platform
