/*
 * Covers the rules that turn a descriptor's names and addresses into files on disk. BaseAddress
 * and ResolveEntry give each module the address to fetch and the name to store it under, and
 * NameProblem returns the reason a package's names cannot be stored, or an empty string.
 * DescriptorFileBytes produces the text of the stored descriptor, and NoLongerListed reads such a
 * text to name the files an update leaves behind. RoundedKilobytes stands apart and only turns
 * byte counts into kilobytes.
 */
#include "retrieval/module_names.h"

#include <gmock/gmock.h>

namespace retrieval {
namespace {

TEST(ModuleNames, BaseAddressEndsAtTheLastSlashBeforeTheFinalCharacter) {
    const struct {
        const char* url;
        const char* base;
    } cases[] = {
        {"http://host/apps/app.jad", "http://host/apps/"},
        {"http://127.0.0.1:8080/apps/app.jad", "http://127.0.0.1:8080/apps/"},
        {"http://host/app.jad", "http://host/"},
        {"http://host/apps/", "http://host/"},  // the final character is never looked at
        {"http://host/get?f=a/b.jad", "http://host/get?f=a/"},
        {"https://host/a/b/c.jad", "https://host/a/b/"},
        {"", ""},
        {"/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(BaseAddress(c.url), c.base);
    }
}

TEST(ModuleNames, SizeInKilobytesRoundsHalvesToEven) {
    // An exact half goes to the even neighbour: 1536 bytes are 1.5 and give 2, while 2560 are 2.5
    // and also give 2. Anything off the half rounds to the nearest, so 513 gives 1. The last case,
    // 5 GiB, gives 5242880 and would not fit if the bytes were held in 32 bits.
    const struct {
        std::int64_t bytes;
        std::int64_t kilobytes;
    } cases[] = {
        {0, 0}, {511, 0}, {512, 0}, {513, 1}, {1024, 1}, {1536, 2}, {2560, 2}, {3072, 3},
        {3584, 4}, {std::int64_t{5} << 30, std::int64_t{5} << 20},  // past 4 GiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(RoundedKilobytes(c.bytes), c.kilobytes);
    }
}

// Every name of a package is one plain path component that Windows can hold as well, no name of
// this program's own files, and no two names fold to the same one. A refusal names the file and
// says why.
TEST(ModuleNames, NamesThatCannotBeStoredAreRefusedWithTheirReason) {
    // The names checked are those that would be stored, so a full address counts by its last path
    // segment, and the package's own App.jad and App.alx take part in the search for duplicates.
    // Comparison is by folded characters, not bytes: E9 and C3 A9 are the same letter in
    // Windows-1252 and UTF-8 and clash, while the Latin e and the Cyrillic letter that looks like
    // it do not. A device name is matched without its extension and the spaces before it, so "aux
    // .cod" is refused but com10.cod is not.
    const struct {
        const char* label;
        const char* name;
        // The module entries as the descriptor writes them, either plain names or full addresses.
        std::vector<std::string> entries;
        // Any part of the expected message will do. For duplicates the message first quotes the
        // later name and then the one it collides with, as in A.COD against a.cod.
        const char* refusal;  // "" when the names are stored
    } cases[] = {
        {"plain", "My App", {"a.cod", "a-1.cod"}, ""},
        {"empty name", "", {"a.cod"}, "Cannot store \"\": the name is empty"},
        {"dot name", ".", {"a.cod"}, "\".\": the name is not a single file name"},
        {"parent name", "..", {"a.cod"}, "\"..\": the name is not a single file name"},
        {"slash in name", "a/b", {"a.cod"}, "not a single file name"},
        {"backslash in name", "a\\b", {"a.cod"}, "not a single file name"},
        {"colon in name", "C:", {"a.cod"}, "not a single file name"},
        {"empty entry", "A", {"a.cod", ""}, "the name is empty"},
        {"dot entry", "A", {"."}, "not a single file name"},
        {"parent entry", "A", {".."}, "not a single file name"},
        {"nested entry", "A", {"sub/a.cod"}, "\"sub/a.cod\": the name is not a single file name"},
        {"full address", "A", {"http://host/dir/a.cod", "HTTPS://host/b.cod?sig=1#x"}, ""},
        {"full address without a path", "A", {"http://host"}, "the name is empty"},
        {"full address ending in a slash", "A", {"http://host/dir/"}, "the name is empty"},
        {"full address ending in dot-dot", "A", {"http://host/dir/.."}, "not a single file name"},
        {"full address with a colon in its last segment", "A", {"http://host/c:x.cod"}, "not a single file name"},
        {"other scheme", "A", {"ftp://host/a.cod"}, "not a single file name"},
        {"duplicate entries", "A", {"a.cod", "b.cod", "a.cod"},
         "Cannot store \"a.cod\": the package has another file of that name, \"a.cod\""},
        {"entries that differ in case only", "A", {"a.cod", "A.COD"}, "\"A.COD\": the package has another file of that name, \"a.cod\""},
        {"an address and an entry that store the same name", "A", {"a.cod", "http://h/x/A.cod"}, "another file of that name"},
        {"a module named like the descriptor", "App", {"a.cod", "app.JAD"}, "\"app.JAD\": the package has another file of that name, \"App.jad\""},
        {"a module named like the loader file", "App", {"App.alx"}, "another file of that name, \"App.alx\""},
        {"a module named like another package's descriptor", "App", {"Other.jad"}, ""},
        {"accented capitals fold to their small letters", "A", {"\xC3\x89.cod", "\xC3\xA9.cod"}, "another file of that name"},
        {"Windows-1252 and UTF-8 of one name", "A", {"\xE9.cod", "\xC3\xA9.cod"}, "another file of that name"},
        {"Latin Extended-A", "A", {"\xC5\x81\xC3\xB3" "d\xC5\xBA.cod", "\xC5\x82\xC3\xB3" "d\xC5\xBA.cod"}, "another file of that name"},
        {"Greek with final sigma", "A", {"\xCE\xA3\xCE\x9F\xCE\xA3.cod", "\xCF\x83\xCE\xBF\xCF\x82.cod"}, "another file of that name"},
        {"Cyrillic", "A", {"\xD0\x81\xD0\x96.cod", "\xD1\x91\xD0\xB6.cod"}, "another file of that name"},
        {"sharp s folds to ss", "A", {"stra\xC3\x9F" "e.cod", "STRASSE.cod"}, "another file of that name"},
        {"different letters stay different", "A", {"\xC3\xA9.cod", "\xC3\xA8.cod", "e.cod", "\xD0\xB5.cod"}, ""},
        {"a temporary name of this program", ".ota-999999-0123456789ab.stage", {"a.cod"},
         "\".ota-999999-0123456789ab.stage\": names that begin with .ota- belong to this program's temporary files"},
        {"a temporary module name in capitals", "A", {".OTA-1-2.part"}, "names that begin with .ota-"},
        {"the folder a publish keeps replaced files in", "A", {".replaced"}, "this program uses that name"},
        {"a device name", "CON", {"a.cod"}, "\"CON\": Windows reserves this name for a device"},
        {"device names with an extension, any case", "A", {"nul.cod"}, "Windows reserves this name for a device"},
        {"a numbered port", "A", {"Com7.cod"}, "Windows reserves this name for a device"},
        {"a printer port", "A", {"lpt1"}, "Windows reserves this name for a device"},
        {"a device name with spaces before its extension", "A", {"aux .cod"}, "Windows reserves this name"},
        {"names that only begin like devices", "Console", {"com10.cod", "lpt0.cod", "nul-1.cod", "prn_x.cod"}, ""},
        {"a trailing dot", "App.", {"a.cod"}, "\"App.\": Windows does not allow a name that ends with a dot or a space"},
        {"a trailing space", "A", {"a.cod "}, "ends with a dot or a space"},
        {"a control character", "A", {"a\tb.cod"}, "Windows does not allow a control character in a name"},
        {"delete", "A", {"a\x7F.cod"}, "a control character"},
        {"less than", "A", {"a<b.cod"}, "Windows does not allow the character < in a name"},
        {"greater than", "A", {"a>b.cod"}, "the character >"},
        {"quote", "A", {"a\"b.cod"}, "the character \""},
        {"bar", "A\x7C" "B", {"a.cod"}, "the character |"},
        {"question mark", "A", {"a?.cod"}, "the character ?"},
        {"star", "A", {"*.cod"}, "the character *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string refusal = NameProblem(c.name, c.entries);
        // Names that can be stored need a branch of their own, because every string contains the
        // empty string and HasSubstr would accept any refusal.
        if (std::string_view(c.refusal).empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_THAT(refusal, ::testing::HasSubstr(c.refusal));
            // Many rows give only the end of a message, so the common beginning is checked here
            // for all of them.
            EXPECT_THAT(refusal, ::testing::StartsWith("Cannot store \""));
        }
    }
}

// Both systems store a name under the characters the window shows, in UTF-8.
TEST(ModuleNames, StoredNamesAreTheCharactersTheWindowShows) {
    // E9 alone is not valid UTF-8, so it is read as Windows-1252 and becomes C3 A9. The next line
    // is already UTF-8 and must not be converted a second time.
    EXPECT_EQ(StoredName("caf\xE9.cod"), "caf\xC3\xA9.cod");
    EXPECT_EQ(StoredName("caf\xC3\xA9.cod"), "caf\xC3\xA9.cod");
    // Byte 80 tells Windows-1252 from Latin-1: the first has the euro sign there, U+20AC or E2 82
    // AC in UTF-8, and the second a control character.
    EXPECT_EQ(StoredName("\x80 5"), "\xE2\x82\xAC 5");
    EXPECT_EQ(ResolveEntry("http://h/", "caf\xE9.cod").storedName, "caf\xC3\xA9.cod");
    EXPECT_EQ(ResolveEntry("http://h/", "caf\xE9.cod").address, "http://h/caf\xE9.cod");  // the bytes as given
}

TEST(ModuleNames, EntriesResolveBesideTheDescriptorOrAtTheirOwnAddress) {
    // A plain entry is joined to the base, and a full address is used unchanged, whatever the case
    // of its scheme. For the stored name the query and fragment must go before the last slash is
    // looked for; in "app-2.cod?token=a/b#frag" that slash is inside the query and would give
    // "b#frag".
    const struct {
        const char* entry;
        const char* address;
        const char* storedName;
    } cases[] = {
        {"app.cod", "http://h/apps/app.cod", "app.cod"},
        {"http://cdn.h/x/app-1.cod", "http://cdn.h/x/app-1.cod", "app-1.cod"},
        {"Https://cdn.h/x/app-2.cod?token=a/b#frag", "Https://cdn.h/x/app-2.cod?token=a/b#frag", "app-2.cod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The base already ends with a slash, as BaseAddress leaves it, and is ignored for entries
        // that are full addresses.
        const ModuleSource source = ResolveEntry("http://h/apps/", c.entry);
        EXPECT_EQ(source.address, c.address);
        EXPECT_EQ(source.storedName, c.storedName);
    }
}

TEST(ModuleNames, DescriptorFileEndsEveryLineWithCrLf) {
    // The last line gets its break too, and an empty line becomes a bare CR LF. Read back by
    // ReadDescriptor this gives the same three lines, since CR LF is one break and a break at the
    // end opens no line. Bytes such as E9 are written as they are, not converted to UTF-8.
    EXPECT_EQ(DescriptorFileBytes({"a", "", "b\xE9"}), "a\r\n\r\nb\xE9\r\n");
    EXPECT_EQ(DescriptorFileBytes({}), "");
}

// What an update takes out of the application folder: the stored package's files that the new one
// does not have, read from the stored descriptor.
TEST(ModuleNames, NoLongerListedNamesTheStoredFilesTheNewPackageLacks) {
    // The complete file list of the new package, descriptor and loader file included. The last
    // check passes a list without those two, and both are then reported as gone.
    const std::vector<std::string> update = {"App.jad", "app.cod", "app-2.cod", "App.alx"};
    const struct {
        const char* name;
        // Text of the stored descriptor. The package name is passed separately, so a text without
        // a MIDlet-Name line works as well.
        const char* stored;
        // Stored names, in the order of the descriptor's lines. The full address ending in
        // app-3.cod therefore appears as app-3.cod, and app-2.cod is left out because the update
        // still has it.
        std::vector<std::string> gone;
    } cases[] = {
        {"150 down to 2", "MIDlet-Name: App\r\nRIM-COD-URL: app.cod\r\nRIM-COD-URL-1: app-1.cod\r\n"
                          "RIM-COD-URL-2: app-2.cod\r\nRIM-COD-URL-3: http://elsewhere/x/app-3.cod\r\n",
         {"app-1.cod", "app-3.cod"}},
        {"the same files", "MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: app-2.cod\n", {}},
        {"an invalid descriptor lists no modules", "MIDlet-Name: App\nRIM-COD-URL-1: app-1.cod\n", {}},
        {"names outside the folder are never named", "RIM-COD-URL: app.cod\nRIM-COD-URL-1: ../notes.cod\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever is returned here gets removed from the application folder, so in doubt a name
        // is left out. Without a main module the descriptor is invalid and app-1.cod is not
        // reported, though the update lacks it; ../notes.cod would lead out of the folder and is
        // passed over.
        EXPECT_EQ(NoLongerListed(c.stored, "App", update), c.gone);
    }
    // The descriptor and the loader file are files of the stored package too.
    EXPECT_EQ(NoLongerListed("RIM-COD-URL: app.cod\n", "App", {"app.cod"}),
              (std::vector<std::string>{"App.jad", "App.alx"}));
}

}  // namespace
}  // namespace retrieval
