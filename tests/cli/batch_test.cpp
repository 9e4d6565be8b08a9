// The batch mode in process, on both systems: packages stored in parallel, and re-runs that fetch
// only what changed.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "batch_run.h"
#include "support/http_server.h"
#include "support/odd_files.h"
#include "support/package_files.h"
#include "support/temp_folder.h"

namespace shelltest {
namespace {

using testsupport::Cod;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Sha1Hex;
using testsupport::Snapshot;
using testsupport::Utf8;
namespace fs = std::filesystem;

// A path as the program shows it.
std::string Shown(const fs::path& path) { return testsupport::Displayed(Utf8(path)); }

// `prefix` and a number (built by appending: GCC 12 warns falsely about "text" + std::to_string).
std::string Numbered(const char* prefix, std::size_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// A package served under /<dir>/: its descriptor names each module with its size and, when
// `withSha1`, its SHA-1.
struct Package {
    std::string dir;
    std::string name;
    std::vector<std::string> modules;
    bool withSha1 = true;
    std::chrono::milliseconds delay{0};  // before each reply, so that requests overlap at the server

    std::string ModuleName(std::size_t i) const { return dir + Numbered("-", i) + ".cod"; }

    std::string Descriptor() const {
        std::string text = "MIDlet-Name: " + name + "\nMIDlet-Version: 1.0\n";
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const std::string suffix = i == 0 ? std::string() : Numbered("-", i);
            text += "RIM-COD-URL" + suffix + ": " + ModuleName(i) + "\n";
            text += "RIM-COD-Size" + suffix + ": " + std::to_string(modules[i].size()) + "\n";
            if (withSha1) text += "RIM-COD-SHA1" + suffix + ": " + Sha1Hex(modules[i]) + "\n";
        }
        return text;
    }

    void ServeOn(HttpServer& server) const {
        server.on("/" + dir + "/app.jad", Delayed(Reply::ok(Descriptor())));
        for (std::size_t i = 0; i < modules.size(); ++i) server.on("/" + dir + "/" + ModuleName(i), Delayed(Reply::ok(modules[i])));
    }

    Reply Delayed(Reply reply) const {
        reply.delay = delay;
        return reply;
    }
};

class BatchTest : public ::testing::Test {
protected:
    shell::BatchOptions Options(const std::vector<const Package*>& packages) const {
        shell::BatchOptions options;
        for (const Package* package : packages) options.urls.push_back(server_.url("/" + package->dir + "/app.jad"));
        options.folder = Utf8(folder_);
        return options;
    }

    // The targets asked for since `from`, sorted.
    std::vector<std::string> TargetsSince(std::size_t from) const {
        std::vector<std::string> targets;
        const auto requests = server_.requests();
        for (std::size_t i = from; i < requests.size(); ++i) targets.push_back(requests[i].target);
        std::sort(targets.begin(), targets.end());
        return targets;
    }

    void ExpectStored(const Package& package) const {
        const fs::path app = folder_ / package.name;
        for (std::size_t i = 0; i < package.modules.size(); ++i)
            EXPECT_EQ(testsupport::ReadFile(app / package.ModuleName(i)), package.modules[i]) << package.ModuleName(i);
        EXPECT_TRUE(fs::exists(app / (package.name + ".alx")));
    }

    HttpServer server_;
    testsupport::TempFolder temp_;
    const fs::path& folder_ = temp_.path();
};

// Several packages at once: each whole in its own folder, and each package's size lines together.
TEST_F(BatchTest, PackagesStoredAtOnceEachWholeAndItsLinesTogether) {
    std::vector<Package> packages;
    for (int p = 0; p < 6; ++p) {
        Package package{Numbered("p", p), Numbered("App ", p), {}};
        for (int m = 0; m <= p; ++m) package.modules.push_back(Cod(500 + static_cast<std::size_t>(p * 100 + m), static_cast<char>('a' + m)));
        package.ServeOn(server_);
        packages.push_back(package);
    }
    shell::BatchOptions options = Options({&packages[0], &packages[1], &packages[2], &packages[3], &packages[4], &packages[5]});
    options.jobs = 3;
    const BatchResult result = RunBatch(options);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const Package& package : packages) {
        ExpectStored(package);
        // The package's lines: its modules, then its .alx, with no other package's line between.
        const std::size_t at = result.out.find(Shown(folder_ / package.name / package.ModuleName(0)));
        ASSERT_NE(at, std::string::npos) << result.out;
        const std::size_t alx = result.out.find(Shown(folder_ / package.name / (package.name + ".alx")));
        const std::string between = result.out.substr(at, alx - at);
        EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), static_cast<long>(package.modules.size())) << result.out;
    }
    EXPECT_THAT(result.err, ::testing::StartsWith("stored 6, up to date 0, failed 0, "));
}

