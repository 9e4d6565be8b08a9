// The index of a web archive: its answers read whatever they hold, the queries asked of it, and
// the captures chosen out of its rows.
#include "retrieval/archive_index.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/net/url_parts.h"

namespace retrieval {
namespace {

// One header row without the list around it, so each test adds the outer bracket itself. The names
// are the seven that the queries ask for in their fl parameter, in the same order.
constexpr const char* kHeader =
    R"(["urlkey","timestamp","original","mimetype","statuscode","digest","length"])";

// Builds a capture that passes as usable unless a test says otherwise, hence the default status of
// 200. The media type is that of a descriptor whatever the address, so a row that is turned down
// below is turned down for its address, status or stamp. The length is not set.
Capture Row(std::string urlkey, std::string stamp, std::string original, std::string digest,
            std::string status = "200") {
    Capture row;
    row.urlkey = std::move(urlkey);
    row.stamp = std::move(stamp);
    row.original = std::move(original);
    row.mimetype = "text/vnd.sun.j2me.app-descriptor";
    row.status = std::move(status);
    row.digest = std::move(digest);
    return row;
}

// Reduces rows to their stamps in the order given, so that one comparison checks both which
// captures were chosen and how they are sorted.
std::vector<std::string> Stamps(const std::vector<Capture>& rows) {
    std::vector<std::string> stamps;
    for (const Capture& row : rows) stamps.push_back(row.stamp);
    return stamps;
}

TEST(ArchiveIndex, AnswersAreRead) {
    {
        // An empty list is a good answer with no captures, not a failure, and blanks around it do
        // no harm. Only an answer with no text at all is an error, as the next test shows.
        const auto page = ReadIndexPage(" []\n");
        ASSERT_TRUE(page.ok()) << page.failure().Text();
        EXPECT_TRUE(page->rows.empty());
        EXPECT_EQ(page->resumeKey, "");
    }
    {
        const auto page = ReadIndexPage(std::string("[") + kHeader +
                                        R"(,["com,example)/a.jad","20110304123456","http://example.com/a.jad",)"
                                        R"("text/vnd.sun.j2me.app-descriptor","200","ABCD","1234"],)"
                                        R"(["com,example)/b.jad","20120101000000","http://example.com/b.jad",)"
                                        R"("warc/revisit","-","EFGH","-"]])");
        ASSERT_TRUE(page.ok()) << page.failure().Text();
        ASSERT_EQ(page->rows.size(), 2u);
        const Capture& a = page->rows[0];
        EXPECT_EQ(a.urlkey, "com,example)/a.jad");
        EXPECT_EQ(a.stamp, "20110304123456");
        EXPECT_EQ(a.original, "http://example.com/a.jad");
        EXPECT_EQ(a.mimetype, "text/vnd.sun.j2me.app-descriptor");
        EXPECT_EQ(a.status, "200");
        EXPECT_EQ(a.digest, "ABCD");
        EXPECT_EQ(a.length, 1234);
        EXPECT_EQ(page->rows[1].status, "-");
        // A dash in the length column means that the size is not known and is read as -1, while a
        // dash as the status is kept as text.
        EXPECT_EQ(page->rows[1].length, -1);
        EXPECT_EQ(page->resumeKey, "");
    }
    {
        // Fields in another order, some missing, one unknown; short rows and long ones.
        const auto page = ReadIndexPage(R"([["digest","extra","timestamp","length"],)"
                                        R"(["D1","x","2011","99999999999999999999999"],)"
                                        R"(["D2"],)"
                                        R"(["D3","y","2012","-7","more","cells"],)"
                                        R"([],)"
                                        R"(["com%2Cexample%29%2Fa.jad+20110304123456%21"]])");
        ASSERT_TRUE(page.ok()) << page.failure().Text();
        ASSERT_EQ(page->rows.size(), 3u);
        EXPECT_EQ(page->rows[0].digest, "D1");
        EXPECT_EQ(page->rows[0].stamp, "2011");
        EXPECT_EQ(page->rows[0].length, -1);  // past what the length holds
        EXPECT_EQ(page->rows[0].urlkey, "");
        EXPECT_EQ(page->rows[1].digest, "D2");
        EXPECT_EQ(page->rows[1].stamp, "");
        // A negative length is no size, so -7 is read like an unknown one.
        EXPECT_EQ(page->rows[2].length, -1);
        // The key is handed on as the answer holds it, with its percent signs and plus sign still
        // in place.
        EXPECT_EQ(page->resumeKey, "com%2Cexample%29%2Fa.jad+20110304123456%21");
    }
    {
        // The last page with showResumeKey: a header and nothing more.
        const auto page = ReadIndexPage(std::string("[") + kHeader + "]");
        ASSERT_TRUE(page.ok()) << page.failure().Text();
        EXPECT_TRUE(page->rows.empty());
    }
}

