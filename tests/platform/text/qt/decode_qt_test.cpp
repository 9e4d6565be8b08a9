#include "platform/text/qt/decode_qt.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The Qt form of the decoder is the same decoding: a character beyond the BMP becomes a surrogate
// pair, a byte that is not UTF-8 its Windows-1252 character.
TEST(DecodeTextQt, SameCharactersAsAQString) {
    EXPECT_EQ(DecodeText("\xF0\x9F\x93\xB1 caf\xE9 \x80"), QString::fromUcs4(U"\U0001F4F1 caf\u00E9 \u20AC"));
    EXPECT_TRUE(DecodeText("").isEmpty());
}

}  // namespace
}  // namespace platform
