// A package the store wrote from the loopback server, checked on disk without the network: as
// stored it passes; each way of breaking it is named in the verdict.
#include "store/package_verdict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "retrieval/sha1.h"
#include "store/package_store.h"
#include "test_store.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/odd_files.h"
#include "support/process_stats.h"
#include "support/sha1_hex.h"
#include "support/temp_folder.h"

namespace retrieval {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::Reply;
using testsupport::Sha1Hex;

std::string Cod(std::size_t size, char fill) { return "\xDE\xC0\xFF\xFF" + std::string(size - 4, fill); }

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const std::string kMain = Cod(3000, 'm');
const std::string kSibling = Cod(1200, 's');

class PackageVerdictTest : public ::testing::Test {
protected:
    // Stores the package "App" (app.cod and app-1.cod, each with its size and SHA-1) through the
    // store into the temporary folder.
    void SetUp() override {
        const std::string descriptor = "MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-Size: 3000\nRIM-COD-SHA1: " +
                                       Sha1Hex(kMain) + "\nRIM-COD-URL-1: app-1.cod\nRIM-COD-Size-1: 1200\n" +
                                       "RIM-COD-SHA1-1: " + Sha1Hex(kSibling) + "\n";
        server_.on("/App.jad", Reply::ok(descriptor));
        server_.on("/app.cod", Reply::ok(kMain));
        server_.on("/app-1.cod", Reply::ok(kSibling));
        test::TestStore host(temp_.path().generic_string() + "/");
        std::string fetched;
        ASSERT_TRUE(host.FetchDescriptor(server_.url("/App.jad"), fetched));
        const Descriptor record = ReadDescriptor(fetched);
        host.list = CodList(record);
        ASSERT_TRUE(host.Store(record).ok()) << ::testing::PrintToString(host.lines);
    }

    std::string Folder() const { return (temp_.path() / "App").generic_string(); }
    fs::path File(const std::string& name) const { return temp_.path() / "App" / name; }

    testsupport::HttpServer server_;
    testsupport::TempFolder temp_;
};

TEST_F(PackageVerdictTest, AStoredPackagePassesWhateverElseItsFolderHolds) {
    // The user's own files and the program's hidden ones are no part of the package.
    WriteFile(File("notes.txt"), "mine");
    WriteFile(File(".ota-1-abc.part"), "\xDE\xC0\xFF\xFF half");
    fs::create_directory(File(".ota-1-abc.staging"));
    WriteFile(File(".ota-1-abc.staging/Old.jad"), "MIDlet-Name: Old\r\n");

    const PackageVerdict verdict = CheckPackage(Folder());
    EXPECT_TRUE(verdict.Ok()) << ::testing::PrintToString(verdict.reasons);
    EXPECT_EQ(verdict.name, "App");
    EXPECT_EQ(verdict.files, 4);
    const auto size = [&](const char* name) { return static_cast<std::int64_t>(fs::file_size(File(name))); };
    EXPECT_EQ(verdict.bytes, size("App.jad") + 3000 + 1200 + size("App.alx"));
    // The folder may be given with its separator too.
    EXPECT_TRUE(CheckPackage(Folder() + "/").Ok());
    EXPECT_EQ(ContentOf(Folder()), PackageContent::kDescriptor);
}

TEST_F(PackageVerdictTest, EachBrokenPartIsNamed) {
    const std::string jad = testsupport::ReadFile(File("App.jad"));
    const std::string alx = testsupport::ReadFile(File("App.alx"));
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        const char* name;
        std::function<void()> damage;
        std::vector<const char*> reasons;
    } cases[] = {
        {"module missing", [&] { fs::remove(File("app-1.cod")); }, {"app-1.cod: missing"}},
        {"module truncated", [&] { WriteFile(File("app.cod"), kMain.substr(0, 2000)); },
         {"app.cod: expected 3000 bytes, got 2000"}},
        {"module of the right size with other bytes", [&] { WriteFile(File("app-1.cod"), Cod(1200, 'x')); },
         {"app-1.cod: SHA-1 differs from the descriptor's"}},
        {"an error page in place of a module", [&] { WriteFile(File("app.cod"), "<html>Not here</html>"); },
         {"app.cod: an HTML page, not a COD module"}},
        {"a folder in place of a module", [&] { fs::remove(File("app.cod")); fs::create_directory(File("app.cod")); },
         {"app.cod: missing"}},
        {".alx missing", [&] { fs::remove(File("App.alx")); }, {"App.alx: missing"}},
        {".alx naming another file", [&] { WriteFile(File("App.alx"), replaced(alx, "app-1.cod", "app-2.cod")); },
         {"App.alx: does not name exactly the descriptor's modules"}},
        {".alx leaving a module out", [&] { WriteFile(File("App.alx"), replaced(alx, "app-1.cod", "")); },
         {"App.alx: does not name exactly the descriptor's modules"}},
        {"no .jad", [&] { fs::remove(File("App.jad")); }, {"no .jad file"}},
        {"two .jad files", [&] { WriteFile(File("Copy.JAD"), jad); }, {"more than one .jad file: App.jad, Copy.JAD"}},
        {"a .jad that names no module", [&] { WriteFile(File("App.jad"), "MIDlet-Name: App\r\n"); },
         {"App.jad: not a valid OTA file, it names no module (RIM-COD-URL)"}},
        // A descriptor naming a file outside its folder is refused before anything is read there.
        {"a module outside the folder",
         [&] {
             WriteFile(temp_.path() / "outside.cod", kMain);
             WriteFile(File("App.jad"), replaced(jad, "RIM-COD-URL-1: app-1.cod", "RIM-COD-URL-1: ../outside.cod"));
         },
         {"Cannot store \"../outside.cod\": the name is not a single file name"}},
        {"two parts broken at once",
         [&] {
             fs::remove(File("app.cod"));
             fs::remove(File("App.alx"));
         },
         {"app.cod: missing", "App.alx: missing"}},
    };
    const fs::path folder = temp_.path() / "App";
    const fs::path pristine = temp_.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::copy(pristine, folder, fs::copy_options::recursive);
        c.damage();
        const PackageVerdict verdict = CheckPackage(Folder());
        EXPECT_FALSE(verdict.Ok());
        std::vector<std::string> expected(c.reasons.begin(), c.reasons.end());
        EXPECT_EQ(verdict.reasons, expected);
    }
}

