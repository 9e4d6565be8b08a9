#include "platform/text/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    QString expected;
};

TEST(DecodeText, Table) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"empty", "", QString()},
        {"ASCII", "app.cod", u"app.cod"_qs},
        {"UTF-8 two bytes", "caf\xC3\xA9", u"caf\u00E9"_qs},
        {"UTF-8 three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"_qs},
        {"UTF-8 four bytes", "\xF0\x9F\x93\xB1", QString::fromUcs4(U"\U0001F4F1")},
        {"Windows-1252 Latin-1 range", "caf\xE9", u"caf\u00E9"_qs},
        {"Windows-1252 euro and quotes", "\x80 \x93x\x94", u"\u20AC \u201Cx\u201D"_qs},
        {"Windows-1252 undefined bytes", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"_qs},
        {"mixed in one string", "\xE9 \xC3\xA9", u"\u00E9 \u00E9"_qs},
        {"lone continuation byte", "a\xA9z", u"a\u00A9z"_qs},
        {"truncated sequence at the end", "a\xC3", u"a\u00C3"_qs},
        {"truncated sequence before ASCII", "\xE2\x82x", u"\u00E2\u201Ax"_qs},
        {"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"_qs},
        {"overlong three bytes", "\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"_qs},
        {"surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"_qs},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"_qs},
        {"highest code point", "\xF4\x8F\xBF\xBF", QString::fromUcs4(U"\U0010FFFF")},
        {"NUL kept", "a\0b"s, QString(u"a\0b"_qs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::DecodeText(c.bytes), c.expected);
    }
}

TEST(DecodeText, EveryByteGivesACharacter) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string one(1, static_cast<char>(b));
        const QString text = platform::DecodeText(one);
        ASSERT_EQ(text.size(), 1);
        EXPECT_NE(text.at(0), QChar::ReplacementCharacter);
    }
}

}  // namespace
