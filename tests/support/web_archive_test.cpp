// Self-tests of the stand-in web archive: replay, the index's answers and the faults, over real
// sockets with the plain client.
#include "support/web_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/raw_client.h"

using namespace std::chrono_literals;
using testsupport::CaptureReply;
using testsupport::Client;
using testsupport::Response;
using testsupport::WebArchive;

namespace {

// The port and the path of an archive address ("http://127.0.0.1:<port>/web/...").
std::string PathOf(const std::string& address) { return address.substr(address.find('/', 7)); }

std::uint16_t PortOf(const WebArchive& archive) {
    const std::string p = archive.prefix();
    return static_cast<std::uint16_t>(std::stoi(p.substr(17, p.find('/', 17) - 17)));
}

// Opens a connection of its own for each request and reads until the reply is complete, so a
// request made this way is over when the call returns. A failed send gives nullopt, which is why
// callers assert the result before they look into it.
std::optional<Response> Fetch(const WebArchive& archive, const std::string& target) {
    Client client(PortOf(archive));
    if (!client.send(testsupport::get(target))) return std::nullopt;
    return testsupport::parse(client.readAll().data);
}

// The capital T matters: replay and the "original" field keep it, while the index's urlkey is in
// lower case.
const std::string kJad = "http://apps.example.com/ota/Theme.jad";
// The text "MIDlet-Name:" in the body lets the banner cases check that the captured content is
// still there around the banner.
const std::string kPage = "<html><head><title>Theme</title></head><body>MIDlet-Name: Theme</body></html>";

}  // namespace