// The first broken rule decides the reason. Lists nested 100000 deep fail at the first list inside
// a row, so the depth itself never comes into play. The number 1e999 is refused as JSON because it
// is past the range of a double. The last row is two bytes over the limit: kLargestIndexPage
// blanks and the two brackets.
TEST(ArchiveIndex, AnythingElseFailsWithItsReason) {
    const struct {
        const char* label;
        std::string json;
        const char* reason;
    } cases[] = {
        {"empty", "", "the answer is empty"},
        {"blank", " \r\n", "the answer is empty"},
        {"html", "<html><body>Too Many Requests</body></html>", "the answer is not JSON (at byte 1)"},
        {"cut short", std::string("[") + kHeader + R"(,["a","2011")", "the answer is not JSON"},
        {"trailing text", "[] []", "the answer is not JSON"},
        {"object with a list", R"({"urlkey":["a"]})", "a field of a capture is not text"},
        {"object line of a number", "{\"urlkey\":\"a\"}\n{\"length\":3}", "a field of a capture is not text"},
        {"object line cut short", "{\"urlkey\":\"a\"}\n{\"url", "a line of the answer is not JSON"},
        {"object line then a list", "{\"urlkey\":\"a\"}\n[]", "a line of the answer is not an object"},
        {"string", R"("[]")", "the answer is not a list of rows"},
        {"number", "1e999", "the answer is not JSON"},
        {"row of text", R"(["urlkey","timestamp"])", "a row is not a list"},
        {"row of a number", R"([["urlkey"],7])", "a row is not a list"},
        {"number cell", R"([["urlkey","length"],["a",12]])", "a field of a row is not text"},
        {"huge number cell", R"([["urlkey","length"],["a",123456789012345678901234567890]])",
         "a field of a row is not text"},
        {"null cell", R"([["urlkey"],[null]])", "a field of a row is not text"},
        {"object cell", R"([["urlkey"],[{}]])", "a field of a row is not text"},
        {"nested list", R"([["urlkey"],[["a"]]])", "a row holds a list"},
        {"number in the header", R"([[1]])", "a field of a row is not text"},
        {"empty header", "[[]]", "the header row names no field"},
        {"no resume key", R"([["urlkey"],["a"],[]])", "the answer ends before its resume key"},
        {"empty key row", R"([["urlkey"],["a"],[],[]])", "the row of the resume key is empty"},
        {"key row of two", R"([["urlkey"],["a"],[],["k","l"]])", "the row of the resume key holds more than the key"},
        {"rows after the key", R"([["urlkey"],["a"],[],["k"],["b"]])", "rows follow the resume key"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "a row holds a list"},
        {"bad escape", R"([["urlkey"],["\ud800"]])", "the answer is not JSON"},
        {"too large", "[" + std::string(kLargestIndexPage, ' ') + "]", "the answer is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto page = ReadIndexPage(c.json);
        // Fatal, since the lines below read the failure, which a good page does not have.
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.failure().kind, platform::FailureKind::kOther);
        // Only the start of the text is compared, because some reasons go on with the place of the
        // error, as in "(at byte 1)". The expected reasons are never empty, so an empty text
        // cannot pass.
        EXPECT_EQ(page.failure().Text().substr(0, std::string(c.reason).size()), c.reason);
    }
}