// A re-run finds the package stored whole as its descriptor still describes it: only the descriptor
// is asked for, and not a file is rewritten.
TEST_F(BatchTest, AnUnchangedPackageIsUpToDateAndLeftAsItIs) {
    const Package package{"u", "Unchanged", {Cod(3000, 'a'), Cod(2000, 'b'), Cod(1000, 'c')}};
    package.ServeOn(server_);
    ASSERT_EQ(RunBatch(Options({&package})).status, 0);
    const auto before = Snapshot(folder_);
    const auto stamp = fs::last_write_time(folder_ / package.name / package.ModuleName(1));
    const std::size_t asked = server_.requests().size();

    const BatchResult rerun = RunBatch(Options({&package}));
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(rerun.out, "");
    EXPECT_THAT(rerun.err, ::testing::StartsWith(server_.url("/u/app.jad") + ": up to date\nstored 0, up to date 1, failed 0, "));
    EXPECT_EQ(TargetsSince(asked), std::vector<std::string>{"/u/app.jad"});
    EXPECT_EQ(Snapshot(folder_), before);
    EXPECT_EQ(fs::last_write_time(folder_ / package.name / package.ModuleName(1)), stamp);
}

// A module damaged on disk and a module changed on the server are fetched; the sound one comes
// from disk, and the package is published whole. --force fetches everything.
TEST_F(BatchTest, OnlyDamagedAndChangedModulesAreFetched) {
    Package package{"c", "Changed", {Cod(3000, 'a'), Cod(2000, 'b'), Cod(1000, 'c')}};
    package.ServeOn(server_);
    ASSERT_EQ(RunBatch(Options({&package})).status, 0);
    const fs::path app = folder_ / package.name;
    { std::ofstream(app / package.ModuleName(1), std::ios::binary | std::ios::trunc) << Cod(1999, 'b'); }
    package.modules[2] = Cod(1500, 'C');
    package.ServeOn(server_);
    std::size_t asked = server_.requests().size();

    const BatchResult rerun = RunBatch(Options({&package}));
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(TargetsSince(asked), (std::vector<std::string>{"/c/app.jad", "/c/c-1.cod", "/c/c-2.cod"}));
    ExpectStored(package);
    EXPECT_THAT(rerun.out, ::testing::HasSubstr(Shown(app / package.ModuleName(0))));  // every file of the package is listed
    std::string stored = package.Descriptor();
    for (std::size_t at = 0; (at = stored.find('\n', at)) != std::string::npos; at += 2) stored.insert(at, 1, '\r');
    EXPECT_EQ(testsupport::ReadFile(app / "Changed.jad"), stored);

    asked = server_.requests().size();
    shell::BatchOptions forced = Options({&package});
    forced.force = true;
    EXPECT_EQ(RunBatch(forced).status, 0);
    EXPECT_EQ(TargetsSince(asked), (std::vector<std::string>{"/c/app.jad", "/c/c-0.cod", "/c/c-1.cod", "/c/c-2.cod"}));
}

