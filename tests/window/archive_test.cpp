// The window with packages that live on only in a web archive, against the loopback stand-in
// archive, on both systems: a pasted replay address is fetched as captured, its modules come through
// the same archive from the capture that verifies, a module never captured ends the run, and a
// descriptor whose server is gone names the archive to try.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "package_fixture.h"
#include "support/web_archive.h"

#ifndef _WIN32
#include "support/private_network.h"
#endif

namespace shelltest {
namespace {

using namespace std::chrono_literals;
using testsupport::WebArchive;

constexpr const char* kDescriptorStamp = "20110304123456";
constexpr const char* kJad = "http://apps.example.com/ota/Theme.jad";
constexpr const char* kMain = "http://apps.example.com/ota/Theme.cod";
// On a server that is gone as well: the name is only ever text inside an address of the archive.
constexpr const char* kExtra = "http://cdn.example.net/files/Theme-1.cod";

// A theme whose descriptor names one module beside it and one by full address on another server.
struct Theme {
    std::string main = Cod(700, 'm');
    std::string extra = Cod(400, 'x');

    std::string Descriptor() const {
        return "MIDlet-Name: Theme\r\nMIDlet-Version: 1.2\r\n"
               "RIM-COD-URL: Theme.cod\r\nRIM-COD-Size: " + std::to_string(main.size()) + "\r\n"
               "RIM-COD-SHA1: " + Sha1Hex(main) + "\r\n"
               "RIM-COD-URL-1: " + std::string(kExtra) + "\r\nRIM-COD-Size-1: " + std::to_string(extra.size()) +
               "\r\nRIM-COD-SHA1-1: " + Sha1Hex(extra) + "\r\n";
    }
};

class ArchiveWindowTest : public PackageTest {
protected:
    // The descriptor, captured as a web page (as some servers sent descriptors), and its modules.
    void CaptureTheme() {
        archive_.capture(kJad, kDescriptorStamp, {200, "text/html", theme_.Descriptor(), {}, {}});
        archive_.capture(kExtra, "20110301000000", theme_.extra);
    }

    // The list's lines before the run's own: where the descriptor comes from, then its modules.
    std::vector<std::string> Heading() const {
        return {"Theme.jad from the web archive, captured 2011-03-04 12:34", "Theme.cod", kExtra};
    }

    std::vector<std::string> FirstLines(std::size_t count) const {
        std::vector<std::string> lines = Lines();
        lines.resize(std::min(lines.size(), count));
        return lines;
    }

    // Every request reached the archive asking for the bytes as captured, with the original
    // address whole ("http://", never "http:/") after the flag.
    void ExpectEveryRequestAsCaptured() const {
        const std::vector<testsupport::Request> requests = archive_.requests();
        ASSERT_FALSE(requests.empty());
        for (const auto& request : requests) {
            SCOPED_TRACE(request.target);
            const std::string& target = request.target;
            // The index's queries, at either layout's place.
            if (target.rfind("/cdx/search/cdx?", 0) == 0 || target.rfind("/pywb/coll/cdx?", 0) == 0) continue;
            const std::string replay = target.rfind("/pywb/coll/", 0) == 0 ? "/pywb/coll/" : "/web/";
            const std::size_t flag = target.find("id_/");
            ASSERT_NE(flag, std::string::npos);
            EXPECT_EQ(target.rfind(replay, 0), 0u);
            EXPECT_EQ(target.find_first_not_of("0123456789", replay.size()), flag);
            EXPECT_EQ(target.compare(flag, 11, "id_/http://"), 0);
        }
    }

