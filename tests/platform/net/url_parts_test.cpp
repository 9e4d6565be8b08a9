#include "platform/net/url_parts.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct SplitCase {
    const char* name;
    const char* text;
    bool https;
    const char* host;
    const char* port;
    const char* path;
    const char* readBack;
};

TEST(UrlPartsTest, SplitsAndReadsBack) {
    const SplitCase cases[] = {
        {"plain", "http://host/apps/app.jad", false, "host", "", "apps/app.jad", "http://host/apps/app.jad"},
        {"scheme in capitals", "HTTP://Host/App.jad", false, "Host", "", "App.jad", "http://Host/App.jad"},
        {"no path", "http://host", false, "host", "", "", "http://host/"},
        {"slash only", "http://host/", false, "host", "", "", "http://host/"},
        {"no scheme", "host/a.jad", false, "host", "", "a.jad", "http://host/a.jad"},
        {"default port dropped", "http://host:80/a.jad", false, "host", "80", "a.jad", "http://host/a.jad"},
        {"other port kept", "http://127.0.0.1:8080/apps/app.jad", false, "127.0.0.1", "8080", "apps/app.jad",
         "http://127.0.0.1:8080/apps/app.jad"},
        {"credentials never read back", "http://me:secret@host:81/x", false, "host", "81", "x", "http://host:81/x"},
        {"https", "HTTPS://host/a.jad", true, "host", "", "a.jad", "https://host/a.jad"},
        {"https default port dropped", "https://host:443/a", true, "host", "443", "a", "https://host/a"},
        {"query kept in path", "http://host/get?f=a.jad", false, "host", "", "get?f=a.jad", "http://host/get?f=a.jad"},
        {"https in mixed case", "HtTpS://host/a.jad", true, "host", "", "a.jad", "https://host/a.jad"},
        {"no scheme, a port", "host:8080/a.jad", false, "host", "8080", "a.jad", "http://host:8080/a.jad"},
        {"no scheme, credentials", "me:secret@host/a.jad", false, "host", "", "a.jad", "http://host/a.jad"},
        {"empty", "", false, "", "", "", "http://"},
        {"scheme only", "http://", false, "", "", "", "http://"},
        // Without a host the path keeps the "/" before it: it is never shown as a host.
        {"no host, a path", "http:///a.jad", false, "", "", "a.jad", "http:///a.jad"},
        {"no host, a port", "https://:8443/a.jad", true, "", "8443", "a.jad", "https://:8443/a.jad"},
        {"ipv6 literal", "http://[::1]:8080/a", false, "[::1]", "8080", "a", "http://[::1]:8080/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UrlParts parts = SplitUrl(c.text);
        EXPECT_EQ(parts.https, c.https);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(ReadBackUrl(parts), c.readBack);
    }
}

// An address is http:// or https:// in any case, or has no scheme and is taken as http://; any
// other is refused as written, without its credentials, and never split into a host to look up.
TEST(UrlPartsTest, OnlyHttpAndHttpsAddressesAreRequested) {
    const struct {
        const char* name;
        const char* text;
        const char* readBack;
        bool refused;
    } cases[] = {
        {"file", "file:///etc/passwd", "file:///etc/passwd", true},
        {"file without slashes", "file:etc/passwd", "file:etc/passwd", true},
        {"ftp", "ftp://host/a.jad", "ftp://host/a.jad", true},
        {"xhttp", "xhttp://host/a.jad", "xhttp://host/a.jad", true},
        {"http inside another address", "ftp://evil/http://host/a.jad", "ftp://evil/http://host/a.jad", true},
        {"http later on", "abcdefghttp://x/y", "abcdefghttp://x/y", true},
        {"credentials left out", "ftp://me:secret@host/a.jad", "ftp://host/a.jad", true},
        {"javascript", "javascript:alert(1)", "javascript:alert(1)", true},
        {"http without slashes", "http:host/a.jad", "http:host/a.jad", true},
        {"HTTP", "HTTP://host/a.jad", "http://host/a.jad", false},
        {"HtTpS", "HtTpS://host/a.jad", "https://host/a.jad", false},
        {"no scheme", "host/a.jad", "http://host/a.jad", false},
        {"no scheme with a port", "127.0.0.1:8080/a.jad", "http://127.0.0.1:8080/a.jad", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UrlParts parts = SplitUrl(c.text);
        EXPECT_EQ(ReadBackUrl(parts), c.readBack);
        EXPECT_EQ(RefusedAddress(parts), c.refused ? "only http:// and https:// addresses are supported" : "");
        if (c.refused) {
            EXPECT_EQ(parts.host, "");
        }
    }
}

// An address that names no server is refused before any client sees it: there is nobody to ask,
// and a client might take its path for a host.
TEST(UrlPartsTest, AnAddressWithoutAServerIsRefused) {
    for (const char* text : {"http://", "https://", "HTTP://", "", "http:///a.jad", "http://:8080/a.jad", "http://me@/a.jad"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RefusedAddress(SplitUrl(text)), "the address names no server");
    }
    EXPECT_EQ(RefusedAddress(SplitUrl("http://h")), "");
}

// A user name and password go to the server they were given for, never to another.
TEST(UrlPartsTest, CredentialsAreLentToTheSameServerOnly) {
    const UrlParts from = SplitUrl("http://me:secret@Host:8080/apps/a.jad");
    const struct {
        const char* to;
        bool lent;
    } cases[] = {
        {"http://host:8080/apps/a.cod", true},
        {"HTTP://HOST:8080/other/b.cod", true},
        {"http://host:8081/apps/a.cod", false},
        {"http://host/apps/a.cod", false},
        {"https://host:8080/apps/a.cod", false},
        {"http://other:8080/apps/a.cod", false},
        {"http://evil/http://host:8080/a.cod", false},
        {"ftp://host:8080/a.cod", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        UrlParts to = SplitUrl(c.to);
        LendCredentials(from, to);
        EXPECT_EQ(to.hasCredentials, c.lent);
        EXPECT_EQ(TransferUrl(to).find("me:secret@") != std::string::npos, c.lent);
    }

    UrlParts own = SplitUrl("http://you:other@host:8080/a.cod");
    LendCredentials(from, own);
    EXPECT_EQ(own.user, "you");
    UrlParts defaultPort = SplitUrl("http://host:80/a.cod");
    LendCredentials(SplitUrl("http://me:secret@host/a.jad"), defaultPort);
    EXPECT_TRUE(defaultPort.hasCredentials);
}

TEST(UrlPartsTest, RedirectsStayOnHttpAndNeverLeaveHttps) {
    const struct {
        const char* name;
        bool fromHttps;
        const char* location;
        const char* refusal;
    } cases[] = {
        {"http to http", false, "http://other/a", ""},
        {"http to https", false, "https://other/a", ""},
        {"https to https", true, "HTTPS://other/a", ""},
        {"https to a path", true, "/a.cod", ""},
        {"https to a scheme-relative address", true, "//other/a.cod", ""},
        {"https to http", true, "http://me:pw@other:81/a#x",
         "the server redirected from https to http://other:81/a, which would travel unencrypted"},
        {"to file", false, "file:///etc/passwd",
         "the server redirected to file:///etc/passwd, which is not an http or https address"},
        {"to ftp", true, "ftp://me:pw@host/a", "the server redirected to ftp://host/a, which is not an http or https address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefusedRedirect(c.fromHttps, c.location), c.refusal);
    }
}

TEST(UrlPartsTest, CredentialsServeTheTransferOnly) {
    const UrlParts parts = SplitUrl("http://me:se:cret@host:8080/a.jad");
    EXPECT_EQ(parts.user, "me");
    EXPECT_EQ(parts.password, "se:cret");
    EXPECT_EQ(TransferUrl(parts), "http://me:se:cret@host:8080/a.jad");
    EXPECT_EQ(ReadBackUrl(parts), "http://host:8080/a.jad");
}

// An "@", "?" or "#" in a password goes percent-encoded, so that a URL parser, which ends the user
// part at the first of them, reaches the host the address names.
TEST(UrlPartsTest, CredentialsAreWrittenSoThatTheHostStaysTheHost) {
    EXPECT_EQ(TransferUrl(SplitUrl("http://me:p@ss@host/a.jad")), "http://me:p%40ss@host/a.jad");
    EXPECT_EQ(TransferUrl(SplitUrl("http://me:p?s#s@host/a.jad")), "http://me:p%3Fs%23s@host/a.jad");
    EXPECT_EQ(TransferUrl(SplitUrl("http://me:p%40ss@host/a.jad")), "http://me:p%40ss@host/a.jad");
}

}  // namespace
}  // namespace platform
