// What the Windows build asks WinINet for: the request target, the port, the credentials and the
// address a redirect leads to, all worked out from the downloader's address. The Linux build leaves
// these to libcurl; the cases hold libcurl's answers, so that both send the same request.
#include "support/succeeded.h"
#include "platform/net/wininet/request_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/net/wininet/wininet_session.h"
#include "platform/text/ascii.h"

namespace platform::wininet {
namespace {

using ::testing::HasSubstr;

TEST(RequestTargetTest, EncodesAndNormalisesLikeLibcurl) {
    const struct {
        const char* name;
        std::string path;
        const char* target;
    } cases[] = {
        {"plain", "apps/app.jad", "/apps/app.jad"},
        {"empty", "", "/"},
        {"space and UTF-8", "my apps/\xC3\xA9t\xC3\xA9.jad", "/my%20apps/%c3%a9t%c3%a9.jad"},
        {"Windows-1252 byte", "caf\xE9.jad", "/caf%e9.jad"},
        {"query", "get?id=7 8&n=\xC3\xA9", "/get?id=7+8&n=%c3%a9"},
        {"fragment dropped", "a.jad#top", "/a.jad"},
        {"dot segments", "a/../b/./c.jad", "/b/c.jad"},
        {"up to a folder", "a/b/..", "/a/"},
        {"above the root", "../../x", "/x"},
        {"escapes kept", "%41%2e/x%20y", "/%41%2e/x%20y"},
        {"dots in the query kept", "x?a=/../b", "/x?a=/../b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::string> target = RequestTarget(c.path);
        ASSERT_TRUE(testsupport::Succeeded(target));
        EXPECT_EQ(*target, c.target);
    }
}

TEST(RequestTargetTest, RefusesControlCharacters) {
    for (const std::string& path : {std::string("a\x01" "b"), std::string("a\nb"), std::string("a?b\x7F")}) {
        const std::string error = testsupport::FailureText(RequestTarget(path));
        EXPECT_FALSE(error.empty());
        EXPECT_THAT(error, HasSubstr("control character"));
    }
}

TEST(ConnectPortTest, WrittenPortOrTheSchemesOwn) {
    const struct {
        const char* address;
        int port;  // 0: refused
    } cases[] = {
        {"http://h/x", 80},           {"https://h/x", 443},    {"http://h:8080/x", 8080},
        {"http://h:65535/x", 65535},  {"http://h:0/x", 0},     {"http://h:65536/x", 0},
        {"http://h:abc/x", 0},        {"http://h:80a/x", 0},   {"http://h:/x", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Result<std::uint16_t> port = ConnectPort(SplitUrl(c.address));
        EXPECT_EQ(port.ok(), c.port != 0);
        if (c.port != 0) {
            EXPECT_EQ(*port, c.port);
        } else {
            EXPECT_THAT(testsupport::FailureText(port), HasSubstr("is not a number from 1 to 65535"));
        }
    }
}

TEST(CredentialsTest, DecodedAndSentAsBasic) {
    EXPECT_EQ(PercentDecode("u%40x"), "u@x");
    EXPECT_EQ(PercentDecode("p%3aw%3A"), "p:w:");
    EXPECT_EQ(PercentDecode("100%"), "100%");
    EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
    EXPECT_EQ(BasicAuthorization("me", "secret"), "Basic bWU6c2VjcmV0");
    EXPECT_EQ(BasicAuthorization("a", ""), "Basic YTo=");
    EXPECT_EQ(BasicAuthorization("ab", "c"), "Basic YWI6Yw==");
    EXPECT_EQ(BasicAuthorization("\xC3\xA9", "\xFF"), "Basic w6k6/w==");
    EXPECT_EQ(ConnectHost(SplitUrl("http://[::1]:8080/x")), "::1");
    EXPECT_EQ(ConnectHost(SplitUrl("http://127.0.0.1:8080/x")), "127.0.0.1");
}

TEST(FollowLocationTest, ResolvesAgainstTheAddressAskedFor) {
    const UrlParts from = SplitUrl("http://me:secret@127.0.0.1:8080/apps/get?id=7");
    const struct {
        const char* location;
        const char* reached;  // read back
        bool credentials;     // the user name and password go along
    } cases[] = {
        {"/theme/new.jad", "http://127.0.0.1:8080/theme/new.jad", true},
        {"new.jad", "http://127.0.0.1:8080/apps/new.jad", true},
        {"../new.jad", "http://127.0.0.1:8080/apps/../new.jad", true},
        {"?id=8", "http://127.0.0.1:8080/apps/get?id=8", true},
        {"#part", "http://127.0.0.1:8080/apps/get?id=7", true},
        {"http://127.0.0.1:8080/x.jad", "http://127.0.0.1:8080/x.jad", true},
        {"HTTP://127.0.0.1:8080/x.jad", "http://127.0.0.1:8080/x.jad", true},
        {"http://other.example/x.jad", "http://other.example/x.jad", false},
        {"http://127.0.0.1:8081/x.jad", "http://127.0.0.1:8081/x.jad", false},
        {"https://127.0.0.1:8080/x.jad", "https://127.0.0.1:8080/x.jad", false},
        {"//other.example:81/x.jad", "http://other.example:81/x.jad", false},
        {"http://you:other@other.example/x.jad", "http://other.example/x.jad", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const Result<UrlParts> followed = FollowLocation(from, c.location);
        ASSERT_TRUE(testsupport::Succeeded(followed));
        const UrlParts& to = *followed;
        EXPECT_EQ(ReadBackUrl(to), c.reached);
        EXPECT_EQ(to.hasCredentials, c.credentials);
        if (c.credentials && EqualsNoCase(to.host, from.host)) {
            EXPECT_EQ(to.user, "me");
            EXPECT_EQ(to.password, "secret");
        }
    }
}

TEST(FollowLocationTest, RefusesAnythingButHttpAndHttpsAndNeverLeavesHttps) {
    const UrlParts from = SplitUrl("http://127.0.0.1:8080/a.jad");
    for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/a.jad", "javascript:alert(1)"}) {
        SCOPED_TRACE(location);
        const std::string error = testsupport::FailureText(FollowLocation(from, location));
        EXPECT_FALSE(error.empty());
        EXPECT_THAT(error, HasSubstr(location));
        EXPECT_THAT(error, HasSubstr("not an http or https address"));
    }
    const std::string error =
        testsupport::FailureText(FollowLocation(SplitUrl("https://127.0.0.1:8443/a.jad"), "http://127.0.0.1:8080/a.jad"));
    EXPECT_FALSE(error.empty());
    EXPECT_THAT(error, HasSubstr("redirected from https to http://127.0.0.1:8080/a.jad"));
}

// WinINet's codes have their texts in wininet.dll, not in the system's table.
TEST(ErrorTextTest, TheSystemsWordsWithoutTheFullStop) {
    const std::string text = ErrorText(ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_FALSE(text.empty());
    EXPECT_THAT(text, ::testing::Not(HasSubstr("WinINet error")));
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
    EXPECT_EQ(ErrorText(12999), "WinINet error 12999");
}

}  // namespace
}  // namespace platform::wininet
