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
        {"http:// elsewhere drops the first seven", "abcdefghttp://x/y", false, "http", "", "/x/y",
         "http://http//x/y"},
        {"empty", "", false, "", "", "", "http://"},
        {"scheme only", "http://", false, "", "", "", "http://"},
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

TEST(UrlPartsTest, CredentialsServeTheTransferOnly) {
    const UrlParts parts = SplitUrl("http://me:se:cret@host:8080/a.jad");
    EXPECT_EQ(parts.user, "me");
    EXPECT_EQ(parts.password, "se:cret");
    EXPECT_EQ(TransferUrl(parts), "http://me:se:cret@host:8080/a.jad");
    EXPECT_EQ(ReadBackUrl(parts), "http://host:8080/a.jad");
}

}  // namespace
}  // namespace platform
