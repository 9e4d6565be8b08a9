/*
 * Checks how a string given to the desktop becomes a URL: a web address stays one, and a path
 * becomes a file URL. Each row of the table is one test, which compares the fully encoded form, so
 * that escapes show exactly as they would be sent. An empty string has to give an empty URL.
 */
#include "platform/desktop/qt/desktop_url.h"

#include <gtest/gtest.h>

#include <QDir>

#include <string>

namespace platform {
namespace {

struct UrlCase {
    const char* name;
    const char* target;
    QString expected;  // the address as the desktop receives it
};
// GoogleTest finds this by argument lookup and prints a row by its name instead of its raw bytes.
void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }

class DesktopUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(DesktopUrl, AddressesStayAddressesAndPathsBecomeFileUrls) {
    EXPECT_EQ(detail::DesktopUrlFor(GetParam().target).toString(QUrl::FullyEncoded), GetParam().expected);
}

// A percent sign in a file name is itself escaped (100% becomes 100%25), and a byte that is not
// UTF-8 keeps its value (E9 becomes %E9). The relative folder's expectation is worked out from the
// current folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopUrl,
    testing::Values(UrlCase{"http", "http://www.example.com/how-to.html", "http://www.example.com/how-to.html"},
                    UrlCase{"https_upper_case", "HTTPS://Example.org/a", "https://example.org/a"},
                    UrlCase{"space_in_address", "http://x.org/a b", "http://x.org/a%20b"},
                    UrlCase{"folder", "/home/user/My Themes", "file:///home/user/My%20Themes"},
                    UrlCase{"utf8_folder", "/tmp/Th\xc3\xa8mes", "file:///tmp/Th%C3%A8mes"},
                    UrlCase{"folder_not_in_utf8", "/tmp/Caf\xE9", "file:///tmp/Caf%E9"},
                    UrlCase{"percent_in_name", "/tmp/100%", "file:///tmp/100%25"},
                    UrlCase{"shell_characters", "/tmp/a;rm -rf $HOME", "file:///tmp/a;rm%20-rf%20$HOME"},
                    UrlCase{"relative_folder", "downloads",
                            QUrl::fromLocalFile(QDir::current().absoluteFilePath("downloads")).toString(QUrl::FullyEncoded)},
                    UrlCase{"empty", "", ""}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
