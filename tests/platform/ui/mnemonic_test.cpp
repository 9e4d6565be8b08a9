/*
 * Feeds a table of captions to ParseMnemonic and checks the text it would show together with the
 * range to underline, naming the row in any failure.
 */
#include "platform/ui/mnemonic.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::ui::detail {
namespace {

TEST(Mnemonic, MarksTheFirstMarkedCharacterAndDropsTheMarkers) {
    const struct {
        const char* name;
        std::u16string caption;
        std::u16string shown;
        // Counted in UTF-16 units of the shown text, not of the caption: in "A && &B" the B is
        // unit 6, but in "A & B" it is unit 4. Without a mark it is -1 and the length 0.
        std::ptrdiff_t underlineAt;
        // Two for a character stored as a surrogate pair, so that the underline never splits it; a
        // high surrogate with no partner counts as one.
        std::ptrdiff_t underlineLength;
    } cases[] = {
        {"no marker", u"Download", u"Download", -1, 0},
        {"first", u"&File", u"File", 0, 1},
        {"literal ampersand before a mark", u"A && &B", u"A & B", 4, 1},
        {"only the first mark counts", u"&Xy&z", u"Xyz", 0, 1},
        {"ampersand at the end", u"Salt &", u"Salt &", -1, 0},
        {"double at the end", u"R&&", u"R&", -1, 0},
        {"character outside the BMP", u"Go &\U0001F600!", u"Go \U0001F600!", 3, 2},
        {"lone high surrogate", u"&\xD83D" u"x", u"\xD83D" u"x", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MnemonicText parsed = ParseMnemonic(c.caption);
        EXPECT_TRUE(parsed.shown == c.shown);
        EXPECT_EQ(parsed.underlineAt, c.underlineAt);
        EXPECT_EQ(parsed.underlineLength, c.underlineLength);
    }
}

}  // namespace
}  // namespace platform::ui::detail
