// The reader of the program's own files: a plain file is read whole up to the caller's limit, and
// whatever else stands under the name (a FIFO, a link to a device, a sparse file far larger than
// memory, a file it may not open) is refused at once, with the reason, having read nothing of it.
// The staging journal is read the same way.
#include "platform/files/read_only_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/files/publish_journal.h"
#include "platform/files/shown_path.h"
#include "support/odd_files.h"
#include "support/files.h"
#include "support/process_stats.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

void PrintTo(FailureKind kind, std::ostream* out) { *out << Failure{kind, "<path>", "<words>"}.Text(); }

namespace {

namespace fs = std::filesystem;
using testsupport::OddFile;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

FailureKind ExpectedKind(OddFile kind) {
    switch (kind) {
    case OddFile::kFifo:
    case OddFile::kDeviceLink: return FailureKind::kNotRegular;
    case OddFile::kSparse: return FailureKind::kFileTooLarge;
    case OddFile::kUnreadable: return FailureKind::kDenied;
    }
    return FailureKind::kOther;
}

class ReadRegularFileTest : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return temp_.path() / name; }

    testsupport::TempFolder temp_;
};

TEST_F(ReadRegularFileTest, APlainFileIsReadWholeUpToTheLimit) {
    const std::string content(300000, 'x');  // more than one piece
    WriteFile(Path("plain"), content);
    const Result<std::string> whole = ReadRegularFile(Utf8(Path("plain")), content.size());
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole, content);

    // One byte more than the caller can use is too large.
    const Result<std::string> over = ReadRegularFile(Utf8(Path("plain")), content.size() - 1);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.failure().kind, FailureKind::kFileTooLarge);
    EXPECT_EQ(over.failure().Text(), ShownPath(Utf8(Path("plain"))) + ": too large");

    WriteFile(Path("empty"), "");
    const Result<std::string> empty = ReadRegularFile(Utf8(Path("empty")), 0);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "");
}

TEST_F(ReadRegularFileTest, WhatIsNotAPlainFileOfOursIsRefusedWithItsReason) {
    WriteFile(Path("target"), "a plain file elsewhere");
    fs::create_directory(Path("folder"));
    std::error_code noLinks;
    fs::create_symlink(Path("target"), Path("link"), noLinks);
    const struct {
        const char* name;
        fs::path path;
        FailureKind kind;
        const char* words;
    } cases[] = {
        {"nothing there", Path("missing"), FailureKind::kMissing, "missing"},
        {"below a file", Path("target") / "child", FailureKind::kMissing, "missing"},
        {"a folder", Path("folder"), FailureKind::kNotRegular, "not a regular file"},
        // A link is no file of the program's own, even to a plain file.
        {"a link to a plain file", Path("link"), FailureKind::kNotRegular, "not a regular file"},
#ifdef _WIN32
        {"a device", "NUL", FailureKind::kNotRegular, "not a regular file"},
#else
        {"a device", "/dev/zero", FailureKind::kNotRegular, "not a regular file"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (noLinks && c.path == Path("link")) continue;  // Windows without the privilege
        const Result<std::string> result = ReadRegularFile(Utf8(c.path), 1 << 20);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure().kind, c.kind);
        EXPECT_EQ(result.failure().Text(), ShownPath(Utf8(c.path)) + ": " + c.words);
    }
}

// Each trap ends the read at once, with its reason, in little memory.
TEST_F(ReadRegularFileTest, TrapsEndTheReadAtOnce) {
    for (const auto& c : testsupport::kOddFiles) {
        SCOPED_TRACE(c.name);
        const fs::path path = Path("trap");
        if (const std::string why = testsupport::PlantOddFileForReader(c.kind, path); !why.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", c.name, why.c_str());
            continue;
        }
        const std::int64_t before = testsupport::PeakMemoryKiB();
        std::optional<Result<std::string>> result;
        ASSERT_TRUE(testsupport::EndsInTime(
            c.kind, [&] { result = ReadRegularFile(Utf8(path), std::size_t{64} << 20); }, path));
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->failure().kind, ExpectedKind(c.kind));
        EXPECT_LT(testsupport::PeakMemoryKiB() - before, 16 * 1024);
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, ignored);
    }
}

#ifdef _WIN32
// A named pipe is what Windows has for a FIFO; it has no place in a folder, but its name opens
// like a file's.
TEST_F(ReadRegularFileTest, ANamedPipeIsRefusedAtOnce) {
    const std::wstring name = L"\\\\.\\pipe\\ota-read-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                           4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::optional<Result<std::string>> result;
    ASSERT_TRUE(testsupport::EndsInTime(OddFile::kFifo, [&] {
        result = ReadRegularFile("\\\\.\\pipe\\ota-read-test-" + std::to_string(::GetCurrentProcessId()), 1 << 20);
    }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->failure().kind, FailureKind::kNotRegular);
    ::CloseHandle(pipe);
}
#endif

// A journal that is a trap is no journal: the run that finds it ends at once and leaves the staging
// folder as it is, since that folder may hold the only copy of a stored file.
TEST_F(ReadRegularFileTest, AJournalThatIsATrapIsNoJournal) {
    const fs::path staging = Path(".ota-1-000000000001.stage");
    fs::create_directories(staging / ".ota-old");
    WriteFile(staging / ".ota-old" / "a.cod", "the only copy");
    WriteFile(staging / "b.cod", "new");
    for (const auto& c : testsupport::kOddFiles) {
        SCOPED_TRACE(c.name);
        const fs::path journal = staging / detail::kJournalName;
        if (const std::string why = testsupport::PlantOddFile(c.kind, journal); !why.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", c.name, why.c_str());
            continue;
        }
        ASSERT_TRUE(testsupport::EndsInTime(c.kind, [&] { detail::RecoverPublish(Utf8(staging) + "/"); }, journal));
        EXPECT_EQ(testsupport::ReadFile(staging / ".ota-old" / "a.cod"), "the only copy");
        EXPECT_EQ(testsupport::ReadFile(staging / "b.cod"), "new");
        std::error_code ignored;
        fs::permissions(journal, fs::perms::owner_all, ignored);
    }
}

}  // namespace
}  // namespace platform