TEST(ArchiveIndex, APageOfEndlessRowsIsRefused) {
    std::string json = R"([["urlkey"])";
    // Each row adds 5 bytes, so 200000 of them make about 1 MB. That is far below the 16 MiB limit
    // on the answer, which leaves the limit on rows as the one that refuses it.
    for (int i = 0; i < 200000; ++i) json += R"(,[""])";
    json += "]";
    const auto page = ReadIndexPage(json);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.failure().Text(), "the answer holds more than 150000 rows");
}

TEST(ArchiveIndex, ModuleCapturesQuery) {
    // The module's address is percent-encoded whole. Its own ?, & and # would otherwise end the
    // url parameter early, and w=2 would reach the index as a parameter of the query.
    EXPECT_EQ(ModuleCapturesQuery("https://web.archive.org/cdx/search/cdx", "http://x.com/a b/m-1.cod?v=1&w=2#f"),
              "https://web.archive.org/cdx/search/cdx?url=http%3A%2F%2Fx.com%2Fa%20b%2Fm-1.cod%3Fv%3D1%26w%3D2%23f"
              "&matchType=exact&output=json&fl=urlkey,timestamp,original,mimetype,statuscode,digest,length"
              "&filter=statuscode:200");
}

// The pattern of the descriptor filter, as the query carries it once decoded.
std::string DescriptorFilter(const std::string& query) {
    // The field name is part of the search text so that the status filter, which also starts with
    // &filter=, is passed over.
    const std::string field = "&filter=original%3A";
    const std::size_t start = query.find(field);
    // An empty pattern matches only the empty string, so a query that lost its filter makes the
    // comparison below fail instead of passing unnoticed.
    if (start == std::string::npos) return "";
    // The search starts one past the match, because the match itself begins with an ampersand. If
    // no other parameter follows, end is npos and substr simply runs to the end of the query.
    const std::size_t end = query.find('&', start + 1);
    return platform::PercentDecode(query.substr(start + field.size(), end - start - field.size()));
}

