// The whole store of a package over a real loopback server into a temporary folder: an update
// leaves exactly the new package, plus what no run wrote.
#include "store/package_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "test_store.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace retrieval {
namespace {

namespace fs = std::filesystem;
using testsupport::Reply;

using test::TestStore;

// Lists one level only, keyed by bare name. A subfolder also counts as one entry, which is why the
// temporary folder holding only "App" has size 1. The map sorts the names, so tests may compare
// them in order although the directory iterator promises none.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = testsupport::ReadFile(entry.path());
    return files;
}

// Four head bytes plus 60 fill bytes make 64, the RIM-COD-Size the descriptor below declares.
// Modules with different fills have equal length, so only their content tells two versions apart.
std::string Cod(char fill) { return "\xDE\xC0\xFF\xFF" + std::string(60, fill); }

// Each test gets its own server and empty folder. Every run builds a new TestStore, so what one
// run leaves for the next is on disk, not in the host.
class StoreTest : public ::testing::Test {
protected:
    // Stores the descriptor `body` served at `path`; false when the run failed.
    bool Store(const std::string& path, const std::string& body) {
        server_.on(path, Reply::ok(body));
        TestStore host(temp_.path().generic_string() + "/");
        std::string fetched;
        // Must come before the store: it also records the descriptor's final address, which
        // TestStore hands to StorePackage.
        if (!host.FetchDescriptor(server_.url(path), fetched)) return false;
        const Descriptor record = ReadDescriptor(fetched);
        host.list = CodList(record);
        // A stopped or up-to-date run is ok() too, so true does not prove that files were written.
        return host.Store(record).ok();
    }

    testsupport::HttpServer server_;
    testsupport::TempFolder temp_;
};

// What came instead of a descriptor, named from the type the server gave it; nothing when it gave
// none or claimed a descriptor.
TEST(ReceivedInsteadLine, NamesWhatTheServerSaidItSent) {
    const struct {
        const char* type;
        const char* line;
    } cases[] = {
        {"text/html", "the server sent a web page (text/html)"},
        {"application/xhtml+xml", "the server sent a web page (application/xhtml+xml)"},
        {"text/plain", "the server sent plain text (text/plain)"},
        {"application/java-archive", "the server sent a Java archive (application/java-archive)"},
        {"image/png", "the server sent an image (image/png)"},
        {"application/json", "the server sent a file of another kind (application/json)"},
        {"text/vnd.sun.j2me.app-descriptor", ""},
        {"", ""},
    };
    // The type is streamed so that a failing row can be told from the others.
    for (const auto& c : cases) EXPECT_EQ(ReceivedInsteadLine(c.type), c.line) << c.type;
}