    WebArchive archive_;
    Theme theme_;
};

TEST_F(ArchiveWindowTest, APastedReplayAddressIsStoredAsCapturedWithItsModulesThroughTheArchive) {
    CaptureTheme();
    archive_.capture(kMain, "20110304123500", theme_.main);
    Download(archive_.prefix() + "2011/" + kJad);

    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    const fs::path app = programFolder_ / "Theme";
    // The descriptor as it was captured: no banner of the archive's in it.
    EXPECT_EQ(ReadFile(app / "Theme.jad"), theme_.Descriptor());
    EXPECT_EQ(ReadFile(app / "Theme.cod"), theme_.main);
    EXPECT_EQ(ReadFile(app / "Theme-1.cod"), theme_.extra);
    EXPECT_EQ(FirstLines(3), Heading());
    EXPECT_EQ(Lines().back().rfind("Stored 4 files", 0), 0u) << Lines().back();
    EXPECT_THAT(launched_, ElementsAre(Utf8(app)));
    ExpectEveryRequestAsCaptured();
}

// On both layouts of replay address, for the index is asked where the layout says it answers.
TEST_F(ArchiveWindowTest, TheNearestCaptureOfAnotherBuildIsTurnedDownForOneThatVerifies) {
    CaptureTheme();
    archive_.capture(kMain, "20110304123500", Cod(700, 'o'));  // nearest: another build
    archive_.capture(kMain, "20110201000000", Cod(700, 'p'));  // another build again
    archive_.capture(kMain, "20110401000000", theme_.main);
    const struct {
        const char* layout;
        std::string prefix;
    } layouts[] = {{"Wayback", archive_.prefix()}, {"pywb", archive_.pywbPrefix()}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.layout);
        fs::remove_all(programFolder_ / "Theme");  // each run fetches the whole package
        launched_.clear();
        Download(layout.prefix + kDescriptorStamp + "/" + kJad);

        ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
        EXPECT_EQ(ReadFile(programFolder_ / "Theme" / "Theme.cod"), theme_.main);
        EXPECT_EQ(FirstLines(3), Heading());
        EXPECT_THAT(Lines(), ::testing::Contains(std::string(kMain) +
                                                 ": the capture of 2011-03-04 12:35 is not the module the descriptor "
                                                 "describes (SHA-1 differs from the descriptor's); trying another capture"));
        // A capture turned down is a note, not the run's failure: nothing says the run failed.
        EXPECT_THAT(Lines(), ::testing::Not(::testing::Contains(HasSubstr("not a valid COD module"))));
        EXPECT_EQ(Lines().back().rfind("Stored 4 files", 0), 0u) << Lines().back();
        EXPECT_THAT(launched_, ElementsAre(Utf8(programFolder_ / "Theme")));
    }
    // Each layout's index was asked at its own place.
    for (const char* index : {"/cdx/search/cdx?", "/pywb/coll/cdx?"}) {
        SCOPED_TRACE(index);
        const std::vector<testsupport::Request> requests = archive_.requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                                [&](const testsupport::Request& r) { return r.target.rfind(index, 0) == 0; }));
    }
    ExpectEveryRequestAsCaptured();
}

TEST_F(ArchiveWindowTest, AModuleNeverCapturedEndsTheRunWithNothingStored) {
    CaptureTheme();  // Theme.cod never captured
    Download(archive_.prefix() + kDescriptorStamp + "/" + kJad);

    EXPECT_TRUE(window_->HasError());
    EXPECT_EQ(FailureLine(), std::string(kMain) + ": not in the archive");
    EXPECT_EQ(Lines().back(), "Nothing was stored");
    EXPECT_THAT(Snapshot(programFolder_), IsEmpty());
    EXPECT_THAT(launched_, IsEmpty());
    ExpectEveryRequestAsCaptured();
}

// A descriptor whose server is no longer there names where the web archive would have it. The
// name is looked up, so the test runs where no look-up can leave the machine: a network namespace
// of its own with loopback alone.
TEST_F(ArchiveWindowTest, ADescriptorOnAGoneServerNamesTheWebArchive) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows gives a test no network of its own, and without one the look-up of the gone server "
                    "would reach the DNS server";
#else
    OTA_TEST_IN_PRIVATE_NETWORK();
    Download(kJad);
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(Lines(), ::testing::Contains(::testing::MatchesRegex(
                             "The server may be gone; the web archive may hold a copy: "
                             "https://web\\.archive\\.org/web/[0-9]{14}/http://apps\\.example\\.com/ota/Theme\\.jad")))
        << ::testing::PrintToString(Lines());
    EXPECT_THAT(Snapshot(programFolder_), IsEmpty());
#endif
}

}  // namespace
}  // namespace shelltest