// A host alone, with or without its slash, is searched by host, and a host with a path by prefix.
// The scheme is dropped in either case and a port is kept, with its colon encoded.
TEST(ArchiveIndex, DescriptorsQuery) {
    const std::string index = "http://127.0.0.1:8080/cdx/search/cdx";
    const struct {
        const char* label;
        const char* prefix;
        const char* key;
        const char* url;  // the url field and the match type
    } cases[] = {
        {"host", "apps.example.com", "", "url=apps.example.com&matchType=host"},
        {"host and slash", "apps.example.com/", "", "url=apps.example.com&matchType=host"},
        {"host with scheme", "HTTP://apps.example.com", "", "url=apps.example.com&matchType=host"},
        {"host and path", "https://apps.example.com/ota/", "", "url=apps.example.com%2Fota%2F&matchType=prefix"},
        {"next page", "apps.example.com:81", "com,example)/a.jad 2011!",
         "url=apps.example.com%3A81&matchType=host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string query = DescriptorsQuery(index, c.prefix, c.key, 100);
        std::string expected = index + "?" + c.url +
                               "&output=json&fl=urlkey,timestamp,original,mimetype,statuscode,digest,length"
                               "&filter=statuscode:200&filter=original%3A%5B%5E%3F%23%5D%2A%5C.%5BjJ%5D%5BaA%5D%5BdD%5D"
                               "%28%5B%3F%23%5D.%2A%29%3F&showResumeKey=true&limit=100";
        // The parameter is added only when there is a key, so an empty key asks for the first
        // page. The key is encoded on the way out: the space becomes %20 and the exclamation mark
        // %21.
        if (*c.key != '\0') expected += "&resumeKey=com%2Cexample%29%2Fa.jad%202011%21";
        EXPECT_EQ(query, expected);
    }
    // Without a key and a limit the call asks for the first page, of up to 5000 rows.
    EXPECT_NE(DescriptorsQuery(index, "a.example", "").find("&limit=5000"), std::string::npos);
}

// The index filters with a full match of the same pattern (a Java pattern there): an ECMAScript full
// match here takes exactly the rows the program then keeps as descriptors.
TEST(ArchiveIndex, TheDescriptorFilterAgreesWithIsDescriptorCapture) {
    // Decoded, the pattern is [^?#]*\.[jJ][aA][dD]([?#].*)?, so the ending must stand before the
    // first ? or #. That takes get.jad?id=3 and leaves out get?f=a.jad, where the first part
    // cannot cross the question mark.
    const std::regex filter(DescriptorFilter(DescriptorsQuery("http://h/cdx/search/cdx", "h", "")), std::regex::ECMAScript);
    const struct {
        const char* original;
        bool descriptor;
    } cases[] = {
        {"http://x/a.jad", true},
        {"http://x/A.JAD", true},
        {"http://x/a.Jad", true},
        {"http://x/get.jad?id=3", true},
        {"http://x/get.jad#top", true},
        {"http://x/a.jad?next=b.cod", true},
        {"http://x/a.jad/", false},
        {"http://x/a.jadx", false},
        {"http://x/a.cod", false},
        {"http://x/ajad", false},
        {"http://x/get?f=a.jad", false},
        {"http://x/page#a.jad", false},
        {"http://x/a.html", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original);
        // regex_match has to cover the whole text, as the index does; regex_search would also find
        // .jad inside a.jadx.
        EXPECT_EQ(std::regex_match(std::string(c.original), filter), c.descriptor);
        EXPECT_EQ(IsDescriptorCapture(Row("k", "2011", c.original, "D")), c.descriptor);
    }
    // The address is not enough: a capture also needs status 200 and a stamp made of digits only,
    // and an empty stamp fails as well. The pattern above sees none of this.
    EXPECT_FALSE(IsDescriptorCapture(Row("k", "2011", "http://x/a.jad", "D", "302")));
    EXPECT_FALSE(IsDescriptorCapture(Row("k", "", "http://x/a.jad", "D")));
    EXPECT_FALSE(IsDescriptorCapture(Row("k", "2011-03", "http://x/a.jad", "D")));
}

// A pywb collection is asked in its own terms and answers one object per line, with its own names
// for the fields.
TEST(ArchiveIndex, APywbCollectionIsAskedAndReadInItsDialect) {
    // The index address is all that tells the two dialects apart here: /cdx/search/cdx in the
    // tests above, a collection's own /cdx in this one. Here the status filter is =status:200 and
    // the pattern goes to the url field, and neither a field list nor a resume key is asked for.
    const std::string index = "https://archive.example.org/coll/cdx";
    EXPECT_EQ(ModuleCapturesQuery(index, "http://x.com/m.cod"),
              index + "?url=http%3A%2F%2Fx.com%2Fm.cod&matchType=exact&output=json&filter=%3Dstatus%3A200");
    const std::string found = DescriptorsQuery(index, "x.com", "");
    EXPECT_NE(found.find("&filter=~url%3A"), std::string::npos) << found;
    EXPECT_EQ(found.find("fl="), std::string::npos) << found;
    EXPECT_EQ(found.find("showResumeKey"), std::string::npos) << found;

    // The names url and mime fill original and mimetype, filename is ignored, and the blank line
    // between the objects is skipped. The second object has no digest, which leaves that field
    // empty and does not fail the page. Without a resume key the answer counts as complete.
    const auto page = ReadIndexPage(
        "{\"urlkey\": \"com,x)/a.jad\", \"timestamp\": \"20110304123456\", \"url\": \"http://x.com/a.jad\", "
        "\"mime\": \"text/plain\", \"status\": \"200\", \"digest\": \"D1\", \"length\": \"12\", "
        "\"filename\": \"a.warc.gz\"}\n\n"
        "{\"timestamp\": \"20120101000000\", \"url\": \"http://x.com/b.jad\"}\n");
    ASSERT_TRUE(page.ok()) << page.failure().Text();
    ASSERT_EQ(page->rows.size(), 2u);
    EXPECT_EQ(page->rows[0].original, "http://x.com/a.jad");
    EXPECT_EQ(page->rows[0].mimetype, "text/plain");
    EXPECT_EQ(page->rows[0].status, "200");
    EXPECT_EQ(page->rows[0].length, 12);
    EXPECT_EQ(page->rows[1].stamp, "20120101000000");
    EXPECT_EQ(page->rows[1].digest, "");
    EXPECT_EQ(page->resumeKey, "");
}

TEST(ArchiveIndex, Base32Sha1) {
    EXPECT_EQ(Base32Sha1("da39a3ee5e6b4b0d3255bfef95601890afd80709"), "3I42H3S6NNFQ2MSVX7XZKYAYSCX5QBYJ");
    EXPECT_EQ(Base32Sha1("A9993E364706816ABA3E25717850C26C9CD0D89D"), "VGMT4NSHA2AWVOR6EVYXQUGCNSONBWE5");
    EXPECT_EQ(Base32Sha1("a9993e364706816aba3e25717850c26c9cd0d89"), "");
    EXPECT_EQ(Base32Sha1("g9993e364706816aba3e25717850c26c9cd0d89d"), "");
    EXPECT_EQ(Base32Sha1(""), "");
}

// The wanted stamp is 4 March 2011, midnight. D falls out for its status, T because it was tried
// and F for its stamp. Of the two captures of B the one an hour away stands for the digest, so the
// order is B at one hour, C at one day, A at three days and E at more than a year.
TEST(ArchiveIndex, CapturesToTryNearestFirstOncePerDigest) {
    const std::vector<Capture> rows = {
        Row("k", "20110301000000", "u", "A"),
        Row("k", "20110305000000", "u", "B"),  // one day after
        Row("k", "20110303000000", "u", "C"),  // one day before: as near, and earlier
        Row("k", "20110304000000", "u", "D", "302"),
        Row("k", "20110304000000", "u", "T"),  // tried already
        Row("k", "20110304010000", "u", "B"),  // a nearer capture of B
        Row("k", "20100101000000", "u", "E"),
        Row("k", "bad", "u", "F"),
    };
    const std::set<std::string> tried = {"T"};
    EXPECT_EQ(Stamps(CapturesToTry(rows, "20110304000000", tried, "", 8)),
              (std::vector<std::string>{"20110304010000", "20110303000000", "20110301000000", "20100101000000"}));
    // The preferred digest goes first although E is the farthest away. It takes one of the two
    // places, so only the nearest of the others follows.
    EXPECT_EQ(Stamps(CapturesToTry(rows, "20110304000000", tried, "E", 2)),
              (std::vector<std::string>{"20100101000000", "20110304010000"}));
    EXPECT_TRUE(CapturesToTry(rows, "20110304000000", tried, "", 0).empty());
}

// The rows are out of order on purpose, and the same digest turns up at more than one address, so
// the result depends on which duplicate is dropped and not on the order of the input. The rows for
// d and e never count: one has status 302, the other is not a .jad.
TEST(ArchiveIndex, DescriptorsToStore) {
    const std::vector<Capture> rows = {
        Row("com,example)/b.jad", "20120101000000", "http://example.com/b.jad", "X"),
        Row("com,example)/a.jad", "20110101000000", "http://example.com/a.jad", "X"),
        Row("com,example)/a.jad", "20120101000000", "http://example.com/a.jad", "Y"),
        Row("com,example)/a.jad", "20100101000000", "http://example.com/a.jad", "X"),
        Row("com,example)/c.jad", "20130101000000", "http://example.com/c.jad", "Y"),  // a's newest, elsewhere
        Row("com,example)/d.jad", "20140101000000", "http://example.com/d.jad", "Z", "302"),
        Row("com,example)/e.html", "20140101000000", "http://example.com/e.html", "W"),
        Row("com,example)/f.jad", "20090101000000", "http://example.com/f.jad", ""),
        Row("com,example)/f.jad", "20080101000000", "http://example.com/f.jad", ""),
    };
    {
        SCOPED_TRACE("newest of each address, each digest once");
        // Here the newest capture of each address is picked first and repeated digests are dropped
        // after that. Address a gives Y of 2012, b gives X and c gives Y of 2013; a comes first in
        // address order, so c is the one left out although it is newer. The result is sorted by
        // urlkey.
        const std::vector<Capture> chosen = DescriptorsToStore(rows, false);
        ASSERT_EQ(chosen.size(), 3u);
        EXPECT_EQ(chosen[0].urlkey, "com,example)/a.jad");
        EXPECT_EQ(chosen[0].digest, "Y");
        EXPECT_EQ(chosen[1].urlkey, "com,example)/b.jad");
        EXPECT_EQ(chosen[1].digest, "X");
        EXPECT_EQ(chosen[2].urlkey, "com,example)/f.jad");
        EXPECT_EQ(chosen[2].stamp, "20090101000000");
    }
    {
        SCOPED_TRACE("every version at its newest capture");
        // Here the digest is what counts, and each is kept once, at its newest capture over all
        // addresses. Both go away from a, so that address gives nothing. The two captures of f
        // have no digest and still give one row, the newer.
        const std::vector<Capture> chosen = DescriptorsToStore(rows, true);
        ASSERT_EQ(chosen.size(), 3u);
        EXPECT_EQ(chosen[0].urlkey, "com,example)/b.jad");  // X's newest is at b
        EXPECT_EQ(chosen[0].digest, "X");
        EXPECT_EQ(chosen[1].urlkey, "com,example)/c.jad");  // Y's newest is at c
        EXPECT_EQ(chosen[2].urlkey, "com,example)/f.jad");
        EXPECT_EQ(chosen[2].stamp, "20090101000000");
    }
    {
        SCOPED_TRACE("versions of one address, oldest first");
        // B was captured in 2011 and 2012 and is kept at 2012, with A of 2010 before it. Within
        // one address the order follows the stamps, whatever the order of the input.
        const std::vector<Capture> one = {Row("k", "2012", "http://a/x.jad", "B"), Row("k", "2010", "http://a/x.jad", "A"),
                                          Row("k", "2011", "http://a/x.jad", "B")};
        EXPECT_EQ(Stamps(DescriptorsToStore(one, true)), (std::vector<std::string>{"2010", "2012"}));
        EXPECT_EQ(Stamps(DescriptorsToStore(one, false)), (std::vector<std::string>{"2012"}));
    }
}

// The folder is named after the version when there is one that can be used, with blanks at its
// ends cut off. With shared set the stamp follows the version, so two captures that state the same
// version do not end up in one folder. A version that is empty or holds a slash, backslash, colon
// or control character such as a tab is dropped whole, not cleaned up, and the stamp takes its
// place. The stamp then appears only once, even when shared is set.
TEST(ArchiveIndex, VersionFolderName) {
    const struct {
        const char* version;
        bool shared;
        const char* folder;
    } cases[] = {
        {"1.2", false, "Theme 1.2"},
        {"1.2", true, "Theme 1.2 20110304123456"},
        {" 1.2 ", false, "Theme 1.2"},
        {"", false, "Theme 20110304123456"},
        {"", true, "Theme 20110304123456"},
        {"1/../../x", false, "Theme 20110304123456"},  // never a path
        {"1\\2", false, "Theme 20110304123456"},
        {"1:2", false, "Theme 20110304123456"},
        {"1\t2", false, "Theme 20110304123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(VersionFolderName("Theme", c.version, "20110304123456", c.shared), c.folder);
    }
}

}  // namespace
}  // namespace retrieval
