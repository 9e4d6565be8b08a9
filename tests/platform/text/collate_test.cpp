#include "platform/text/collate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using ::testing::ElementsAre;
using Items = std::vector<std::string>;

// The order follows a locale; each case chooses one and goes back to the user's afterwards.
class SortTextInLocale : public ::testing::Test {
protected:
    void TearDown() override { SetSortLocale({}); }

    static Items Sorted(const std::string& locale, Items items) {
        SetSortLocale(locale);
        SortText(items);
        return items;
    }
};

const std::string kGerman = "de-DE";
const std::string kSwedish = "sv-SE";

TEST_F(SortTextInLocale, GermanPutsUmlautsWithTheirBaseLetter) {
    EXPECT_THAT(Sorted(kGerman, {"z", "\xC3\x84rger", "Apfel", "b"}),
                ElementsAre("Apfel", "\xC3\x84rger", "b", "z"));
}

TEST_F(SortTextInLocale, SwedishPutsUmlautsAfterZ) {
    EXPECT_THAT(Sorted(kSwedish, {"z", "\xC3\x84rger", "Apfel", "b"}),
                ElementsAre("Apfel", "b", "z", "\xC3\x84rger"));
}

TEST_F(SortTextInLocale, CaseOfNonAsciiLettersIgnored) {
    // UTF-8 "Ä" and "ä" compare equal and keep their order.
    EXPECT_THAT(Sorted(kGerman, {"b", "\xC3\xA4", "\xC3\x84", "A"}),
                ElementsAre("A", "\xC3\xA4", "\xC3\x84", "b"));
    // Either way round: a collation that looked at case would put the small letter first.
    EXPECT_THAT(Sorted(kGerman, {"b", "\xC3\x84", "\xC3\xA4", "a"}),
                ElementsAre("a", "\xC3\x84", "\xC3\xA4", "b"));
}

TEST_F(SortTextInLocale, DigitsCompareAsCharacters) {
    EXPECT_THAT(Sorted(kGerman, {"app-2.cod", "app-10.cod", "app-1.cod"}),
                ElementsAre("app-1.cod", "app-10.cod", "app-2.cod"));
}

TEST_F(SortTextInLocale, BytesThatAreNotUtf8ReadAsWindows1252) {
    // 0x8A is Windows-1252 "Š": it belongs with S, not at the front as a control character would.
    // 0xC4 alone is "Ä". The items come back byte for byte.
    EXPECT_THAT(Sorted(kGerman, {"T", "\x8A" "a", "R", "B", "\xC4", "A"}),
                ElementsAre("A", "\xC4", "B", "R", "\x8A" "a", "T"));
}

TEST_F(SortTextInLocale, MixedBytesReadPerSequence) {
    // A Windows-1252 "é" followed by a UTF-8 "é" reads as "éé", which sorts after "eb". Read as
    // Latin-1 as a whole it would be "éÃ©" and land between "ea" and "eb".
    EXPECT_THAT(Sorted(kGerman, {"eb", "\xE9\xC3\xA9", "ea"}),
                ElementsAre("ea", "eb", "\xE9\xC3\xA9"));
}

}  // namespace
}  // namespace platform