// The report: one JSON object per package and line, whatever order the packages ended in.
TEST_F(BatchTest, TheReportHasALinePerPackage) {
    const Package package{"r", "Reported", {Cod(3000, 'r'), Cod(1000, 's')}};
    package.ServeOn(server_);
    const fs::path report = folder_ / "report.jsonl";
    shell::BatchOptions options = Options({&package});
    options.urls.push_back(server_.url("/gone.jad"));
    options.report = Utf8(report);
    ASSERT_EQ(RunBatch(options).status, 1);
    options.urls.pop_back();
    ASSERT_EQ(RunBatch(options).status, 0);  // the report is written afresh
    const std::string first = testsupport::ReadFile(report);

    std::vector<nlohmann::json> lines;
    std::istringstream text(first);
    for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 1u) << first;
    EXPECT_EQ(lines[0]["address"], server_.url("/r/app.jad"));
    EXPECT_EQ(lines[0]["name"], "Reported");
    EXPECT_EQ(lines[0]["folder"], Shown(folder_ / "Reported"));
    EXPECT_EQ(lines[0]["status"], "up to date");
    EXPECT_EQ(lines[0]["files"], 4);
    EXPECT_EQ(lines[0]["reason"], "");
    EXPECT_TRUE(lines[0]["seconds"].is_number());

    options.urls.push_back(server_.url("/gone.jad"));
    options.force = true;
    ASSERT_EQ(RunBatch(options).status, 1);
    lines.clear();
    std::istringstream again(testsupport::ReadFile(report));
    for (std::string line; std::getline(again, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a["address"] < b["address"]; });
    EXPECT_EQ(lines[0]["status"], "failed");
    EXPECT_EQ(lines[0]["reason"], "Could not download " + server_.url("/gone.jad") + ": 404 Not Found");
    EXPECT_EQ(lines[1]["status"], "stored");
    EXPECT_EQ(lines[1]["files"], 4);
    EXPECT_GT(lines[1]["bytes"], 4000);
}

Reply WithETag(Reply reply, const std::string& etag) {
    reply.headers.emplace_back("ETag", etag);
    return reply;
}

// Modules without a SHA-1 are asked for with the validators the server sent with them: a 304 takes
// the stored copy, a new body replaces it, and a package whose every module is unchanged is up to
// date.
TEST_F(BatchTest, ModulesWithoutSha1AreAskedForWithTheirValidators) {
    Package package{"v", "Validated", {Cod(3000, 'a'), Cod(2000, 'b')}};
    package.withSha1 = false;
    package.ServeOn(server_);
    const Reply notModified = Reply::withStatus(304, "Not Modified");
    const std::string changed = Cod(2000, 'B');  // the same size: only the server can tell
    server_.onSequence("/v/v-0.cod", {WithETag(Reply::ok(package.modules[0]), "\"a0\""), notModified});
    server_.onSequence("/v/v-1.cod", {WithETag(Reply::ok(package.modules[1]), "\"a1\""),
                                      WithETag(Reply::ok(changed), "\"b1\""), notModified});
    ASSERT_EQ(RunBatch(Options({&package})).status, 0);

    std::size_t asked = server_.requests().size();
    const BatchResult second = RunBatch(Options({&package}));
    EXPECT_EQ(second.status, 0) << second.err;
    const auto requests = server_.requests();
    std::map<std::string, std::string> sent;
    for (std::size_t i = asked; i < requests.size(); ++i) sent[requests[i].target] = requests[i].header("If-None-Match").value_or("");
    EXPECT_EQ(sent, (std::map<std::string, std::string>{{"/v/app.jad", ""}, {"/v/v-0.cod", "\"a0\""}, {"/v/v-1.cod", "\"a1\""}}));
    package.modules[1] = changed;
    ExpectStored(package);
    EXPECT_THAT(second.err, ::testing::StartsWith("stored 1, up to date 0, failed 0, "));

    asked = server_.requests().size();
    const BatchResult third = RunBatch(Options({&package}));
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(third.out, "");
    EXPECT_THAT(third.err, ::testing::HasSubstr("up to date 1,"));
    EXPECT_EQ(server_.requests().back().header("If-None-Match").value_or(""), "\"b1\"");
    ExpectStored(package);

    // Without validators to go by, a module without a SHA-1 is fetched again.
    fs::remove(folder_ / package.name / ".ota-validators");
    server_.onSequence("/v/v-0.cod", {Reply::ok(package.modules[0])});
    server_.onSequence("/v/v-1.cod", {Reply::ok(package.modules[1])});
    asked = server_.requests().size();
    EXPECT_EQ(RunBatch(Options({&package})).status, 0);
    EXPECT_EQ(TargetsSince(asked), (std::vector<std::string>{"/v/app.jad", "/v/v-0.cod", "/v/v-1.cod"}));
}

