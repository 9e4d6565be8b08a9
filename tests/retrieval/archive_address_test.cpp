/*
 * Pins how the address of an archived copy is split into the archive's prefix, the stamp, the
 * flags and the original address, and how such addresses are built again to fetch a copy or to
 * query the archive's index. It also covers the stamps themselves, up to 14 digits from year to
 * second, which are checked, made from a time, turned into seconds and shown as text. Most tests
 * run a table of rows through plain functions that share no state, so a row can be added or moved
 * freely.
 */
#include "retrieval/archive_address.h"

#include <gtest/gtest.h>

namespace retrieval {
namespace {

// The split falls at the first stamp that is followed by an http or https address, so digits later
// in the original, as in /downloads/2012/09/, stay part of it. Schemes come back in lower case
// while the host keeps its letters. An original that has lost one slash, as in http:/x/y.jad, gets
// it back; a double slash further on is left alone.
TEST(ArchiveAddress, ReplayAddressesAreTakenApart) {
    const struct {
        const char* label;
        const char* address;
        const char* prefix;
        const char* stamp;
        const char* flags;
        const char* original;
    } cases[] = {
        {"wayback", "https://web.archive.org/web/20110304123456/http://apps.example.com/ota/Theme.jad",
         "https://web.archive.org/web/", "20110304123456", "", "http://apps.example.com/ota/Theme.jad"},
        {"id flag", "https://web.archive.org/web/2011id_/http://x/y.jad", "https://web.archive.org/web/", "2011",
         "id_", "http://x/y.jad"},
        {"im flag", "http://web.archive.org/web/20110304im_/http://x/y.jad", "http://web.archive.org/web/",
         "20110304", "im_", "http://x/y.jad"},
        {"js flag", "http://a.org/web/1js_/https://x/y.jad", "http://a.org/web/", "1", "js_", "https://x/y.jad"},
        {"one slash of the original", "https://web.archive.org/web/2011/http:/x/y.jad",
         "https://web.archive.org/web/", "2011", "", "http://x/y.jad"},
        {"one slash of https", "https://web.archive.org/web/2011/https:/x/y.jad", "https://web.archive.org/web/",
         "2011", "", "https://x/y.jad"},
        {"schemes in any case", "HTTPS://Web.Archive.org/web/2011/HTTP://X/y.jad", "https://Web.Archive.org/web/",
         "2011", "", "http://X/y.jad"},
        {"another replay prefix", "http://archive.example.org/wayback/2011id_/https://x/y.jad",
         "http://archive.example.org/wayback/", "2011", "id_", "https://x/y.jad"},
        {"pywb collection", "http://host/coll/2011/http://x/y.jad", "http://host/coll/", "2011", "", "http://x/y.jad"},
        {"prefix at the root", "http://host/2011/http://x/y.jad", "http://host/", "2011", "", "http://x/y.jad"},
        {"digits in the original", "https://web.archive.org/web/2011/http://x/downloads/2012/09/App.jad",
         "https://web.archive.org/web/", "2011", "", "http://x/downloads/2012/09/App.jad"},
        {"query and fragment kept", "https://web.archive.org/web/2011/http://x/get.jad?id=1&b=/2012/http://y#f",
         "https://web.archive.org/web/", "2011", "", "http://x/get.jad?id=1&b=/2012/http://y#f"},
        {"double slash in the original", "https://web.archive.org/web/2011/http://x//a.jad",
         "https://web.archive.org/web/", "2011", "", "http://x//a.jad"},
        {"port on the archive", "http://127.0.0.1:8080/web/20110304123456/http://x/y.jad",
         "http://127.0.0.1:8080/web/", "20110304123456", "", "http://x/y.jad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<ArchiveAddress> parts = ParseArchiveAddress(c.address);
        // Fatal, because reading the parts of an empty optional is undefined; the rows after a
        // failing one are then not run.
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->prefix, c.prefix);
        EXPECT_EQ(parts->stamp, c.stamp);
        EXPECT_EQ(parts->flags, c.flags);
        EXPECT_EQ(parts->original, c.original);
    }
}

// Each row breaks one condition of the split: a stamp has 1 to 14 digits, a flag is two letters
// and an underscore, and both the archive and the original are http or https with a host. The
// stamp must also stand in the path, neither as the host nor after a question mark.
TEST(ArchiveAddress, OtherAddressesAreNoReplayAddresses) {
    const struct {
        const char* label;
        const char* address;
    } cases[] = {
        {"numbers in the path", "http://host/downloads/2012/09/App.jad"},
        {"numbers then a plain address", "http://host/2012/www.example.com/a.jad"},
        {"stamp of 15 digits", "https://web.archive.org/web/201103041234567/http://x/y.jad"},
        {"flag without underscore", "https://web.archive.org/web/2011id/http://x/y.jad"},
        {"flag of three letters", "https://web.archive.org/web/2011idx_/http://x/y.jad"},
        {"stamp with letters", "https://web.archive.org/web/2011a/http://x/y.jad"},
        {"original without a host", "https://web.archive.org/web/2011/http:///y.jad"},
        {"original of nothing", "https://web.archive.org/web/2011/http://"},
        {"other scheme of the original", "https://web.archive.org/web/2011/ftp://x/y.jad"},
        {"other scheme of the archive", "ftp://web.archive.org/web/2011/http://x/y.jad"},
        {"stamp as the host", "http://2011/http://x/y.jad"},
        {"stamp in the query", "http://host/get?u=/2011/http://x/y.jad"},
        {"no scheme", "web.archive.org/web/2011/http://x/y.jad"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(ParseArchiveAddress(c.address).has_value());
    }
}

TEST(ArchiveAddress, CapturesAreAskedForAsCaptured) {
    EXPECT_EQ(CaptureAddress("https://web.archive.org/web/", "20110304123456", "http://x/a.jad"),
              "https://web.archive.org/web/20110304123456id_/http://x/a.jad");
    // A prefix without its closing slash gets one, and the original goes in unchanged, double
    // slash included.
    EXPECT_EQ(CaptureAddress("http://host/coll", "2011", "https://x//a.jad"), "http://host/coll/2011id_/https://x//a.jad");

    // A replay address has its flag set to id_ whatever it was before, so applying this twice
    // changes nothing more. Anything that does not parse as a replay address comes back as given,
    // which lets callers pass plain addresses too.
    const struct {
        const char* address;
        const char* captured;
    } cases[] = {
        {"https://web.archive.org/web/2011/http://x/a.jad", "https://web.archive.org/web/2011id_/http://x/a.jad"},
        {"https://web.archive.org/web/2011im_/http:/x/a.jad", "https://web.archive.org/web/2011id_/http://x/a.jad"},
        {"https://web.archive.org/web/2011id_/http://x/a.jad", "https://web.archive.org/web/2011id_/http://x/a.jad"},
        {"http://host/downloads/2012/09/App.jad", "http://host/downloads/2012/09/App.jad"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AsCaptured(c.address), c.captured);
    }
}

// The word wayback stands for the public archive, and other prefixes must be http or https with a
// host; the rest give an empty string. The index address depends on the last folder of the prefix:
// after /web/ it is /cdx/search/cdx at the root of the host, even from /wayback/web/, and
// otherwise cdx is appended. /webby/ shows that the whole folder name has to match.
TEST(ArchiveAddress, ReplayPrefixAndIndexAddress) {
    const struct {
        const char* given;
        const char* prefix;
        const char* index;  // of the prefix, when there is one
    } cases[] = {
        {"wayback", "https://web.archive.org/web/", "https://web.archive.org/cdx/search/cdx"},
        {"http://archive.example.org/web", "http://archive.example.org/web/", "http://archive.example.org/cdx/search/cdx"},
        {"https://arquivo.example/wayback/web/", "https://arquivo.example/wayback/web/",
         "https://arquivo.example/cdx/search/cdx"},
        {"http://127.0.0.1:8080/coll/", "http://127.0.0.1:8080/coll/", "http://127.0.0.1:8080/coll/cdx"},
        {"http://host/webby/", "http://host/webby/", "http://host/webby/cdx"},
        {"http://host/", "http://host/", "http://host/cdx"},
        {"ftp://host/web/", "", ""},
        {"archive.org/web/", "", ""},
        {"http://", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string prefix = ReplayPrefix(c.given);
        EXPECT_EQ(prefix, c.prefix);
        // An empty prefix means the text was refused, so there is no index address to expect.
        if (!prefix.empty()) {
            EXPECT_EQ(IndexAddress(prefix), c.index);
        }
    }
}

TEST(ArchiveAddress, StampsAreReadAndShown) {
    EXPECT_TRUE(IsStamp("2"));
    EXPECT_TRUE(IsStamp("20110304123456"));
    EXPECT_FALSE(IsStamp(""));
    EXPECT_FALSE(IsStamp("201103041234567"));
    EXPECT_FALSE(IsStamp("2011-03"));

    using namespace std::chrono;
    // The 789 milliseconds are cut off, not rounded up to second 57.
    EXPECT_EQ(StampOf(sys_days{2011y / March / 4} + 12h + 34min + 56s + 789ms), "20110304123456");
    EXPECT_EQ(StampOf(sys_days{1999y / December / 31}), "19991231000000");

    // Seconds and shown text treat odd stamps differently. For the seconds, missing parts are
    // filled with their earliest value and a month or day out of range is brought to a real date:
    // 31 February 2011 lands on 3 March, as that February has 28 days. The text repeats the digits
    // as they stand, so it can show a month 13. An empty stamp counts from the start of year 0,
    // which puts it before real captures.
    const struct {
        const char* stamp;
        std::int64_t seconds;
        const char* shown;
    } cases[] = {
        {"20110304123456", 1299242096, "2011-03-04 12:34"},
        {"19700101000000", 0, "1970-01-01 00:00"},
        {"2011", 1293840000, "2011"},                   // 2011-01-01: a month and day start at 01
        {"201103", 1298937600, "2011-03"},
        {"20110", 1293840000, "2011"},                  // within months 01 to 09: January
        {"20111", 1317427200, "2011"},                  // within months 10 to 12: October
        {"2011030412", 1299240000, "2011-03-04"},       // an hour without its minutes is not shown
        {"2", 946684800, "2"},                          // the year 2000
        {"20111304000000", 1322956800, "2011-13-04 00:00"},  // month 13 is read as December
        {"20110200000000", 1296518400, "2011-02-00 00:00"},  // day 0 is read as the first
        {"20110231000000", 1299110400, "2011-02-31 00:00"},  // runs on into March
        {"", -62167219200, ""},
        {"2011-03", 1293840000, ""},                    // the leading digits count; no stamp to show
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(StampSeconds(c.stamp), c.seconds);
        EXPECT_EQ(ShownStamp(c.stamp), c.shown);
    }
    EXPECT_EQ(FromArchiveLine("20110304123456"), "from the web archive, captured 2011-03-04 12:34");
    // A stamp that cannot be shown drops the whole capture clause and leaves no dangling comma.
    EXPECT_EQ(FromArchiveLine("garbage"), "from the web archive");
}

// The address has no id_ flag, unlike that of CaptureAddress. The Wayback Machine answers with the
// capture nearest to the stamp, so one at or after the newest capture leads to the newest.
TEST(ArchiveAddress, WaybackAddressAsksForTheNewestCapture) {
    EXPECT_EQ(WaybackAddress("http://x/a.jad", "20240101000000"), "https://web.archive.org/web/20240101000000/http://x/a.jad");
}

}  // namespace
}  // namespace retrieval
