// The batch mode with packages that live on only in a web archive, against the loopback stand-in
// archive, on both systems: replay addresses as given, modules by full address on servers long
// gone, the capture that verifies chosen, original addresses through --archive, and --find.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/batch.h"
#include "batch_run.h"
#include "platform/failure/failure.h"
#include "retrieval/archive_address.h"
#include "store/store_lines.h"
#include "support/http_server.h"
#include "support/package_files.h"
#include "support/private_network.h"
#include "support/temp_folder.h"
#include "support/web_archive.h"

namespace shelltest {
namespace {

using namespace std::chrono_literals;
using testsupport::CaptureReply;
using testsupport::Cod;
using testsupport::Sha1Hex;
using testsupport::Utf8;
using testsupport::WebArchive;
namespace fs = std::filesystem;

// The tests put captures into a WebArchive, build BatchOptions that point at it, call RunBatch and
// then look at three things: the status and error text, the files under the temporary folder, and
// the requests the archive received. Captures have to be in place before the run starts, and
// request counts add up over the life of one archive. Tests that count over several cases
// therefore make a new archive for each case or subtract the count from before. A package is
// described by a Theme, whose descriptor is computed from its modules. The line about a gone
// server is tested apart, by calling GoneServerLine directly.
constexpr const char* kDescriptorStamp = "20110304123456";
constexpr const char* kJad = "http://apps.example.com/ota/Theme.jad";

// A theme whose descriptor names one module beside it and one by full address on another server.
struct Theme {
    // Tests make another build of this module with the same size and another letter, so that the
    // SHA-1 in the descriptor, and not the size, tells the two apart.
    std::string main = Cod(700, 'm');
    std::string extra = Cod(400, 'x');
    std::string name = "Theme";
    std::string version = "1.2";
    std::string vendor;  // a MIDlet-Vendor line when set: two descriptors alike but for it differ

    // Built anew on each call from the current fields, so sizes and SHA-1s follow a changed `main`
    // or `extra`. Change the fields before capturing: a capture made earlier keeps the old
    // descriptor.
    std::string Descriptor() const {
        return "MIDlet-Name: " + name + "\r\nMIDlet-Version: " + version + "\r\n" +
               (vendor.empty() ? "" : "MIDlet-Vendor: " + vendor + "\r\n") +
               "RIM-COD-URL: " + name + ".cod\r\nRIM-COD-Size: " + std::to_string(main.size()) + "\r\n"
               "RIM-COD-SHA1: " + Sha1Hex(main) + "\r\n"
               "RIM-COD-URL-1: " + ExtraAddress() + "\r\nRIM-COD-Size-1: " +
               std::to_string(extra.size()) + "\r\nRIM-COD-SHA1-1: " + Sha1Hex(extra) + "\r\n";
    }
    std::string ExtraAddress() const { return "http://cdn.example.net/files/" + name + "-1.cod"; }
};

// How many requests the archive had whose target holds `part`.
std::size_t RequestsFor(const WebArchive& archive, const std::string& part) {
    std::size_t count = 0;
    // Each match adds 1, as a true comparison converts to it. The match is on a plain part of the
    // target: "/Theme.cod" does not count requests for "/Theme-1.cod".
    for (const auto& request : archive.requests()) count += request.target.find(part) != std::string::npos;
    return count;
}

// A line break at the very end adds no empty line, so a message of one line gives a size of 1.
// Empty lines in between do count.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// GoogleTest builds the fixture anew for each test, so the archive starts without captures or
// requests and the folder starts empty.
class ArchiveBatchTest : public ::testing::Test {
protected:
    // Output goes to the root of the temporary folder; tests that run several cases replace it
    // with a subfolder for each. `archive` stays unset, as replay addresses already name their
    // archive.
    shell::BatchOptions Options(std::vector<std::string> urls) const {
        shell::BatchOptions options;
        options.urls = std::move(urls);
        options.folder = Utf8(temp_.path());
        return options;
    }