TEST(WebArchive, Replay) {
    WebArchive archive;
    // Two captures of one address, so that the stamp asked for decides. "2011" goes to the one of
    // March 2011, while 20111201000000 is one month short of the second and nine months past the
    // first, so it goes to the second.
    archive.capture(kJad, "20110304123456", "MIDlet-Name: Theme\n", "text/vnd.sun.j2me.app-descriptor");
    archive.capture(kJad, "20120101000000", "MIDlet-Name: Theme 2\n", "text/vnd.sun.j2me.app-descriptor");
    archive.capture("http://apps.example.com/ota/page.jad", "20110304123456", kPage, "text/html");
    archive.capture("http://apps.example.com/ota/bare.jad", "20110304123456", "MIDlet-Name: Bare\n", "text/html");
    // The relative location resolves against /ota/old.jad to /new/Theme.jad?v=2. The replay
    // answers 302 though 301 was captured, keeps the stamp asked for, and points at an address
    // that itself has no capture here.
    CaptureReply moved;
    moved.status = 301;
    moved.location = "../new/Theme.jad?v=2";
    archive.capture("http://apps.example.com/ota/old.jad", "20110304123456", moved);

    const std::string web = archive.prefix();
    const std::string pywb = archive.pywbPrefix();
    // An empty `body` or an unset `bannerAt` means that the check is left out, whereas an empty
    // `location` is itself an expectation: no such header.
    struct Case {
        const char* name;
        std::string address;
        int status;
        std::string location;             // the Location expected, "" for none
        std::string body;                 // the body expected, when no banner is
        std::optional<std::size_t> bannerAt;  // where the banner goes into kPage-like captures
    };
    // The order counts: each case makes exactly one request, and the check after the loop pairs
    // cases[3] with requests()[3]. A case put in before that one shifts both the position and the
    // index to use.
    const Case cases[] = {
        {"a short stamp goes to the nearest capture", web + "2011id_/" + kJad, 302,
         web + "20110304123456id_/" + kJad, {}, {}},
        {"a later stamp goes to the later capture", web + "20111201000000/" + kJad, 302,
         web + "20120101000000/" + kJad, {}, {}},
        {"the pywb layout redirects within itself", pywb + "2012id_/" + kJad, 302, pywb + "20120101000000id_/" + kJad,
         {}, {}},
        {"id_ at the exact stamp, one slash, another host case and scheme",
         web + "20110304123456id_/https:/APPS.Example.com/ota/Theme.jad", 200, "", "MIDlet-Name: Theme\n", {}},
        {"id_ gives an HTML capture as captured", web + "20110304123456id_/http://apps.example.com/ota/page.jad",
         200, "", kPage, {}},
        {"without id_ the banner follows <head>", web + "20110304123456/http://apps.example.com/ota/page.jad", 200,
         "", {}, kPage.find("<head>") + 6},
        {"without id_ and without <head> the banner leads", web + "20110304123456/http://apps.example.com/ota/bare.jad",
         200, "", {}, 0},
        {"a captured redirect replays into the archive", web + "20110304123456id_/http://apps.example.com/ota/old.jad",
         302, web + "20110304123456id_/http://apps.example.com/new/Theme.jad?v=2", {}, {}},
        {"what was never captured", web + "20110304123456id_/http://apps.example.com/ota/None.jad", 404, "", {}, {}},
        {"not a replay address", web + "latest/" + kJad, 404, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = Fetch(archive, PathOf(c.address));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        // A missing header becomes "", so a Location that turns up on a 200 or a 404 fails here
        // too.
        EXPECT_EQ(response->header("Location").value_or(""), c.location);
        if (!c.body.empty()) {
            EXPECT_EQ(response->body, c.body);
            EXPECT_EQ(response->header("Content-Type"),
                      c.body == kPage ? "text/html" : "text/vnd.sun.j2me.app-descriptor");
        }
        // Asks whether an offset is given, not whether it is nonzero: bare.jad expects its banner
        // at 0. For kPage the offset is 12, as "<head>" starts at 6 and is 6 long.
        if (c.bannerAt) {
            const std::string& body = response->body;
            EXPECT_EQ(body.compare(*c.bannerAt, 4, "<!--"), 0) << body;
            EXPECT_NE(body.find("<div", *c.bannerAt), std::string::npos) << body;
            EXPECT_NE(body.find("MIDlet-Name:"), std::string::npos) << body;
        }
    }
    // The target as sent is what the archive records, the collapsed slash included.
    EXPECT_EQ(archive.requests()[3].target, PathOf(cases[3].address));
}

// Reached through a relay, the archive names the relay in its redirects, so that its client stays
// on the one host it was given.
TEST(WebArchive, RedirectsNameThePublicPort) {
    WebArchive archive;
    archive.capture(kJad, "20110304123456", "MIDlet-Name: Theme\n", "text/vnd.sun.j2me.app-descriptor");
    // Read before setPublicPort, after which the prefix no longer tells which port the archive
    // listens on.
    const std::uint16_t own = PortOf(archive);
    // At 65535 adding one would wrap to port 0, so 1 is taken instead. The test never connects to
    // this port; it only has to differ from the archive's own.
    const std::uint16_t relay = own == 65535 ? 1 : own + 1;
    archive.setPublicPort(relay);
    const std::string web = "http://127.0.0.1:" + std::to_string(relay) + "/web/";
    EXPECT_EQ(archive.prefix(), web);
    // Connects by hand because Fetch takes its port from the prefix, which now names the relay.
    Client client(own);
    ASSERT_TRUE(client.send(testsupport::get("/web/2011id_/" + kJad)));
    const auto response = testsupport::parse(client.readAll().data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->header("Location").value_or(""), web + "20110304123456id_/" + kJad);
}

TEST(WebArchive, IndexAnswers) {
    WebArchive archive;
    // The first two captures of Theme.jad have the same body and so the same digest, and the third
    // differs. That is what collapse=digest needs to drop 20110405000000 and keep the other two.
    archive.capture(kJad, "20110304123456", "abc", "text/vnd.sun.j2me.app-descriptor");
    archive.capture(kJad, "20110405000000", "abc", "text/vnd.sun.j2me.app-descriptor");
    archive.capture(kJad, "20120101000000", "abcd", "text/vnd.sun.j2me.app-descriptor");
    archive.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", "cod", "application/vnd.rim.cod");
    archive.capture("http://apps.example.com/index.html", "20110304123400", "<html></html>", "text/html");
    CaptureReply gone;
    gone.status = 404;
    archive.capture("http://www.example.com/Old.jad", "20100101000000", gone);

    const std::string theme = "[\"com,example,apps)/ota/theme.jad\",";
    struct Case {
        const char* name;
        std::string query;
        std::string answer;
    };
    // Rows come ordered by urlkey and then by stamp, so in the domain case 20110304123500
    // (theme.cod) stands before 20110304123456 (theme.jad). The first row names the fields, but an
    // answer without rows is a bare "[]" with neither that row nor a line end.
    const Case cases[] = {
        {"exact, every field by default", "url=http%3A%2F%2Fapps.example.com%2Fota%2FTheme.jad&output=json&limit=1",
         "[[\"urlkey\",\"timestamp\",\"original\",\"mimetype\",\"statuscode\",\"digest\",\"length\"],\n" + theme +
             "\"20110304123456\",\"" + kJad +
             "\",\"text/vnd.sun.j2me.app-descriptor\",\"200\",\"VGMT4NSHA2AWVOR6EVYXQUGCNSONBWE5\",\"3\"]]\n"},
        {"prefix, with a filter on the original", "url=apps.example.com/ota/&matchType=prefix&output=json&fl=original&"
                                                  "filter=original:.*%5C.cod",
         "[[\"original\"],\n[\"http://apps.example.com/ota/Theme.cod\"]]\n"},
        {"host leaves out other hosts", "url=example.com&matchType=host&output=json&fl=urlkey",
         "[[\"urlkey\"],\n[\"com,example)/old.jad\"]]\n"},
        {"domain takes the hosts under it", "url=example.com&matchType=domain&output=json&fl=timestamp&collapse=urlkey",
         "[[\"timestamp\"],\n[\"20100101000000\"],\n[\"20110304123400\"],\n[\"20110304123500\"],\n"
         "[\"20110304123456\"]]\n"},
        {"a negated filter", "url=example.com&matchType=domain&output=json&fl=statuscode&filter=!statuscode:200",
         "[[\"statuscode\"],\n[\"404\"]]\n"},
        {"a filter matches the whole field", "url=" + kJad + "&output=json&filter=mimetype:text", "[]"},
        {"collapse keeps the first of equal neighbours", "url=" + kJad + "&output=json&fl=timestamp&collapse=digest",
         "[[\"timestamp\"],\n[\"20110304123456\"],\n[\"20120101000000\"]]\n"},
        {"from and to are inclusive stamp prefixes", "url=" + kJad + "&output=json&fl=timestamp&from=201104&to=2011",
         "[[\"timestamp\"],\n[\"20110405000000\"]]\n"},
        {"nothing matched", "url=apps.example.com/none.jad&output=json", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = Fetch(archive, PathOf(archive.indexUrl()) + "?" + c.query);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, c.answer);
    }
    // The pywb collection's index speaks its own dialect over the same captures: its field names,
    // its filters (contained, "=" equal, "~" a pattern from the start), a JSON object per line.
    const struct {
        // The first "=" after "filter" belongs to the query, so "filter==status:200" carries the
        // filter "=status:200". Here no row of field names leads the answer, and when nothing
        // matches the body is empty, still with status 200.
        std::string query, answer;
    } pywb[] = {
        {"url=" + kJad + "&output=json&fl=timestamp,url&filter==status:200&filter=~url:http://apps&limit=1",
         "{\"timestamp\": \"20110304123456\", \"url\": \"" + kJad + "\"}\n"},
        {"url=" + kJad + "&output=json&fl=mime&filter=mime:descriptor&limit=1",
         "{\"mime\": \"text/vnd.sun.j2me.app-descriptor\"}\n"},
        {"url=" + kJad + "&output=json&filter=!~url:http", ""},
    };
    for (const auto& c : pywb) {
        SCOPED_TRACE(c.query);
        const auto response = Fetch(archive, PathOf(archive.pywbIndexUrl()) + "?" + c.query);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, c.answer);
    }
    // An unknown field name is an error rather than a filter that matches nothing.
    const auto bad = Fetch(archive, PathOf(archive.indexUrl()) + "?url=" + kJad + "&filter=nofield:x");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST(WebArchive, IndexPagesWithResumeKey) {
    WebArchive archive;
    // Lower than the limit=5 asked for below, so the first page ends because of the archive's own
    // cap and has to offer a key.
    archive.setMostRowsPerPage(2);
    for (const char* stamp : {"20110101000000", "20110201000000", "20110301000000"})
        archive.capture(kJad, stamp, stamp);
    const std::string query = PathOf(archive.indexUrl()) + "?url=" + kJad + "&output=json&fl=timestamp&showResumeKey=true";

    const auto first = Fetch(archive, query + "&limit=5");
    ASSERT_TRUE(first);
    // The encoded form of the last row's urlkey, a space and its stamp:
    // "com,example,apps)/ota/theme.jad 20110201000000", with the space written as "+".
    const std::string key = "com%2Cexample%2Capps%29%2Fota%2Ftheme.jad+20110201000000";
    // An empty row sets the resume key apart from the results, so a reader must not take the last
    // row for a capture.
    EXPECT_EQ(first->body, "[[\"timestamp\"],\n[\"20110101000000\"],\n[\"20110201000000\"],\n[],\n[\"" + key + "\"]]\n");

    // The key as given, and the key encoded once more as a query value should be: the same page.
    for (const std::string& given : {key, std::string("com%252Cexample%252Capps%2529%252Fota%252Ftheme.jad%2B20110201000000")}) {
        SCOPED_TRACE(given);
        const auto next = Fetch(archive, query + "&resumeKey=" + given);
        ASSERT_TRUE(next);
        // The page starts after the row the key names. With nothing left to fetch, the empty row
        // and the key are absent although showResumeKey is still set.
        EXPECT_EQ(next->body, "[[\"timestamp\"],\n[\"20110301000000\"]]\n");
    }
}

TEST(WebArchive, RefusesBeyondRequestsInFlight) {
    WebArchive archive;
    archive.refuseBeyond(2);
    CaptureReply slow;
    slow.body = "slow";
    // Longer than the 60s waits below, so neither slow request can finish while the test still
    // counts on it being in flight.
    slow.delay = 120s;  // in flight until the archive stops
    archive.capture("http://apps.example.com/slow.cod", "20110101000000", slow);
    archive.capture("http://apps.example.com/fast.cod", "20110101000000", "fast");
    const std::string slowTarget = PathOf(archive.prefix()) + "20110101000000id_/http://apps.example.com/slow.cod";
    const std::string fastTarget = PathOf(archive.prefix()) + "20110101000000id_/http://apps.example.com/fast.cod";

    Client first(PortOf(archive));
    ASSERT_TRUE(first.send(testsupport::get(slowTarget)));
    // Sending only hands over the bytes. Without this wait the fast request could reach the
    // archive first and be served with nothing else in flight.
    ASSERT_TRUE(archive.waitForRequests(1, 60s));
    const auto second = Fetch(archive, fastTarget);  // one other in flight: served
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);

    Client third(PortOf(archive));
    ASSERT_TRUE(third.send(testsupport::get(slowTarget)));
    // Three requests in all: the first slow one, the fast one already answered, and this slow one.
    // Only then are two sure to be held.
    ASSERT_TRUE(archive.waitForRequests(3, 60s));
    const auto fourth = Fetch(archive, fastTarget);  // two others in flight: refused
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->status, 429);
    EXPECT_TRUE(fourth->header("Retry-After"));
    // The two slow requests and the refused one: a request counts as in flight even when its
    // answer is 429.
    EXPECT_EQ(archive.mostInFlight("/web/"), 3u);
}

