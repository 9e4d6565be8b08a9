// What a download run leaves on disk: the whole checked package with its loader file, or the
// application folder exactly as it was, and never a temporary file.
#include <gmock/gmock.h>

#include <optional>

#include "package_fixture.h"
#include "support/module_zip.h"

namespace shelltest {
namespace {

// A good package is stored; then a new version fails in each way a run can fail, and every time the
// folder keeps the good package byte for byte, with nothing temporary beside it.
TEST_F(PackageTest, AFailedRunLeavesTheStoredPackageAsItWas) {
    const auto stored = StoreVersionOne();
    ASSERT_THAT(stored, ::testing::Contains(::testing::Key("Pack/Pack.alx")));

    const std::string next = Cod(5000, 'n');
    const std::string signature = std::string("\x01\x00\x84\x00", 4) + "RRT" + std::string(1, '\0') + std::string(128, 's');
    // A module that fails its check is named by its address: its file never comes to be.
    const std::string module = server_.url("/v2/pack.cod");
    const struct {
        const char* name;
        std::string body;             // of pack.cod in the new version
        std::optional<Reply> second;  // pack-1.cod, when the new version has one
        std::string line;             // the run's last line
    } cases[] = {
        {"the second module is missing", next, Reply::withStatus(404, "Not Found"),
         "Could not download " + server_.url("/v2/pack-1.cod") + ": 404 Not Found"},
        {"an HTML page for a module", "<!DOCTYPE html><html>Moved</html>", std::nullopt,
         module + ": not a valid COD module: an HTML page, not a COD module"},
        {"a module cut short", next.substr(0, 4000), std::nullopt,
         module + ": not a valid COD module: expected 5000 bytes, got 4000"},
        {"other bytes than the descriptor's", Cod(5000, 'x'), std::nullopt,
         module + ": not a valid COD module: SHA-1 differs from the descriptor's"},
        {"garbage after the signature", next + signature + "junk", std::nullopt,
         module + ": not a valid COD module: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string descriptor = VersionTwo(next);
        if (c.second) {
            descriptor += "RIM-COD-URL-1: pack-1.cod\r\n";
            server_.on("/v2/pack-1.cod", *c.second);
        }
        server_.on("/v2/pack.jad", Reply::ok(descriptor));
        server_.on("/v2/pack.cod", Reply::ok(c.body));
        launched_.clear();
        Download(server_.url("/v2/pack.jad"));
        ExpectFailedAndKept(stored, c.line);
    }
}

// A module that fails, without a size or digest in the descriptor to check it by, leaves the
// earlier package exactly as it was, with nothing temporary beside it.
TEST_F(PackageTest, AFailedModuleLeavesTheEarlierPackageAsItWas) {
    server_.on("/x.jad", Reply::ok("MIDlet-Name: X\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: b.cod\n"));
    server_.on("/a.cod", Reply::ok(Cod("first a")));
    server_.on("/b.cod", Reply::ok(Cod("first b")));
    Download(server_.url("/x.jad"));
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());

    const struct {
        const char* what;
        Reply reply;
    } failures[] = {
        {"missing", Reply::withStatus(404, "Not Found", "<html>missing</html>")},
        {"an HTML page", Reply::ok("<html>not a module</html>")},
        {"cut short", [] {
             Reply r = Reply::ok(Cod(std::string(4000, 'b')));
             r.fault = Reply::Fault::CloseMidBody;
             r.cutAfter = 100;
             return r;
         }()},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        server_.on("/a.cod", Reply::ok(Cod("second a")));
        server_.on("/b.cod", failure.reply);
        launched_.clear();
        Download(server_.url("/x.jad"));
        EXPECT_TRUE(window_->HasError());
        EXPECT_THAT(FailureLine(), HasSubstr("b.cod"));
        EXPECT_EQ(Lines().back(), KeptLine("X"));
        EXPECT_EQ(ReadFile(programFolder_ / "X" / "a.cod"), Cod("first a"));
        EXPECT_EQ(ReadFile(programFolder_ / "X" / "b.cod"), Cod("first b"));
        EXPECT_THAT(Snapshot(programFolder_),
                    ElementsAre(::testing::Key("X"), ::testing::Key("X/X.alx"), ::testing::Key("X/X.jad"),
                                ::testing::Key("X/a.cod"), ::testing::Key("X/b.cod")));
        EXPECT_THAT(launched_, IsEmpty());
    }
}

// A module whose published file carries code-signing records after the size the descriptor gives
// is whole; the records are kept in the stored file.
TEST_F(PackageTest, SignedModulesAndZipsAreStoredWhole) {
    const std::string main = Cod(2000, 'm');
    const std::string signedMain = main + std::string("\x01\x00\x84\x00", 4) + "RRT" + std::string(1, '\0') +
                                   std::string(128, 's');
    const std::string zip = testsupport::ZipOf({{"s-1.cod", Cod(3000, 'a')}, {"s-2.cod", Cod(2000, 'b'), true}});
    server_.on("/s.jad", Reply::ok("MIDlet-Name: Signed\nRIM-COD-URL: s.cod\nRIM-COD-Size: 2000\nRIM-COD-SHA1: " +
                                   Sha1Hex(main) + "\nRIM-COD-URL-1: s-1.cod\nRIM-COD-Size-1: " + std::to_string(zip.size()) + "\n"));
    server_.on("/s.cod", Reply::ok(signedMain));
    server_.on("/s-1.cod", Reply::ok(zip));
    Download(server_.url("/s.jad"));
    EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    EXPECT_EQ(ReadFile(programFolder_ / "Signed" / "s.cod"), signedMain);
    EXPECT_EQ(ReadFile(programFolder_ / "Signed" / "s-1.cod"), zip);
}

}  // namespace
}  // namespace shelltest
