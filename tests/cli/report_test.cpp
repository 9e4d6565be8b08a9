// The report for scripts: each entry one JSON line, read back with the JSON library, whatever bytes
// its texts hold and however many threads write at once.
#include "cli/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/reference_file.h"
#include "support/succeeded.h"
#include "support/temp_folder.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

ReportEntry Entry(const std::string& name, const std::string& folder, int files = 0) {
    ReportEntry entry;
    entry.name = name;
    entry.folder = folder;
    entry.status = "ok";
    entry.files = files;
    return entry;
}

std::vector<nlohmann::json> ReadReport(const fs::path& path) {
    std::istringstream lines(testsupport::ReadFile(path));
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(nlohmann::json::parse(line));
    return entries;
}

TEST(Report, EveryFieldComesBackWithItsType) {
    testsupport::TempFolder temp;
    const fs::path path = temp.path() / "report.jsonl";
    std::ofstream(path) << "an earlier run's report\n";
    Report report;
    EXPECT_FALSE(report.IsOpen());
    report.Write(Entry("Lost", "/store/Lost"));  // not open: nothing, and no failure either
    ASSERT_TRUE(testsupport::Succeeded(report.Open(path.generic_string())));
    EXPECT_TRUE(report.IsOpen());
    EXPECT_EQ(testsupport::ReadFile(path), "");

    report.Write({"http://127.0.0.1/a/app.jad", "App", "/store/App", "stored", 4, 6'000'000'000, 1.25, "", {}, {}});
    // Quotes and line breaks stay inside their line; bytes that are not UTF-8 become U+FFFD.
    report.Write({"http://127.0.0.1/b.jad", "Caf\xE9 \"Bar\"\n", "/store/Caf\xC3\xA9", "failed", 0, 0, 0.5,
                  "Could not download http://127.0.0.1/b.jad: 404 Not Found", {}, {}});
    // Each line is one JSON object, its fields in the order of the reference.
    EXPECT_EQ(ReadReport(path).size(), 2u);
    EXPECT_TRUE(testsupport::MatchesReference(testsupport::ReadFile(path), "report_lines"));
    EXPECT_EQ(report.WriteError(), "");
}

// A package from a web archive names the archive and the capture time of each file that has one,
// after its address; the texts escaped as every other, the prefix with its password masked as the address has it.
TEST(Report, APackageFromAnArchiveNamesItsSourceAndCaptures) {
    testsupport::TempFolder temp;
    const fs::path path = temp.path() / "report.jsonl";
    Report report;
    ASSERT_TRUE(testsupport::Succeeded(report.Open(path.generic_string())));
    report.Write({"http://apps.example.com/ota/Theme.jad", "Theme", "/store/Theme", "stored", 4, 120, 2.5, "",
                  "http://user:secret@127.0.0.1:8080/web/",
                  {{"Theme.jad", "20110304123456"},
                   {"Theme.cod", "20110304123501"},
                   {"Theme \"1\"\n\xE9.cod", "20100101000000"},
                   {"Theme.alx", ""}}});
    // A capture time alone, or the archive alone, is written alone.
    report.Write({"http://apps.example.com/b.jad", "B", "/store/B", "failed", 0, 0, 0.5, "no capture", "", {{"b.jad", "2011"}}});
    report.Write({"http://apps.example.com/c.jad", "C", "/store/C", "failed", 0, 0, 0.5, "no capture",
                  "https://web.archive.org/web/", {{"C.alx", ""}}});
    EXPECT_TRUE(testsupport::MatchesReference(testsupport::ReadFile(path), "report_archive_lines"));
    const std::vector<nlohmann::json> entries = ReadReport(path);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["source"], "http://user:***@127.0.0.1:8080/web/");
    EXPECT_EQ(entries[0]["captures"].size(), 3u);
    EXPECT_EQ(entries[0]["captures"]["Theme.cod"], "20110304123501");
    EXPECT_FALSE(entries[1].contains("source"));
    EXPECT_FALSE(entries[2].contains("captures"));
}

// Lines from many threads at once are each whole, and each is on disk as soon as Write returns.
TEST(Report, LinesFromManyThreadsStayWhole) {
    testsupport::TempFolder temp;
    const fs::path path = temp.path() / "report.jsonl";
    Report report;
    ASSERT_TRUE(testsupport::Succeeded(report.Open(path.generic_string())));
    constexpr int kThreads = 8;
    constexpr int kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&report, t] {
            for (int i = 0; i < kEach; ++i)
                report.Write(Entry("thread " + std::to_string(t), std::string(5000, 'a' + t), i));
        });
    }
    for (auto& thread : threads) thread.join();
    const std::vector<nlohmann::json> entries = ReadReport(path);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEach));
    std::map<std::string, int> next;
    for (const auto& entry : entries) {
        const std::string name = entry["name"];
        EXPECT_EQ(entry["files"], next[name]++) << name;  // each thread's lines in its own order
        EXPECT_EQ(entry["folder"], std::string(5000, 'a' + std::stoi(name.substr(7))));
    }
}

TEST(Report, APlaceThatCannotTakeAFileIsRefused) {
    testsupport::TempFolder temp;
    Report report;
    EXPECT_THAT(testsupport::FailureText(report.Open(temp.path().generic_string())), HasSubstr("Cannot write " + testsupport::Displayed(temp.path().generic_string()) + ": "));
    EXPECT_FALSE(report.IsOpen());
    EXPECT_THAT(testsupport::FailureText(report.Open((temp.path() / "no such folder" / "report.jsonl").generic_string())),
                HasSubstr("no such folder"));
}

// A link at the report's place is replaced by the report, never written through.
TEST(Report, ALinkIsReplacedNotFollowed) {
    testsupport::TempFolder temp;
    const fs::path target = temp.path() / "precious.txt";
    const fs::path link = temp.path() / "report.jsonl";
    std::ofstream(target) << "keep me";
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    Report report;
    ASSERT_TRUE(testsupport::Succeeded(report.Open(link.generic_string())));
    report.Write(Entry("App", "/store/App"));
    EXPECT_EQ(testsupport::ReadFile(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadReport(link).size(), 1u);
}

}  // namespace
}  // namespace shell
