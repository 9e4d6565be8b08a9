// The search of an archive's index for --find, against an index that answers canned pages: the
// pages followed by their resume keys, an index that never stops or fails half-way, and the
// descriptors chosen out of all the rows.
#include "cli/archive_find.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/net/url_parts.h"

namespace shell {
namespace {

using ::testing::ElementsAre;

// Nothing is fetched from these addresses: each test passes its own callable to answer the
// queries. They only come back at the front of the descriptors' addresses and inside the failure
// texts.
const std::string kPrefix = "http://127.0.0.1:9/web/";
const std::string kIndex = "http://127.0.0.1:9/cdx/search/cdx";

// Row() must give its values in this column order.
constexpr const char* kHeader = R"(["urlkey","timestamp","original","mimetype","statuscode","digest","length"])";

// Both the urlkey and the original address are built from `file`, so two rows with the same `file`
// are captures of one address. The mimetype is the descriptor's for every row, even a .cod, so it
// cannot tell the two apart.
std::string Row(const std::string& file, const std::string& stamp, const std::string& digest,
                const std::string& status = "200") {
    return R"(["com,example)/ota/)" + file + R"(",")" + stamp + R"(","http://example.com/ota/)" + file +
           R"(","text/vnd.sun.j2me.app-descriptor",")" + status + R"(",")" + digest + R"(","400"])";
}

// With a key, the rows are followed by an empty row and a row holding the key alone: Page({r},
// "k") gives [header,r,[],["k"]]. Without one the page ends after its rows, which marks it as the
// last. The key goes in unescaped, so it must hold no quote or backslash.
std::string Page(const std::vector<std::string>& rows, const std::string& key = "") {
    std::string json = std::string("[") + kHeader;
    for (const std::string& row : rows) json += "," + row;
    if (!key.empty()) json += R"(,[],[")" + key + R"("])";
    return json + "]";
}

// The resume key a query asks with, decoded; "" for the first page.
std::string KeyOf(const std::string& query) {
    const std::size_t at = query.find("&resumeKey=");
    if (at == std::string::npos) return "";
    // 11 is the length of "&resumeKey=". The search for the next '&' starts past the parameter's
    // own; if there is none, the count is huge and substr stops at the end. Decoding comes after
    // the cut, so an encoded '&' inside a key does not end it early.
    return platform::PercentDecode(query.substr(at + 11, query.find('&', at + 1) - at - 11));
}

// An index that answers each resume key with its page; a key it does not know gets a 404.
struct CannedIndex {
    std::map<std::string, std::string> pages;
    // The decoded keys in the order asked, unknown ones included; a second search with the same
    // index adds to them.
    std::vector<std::string> asked;

    platform::Result<std::string> operator()(const std::string& query) {
        asked.push_back(KeyOf(query));
        const auto page = pages.find(KeyOf(query));
        if (page == pages.end()) {
            return platform::Failure{platform::FailureKind::kHttpStatus, query, "404 Not Found"};
        }
        return page->second;
    }
};

platform::Result<std::vector<FoundDescriptor>> Find(CannedIndex& index, bool allVersions = false) {
    // The lambda holds the index by reference, so the keys asked for are recorded in the caller's
    // object.
    return FindDescriptors(kPrefix, kIndex, "example.com", allVersions,
                           [&](const std::string& query) { return index(query); });
}

std::vector<std::string> Addresses(const std::vector<FoundDescriptor>& found) {
    std::vector<std::string> addresses;
    for (const FoundDescriptor& d : found) addresses.push_back(d.address);
    return addresses;
}

TEST(ArchiveFind, PagesAreFollowedAndEachDescriptorTakenOnce) {
    CannedIndex index;
    // Of a.jad's two captures the 2011 one is expected. c.jad is dropped because its digest Y is
    // already a.jad's, and d.jad because of its status 302.
    index.pages[""] = Page({Row("a.jad", "20100101000000", "X"), Row("a.jad", "20110101000000", "Y"),
                            Row("a.cod", "20110101000000", "C")},
                           "com,example)/ota/b.jad 2010!");
    index.pages["com,example)/ota/b.jad 2010!"] =
        Page({Row("b.jad", "20100101000000", "Z"), Row("c.jad", "20120101000000", "Y"),  // a's at another address
              Row("d.jad", "20130101000000", "W", "302")},
             "k&2");
    // This older capture of b.jad arrives last, so picking by order of arrival would give 2009
    // instead of 2010. The '&' in the key checks that it is encoded in the query.
    index.pages["k&2"] = Page({Row("b.jad", "20090101000000", "V")});

    const auto found = Find(index);
    ASSERT_TRUE(found.ok()) << found.failure().Text();
    EXPECT_THAT(index.asked, ElementsAre("", "com,example)/ota/b.jad 2010!", "k&2"));
    EXPECT_THAT(Addresses(*found),
                ElementsAre("http://127.0.0.1:9/web/20110101000000id_/http://example.com/ota/a.jad",
                            "http://127.0.0.1:9/web/20100101000000id_/http://example.com/ota/b.jad"));
    EXPECT_EQ((*found)[0].capture.digest, "Y");

    // With all versions, digest Y is still taken once, but c.jad's 2012 capture now stands for it
    // and a.jad's 2011 one is gone. The results run by address, then by time.
    const auto versions = Find(index, true);
    ASSERT_TRUE(versions.ok()) << versions.failure().Text();
    EXPECT_THAT(Addresses(*versions),
                ElementsAre("http://127.0.0.1:9/web/20100101000000id_/http://example.com/ota/a.jad",
                            "http://127.0.0.1:9/web/20090101000000id_/http://example.com/ota/b.jad",
                            "http://127.0.0.1:9/web/20100101000000id_/http://example.com/ota/b.jad",
                            "http://127.0.0.1:9/web/20120101000000id_/http://example.com/ota/c.jad"));
}

