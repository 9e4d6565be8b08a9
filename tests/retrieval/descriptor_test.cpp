/*
 * Pins down how raw descriptor text becomes a record and how the module list drawn from that
 * record is ordered. ReadDescriptor takes the bytes of a body and yields its lines, name,
 * description, main module and siblings; IsValid and CodList work on that record, and Attribute
 * looks up one key in it. posfrom is a plain string search, tested by itself. The ordering tests
 * go through platform::SetSortLocale, whose setting outlasts the call, so every test that sets it
 * also puts it back. Most tests are tables whose rows are checked with EXPECT macros, so one
 * failing row does not hide the rows after it.
 */
#include "retrieval/descriptor.h"

#include "platform/text/collate.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace retrieval {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Strings = std::vector<std::string>;

// Builds a body from a literal that may hold NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the NUL the compiler adds, so N - 1 drops that one and keeps those inside.
    // Bytes("\0a") has N = 3 and gives two bytes; a string built from the bare pointer would stop
    // at the first NUL and be empty.
    return std::string(literal, N - 1);
}

TEST(ReadDescriptor, PicksOutAttributes) {
    const std::string longValue(3000, 'v');
    // The record's fields hold at most 2048 bytes, so 3000 bytes of input must come back as
    // exactly this.
    const std::string cutValue(2048, 'v');
    struct Row {
        const char* name;
        std::string body;
        std::string expectedName;
        std::string expectedDescription;
        std::string expectedMainCod;
        // Siblings differ from the other fields in that lines add up instead of overwriting. One
        // character after the colon is enough to add an entry, even if trimming leaves it empty:
        // "RIM-COD-URL-2: \t" gives {""}, while "RIM-COD-URL-2:" gives nothing.
        Strings expectedSiblings;
    };
    const std::vector<Row> rows = {
        {"full descriptor",
         "MIDlet-Name: Theme\r\nMIDlet-Description: A theme\r\nRIM-COD-URL: theme.cod\r\n"
         "RIM-COD-URL-1: theme-1.cod\r\nRIM-COD-URL-2: theme-2.cod\r\n",
         "Theme", "A theme", "theme.cod", {"theme-1.cod", "theme-2.cod"}},
        {"key ignores ASCII case, value keeps it", "rim-cod-url: App.COD\nMIDLET-NAME: X", "X", "",
         "App.COD", {}},
        {"spaces and tabs around a value are not part of it",
         "MIDlet-Name:  \tMy App \t\r\nMIDlet-Description:\tTwo  words ", "My App", "Two  words", "", {}},
        {"value may follow the colon directly", "MIDlet-Name:Foo\nRIM-COD-URL:x.cod", "Foo", "", "x.cod", {}},
        {"later line overwrites", "MIDlet-Name: One\nMIDlet-Name: Two", "Two", "", "", {}},
        {"a space before the colon matches no key", "MIDlet-Name : Foo\nRIM-COD-URL : x.cod", "", "", "", {}},
        {"key with nothing after its colon gives an empty value", "MIDlet-Name: x\nMIDlet-Name:  ", "", "",
         "", {}},
        {"line shorter than key", "MIDlet-Name:", "", "", "", {}},
        {"non-ASCII capital is not folded", "MIDlet-N\xC1me: x\nRIM-COD-URL: m\xC9.cod", "", "",
         "m\xC9.cod", {}},
        {"sibling without space after colon", "RIM-COD-URL-1:a.cod", "", "", "", {"a.cod"}},
        {"sibling value is trimmed", "RIM-COD-URL-1: \t a.cod  ", "", "", "", {"a.cod"}},
        {"sibling value follows the first colon", "RIM-COD-URL-1: http://h/a.cod", "", "", "",
         {"http://h/a.cod"}},
        {"sibling with colon last adds nothing", "RIM-COD-URL-2:", "", "", "", {}},
        {"sibling with colon and blanks adds empty", "RIM-COD-URL-2: \t", "", "", "", {""}},
        {"sibling without colon adds nothing", "RIM-COD-URL-2 a.cod", "", "", "", {}},
        {"siblings kept in line order with duplicates", "RIM-COD-URL-2: b\nRIM-COD-URL-1: a\n"
         "rim-cod-url-3: b", "", "", "", {"b", "a", "b"}},
        {"byte-order mark does not hide first attribute", "\xEF\xBB\xBFMIDlet-Name: Theme", "Theme",
         "", "", {}},
        {"NUL ends the text", Bytes("MIDlet-Name: A\n\0MIDlet-Name: B\nRIM-COD-URL: x.cod"), "A",
         "", "", {}},
        {"NUL inside a line cuts its value", Bytes("MIDlet-Name: Ab\0c"), "Ab", "", "", {}},
        {"long values are cut",
         "MIDlet-Description: " + longValue + "\nRIM-COD-URL: " + longValue +
             "\nRIM-COD-URL-1: " + longValue,
         "", cutValue, cutValue, {cutValue}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All four fields are compared for every row, so a row also states what must stay empty.
        // The row with a space before the colon, for instance, fails if either of its lines sets
        // anything.
        const Descriptor d = ReadDescriptor(row.body);
        EXPECT_EQ(d.name, row.expectedName);
        EXPECT_EQ(d.description, row.expectedDescription);
        EXPECT_EQ(d.mainCod, row.expectedMainCod);
        EXPECT_EQ(d.siblings, row.expectedSiblings);
    }
}

// Every caller reads an attribute by these rules: the store, the module checks, the .alx, the
// package server's index page and --verify.
TEST(Descriptor, AttributeMatchesTheWholeKeyAndTrims) {
    const std::string longValue(3000, 'v');
    // One body serves all the lookups below, so each key has to be found among its near misses:
    // RIM-COD-Size next to RIM-COD-Size-1, and two MIDlet-Name lines. The last two lines have no
    // colon and no key; the second of them must not answer a lookup of the empty key.
    const Descriptor d = ReadDescriptor(
        "\xEF\xBB\xBFMIDlet-Vendor: first line, behind a byte-order mark\r\n"
        "RIM-COD-Size: 1\nRIM-COD-Size-1: 2\nMIDlet-Copyright : spaced key\nmidlet-version:\t 1.0 \t\n"
        "MIDlet-Name: First\nMIDlet-Name: Last\nMIDlet-Icon:\nMIDlet-Info-URL: http://h.invalid/a:b\n"
        "MIDlet-Description: " + longValue + "\nno colon here\n: no key\n");
    struct Row {
        const char* name;
        const char* key;
        // Tells a missing key from one without a value: MIDlet-Icon stands in the body with
        // nothing after its colon and gives "", while MIDlet-Jar-URL is not there and gives
        // nullopt.
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"first line behind a byte-order mark", "MIDlet-Vendor", "first line, behind a byte-order mark"},
        {"key is not a prefix of a longer key", "RIM-COD-Size", "1"},
        {"longer key", "RIM-COD-Size-1", "2"},
        {"space before the colon is not the key", "MIDlet-Copyright", std::nullopt},
        {"any ASCII case, blanks trimmed", "MIDlet-Version", "1.0"},
        {"last line wins", "MIDLET-NAME", "Last"},
        {"present but empty", "MIDlet-Icon", ""},
        {"value runs past further colons", "MIDlet-Info-URL", "http://h.invalid/a:b"},
        {"whole value, not cut like the record's fields", "MIDlet-Description", longValue},
        {"absent", "MIDlet-Jar-URL", std::nullopt},
        {"no key asked", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(d.Attribute(row.key), row.expected);
    }
    EXPECT_EQ(d.name, "Last");
    // The same line gave 3000 bytes through Attribute above. Only the record's own field is cut,
    // so code that needs the full value has to ask Attribute.
    EXPECT_EQ(d.description.size(), 2048u);
}

TEST(ReadDescriptor, SplitsLines) {
    struct Row {
        const char* name;
        std::string body;
        Strings expected;
    };
    // A break ends a line and does not open one, so "a\n\n" gives two lines, not three. CR
    // directly followed by LF counts once, but LF followed by CR counts twice. The byte-order mark
    // literals are split before a and b because those letters are hex digits and would otherwise
    // be read as part of the \xBF escape.
    const std::vector<Row> rows = {
        {"empty body", "", {}},
        {"no break", "a", {"a"}},
        {"CR LF is one break", "a\r\nb", {"a", "b"}},
        {"lone CR and lone LF", "a\rb\nc", {"a", "b", "c"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR is two breaks", "a\r\rb", {"a", "", "b"}},
        {"LF LF is two breaks", "a\n\nb", {"a", "", "b"}},
        {"trailing break opens no line", "a\r\n", {"a"}},
        {"trailing double break leaves one empty line", "a\n\n", {"a", ""}},
        {"break alone", "\n", {""}},
        {"unmatched lines are kept", "x: 1\nRIM-COD-URL: m.cod", {"x: 1", "RIM-COD-URL: m.cod"}},
        {"byte-order mark is not part of the first line", "\xEF\xBB\xBF" "a\nb", {"a", "b"}},
        {"byte-order mark only at the start", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"NUL ends the text", Bytes("a\nb\0\nc"), {"a", "b"}},
        {"NUL first", Bytes("\0a"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadDescriptor(row.body).lines, row.expected);
    }
}

TEST(IsValid, NeedsMainCod) {
    struct Row {
        const char* name;
        std::string body;
        bool expected;
    };
    // Only a main module that is not empty makes a descriptor valid. Siblings do not stand in for
    // it, and "RIM-COD-URL: " trims down to an empty value, which counts the same as no line at
    // all.
    const std::vector<Row> rows = {
        {"main module named", "RIM-COD-URL: a.cod", true},
        {"siblings only", "RIM-COD-URL-1: a.cod\nRIM-COD-URL-2: b.cod", false},
        {"key with nothing after it", "RIM-COD-URL: ", false},
        {"empty body", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsValid(ReadDescriptor(row.body)), row.expected);
    }
}

// The window is the text without its last character, and a match has to fit in it whole. In "xab"
// the window is "xa", so "ab" is not found although the text ends with it.
TEST(Posfrom, SearchesWindowBeforeLastCharacter) {
    struct Row {
        const char* name;
        // One-based position where the search starts, itself included: from 7 finds the slash at
        // position 7. Zero, or a start at or past the last character, finds nothing.
        std::size_t from;
        std::string_view text;
        std::string_view sub;
        // One more than the one-based position where the match begins, or 0 for no match. The
        // colon of "RIM-COD-URL-1: a.cod" is character 14, so the result is 15, the position just
        // after it. For a longer sub it is still the match's second character: "//" begins at 3 in
        // "xx//y" and gives 4.
        std::size_t expected;
    };
    const Row rows[] = {
        {"colon of a sibling line", 1, "RIM-COD-URL-1: a.cod", ":", 15},
        {"slash from 7", 7, "http://h/x.jad", "/", 8},
        {"slash from 8", 8, "http://h/x.jad", "/", 10},
        {"no slash after 10", 10, "http://h/x.jad", "/", 0},
        {"from 0", 0, "http://h/x.jad", "/", 0},
        {"from past the end", 15, "http://h/x.jad", "d", 0},
        {"from at the last character", 14, "http://h/x.jad", "d", 0},
        {"last character is never searched", 1, "ab:", ":", 0},
        {"match just before the last character", 1, "a:b", ":", 3},
        {"multi-character match gives its second position", 1, "xx//y", "//", 4},
        {"match must lie inside the window", 1, "xab", "ab", 0},
        {"empty text", 1, "", ":", 0},
        {"empty sub", 1, "abc", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(posfrom(row.from, row.text, row.sub), row.expected);
    }
}

// Ordering must not depend on the machine's locale in ways that break case folding or turn on
// digit grouping, so each check runs under the user's locale, the C locale (which Windows does not
// know, and so reads as the user's), and US English.
class OrderInLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { platform::SetSortLocale(GetParam()); }
    // The sort locale is shared by the whole test program. Left as set here, it would decide the
    // order seen by whichever test runs next.
    void TearDown() override { platform::SetSortLocale({}); }
};

TEST_P(OrderInLocale, SortTextIgnoresCaseAndReadsDigitsAsText) {
    struct Row {
        const char* name;
        Strings input;
        Strings expected;
    };
    // Long enough that an unstable sort would reorder entries that differ only in case.
    Strings mixedCase;
    // Built without sorting, so that the expected order does not lean on the code under test.
    Strings mixedCaseSorted;
    for (int i = 0; i < 10; ++i) {
        mixedCase.insert(mixedCase.end(), {"b", "B", "a", "A"});
        // Before pass i the list holds 2 * i entries of the letter a followed by as many of b, so
        // this position is the seam between them. Pass 0 gives a A b B and pass 1 gives a A a A b
        // B b B; after ten passes there are 20 of each.
        mixedCaseSorted.insert(mixedCaseSorted.begin() + 2 * i, {"a", "A"});
        mixedCaseSorted.insert(mixedCaseSorted.end(), {"b", "B"});
    }
    // Digits compare one at a time, so app-10 comes before app-2 because 1 is less than 2; reading
    // whole numbers would swap them. Entries that differ only in case count as equal and stay in
    // input order, which is why b.cod stays ahead of B.cod.
    const std::vector<Row> rows = {
        {"case ignored", {"b.cod", "A.cod", "c.cod", "B.cod"}, {"A.cod", "b.cod", "B.cod", "c.cod"}},
        {"capital after small letter", {"Z", "a"}, {"a", "Z"}},
        {"equal entries keep their order", {"x", "X", "x"}, {"x", "X", "x"}},
        {"many equal entries keep their order", mixedCase, mixedCaseSorted},
        {"digits are plain characters", {"app-2.cod", "app-10.cod", "app-1.cod"},
         {"app-1.cod", "app-10.cod", "app-2.cod"}},
        {"empty entry first", {"a", ""}, {"", "a"}},
        {"nothing to sort", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SortText sorts in place and the row is const, so it works on a copy.
        Strings items = row.input;
        platform::SortText(items);
        EXPECT_EQ(items, row.expected);
    }
}

TEST_P(OrderInLocale, CodListPutsMainFirstThenSortedSiblings) {
    // The main module stands on the third line and its name would sort last, so neither line order
    // nor plain sorting could put it first by chance. The siblings are out of order and mix cases
    // to show that CodList orders them by the same rules as SortText.
    const Descriptor d = ReadDescriptor(
        "RIM-COD-URL-1: b.cod\nRIM-COD-URL-2: app-2.cod\nRIM-COD-URL: z-main.cod\n"
        "RIM-COD-URL-3: A.cod\nRIM-COD-URL-4: c.cod\nRIM-COD-URL-5: app-10.cod\n");
    EXPECT_THAT(CodList(d), ElementsAre("z-main.cod", "A.cod", "app-10.cod", "app-2.cod", "b.cod",
                                        "c.cod"));
}

// Runs each TEST_P above once per value, and SetUp hands the value to SetSortLocale before the
// body starts.
INSTANTIATE_TEST_SUITE_P(Locales, OrderInLocale, ::testing::Values("", "C", "en-US"));

// Stands outside the fixture because the expected places of the accented letters are those of
// English, not of whatever locale the user has. The two spellings of the word count as equal, so
// they keep their input order, UTF-8 first.
TEST(SortText, AccentedLettersSortWithTheirBaseLetterInEnglish) {
    platform::SetSortLocale("en-US");
    // The same word as UTF-8 and as Latin-1 bytes: both must be read as "été" to land between d
    // and f; misreading either encoding would move it away from e. A lone 0xFF is Latin-1 "ÿ",
    // which belongs with y.
    Strings items = {"f", "\xC3\xA9t\xC3\xA9", "z", "d", "\xFF" "a", "\xE9t\xE9", "x"};
    platform::SortText(items);
    // Done by hand, as no TearDown does it here, and before the check.
    platform::SetSortLocale({});
    EXPECT_THAT(items, ElementsAreArray(Strings{"d", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9", "f", "x",
                                                "\xFF" "a", "z"}));
}

}  // namespace
}  // namespace retrieval