    // The theme's descriptor captured at `jad` and `stamp`, and both its modules at the same time.
    void CaptureTheme(const Theme& theme, const std::string& jad, const std::string& stamp) {
        archive_.capture(jad, stamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
        // Keeps the address up to and including its last slash: ".../ota/Theme.jad" gives
        // ".../ota/" and then "Theme.cod". The file name comes from the theme, not from `jad`,
        // because the descriptor names the module by the theme's name.
        archive_.capture(jad.substr(0, jad.find_last_of('/') + 1) + theme.name + ".cod", stamp, theme.main);
        archive_.capture(theme.ExtraAddress(), stamp, theme.extra);
    }

    WebArchive archive_;
    testsupport::TempFolder temp_;
};

TEST_F(ArchiveBatchTest, AReplayAddressIsStoredFromCapturesThroughTheArchive) {
    const Theme theme;
    // Captured as text/html, so the run has to know a descriptor by its content and not by the
    // recorded type.
    archive_.capture(kJad, kDescriptorStamp, {200, "text/html", theme.Descriptor(), {}, {}});
    // Four seconds after the descriptor, and the other module more than three days before it: a
    // package's files are seldom captured at one moment, and the nearest capture has to do.
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", theme.main);
    archive_.capture("http://cdn.example.net/files/Theme-1.cod", "20110301000000", theme.extra);
    // Asks for "2011" although no capture has that stamp; the archive leads to the nearest one.
    const BatchResult result = RunBatch(Options({archive_.prefix() + "2011/" + kJad}));
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path app = temp_.path() / "Theme";
    EXPECT_EQ(testsupport::ReadFile(app / "Theme.jad"), theme.Descriptor());
    EXPECT_EQ(testsupport::ReadFile(app / "Theme.cod"), theme.main);
    EXPECT_EQ(testsupport::ReadFile(app / "Theme-1.cod"), theme.extra);
    for (const auto& request : archive_.requests()) {
        SCOPED_TRACE(request.target);
        // In the Wayback layout `id_` after the stamp asks for the bytes as captured, without the
        // links rewritten, which the size and SHA-1 checks depend on. As it is required of every
        // request, it also shows that replay requests alone were enough here.
        EXPECT_NE(request.target.find("id_/http://"), std::string::npos);
    }
    // The time shown is that of the capture found, 20110304123456, and not the "2011" asked for.
    EXPECT_THAT(result.err, ::testing::HasSubstr("from the web archive, captured 2011-03-04 12:34"));
}

TEST_F(ArchiveBatchTest, TheNearestCaptureOfAnotherBuildGivesWayToOneThatVerifies) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    // The nearest capture, four seconds from the descriptor, is another build of the same size, so
    // only its SHA-1 gives it away. The February capture is wrong as well; the right one is from
    // April, some four weeks after the descriptor.
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", Cod(700, 'o'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110201000000", Cod(700, 'p'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110401000000", theme.main);
    archive_.capture("http://cdn.example.net/files/Theme-1.cod", "20110301000000", theme.extra);
    const BatchResult result = RunBatch(Options({archive_.prefix() + kDescriptorStamp + "/" + kJad}));
    ASSERT_EQ(result.status, 0) << result.err;
    // The status alone would not show which build was kept, so the stored bytes are compared.
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme" / "Theme.cod"), theme.main);
}

TEST_F(ArchiveBatchTest, FindStoresEachDescriptorTheIndexNames) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", theme.main);
    archive_.capture("http://cdn.example.net/files/Theme-1.cod", "20110301000000", theme.extra);
    // Gives the index a row that is no descriptor; it must not be counted as a failed package.
    archive_.capture("http://apps.example.com/index.html", "20110304123456", "<html></html>", "text/html");
    // No addresses are given, because `find` gets them from the index.
    shell::BatchOptions options = Options({});
    options.archive = archive_.prefix();
    // A bare host without a scheme covers the addresses under it, here the one in /ota/.
    options.find = "apps.example.com";
    const BatchResult result = RunBatch(options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme" / "Theme.cod"), theme.main);
}

TEST_F(ArchiveBatchTest, AModuleNeverCapturedFailsThePackageAndStoresNothing) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    // The first module can be fetched and verifies; just the one on the other server is missing.
    // The package must fail even with part of it in hand.
    archive_.capture("http://apps.example.com/ota/Theme.cod", kDescriptorStamp, theme.main);
    const BatchResult result = RunBatch(Options({archive_.prefix() + kDescriptorStamp + "/" + kJad}));
    EXPECT_EQ(result.status, 1);
    // The message names the module's original address, which a user can recognise, and not the
    // replay address.
    EXPECT_THAT(result.err, ::testing::HasSubstr("http://cdn.example.net/files/Theme-1.cod: not in the archive"));
    // A package is stored whole or not at all, so not even its folder may remain.
    EXPECT_FALSE(fs::exists(temp_.path() / "Theme"));
}

// Every capture of the module beside the descriptor is another build. The nearest is at the
// descriptor's own time, so each capture tried is one request.
TEST_F(ArchiveBatchTest, WhenNoCaptureFitsEachDistinctCaptureIsTriedOnceAndEightAtMost) {
    struct Case {
        const char* name;
        std::vector<std::string> bodies;  // the nearest first, then one a day apart each
        // Expected both in the message and as the number of requests the archive saw.
        std::size_t tried;
    };
    // One body for each letter; a repeated letter gives an identical body.
    const auto builds = [](const std::string& fills) {
        std::vector<std::string> bodies;
        for (const char fill : fills) bodies.push_back(Cod(700, fill));
        return bodies;
    };
    // Twelve distinct builds stop at the limit of 8. "aabbac" holds six captures but three
    // distinct bodies, so 3 are tried. In the last row nothing fits by size either, yet each
    // capture still costs its one request.
    const Case cases[] = {
        {"twelve builds", builds("abcdefghijkl"), 8},
        {"identical bodies count once", builds("aabbac"), 3},
        {"other sizes and a web page", {Cod(500, 'a'), "<html>gone</html>", Cod(900, 'b')}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new archive for each case, so that the request count below starts at zero.
        WebArchive archive;
        const Theme theme;
        archive.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
        // The other module is available, which leaves the module beside the descriptor as the one
        // cause of failure.
        archive.capture(theme.ExtraAddress(), kDescriptorStamp, theme.extra);
        for (std::size_t i = 0; i < c.bodies.size(); ++i) {
            // Pads the day to two digits: i = 1 gives "02" and the stamp 20110402000000, i = 9
            // gives "10". Without the zero the stamp would be a digit short.
            const std::string day = (i < 9 ? "0" : "") + std::to_string(i + 1);
            archive.capture("http://apps.example.com/ota/Theme.cod",
                            i == 0 ? std::string(kDescriptorStamp) : "201104" + day + "000000", c.bodies[i]);
        }
        shell::BatchOptions options = Options({archive.prefix() + kDescriptorStamp + "/" + kJad});
        options.folder = Utf8(temp_.path() / c.name);
        const BatchResult result = RunBatch(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.err, ::testing::HasSubstr("http://apps.example.com/ota/Theme.cod: no capture in the archive is "
                                                     "the module the descriptor describes (" +
                                                     std::to_string(c.tried) + " captures tried)"));
        // Checks the message against what really reached the archive: a repeated try of one
        // capture would raise this count and not the text.
        EXPECT_EQ(RequestsFor(archive, "/Theme.cod"), c.tried);
        EXPECT_FALSE(fs::exists(temp_.path() / c.name / "Theme"));
    }
}

TEST_F(ArchiveBatchTest, TheCaptureWithTheDescriptorsSha1IsTriedRightAfterTheNearest) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    archive_.capture(theme.ExtraAddress(), kDescriptorStamp, theme.extra);
    archive_.capture("http://apps.example.com/ota/Theme.cod", kDescriptorStamp, Cod(700, 'a'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110305000000", Cod(700, 'b'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110303000000", Cod(700, 'c'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110310000000", Cod(700, 'd'));
    // By time this is the farthest of the five captures, so trying them by nearness alone would
    // reach it last. The index gives a SHA-1 for each capture, which lets the run pick it out
    // without fetching the others.
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20120101000000", theme.main);
    const BatchResult result = RunBatch(Options({archive_.prefix() + kDescriptorStamp + "/" + kJad}));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme" / "Theme.cod"), theme.main);
    // One request for the nearest capture, which is the wrong build, and one for the capture with
    // the matching SHA-1.
    EXPECT_EQ(RequestsFor(archive_, "/Theme.cod"), 2u);
}

// Plain original addresses through --archive: at --at the capture nearest it, without it the newest;
// with or without a scheme; through a Wayback layout and a pywb collection.
TEST_F(ArchiveBatchTest, ArchiveFetchesPlainAddressesAtTheStampAskedOrTheNewest) {
    // Both share the descriptor's address and differ in version and main module, so the stored
    // files show which capture was chosen.
    Theme old, current;
    current.version = "1.3";
    current.main = Cod(700, 'n');
    CaptureTheme(old, kJad, "20100601000000");
    CaptureTheme(current, kJad, "20120601000000");
    struct Case {
        const char* name;
        std::string archive;
        std::string at;
        std::string url;
        // Refers to `old` or `current` above, which outlive the table.
        const Theme& expected;
    };
    // "2010" lies nearer to June 2010 than to June 2012, so it selects `old`. An empty stamp
    // selects the later capture, `current`. The second row also leaves out the scheme.
    const Case cases[] = {
        {"at a stamp", archive_.prefix(), "2010", kJad, old},
        {"the newest", archive_.prefix(), "", "apps.example.com/ota/Theme.jad", current},
        {"pywb at a stamp", archive_.pywbPrefix(), "20100701", kJad, old},
        {"pywb, the newest", archive_.pywbPrefix(), "", kJad, current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::BatchOptions options = Options({c.url});
        // A folder for each case, so that files stored by an earlier one cannot satisfy the
        // checks.
        options.folder = Utf8(temp_.path() / c.name);
        options.archive = c.archive;
        options.at = c.at;
        const BatchResult result = RunBatch(options);
        ASSERT_EQ(result.status, 0) << result.err;
        const fs::path app = temp_.path() / c.name / "Theme";
        EXPECT_EQ(testsupport::ReadFile(app / "Theme.jad"), c.expected.Descriptor());
        EXPECT_EQ(testsupport::ReadFile(app / "Theme.cod"), c.expected.main);
        // The same bytes in both themes: this shows that the package is complete, while the two
        // checks above tell the versions apart.
        EXPECT_EQ(testsupport::ReadFile(app / "Theme-1.cod"), c.expected.extra);
    }
}

// The descriptor's address was captured as a redirect to a new host: the modules named beside it
// are beside the descriptor the redirect led to.
TEST_F(ArchiveBatchTest, ModulesResolveAgainstTheOriginalACapturedRedirectLedTo) {
    const Theme theme;
    for (const int status : {301, 302}) {
        SCOPED_TRACE(status);
        WebArchive archive;
        // The reply carries the redirect's target as its location, and the body "moved" is no
        // descriptor.
        archive.capture(kJad, kDescriptorStamp, {status, "text/html", "moved", "http://new.example.org/apps/Theme.jad", {}});
        archive.capture("http://new.example.org/apps/Theme.jad", "20110304123501", theme.Descriptor(),
                        "text/vnd.sun.j2me.app-descriptor");
        // The module is captured beside the new address and nowhere beside the old one, so
        // resolving it against the address first asked for would fail the package.
        archive.capture("http://new.example.org/apps/Theme.cod", "20110304123502", theme.main);
        archive.capture(theme.ExtraAddress(), "20110304123503", theme.extra);
        shell::BatchOptions options = Options({archive.prefix() + kDescriptorStamp + "/" + kJad});
        options.folder = Utf8(temp_.path() / std::to_string(status));
        const BatchResult result = RunBatch(options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(testsupport::ReadFile(temp_.path() / std::to_string(status) / "Theme" / "Theme.cod"), theme.main);
        // Success alone would not rule out a wasted try at the old place, so the requests are
        // checked too.
        EXPECT_EQ(RequestsFor(archive, "apps.example.com/ota/Theme.cod"), 0u);
    }
}

// Several descriptors over pages of two rows, one of them at two addresses, beside a page and an
// image; through a Wayback layout and a pywb collection.
TEST_F(ArchiveBatchTest, FindPagesThroughTheIndexAndStoresEachDescriptorOnce) {
    Theme alpha, beta, gamma;
    alpha.name = "Alpha";
    beta.name = "Beta";
    beta.main = Cod(600, 'b');
    gamma.name = "Gamma";
    gamma.main = Cod(500, 'g');
    CaptureTheme(alpha, "http://apps.example.com/ota/Alpha.jad", "20110101000000");
    // The same descriptor at a second address: the index lists it twice, and it has to be stored
    // once.
    CaptureTheme(alpha, "http://apps.example.com/mirror/Alpha.jad", "20110102000000");
    CaptureTheme(beta, "http://apps.example.com/ota/Beta.jad", "20110103000000");
    CaptureTheme(gamma, "http://apps.example.com/old/Gamma.jad", "20110104000000");
    archive_.capture("http://apps.example.com/index.html", "20110101000000", "<html></html>", "text/html");
    archive_.capture("http://apps.example.com/logo.png", "20110101000000", "\x89PNG", "image/png");
    // Small pages force the run to ask for a further page even with so few descriptors.
    archive_.setMostRowsPerPage(2);
    struct Case {
        const char* name;
        std::string archive;
        // How the target of a replay request begins in this layout; it keeps the two cases'
        // requests apart in the shared archive.
        std::string replayPath;
        std::size_t resumed;  // the pages asked for after the first
    };
    // The Wayback index pages with resume keys; a pywb collection answers every row at once.
    const Case cases[] = {{"wayback", archive_.prefix(), "/web/", 1}, {"pywb", archive_.pywbPrefix(), "/pywb/coll/", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use one archive, whose request list goes on growing, so the count from before
        // is subtracted below.
        const std::size_t resumedBefore = RequestsFor(archive_, "resumeKey=");
        shell::BatchOptions options = Options({});
        options.folder = Utf8(temp_.path() / c.name);
        options.archive = c.archive;
        options.find = "apps.example.com";
        const BatchResult result = RunBatch(options);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const Theme* theme : {&alpha, &beta, &gamma}) {
            EXPECT_EQ(testsupport::ReadFile(temp_.path() / c.name / theme->name / (theme->name + ".cod")), theme->main);
        }
        std::size_t alphaFetches = 0;
        for (const auto& request : archive_.requests()) {
            // `rfind` with position 0 tests whether the target starts with the path. Index
            // requests are left out separately, because a pywb collection has its index under the
            // same path as its captures.
            if (request.target.rfind(c.replayPath, 0) != 0 || request.target.find("/cdx") != std::string::npos) continue;
            SCOPED_TRACE(request.target);
            alphaFetches += request.target.find("/Alpha.jad") != std::string::npos;
            // The page and the image must be ruled out from their index rows, without being
            // fetched first.
            EXPECT_EQ(request.target.find("index.html"), std::string::npos);
            EXPECT_EQ(request.target.find("logo.png"), std::string::npos);
        }
        // One fetch for two addresses: the duplicate is recognised from the index, before its
        // descriptor is requested. Comparing after fetching both would give 2.
        EXPECT_EQ(alphaFetches, 1u);
        // The four descriptor captures fill two pages of two rows, so the Wayback case asks for
        // one page beyond the first.
        EXPECT_EQ(RequestsFor(archive_, "resumeKey=") - resumedBefore, c.resumed);
    }
}

TEST_F(ArchiveBatchTest, FindWithAnIndexThatCannotBeReadFailsInOneLine) {
    testsupport::HttpServer other;
    other.on("/garbage", testsupport::Reply::ok("<html>no index here</html>"));
    // Begins as a proper index and breaks off inside a row. The part that arrived must not be
    // taken for the complete answer.
    other.on("/cut", testsupport::Reply::ok("[[\"urlkey\",\"timestamp\"],[\"com,example"));
    const std::string cases[] = {other.url("/missing"), other.url("/garbage"), other.url("/cut")};
    for (const std::string& index : cases) {
        SCOPED_TRACE(index);
        shell::BatchOptions options = Options({});
        options.archive = archive_.prefix();
        // The archive itself works; just the index is pointed elsewhere, so the failure can come
        // from nothing else.
        options.archiveIndex = index;
        options.find = "apps.example.com";
        const BatchResult result = RunBatch(options);
        EXPECT_EQ(result.status, 1);
        const std::vector<std::string> lines = Lines(result.err);
        // Stops the test if there is no line at all, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << result.err;
        // The text after the colon differs with the cause and is left open.
        EXPECT_THAT(lines[0], ::testing::HasSubstr("the archive's index at " + index + " could not be read: "));
    }
}

// A folder is named after the package's name and version. Where different descriptors share both,
// each of them gets its capture's stamp added, so neither overwrites the other.
TEST_F(ArchiveBatchTest, AllVersionsStoresEachVersionInAFolderOfItsNameAndVersion) {
    Theme first, second, secondAgain;
    second.version = secondAgain.version = "1.3";
    second.main = Cod(700, 'n');
    secondAgain.main = Cod(700, 'o');
    // Makes the third descriptor a different one in its own text as well, although its name and
    // version equal those of the second.
    secondAgain.vendor = "Another";
    CaptureTheme(first, kJad, "20100601000000");
    CaptureTheme(second, kJad, "20120601000000");
    CaptureTheme(secondAgain, "http://apps.example.com/beta/Theme.jad", "20130601000000");
    Theme other;
    other.name = "Other";
    other.version = "2.0";
    CaptureTheme(other, "http://apps.example.com/ota/Other.jad", "20120601000000");
    shell::BatchOptions options = Options({});
    options.archive = archive_.prefix();
    options.find = "apps.example.com";
    options.allVersions = true;
    const BatchResult result = RunBatch(options);
    ASSERT_EQ(result.status, 0) << result.err;
    // Version 1.2 occurs once, so its folder needs no stamp.
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme 1.2" / "Theme.cod"), first.main);
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme 1.3 20120601000000" / "Theme.cod"), second.main);
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme 1.3 20130601000000" / "Theme.cod"), secondAgain.main);
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Other 2.0" / "Other.cod"), other.main);
    // The first of the two does not keep the plain name: which one came first would otherwise
    // decide what the folder holds.
    EXPECT_FALSE(fs::exists(temp_.path() / "Theme 1.3"));
}

// Ten packages whose captures take a moment to replay, four lanes: the archive's bound holds
// however many lanes want it, and --per-host sets it.
TEST_F(ArchiveBatchTest, TheArchiveGetsTwoRequestsAtOnceUnlessPerHostSaysOtherwise) {
    struct Case {
        const char* name;
        // 0 stands for no `--per-host`, which leaves the archive's own limit of two in force.
        int perHost;
        std::size_t most;
    };
    const Case cases[] = {{"by default", 0, 2}, {"--per-host 3", 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebArchive archive;
        // The archive itself refuses a request beyond the limit, so going over it even briefly
        // fails a package.
        archive.refuseBeyond(c.most);
        std::vector<std::string> urls;
        std::vector<Theme> themes(10);
        for (std::size_t i = 0; i < themes.size(); ++i) {
            themes[i].name = "App" + std::to_string(i);
            const std::string jad = "http://apps.example.com/ota/" + themes[i].name + ".jad";
            // The 100 ms delay keeps requests open long enough to overlap; with instant replies
            // the limit might not be reached.
            archive.capture(jad, kDescriptorStamp, {200, "text/vnd.sun.j2me.app-descriptor", themes[i].Descriptor(), {}, 100ms});
            archive.capture("http://apps.example.com/ota/" + themes[i].name + ".cod", kDescriptorStamp,
                            {200, "application/octet-stream", themes[i].main, {}, 100ms});
            archive.capture(themes[i].ExtraAddress(), kDescriptorStamp, themes[i].extra);
            urls.push_back(archive.prefix() + kDescriptorStamp + "/" + jad);
        }
        shell::BatchOptions options = Options(urls);
        options.folder = Utf8(temp_.path() / c.name);
        // More lanes than either limit, so the limit and not the number of lanes holds the
        // requests back.
        options.jobs = 4;
        options.perHost = c.perHost;
        options.retries = 0;  // a 429 fails its package: none may be needed
        const BatchResult result = RunBatch(options);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const Theme& theme : themes)
            EXPECT_EQ(testsupport::ReadFile(temp_.path() / c.name / theme.name / (theme.name + ".cod")), theme.main);
        // Equality checks both sides: going above breaks the limit, and staying below means that
        // the permitted requests were not used.
        EXPECT_EQ(archive.mostInFlight("/web/"), c.most);
    }
}

// The archive turns new connections away after a few: the run waits each block out, and tries
// nothing during one, so each block met costs at most the attempts already on their way.
TEST_F(ArchiveBatchTest, AnArchiveThatTurnsConnectionsAwayIsWaitedOut) {
    std::vector<std::string> urls;
    std::vector<Theme> themes(8);
    for (std::size_t i = 0; i < themes.size(); ++i) {
        themes[i].name = "App" + std::to_string(i);
        const std::string jad = "http://apps.example.com/ota/" + themes[i].name + ".jad";
        CaptureTheme(themes[i], jad, kDescriptorStamp);
        urls.push_back(archive_.prefix() + kDescriptorStamp + "/" + jad);
    }
    archive_.blockAfter(1, 60s, 200ms);
    shell::BatchOptions options = Options(urls);
    options.jobs = 4;
    // Longer than the 200 ms given to the archive above: the wait has to outlast the block, or the
    // next try would fall into it and be turned away.
    options.archiveBlock = 300ms;
    const BatchResult result = RunBatch(options);
    // Every package succeeds, so being turned away costs time and not a package.
    ASSERT_EQ(result.status, 0) << result.err;
    for (const Theme& theme : themes)
        EXPECT_EQ(testsupport::ReadFile(temp_.path() / theme.name / (theme.name + ".cod")), theme.main);
    EXPECT_THAT(result.err, ::testing::HasSubstr("the web archive is turning new connections away"));
    // The two requests at once may both have met the block; a try during it would have been
    // turned away too, and kept the archive blocked.
    EXPECT_GE(archive_.refusedConnections(), 1u);
    EXPECT_LE(archive_.refusedConnections(), 2u);
}

TEST_F(ArchiveBatchTest, TheReportNamesTheArchiveAndEachFilesCapture) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    // Each of the three files has a stamp of its own, so a report that gave the descriptor's stamp
    // to all would not pass.
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", theme.main);
    archive_.capture(theme.ExtraAddress(), "20110301000000", theme.extra);
    shell::BatchOptions options = Options({archive_.prefix() + "2011/" + kJad});
    options.report = Utf8(temp_.path() / "report.jsonl");
    const BatchResult result = RunBatch(options);
    ASSERT_EQ(result.status, 0) << result.err;
    // The file is parsed as one JSON value, which works because a single package writes a single
    // line. With a second package it would have to be read line by line.
    const nlohmann::json entry = nlohmann::json::parse(testsupport::ReadFile(temp_.path() / "report.jsonl"));
    // A missing key gives an empty string and a failed comparison instead of an exception.
    EXPECT_EQ(entry.value("source", ""), archive_.prefix());
    // Keyed by the stored file's name. The descriptor's entry is the capture found, not the "2011"
    // asked for, and a missing or additional entry fails the comparison.
    EXPECT_EQ(entry["captures"], (nlohmann::json{{"Theme.jad", kDescriptorStamp},
                                                 {"Theme.cod", "20110304123500"},
                                                 {"Theme-1.cod", "20110301000000"}}));
}

// Nothing is asked of any archive: the line only names where a copy may be.
TEST(GoneServerLineTest, NamesTheWaybackCaptureOnlyForAPublicServerThatIsGone) {
    using platform::Failure;
    using platform::FailureKind;
    struct Case {
        const char* name;
        Failure failure;
        std::string address;
        // Whether a line is expected; where it is not, the function must return an empty string.
        bool line;
    };
    // Shared by the rows that vary the address. The first eight rows keep kJad and vary the
    // failure instead: a 404 or 410 counts as gone, while a 500 or 403 shows a server that still
    // answers.
    const Failure noHost{FailureKind::kNoSuchHost, {}, {}};
    const Case cases[] = {
        {"no such host", noHost, kJad, true},
        {"refused", {FailureKind::kConnectionRefused, {}, {}}, kJad, true},
        {"timed out", {FailureKind::kTimedOut, {}, {}}, kJad, true},
        {"404", {FailureKind::kHttpStatus, {}, "404 Not Found"}, kJad, true},
        {"410", {FailureKind::kHttpStatus, {}, "410 Gone"}, kJad, true},
        {"500", {FailureKind::kHttpStatus, {}, "500 Internal Server Error"}, kJad, false},
        {"403", {FailureKind::kHttpStatus, {}, "403 Forbidden"}, kJad, false},
        {"not a descriptor", {FailureKind::kNotAnOtaFile, {}, {}}, kJad, false},
        {"a public address", noHost, "http://93.184.216.34/ota/Theme.jad", true},
        {"loopback", noHost, "http://127.0.0.1:8080/Theme.jad", false},
        {"loopback v6", noHost, "http://[::1]/Theme.jad", false},
        {"localhost", noHost, "http://localhost/Theme.jad", false},
        {"a private network", noHost, "http://192.168.1.20/Theme.jad", false},
        {"another private network", noHost, "http://10.0.0.5/Theme.jad", false},
        {"a third private network", noHost, "http://172.20.1.1/Theme.jad", false},
        {"link-local", noHost, "http://169.254.3.4/Theme.jad", false},
        {"a single label", noHost, "http://intranet/ota/Theme.jad", false},
        {"mDNS", noHost, "http://printer.local/Theme.jad", false},
        {"in an archive", noHost, std::string(retrieval::kWaybackPrefix) + kDescriptorStamp + "/" + kJad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = retrieval::GoneServerLine(c.failure, c.address);
        if (!c.line) {
            EXPECT_EQ(line, "");
            continue;
        }
        const std::string start = "The server may be gone; the web archive may hold a copy: " +
                                  std::string(retrieval::kWaybackPrefix);
        // Must hold before going on: `substr` below throws if the line is shorter than `start`.
        ASSERT_THAT(line, ::testing::StartsWith(start));
        // The newest capture as of now: a stamp of 14 digits before the original address.
        const std::string stamp = line.substr(start.size(), 14);
        EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
        // The slash right after the 14 characters shows that the stamp is no longer than that, and
        // the original address must follow unchanged to the end.
        EXPECT_EQ(line.substr(start.size() + 14), "/" + c.address);
    }
    // An address given without a scheme is an http one.
    EXPECT_THAT(retrieval::GoneServerLine(noHost, "apps.example.com/ota/Theme.jad"),
                ::testing::EndsWith("/http://apps.example.com/ota/Theme.jad"));
}

#ifndef _WIN32  // Windows has no private network namespace to keep the look-up on this machine.
// A descriptor at a name nobody serves, looked up in a network namespace of its own with loopback
// only, where the resolver has no route to any name server: no packet leaves.
TEST_F(ArchiveBatchTest, AServerThatIsGoneHasTheBatchNameTheArchivesCopy) {
    // Has to come before the run, so that the look-up already happens inside the closed network.
    OTA_TEST_IN_PRIVATE_NETWORK();
    shell::BatchOptions options = Options({kJad});
    // A repeat could not succeed here, so one attempt is enough.
    options.retries = 0;
    const BatchResult result = RunBatch(options);
    EXPECT_EQ(result.status, 1);
    // MatchesRegex has to match the whole text, hence the "(.|\n)*" at both ends, which lets other
    // lines stand before and after. The stamp depends on the time of the run, so just its 14
    // digits are required.
    EXPECT_THAT(result.err, ::testing::MatchesRegex(
                                "(.|\n)*http://apps.example.com/ota/Theme.jad: The server may be gone; the web archive "
                                "may hold a copy: https://web.archive.org/web/[0-9]{14}/http://apps.example.com/ota/"
                                "Theme.jad\n(.|\n)*"));
}
#endif

}  // namespace
}  // namespace shelltest
