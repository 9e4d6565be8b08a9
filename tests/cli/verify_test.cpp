// `--verify DIR...` on packages in temporary folders: one line per package, the exit status, the
// report, and the folders it refuses before checking anything.
#include "cli/verify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "retrieval/alx.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_names.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Generic(const fs::path& path) { return path.generic_string(); }

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Cod(const std::string& payload) { return "\xDE\xC0\xFF\xFF" + payload; }

// Writes the package `name` into `folder` as the store leaves it: the descriptor (the first module
// is the main one, each with its size), the modules and the .alx.
void WritePackage(const fs::path& folder, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& modules) {
    fs::create_directories(folder);
    std::vector<std::string> lines = {"MIDlet-Name: " + name};
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string suffix = i == 0 ? std::string() : std::string("-").append(std::to_string(i));
        lines.push_back("RIM-COD-URL" + suffix + ": " + modules[i].first);
        lines.push_back("RIM-COD-Size" + suffix + ": " + std::to_string(modules[i].second.size()));
        WriteFile(folder / modules[i].first, modules[i].second);
    }
    const std::string jad = retrieval::DescriptorFileBytes(lines);
    WriteFile(folder / (name + ".jad"), jad);
    const retrieval::Descriptor record = retrieval::ReadDescriptor(jad);
    for (const std::string& entry : retrieval::CodList(record)) stored.push_back(retrieval::StoredName(entry));
    WriteFile(folder / (name + ".alx"), retrieval::AlxFileBytes(record, stored));
}

// A stream the run writes to, read back as text.
class Stream {
public:
    explicit Stream(const fs::path& path) : file_(std::fopen(path.string().c_str(), "w+b")) {}
    ~Stream() { std::fclose(file_); }
    std::FILE* get() const { return file_; }
    std::string Text() const { return testsupport::StreamText(file_); }

private:
    std::FILE* file_;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Every file below `root` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries[Generic(entry.path())] = entry.is_directory() ? "<folder>" : testsupport::ReadFile(entry.path());
    return entries;
}

class VerifyTest : public ::testing::Test {
protected:
    VerifyTest() {
        fs::create_directories(store_);
        WritePackage(store_ / "App", "App", {{"app.cod", Cod("main")}, {"app-1.cod", Cod("sibling")}});
        WritePackage(store_ / "Broken", "Broken", {{"broken.cod", Cod("gone")}});
        fs::remove(store_ / "Broken" / "broken.cod");
        fs::remove(store_ / "Broken" / "Broken.alx");
    }

    Outcome Verify(const std::vector<std::string>& folders, const std::string& report = {}) {
        const Stream out(temp_.path() / "out.txt");
        const Stream err(temp_.path() / "err.txt");
        const int status = RunVerify(folders, report, out.get(), err.get());
        return {status, out.Text(), err.Text()};
    }

    testsupport::TempFolder temp_;
    const fs::path store_ = temp_.path() / "store";
};

TEST_F(VerifyTest, OneLinePerPackageBelowAFolderAndAReportOfEach) {
    // Passed over: the program's hidden folders, folders and files that hold nothing of a package.
    WritePackage(store_ / ".ota-1-abc.staging", "Half", {{"half.cod", Cod("x")}});
    fs::create_directories(store_ / "photos");
    WriteFile(store_ / "photos" / "cat.jpg", "jpeg");
    WriteFile(store_ / "list.txt", "addresses");
    const auto before = Snapshot(store_);
    const std::string report = Generic(temp_.path() / "report.jsonl");

    const Outcome run = Verify({Generic(store_)}, report);
    EXPECT_EQ(run.status, 1);
    const std::string store = Generic(store_);
    EXPECT_EQ(run.out, testsupport::Displayed(store + "/App: OK\n" + store + "/Broken: broken.cod: missing; Broken.alx: missing\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Snapshot(store_), before);

    std::istringstream lines(testsupport::ReadFile(temp_.path() / "report.jsonl"));
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(entries.size(), 2u);
    const auto size = [&](const char* file) { return static_cast<std::int64_t>(fs::file_size(store_ / "App" / file)); };
    EXPECT_EQ(entries[0], (nlohmann::json{{"address", ""},
                                          {"name", "App"},
                                          {"folder", testsupport::Displayed(store + "/App")},
                                          {"status", "ok"},
                                          {"files", 4},
                                          {"bytes", size("App.jad") + 8 + 11 + size("App.alx")},
                                          {"seconds", entries[0]["seconds"]},
                                          {"reason", ""}}));
    EXPECT_GE(entries[0]["seconds"].get<double>(), 0.0);
    EXPECT_EQ(entries[1]["status"], "failed");
    EXPECT_EQ(entries[1]["files"], 1);
    EXPECT_EQ(entries[1]["reason"], "broken.cod: missing; Broken.alx: missing");
}

TEST_F(VerifyTest, EachFolderGivenIsItsOwnPackageOrHoldsSome) {
    const struct {
        const char* name;
        std::vector<std::string> folders;
        int status;
        std::string out;
    } cases[] = {
        {"an application folder", {Generic(store_ / "App")}, 0, Generic(store_ / "App") + ": OK\n"},
        {"one with its separator", {Generic(store_ / "App") + "/"}, 0, Generic(store_ / "App") + "/: OK\n"},
        {"a good one and a broken one",
         {Generic(store_ / "App"), Generic(store_ / "Broken")},
         1,
         Generic(store_ / "App") + ": OK\n" + Generic(store_ / "Broken") + ": broken.cod: missing; Broken.alx: missing\n"},
        {"modules without a descriptor", {Generic(temp_.path() / "loose")}, 1, Generic(temp_.path() / "loose") + ": no .jad file\n"},
    };
    fs::create_directories(temp_.path() / "loose");
    WriteFile(temp_.path() / "loose" / "app.cod", Cod("main"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Verify(c.folders);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, testsupport::Displayed(c.out));
        EXPECT_EQ(run.err, "");
    }
}

// A folder that is not there, is a file, or holds no package is a usage error: nothing is checked and no
// report is written, not even for the good folders given with it.
TEST_F(VerifyTest, UnusableFoldersStopTheRunBeforeAnyCheck) {
    fs::create_directories(temp_.path() / "empty" / "sub");
    WriteFile(temp_.path() / "file.txt", "text");
    const struct {
        const char* name;
        std::string folder;
        std::string says;
    } cases[] = {
        {"missing", Generic(temp_.path() / "missing"), " does not exist"},
        {"a file", Generic(temp_.path() / "file.txt"), " is not a folder"},
        {"no package", Generic(temp_.path() / "empty"), " holds no package (no .jad file in it or in a folder below it)"},
    };
    const fs::path report = temp_.path() / "report.jsonl";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Verify({Generic(store_ / "App"), c.folder}, Generic(report));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ota-downloader: --verify: " + testsupport::Displayed(c.folder) + c.says + "\n");
        EXPECT_FALSE(fs::exists(report));
    }
    // A report that cannot be written is one as well.
    const Outcome run = Verify({Generic(store_ / "App")}, Generic(store_));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("ota-downloader: Cannot write " + testsupport::Displayed(Generic(store_)) + ": "));
}

}  // namespace
}  // namespace shell