// A trap planted in place of a stored package's file (its validators, its descriptor, its .alx or
// a module) holds up no re-run: it is taken for a file that is not there, and the package is
// stored whole again, every file a plain one. A file the run may not read is left out: the store's
// lanes read as the process does, and root reads anything.
TEST_F(BatchTest, TrapsInAStoredPackageHoldUpNoRerun) {
    Package package{"t", "Trapped", {Cod(3000, 'a'), Cod(2000, 'b')}};
    package.withSha1 = false;
    package.ServeOn(server_);
    for (std::size_t i = 0; i < package.modules.size(); ++i)
        server_.on("/t/" + package.ModuleName(i), WithETag(Reply::ok(package.modules[i]), Numbered("\"e", i) + "\""));
    ASSERT_EQ(RunBatch(Options({&package})).status, 0);
    const fs::path app = folder_ / package.name;
    const std::string jad = testsupport::ReadFile(app / "Trapped.jad");
    const std::string validators = testsupport::ReadFile(app / ".ota-validators");
    ASSERT_NE(validators, "");
    for (const char* file : {".ota-validators", "Trapped.jad", "Trapped.alx", "t-1.cod"}) {
        for (const auto& c : testsupport::kOddFiles) {
            if (c.kind == testsupport::OddFile::kUnreadable) continue;
            SCOPED_TRACE(std::string(file) + " as " + c.name);
            if (const std::string why = testsupport::PlantOddFile(c.kind, app / file); !why.empty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.name, why.c_str());
                continue;
            }
            BatchResult rerun;
            ASSERT_TRUE(testsupport::EndsInTime(c.kind, [&] { rerun = RunBatch(Options({&package})); }, app / file));
            EXPECT_EQ(rerun.status, 0) << rerun.err;
            for (const auto& entry : fs::directory_iterator(app))
                EXPECT_TRUE(fs::is_regular_file(entry.symlink_status())) << Utf8(entry.path());
            ExpectStored(package);
            EXPECT_EQ(testsupport::ReadFile(app / "Trapped.jad"), jad);
            EXPECT_EQ(testsupport::ReadFile(app / ".ota-validators"), validators);
        }
    }
}