// The call says what it did: nothing in the fetcher or the observer keeps a flag for it.
TEST_F(StoreTest, TheCallReturnsWhatHappened) {
    using Kind = StoreOutcome::Kind;
    const std::string descriptor = "MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-Size: 64\n";
    server_.on("/App.jad", Reply::ok(descriptor));
    // The module has a size but no SHA-1: its ETag tells a later run whether it changed.
    Reply module = Reply::ok(Cod('a'));
    module.headers.push_back({"ETag", "\"1\""});
    server_.on("/app.cod", module);
    const std::string folder = temp_.path().generic_string() + "/";
    // Runs one whole store with a new host. `prepare` is called after the module list is filled
    // and just before the store, so it can replace the list or raise the stop without touching the
    // descriptor fetch.
    const auto store = [&](const std::function<void(TestStore&)>& prepare, std::vector<std::string>* lines = nullptr) {
        TestStore host(folder);
        std::string fetched;
        // EXPECT, not ASSERT: a fatal assertion returns void, which a lambda returning an outcome
        // cannot do.
        EXPECT_TRUE(host.FetchDescriptor(server_.url("/App.jad"), fetched));
        const Descriptor record = ReadDescriptor(fetched);
        host.list = CodList(record);
        prepare(host);
        platform::Result<StoreOutcome> outcome = host.Store(record);
        // Copied out here because the host ends with this call.
        if (lines != nullptr) *lines = host.lines;
        return outcome;
    };
    {
        SCOPED_TRACE("stored");
        const auto outcome = store([](TestStore&) {});
        ASSERT_TRUE(outcome.ok()) << outcome.failure().Text();
        EXPECT_EQ(outcome->kind, Kind::kStored);
        EXPECT_EQ(outcome->folder, folder + "App");
        EXPECT_EQ(outcome->fileNames, (std::vector<std::string>{"App.jad", "app.cod", "App.alx"}));
    }
    {
        SCOPED_TRACE("up to date");
        // Replaces the earlier reply for this target. The block relies on the package stored by
        // the one before it, so their order matters.
        server_.on("/app.cod", Reply::withStatus(304, "Not Modified"));
        const auto outcome = store([](TestStore& host) { host.reuse = true; });
        ASSERT_TRUE(outcome.ok()) << outcome.failure().Text();
        EXPECT_EQ(outcome->kind, Kind::kUpToDate);
        EXPECT_EQ(outcome->folder, folder + "App");
    }
    {
        SCOPED_TRACE("stopped");
        // Being stopped is an outcome, not a failure, hence ok() with kStopped.
        const auto outcome = store([](TestStore& host) { host.stop.Raise(); });
        ASSERT_TRUE(outcome.ok()) << outcome.failure().Text();
        EXPECT_EQ(outcome->kind, Kind::kStopped);
    }
    {
        SCOPED_TRACE("a module that is missing");
        server_.on("/app.cod", Reply::withStatus(404, "Not Found"));
        std::vector<std::string> lines;
        const auto outcome = store([](TestStore&) {}, &lines);
        ASSERT_FALSE(outcome.ok());
        EXPECT_THAT(outcome.failure().Text(), ::testing::HasSubstr(server_.url("/app.cod")));
        EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("404 Not Found")));
    }
    {
        SCOPED_TRACE("a name that cannot be stored");
        std::vector<std::string> lines;
        // Only the list changes; the descriptor still names app.cod. The name would lead out of
        // the package's folder.
        const auto outcome = store([](TestStore& host) { host.list = {"../app.cod"}; }, &lines);
        ASSERT_FALSE(outcome.ok());
        // Fatal, since the next two lines index into `lines`.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], FailureLine({}));
        EXPECT_EQ(lines[1], outcome.failure().Text());
    }
    // Only the first run wrote: the others left the package as it was.
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "App" / "app.cod"), Cod('a'));
}

TEST_F(StoreTest, AnUpdateLeavesExactlyTheNewPackage) {
    std::string version1 = "MIDlet-Name: App\nRIM-COD-URL: app.cod\n";
    // Numbers 1 to 149 plus the unnumbered app.cod make 150 modules.
    for (int i = 1; i < 150; ++i) {
        version1 += "RIM-COD-URL-" + std::to_string(i) + ": app-" + std::to_string(i) + ".cod\n";
        server_.on("/v1/app-" + std::to_string(i) + ".cod", Reply::ok(Cod('o')));
    }
    server_.on("/v1/app.cod", Reply::ok(Cod('o')));
    ASSERT_TRUE(Store("/v1/App.jad", version1));
    const fs::path folder = temp_.path() / "App";
    // 150 modules plus App.jad and App.alx.
    ASSERT_EQ(Contents(folder).size(), 152u);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // second run.
    std::ofstream(folder / "notes.txt") << "the user's own";

    server_.on("/v4/app.cod", Reply::ok(Cod('n')));
    server_.on("/v4/app-1.cod", Reply::ok(Cod('n')));
    // The path differs but MIDlet-Name is again App, so this run updates the same folder; app-2 to
    // app-149 must go.
    ASSERT_TRUE(Store("/v4/App.jad", "MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: app-1.cod\n"));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Contents(folder)) names.push_back(name);
    // Byte order: capitals come before small letters, and "-" before ".", so app-1.cod precedes
    // app.cod.
    EXPECT_THAT(names, ::testing::ElementsAre("App.alx", "App.jad", "app-1.cod", "app.cod", "notes.txt"));
    EXPECT_EQ(Contents(folder)["app-1.cod"], Cod('n'));
    EXPECT_EQ(Contents(temp_.path()).size(), 1u);  // nothing temporary beside the folder
}

}  // namespace
}  // namespace retrieval