// Whatever stands in place of one of the package's files, the check ends at once with the file's
// reason, having read no more of it than a module's largest size.
TEST_F(PackageVerdictTest, TrapsInPlaceOfAFileEndTheCheckAtOnce) {
    using testsupport::OddFile;
    const auto reason = [](const std::string& file, OddFile kind) {
        switch (kind) {
        case OddFile::kFifo:
        case OddFile::kDeviceLink: return file + ": not a regular file";
        case OddFile::kUnreadable: return file + ": unreadable (permission denied)";
        case OddFile::kSparse: break;
        }
        if (file.ends_with(".cod")) return file + ": more than 64 MiB, too large for a COD module";
        if (file.ends_with(".jad")) return file + ": more than 1 MiB, too large for an OTA descriptor";
        return file + ": does not name exactly the descriptor's modules";
    };
    const fs::path folder = temp_.path() / "App";
    const fs::path pristine = temp_.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    for (const std::string file : {"app.cod", "app-1.cod", "App.jad", "App.alx"}) {
        for (const auto& c : testsupport::kOddFiles) {
            SCOPED_TRACE(file + " as " + c.name);
            fs::remove_all(folder);
            fs::copy(pristine, folder, fs::copy_options::recursive);
            if (const std::string why = testsupport::PlantOddFileForReader(c.kind, File(file)); !why.empty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.name, why.c_str());
                continue;
            }
            const std::int64_t before = testsupport::PeakMemoryKiB();
            PackageVerdict verdict;
            ASSERT_TRUE(testsupport::EndsInTime(c.kind, [&] { verdict = CheckPackage(Folder()); }, File(file)));
            EXPECT_EQ(verdict.reasons, std::vector<std::string>{reason(file, c.kind)});
            EXPECT_LT(testsupport::PeakMemoryKiB() - before, 16 * 1024);
            std::error_code ignored;
            fs::permissions(File(file), fs::perms::owner_all, ignored);
        }
    }
}

TEST_F(PackageVerdictTest, WhatAFolderHoldsOfAPackage) {
    const fs::path other = temp_.path() / "other";
    fs::create_directory(other);
    EXPECT_EQ(ContentOf(other.generic_string()), PackageContent::kNothing);
    WriteFile(other / ".hidden.jad", "MIDlet-Name: X\r\n");
    WriteFile(other / "readme.txt", "text");
    EXPECT_EQ(ContentOf(other.generic_string()), PackageContent::kNothing);
    WriteFile(other / "Stray.alx", "<loader/>");
    EXPECT_EQ(ContentOf(other.generic_string()), PackageContent::kFilesWithoutDescriptor);
    EXPECT_EQ(CheckPackage(other.generic_string()).reasons, std::vector<std::string>{"no .jad file"});
}

}  // namespace
}  // namespace retrieval
