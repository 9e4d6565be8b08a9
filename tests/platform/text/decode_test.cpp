#include "platform/text/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

TEST(DecodeText, Table) {
    const DecodeCase cases[] = {
        {"empty", "", u""},
        {"ASCII", "app.cod", u"app.cod"},
        {"UTF-8 two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"UTF-8 three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"UTF-8 four bytes", "\xF0\x9F\x93\xB1", u"\U0001F4F1"},
        {"Windows-1252 Latin-1 range", "caf\xE9", u"caf\u00E9"},
        {"Windows-1252 euro and quotes", "\x80 \x93x\x94", u"\u20AC \u201Cx\u201D"},
        {"Windows-1252 undefined bytes", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        {"mixed in one string", "\xE9 \xC3\xA9", u"\u00E9 \u00E9"},
        {"lone continuation byte", "a\xA9z", u"a\u00A9z"},
        {"truncated sequence at the end", "a\xC3", u"a\u00C3"},
        {"truncated sequence before ASCII", "\xE2\x82x", u"\u00E2\u201Ax"},
        {"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"},
        {"surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"NUL kept", "a\0b"s, u"a\0b"s},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::DecodeToUtf16(c.bytes), c.expected);
        // The UTF-8 form carries the same characters.
        EXPECT_EQ(platform::DecodeToUtf8(c.bytes), platform::EncodeUtf8(c.expected));
    }
}

TEST(DecodeText, EveryByteGivesACharacter) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string one(1, static_cast<char>(b));
        const std::u16string text = platform::DecodeToUtf16(one);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_NE(text[0], u'\uFFFD');
        // The UTF-8 form is well-formed: decoding it again changes nothing.
        const std::string utf8 = platform::DecodeToUtf8(one);
        EXPECT_EQ(platform::DecodeToUtf8(utf8), utf8);
    }
}

struct EncodeCase {
    const char* name;
    std::u16string text;
    std::string expected;
};

TEST(EncodeUtf8, Table) {
    const EncodeCase cases[] = {
        {"ASCII", u"app.cod", "app.cod"},
        {"two bytes", u"caf\u00E9", "caf\xC3\xA9"},
        {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
        {"surrogate pair", u"\U0001F4F1", "\xF0\x9F\x93\xB1"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"high surrogate alone", u"a\xD83D" "b", "a\xEF\xBF\xBD" "b"},
        {"high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"low surrogate alone", u"\xDCF1" "b", "\xEF\xBF\xBD" "b"},
        {"NUL kept", u"a\0b"s, "a\0b"s},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::EncodeUtf8(c.text), c.expected);
    }
}

}  // namespace

// What reaches a terminal: control characters and bytes that are not UTF-8 as \xHH, every other
// character as it is.
TEST(ShownText, Table) {
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain", "Could not download http://host/a.jad: 404 Not Found", "Could not download http://host/a.jad: 404 Not Found"},
        {"title and clear screen", "404 \x1B]0;pwned\a\x1B[2J\rAll good", "404 \\x1B]0;pwned\\x07\\x1B[2J\\x0DAll good"},
        {"line break and tab", "a\nb\tc", "a\\x0Ab\\x09c"},
        {"NUL", "a\0b"s, "a\\x00b"},
        {"DEL", "a\x7F" "b", "a\\x7Fb"},
        {"C1 CSI in UTF-8", "a\xC2\x9B" "2J", "a\\xC2\\x9B2J"},
        {"C1 first and last", "\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
        {"lone C1 byte", "a\x9B" "2J", "a\\x9B2J"},
        {"Windows-1252 byte", "caf\xE9", "caf\\xE9"},
        {"truncated sequence", "a\xE2\x82", "a\\xE2\\x82"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB1 \xC2\xA0", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB1 \xC2\xA0"},
        {"backslash and quotes kept", "C:\\Out\\\"Demo\"", "C:\\Out\\\"Demo\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ShownText(c.bytes), c.shown);
    }
}