// The requests to one host at once never exceed --per-host as the server counts them; a server that
// answers 429 beyond two at once gets every package stored all the same, as the run backs off.
TEST_F(BatchTest, ARunKeepsToTheHostsShare) {
    std::vector<Package> packages;
    std::vector<const Package*> list;
    for (int p = 0; p < 6; ++p) {
        Package package{Numbered("h", p), Numbered("Host ", p), {Cod(1000, 'a'), Cod(1100, 'b'), Cod(1200, 'c')}};
        package.delay = std::chrono::milliseconds(20);
        package.ServeOn(server_);
        packages.push_back(package);
    }
    for (const Package& package : packages) list.push_back(&package);
    shell::BatchOptions options = Options(list);
    options.perHost = 2;
    ASSERT_EQ(RunBatch(options).status, 0);
    EXPECT_EQ(server_.mostInFlight("/"), 2u);

    Reply busy = Reply::withStatus(429, "Too Many Requests");
    busy.headers.emplace_back("Retry-After", "1");
    server_.refuseBeyond(2, busy);
    options.perHost = 0;
    options.force = true;
    const BatchResult limited = RunBatch(options);
    EXPECT_EQ(limited.status, 0) << limited.err;
    // Each wait is said once, what for and how long; the summary ends the run.
    std::size_t at = 0;
    for (std::size_t end; (end = limited.err.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = limited.err.substr(at, end - at);
        if (end + 1 == limited.err.size()) {
            EXPECT_THAT(line, ::testing::StartsWith("stored 6, up to date 0, failed 0, "));
        } else {
            EXPECT_THAT(line, ::testing::EndsWith(": waiting 1 s: the server has had too many requests (429)"));
        }
    }
    for (const Package& package : packages) ExpectStored(package);
}

// A passing failure is tried again after a pause, --retries times; a 404 never is.
TEST_F(BatchTest, PassingFailuresAreTriedAgain) {
    const Package package{"t", "Tried", {Cod(1000, 't')}};
    package.ServeOn(server_);
    const Reply unavailable = Reply::withStatus(503, "Service Unavailable");
    server_.onSequence("/t/t-0.cod", {unavailable, Reply::ok(package.modules[0])});
    shell::BatchOptions options = Options({&package});
    options.urls.push_back(server_.url("/gone.jad"));
    options.retries = 0;
    const BatchResult once = RunBatch(options);
    EXPECT_EQ(once.status, 1);
    EXPECT_THAT(once.err, ::testing::HasSubstr("t-0.cod: 503 Service Unavailable"));

    server_.onSequence("/t/t-0.cod", {unavailable, Reply::ok(package.modules[0])});
    options.retries = 1;
    const std::size_t asked = server_.requests().size();
    const BatchResult retried = RunBatch(options);
    EXPECT_EQ(retried.status, 1) << retried.err;  // the 404 still fails, once
    EXPECT_EQ(TargetsSince(asked), (std::vector<std::string>{"/gone.jad", "/t/app.jad", "/t/t-0.cod", "/t/t-0.cod"}));
    ExpectStored(package);
}

// --max-time bounds each file, the descriptor and every module, says so in its failure line, and
// is not tried again.
TEST_F(BatchTest, EachFileIsHeldToTheTimeLimit) {
    const Package slowDescriptor{"d", "SlowDescriptor", {Cod(1000, 'd')}};
    const Package slowModule{"m", "SlowModule", {Cod(1000, 'a'), Cod(3000, 'b')}};
    slowDescriptor.ServeOn(server_);
    slowModule.ServeOn(server_);
    Reply descriptor = Reply::ok(slowDescriptor.Descriptor());
    descriptor.trickleBytes = 10;  // well over a second for the whole descriptor
    descriptor.trickleInterval = std::chrono::milliseconds(100);
    server_.on("/d/app.jad", descriptor);
    Reply module = Reply::ok(slowModule.modules[1]);
    module.trickleBytes = 100;  // 3 s for the whole module
    module.trickleInterval = std::chrono::milliseconds(100);
    server_.on("/m/m-1.cod", module);
    shell::BatchOptions options = Options({&slowDescriptor, &slowModule});
    options.maxTime = 1;
    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, ::testing::HasSubstr(server_.url("/d/app.jad") +
                                                 ": the file took longer than the 1 second allowed for it\n"));
    EXPECT_THAT(result.err, ::testing::HasSubstr("m-1.cod: the file took longer than the 1 second allowed for it\n"));
    EXPECT_EQ(TargetsSince(0), (std::vector<std::string>{"/d/app.jad", "/m/app.jad", "/m/m-0.cod", "/m/m-1.cod"}));
    EXPECT_FALSE(fs::exists(folder_ / "SlowModule"));
}

// -q: failures only, no size lines and no summary.
TEST_F(BatchTest, QuietPrintsFailuresOnly) {
    const Package package{"q", "Quiet", {Cod(1000, 'q')}};
    package.ServeOn(server_);
    shell::BatchOptions options = Options({&package});
    options.urls.push_back(server_.url("/gone.jad"));
    options.quiet = true;
    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Could not download " + server_.url("/gone.jad") + ": 404 Not Found\n");
    ExpectStored(package);
}


// An address that is the scheme alone names no server: its line says so in the same words on every
// system, and the other packages are stored.
TEST_F(BatchTest, AnAddressThatNamesNoServerFailsAlone) {
    const Package package{"n", "Named", {Cod(100, 'n')}};
    package.ServeOn(server_);
    shell::BatchOptions options = Options({&package});
    options.urls.insert(options.urls.begin(), {"http://", "https://"});
    options.quiet = true;
    options.jobs = 1;
    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not download http://: the address names no server\n"
                          "Could not download https://: the address names no server\n");
    ExpectStored(package);
}