TEST(WebArchive, BlocksNewConnectionsUntilQuiet) {
    WebArchive archive;
    archive.capture(kJad, "20110304123456", "MIDlet-Name: Theme\n");
    // Three connections are allowed within 60s; one more starts a block, which ends after 2s
    // without an attempt.
    archive.blockAfter(3, 60s, 2s);
    const std::string target = PathOf(archive.prefix()) + "20110304123456id_/" + kJad;
    // Each call is a new connection, which is what the archive counts. A reset may show up while
    // sending or only while reading, and both give "", so the checks need not tell them apart.
    auto attempt = [&] {
        Client client(PortOf(archive));
        if (!client.send(testsupport::get(target))) return std::string();
        return client.readAll().data;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attempt().substr(0, 12), "HTTP/1.1 200");
    }
    EXPECT_EQ(attempt(), "");  // the fourth within the window is reset before a byte of reply
    EXPECT_TRUE(archive.blocked());
    // Taken before the next attempt, since that attempt moves the end of the block.
    const auto ends = archive.blockEnds();
    EXPECT_EQ(attempt(), "");  // and so is an attempt during the block, which extends it
    EXPECT_GT(archive.blockEnds(), ends);
    EXPECT_EQ(archive.refusedConnections(), 2u);

    // Asking blocked() opens no connection, so the polling does not prolong the block. The
    // deadline keeps a block that never ends from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (archive.blocked() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(archive.blocked());
    EXPECT_EQ(attempt().substr(0, 12), "HTTP/1.1 200");  // once quiet for the block, served again
    // Three served, two refused and one served after the block: refused connections are counted
    // here as well.
    EXPECT_EQ(archive.connections(), 6u);
    EXPECT_EQ(archive.requests().size(), 4u);  // the refused connections never got to a request
}