TEST(ArchiveFind, NothingCapturedIsNoFailure) {
    CannedIndex index;
    // Not even a header row, and still a success with no descriptors.
    index.pages[""] = "[]";
    const auto found = Find(index);
    ASSERT_TRUE(found.ok()) << found.failure().Text();
    EXPECT_TRUE(found->empty());
}

// In the first case no page is stored for "next", so the second query gets the 404. Cutting at 40
// characters ends the page inside its header row. The k1, k2, k1 case needs all earlier keys
// remembered, not just the last.
TEST(ArchiveFind, AnIndexThatFailsOrLoopsFailsTheSearch) {
    const std::string unreadable = "the archive's index at " + kIndex + " could not be read: ";
    const struct {
        const char* label;
        std::map<std::string, std::string> pages;
        std::string failure;
    } cases[] = {
        {"a page that cannot be fetched",
         {{"", Page({Row("a.jad", "2011", "X")}, "next")}},
         unreadable + "Could not download " + kIndex},
        {"garbage", {{"", "<html>Too many requests</html>"}}, unreadable + "the answer is not JSON (at byte 1)"},
        {"a page cut short", {{"", Page({Row("a.jad", "2011", "X")}, "next").substr(0, 40)}},
         unreadable + "the answer is not JSON"},
        {"the same key again",
         {{"", Page({}, "k")}, {"k", Page({}, "k")}},
         unreadable + "it gave the resume key of an earlier page again"},
        {"an earlier key again",
         {{"", Page({}, "k1")}, {"k1", Page({}, "k2")}, {"k2", Page({}, "k1")}},
         unreadable + "it gave the resume key of an earlier page again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CannedIndex index;
        index.pages = c.pages;
        const auto found = Find(index);
        ASSERT_FALSE(found.ok());
        // The kind is kOther even where the fetch itself failed with kHttpStatus.
        EXPECT_EQ(found.failure().kind, platform::FailureKind::kOther);
        // Only the beginning is compared, as some cases leave out the details that follow it.
        EXPECT_EQ(found.failure().Text().substr(0, c.failure.size()), c.failure);
        EXPECT_EQ(found.failure().Text().find('\n'), std::string::npos);
    }
}

TEST(ArchiveFind, AnEndlessIndexIsLeftAfterItsLimits) {
    {
        SCOPED_TRACE("a new key on every page");
        int pages = 0;
        const auto found = FindDescriptors(kPrefix, kIndex, "example.com", false, [&](const std::string&) {
            ++pages;
            // The key differs on every call and the pages hold no rows, so neither the
            // repeated-key check nor the row limit can end this search first.
            return platform::Result<std::string>(Page({}, "key " + std::to_string(pages)));
        });
        ASSERT_FALSE(found.ok());
        EXPECT_EQ(found.failure().Text(),
                  "the archive's index at " + kIndex + " could not be read: it answered more than 10000 pages");
        EXPECT_EQ(pages, kMostIndexPages);
    }
    {
        SCOPED_TRACE("pages of many rows");
        // The outer array stays open here; the lambda adds the resume key and closes it.
        std::string rows = R"([["urlkey"])";
        // None of these rows is a descriptor, yet they count towards the limit.
        for (int i = 0; i < 150000; ++i) rows += R"(,["com,example)/a.html"])";
        int pages = 0;
        const auto found = FindDescriptors(kPrefix, kIndex, "example.com", false, [&](const std::string&) {
            ++pages;
            return platform::Result<std::string>(rows + R"(,[],["key )" + std::to_string(pages) + R"("]])");
        });
        ASSERT_FALSE(found.ok());
        EXPECT_EQ(found.failure().Text(),
                  "the archive's index at " + kIndex + " could not be read: it answered more than 1000000 rows");
        // Six pages make 900000 rows, within the limit; the seventh brings them to 1050000.
        EXPECT_EQ(pages, 7);
    }
}

}  // namespace
}  // namespace shell