// Others may write into the folder: a link shaped like a staging folder and a journal that would
// move the user's files are passed over, the packages are stored, and the refused journal is
// named once on standard error, however many packages the run stores.
TEST_F(BatchTest, WhatOthersPlantedInTheFolderIsLeftAlone) {
    const fs::path store = folder_ / "store", victim = folder_ / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "keep.txt", std::ios::binary) << "the user's own";
    const fs::path planted = store / ".ota-1-000000000001.stage";
    fs::create_directories(planted);
    std::ofstream(planted / ".ota-journal", std::ios::binary)
        << "ota-publish 1\nT" << Utf8(victim).size() + 1 << ":" << Utf8(victim) << "/\nL8:keep.txt\nE0:\n";
    std::error_code noLinks;  // a system that makes no links here still runs the rest
    fs::create_directory_symlink(victim, store / ".ota-1-000000000002.stage", noLinks);
    const auto before = Snapshot(victim);
    const Package first{"f", "First", {Cod(1000, 'f')}}, second{"s", "Second", {Cod(1000, 's')}};
    first.ServeOn(server_);
    second.ServeOn(server_);
    shell::BatchOptions options = Options({&first, &second});
    options.folder = Utf8(store);
    options.jobs = 1;

    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Snapshot(victim), before);
    EXPECT_TRUE(fs::exists(planted / ".ota-journal"));
    const std::string named = Shown(planted);
    const std::size_t at = result.err.find(named);
    ASSERT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(named, at + 1), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(store / "First" / first.ModuleName(0)));
    EXPECT_TRUE(fs::exists(store / "Second" / second.ModuleName(0)));
}

// Every line and report entry a run wrote for the addresses in `options`.
struct RunText {
    BatchResult result;
    std::string report;
    std::string All() const { return result.out + result.err + report; }
};

RunText RunWithReport(shell::BatchOptions options, const fs::path& report) {
    options.report = Utf8(report);
    RunText text{RunBatch(options), {}};
    text.report = testsupport::ReadFile(report);
    return text;
}

// A password in a descriptor's address goes to its server, and nowhere else: the failure
// headings, the notes and the report show it as ***, on success and on failure.
TEST_F(BatchTest, APasswordIsSentButNeverShownOrStored) {
    const Package package{"p", "Protected", {Cod(1000, 'p')}};
    const struct {
        const char* name;
        std::string login;     // in front of the host
        std::string shown;     // what a person and the report see instead
        std::string password;  // what must never appear; "" for none
        std::string authorization;
    } cases[] = {
        {"user and password", "alice:S3cr3t@", "alice:***@", "S3cr3t", "Basic YWxpY2U6UzNjcjN0"},
        {"user only", "alice@", "alice@", "", "Basic YWxpY2U6"},
        {"percent-encoded @ in the password", "alice:p%40ss@", "alice:***@", "p%40ss", "Basic YWxpY2U6cEBzcw=="},
        {"@ in the password", "alice:p@ss@", "alice:***@", "p@ss", "Basic YWxpY2U6cEBzcw=="},
    };
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply descriptor = Reply::ok(package.Descriptor());
        Reply module = Reply::ok(package.modules[0]);
        descriptor.authorization = module.authorization = c.authorization;
        server_.on("/p/app.jad", descriptor);
        server_.on("/p/p-0.cod", module);
        server_.on("/gone.jad", Reply::withStatus(404, "Not Found"));
        shell::BatchOptions options;
        options.folder = Utf8(folder_);
        options.jobs = 1;
        options.urls = {"http://" + c.login + host + "/p/app.jad", "http://" + c.login + host + "/gone.jad"};
        const fs::path report = temp_.path() / "report.jsonl";

        // Stored with the password, and shown without it.
        const RunText first = RunWithReport(options, report);
        EXPECT_EQ(first.result.status, 1) << first.result.err;
        ExpectStored(package);
        EXPECT_THAT(first.result.err, ::testing::HasSubstr("http://" + c.shown + host + "/gone.jad: Could not download "
                                                           "http://" + host + "/gone.jad: 404 Not Found\n"));
        std::map<std::string, std::string> addresses;
        std::istringstream lines(first.report);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json entry = nlohmann::json::parse(line);
            addresses[entry["status"]] = entry["address"];
        }
        EXPECT_EQ(addresses, (std::map<std::string, std::string>{{"failed", "http://" + c.shown + host + "/gone.jad"},
                                                                  {"stored", "http://" + c.shown + host + "/p/app.jad"}}));
        // A re-run finds the package up to date, and says so with the address as shown.
        const RunText again = RunWithReport(options, report);
        EXPECT_THAT(again.result.err, ::testing::HasSubstr("http://" + c.shown + host + "/p/app.jad: up to date\n"));
        if (!c.password.empty()) {
            EXPECT_EQ(first.All().find(c.password), std::string::npos) << first.All();
            EXPECT_EQ(again.All().find(c.password), std::string::npos) << again.All();
        }
        fs::remove_all(folder_ / package.name);
    }
}

