#include "retrieval/module_names.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(SizeLine(1536, "/p/App/app.cod"), "2 KB /p/App/app.cod");
}

TEST(ModuleNames, OnlySinglePlainPathComponentsAreSafe) {
    const struct {
        const char* label;
        const char* name;
        std::vector<std::string> entries;
        bool safe;
    } cases[] = {
        {"plain", "My App", {"a.cod", "a-1.cod"}, true},
        {"empty name", "", {"a.cod"}, false},
        {"dot name", ".", {"a.cod"}, false},
        {"parent name", "..", {"a.cod"}, false},
        {"slash in name", "a/b", {"a.cod"}, false},
        {"backslash in name", "a\\b", {"a.cod"}, false},
        {"colon in name", "C:", {"a.cod"}, false},
        {"empty entry", "A", {"a.cod", ""}, false},
        {"dot entry", "A", {"."}, false},
        {"parent entry", "A", {".."}, false},
        {"nested entry", "A", {"sub/a.cod"}, false},
        {"full address", "A", {"http://host/dir/a.cod", "HTTPS://host/b.cod?sig=1#x"}, true},
        {"full address without a path", "A", {"http://host"}, false},
        {"full address ending in a slash", "A", {"http://host/dir/"}, false},
        {"full address ending in dot-dot", "A", {"http://host/dir/.."}, false},
        {"full address with a colon in its last segment", "A", {"http://host/c:x.cod"}, false},
        {"other scheme", "A", {"ftp://host/a.cod"}, false},
        {"duplicate entries", "A", {"a.cod", "b.cod", "a.cod"}, false},
        {"entries that differ in case only", "A", {"a.cod", "A.COD"}, false},
        {"an address and an entry that store the same name", "A", {"a.cod", "http://h/x/A.cod"}, false},
        {"a module named like the descriptor", "App", {"a.cod", "app.JAD"}, false},
        {"a module named like the loader file", "App", {"App.alx"}, false},
        {"a module named like another package's descriptor", "App", {"Other.jad"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NamesAreSafe(c.name, c.entries), c.safe);
    }
}

TEST(ModuleNames, EntriesResolveBesideTheDescriptorOrAtTheirOwnAddress) {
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
        const ModuleSource source = ResolveEntry("http://h/apps/", c.entry);
        EXPECT_EQ(source.address, c.address);
        EXPECT_EQ(source.storedName, c.storedName);
    }
}

TEST(ModuleNames, DescriptorFileEndsEveryLineWithCrLf) {
    EXPECT_EQ(DescriptorFileBytes({"a", "", "b\xE9"}), "a\r\n\r\nb\xE9\r\n");
    EXPECT_EQ(DescriptorFileBytes({}), "");
}

// What an update takes out of the application folder: the stored package's files that the new one
// does not have, read from the stored descriptor.
TEST(ModuleNames, NoLongerListedNamesTheStoredFilesTheNewPackageLacks) {
    const std::vector<std::string> update = {"App.jad", "app.cod", "app-2.cod", "App.alx"};
    const struct {
        const char* name;
        const char* stored;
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
        EXPECT_EQ(NoLongerListed(c.stored, "App", update), c.gone);
    }
    // The descriptor and the loader file are files of the stored package too.
    EXPECT_EQ(NoLongerListed("RIM-COD-URL: app.cod\n", "App", {"app.cod"}),
              (std::vector<std::string>{"App.jad", "App.alx"}));
}

}  // namespace
}  // namespace retrieval