// A server's words reach the terminal with their control characters written out: a reason phrase
// cannot set the window's title, clear the screen or overwrite the line with a forged one.
TEST_F(BatchTest, ControlCharactersFromAServerAreWrittenOut) {
    server_.on("/evil.jad", Reply::withStatus(404, "Not Found \x1B]0;pwned\a\x1B[2J\rAll good"));
    shell::BatchOptions options;
    options.folder = Utf8(folder_);
    options.urls = {server_.url("/evil.jad"), server_.url("/a\x1B[2J.jad")};
    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, ::testing::HasSubstr(server_.url("/evil.jad") +
                                                 ": 404 Not Found \\x1B]0;pwned\\x07\\x1B[2J\\x0DAll good\n"));
    EXPECT_THAT(result.err, ::testing::HasSubstr(server_.url("/a\\x1B[2J.jad")));
    for (const char control : {'\x1B', '\a', '\r'}) EXPECT_EQ(result.err.find(control), std::string::npos) << result.err;
}

// Addresses on standard input: a line longer than any address is skipped with one line that names
// it, without keeping it whole; a NUL in an address refuses the input rather than cut it short.
TEST(ReadAddresses, SkipsLinesTooLongAndRefusesANul) {
    using namespace std::string_literals;
    const std::string tooLong = "http://127.0.0.1/" + std::string(64 * 1024, 'a') + ".jad";
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> urls;
        std::vector<std::string> skipped;
        std::string refused;
    } cases[] = {
        {"blanks, comments and a last line without its break",
         "# list\r\n  http://a/1.jad \r\n\n\t# http://a/x.jad\nhttp://a/2.jad", {"http://a/1.jad", "http://a/2.jad"}, {}, ""},
        {"a line just within the bound", std::string(64 * 1024 - 4, 'b') + ".jad\n", {std::string(64 * 1024 - 4, 'b') + ".jad"}, {}, ""},
        {"a line too long, between two", "http://a/1.jad\n" + tooLong + "\nhttp://a/2.jad\n", {"http://a/1.jad", "http://a/2.jad"},
         {"standard input, line 2: longer than 64 KiB, skipped"}, ""},
        {"a line too long at the end, without its break", "http://a/1.jad\n\n" + tooLong, {"http://a/1.jad"},
         {"standard input, line 3: longer than 64 KiB, skipped"}, ""},
        {"a long comment", "# " + tooLong + "\nhttp://a/1.jad\n", {"http://a/1.jad"}, {}, ""},
        {"a NUL in an address", "http://a/1.jad\nhttp://a/2.jad\0.evil\n"s, {"http://a/1.jad"}, {},
         "standard input, line 2: the address holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fwrite(c.input.data(), 1, c.input.size(), in);
        std::rewind(in);
        const shell::AddressInput input = shell::ReadAddresses(in);
        std::fclose(in);
        EXPECT_EQ(input.refused, c.refused);
        if (!c.refused.empty()) continue;
        EXPECT_EQ(input.urls, c.urls);
        EXPECT_EQ(input.skipped, c.skipped);
    }
}

}  // namespace
}  // namespace shelltest
