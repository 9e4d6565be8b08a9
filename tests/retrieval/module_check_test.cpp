/*
 * Checks that a downloaded module body is judged correctly against what its descriptor says about
 * it. ExpectedModule draws an optional size and SHA-1 from a parsed descriptor; ModuleCheck takes
 * that expectation, is fed the body in pieces, and Finish returns an empty string for a good body
 * or the reason for refusing it. The helpers build the bodies byte by byte: a COD module,
 * signature records, zips from testsupport::ZipOf, and damaged forms of these. Every body is fed
 * in several piece sizes, because the verdict must not depend on where the pieces are cut.
 */
#include "retrieval/descriptor.h"
#include "retrieval/module_check.h"
#include "retrieval/sha1.h"

#include <gtest/gtest.h>

#include "support/module_zip.h"
#include "support/sha1_hex.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace retrieval {
namespace {

using Digest = Sha1::Digest;

using testsupport::Sha1Hex;

// A 5000-byte COD module: the magic, then a fixed pattern.
std::string CodBody() {
    std::string body = "\xDE\xC0\xFF\xFF";
    // Starts at 4 because the magic already fills bytes 0 to 3, which makes 5000 bytes in all. The
    // bytes are computed, the first being 4 * 7 + 3 = 31, so the body is the same on every run and
    // its digest can be a constant. Changing the pattern or the length means changing all three
    // digests below.
    for (int i = 4; i < 5000; ++i) {
        body += static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return body;
}
// One digest in three spellings. A descriptor may write it in any of them, and each has to be
// tried against a right and a wrong body to show that it was really understood.
constexpr const char* kCodSha1 = "295218211f4880494320e267ef14152f741acd0f";
constexpr const char* kCodSha1Spaced = "29 52 18 21 1f 48 80 49 43 20 e2 67 ef 14 15 2f 74 1a cd 0f";
constexpr const char* kCodSha1Upper = "295218211F4880494320E267EF14152F741ACD0F";

// The first bytes of a zip, then nothing a zip is made of.
std::string ZipMagicThenGarbage() {
    std::string body = "PK\x03\x04";
    // The garbage lands in the zip's local header. Its name length is at offsets 26 and 27, which
    // get 0x83 and 0x88; read little-endian that is 34947, hence the refusal about a name longer
    // than 255 bytes.
    for (int i = 4; i < 300; ++i) {
        body += static_cast<char>((i * 5 + 1) & 0xFF);
    }
    return body;
}
constexpr const char* kZipSha1 = "716b6c68565917dc7d2655a920792d47b348ce12";

// A record after the module: little-endian type and length, then the content.
std::string Record(std::uint16_t type, std::string_view content) {
    // The header is four bytes, so Record(2, "") is 02 00 00 00. The length has 16 bits, and
    // content over 65535 bytes would get a header that does not match it.
    std::string record;
    record += static_cast<char>(type & 0xFF);
    record += static_cast<char>(type >> 8);
    record += static_cast<char>(content.size() & 0xFF);
    record += static_cast<char>(content.size() >> 8);
    record += content;
    return record;
}

// What a signed module carries: a signer id and a 128-byte signature.
std::string SignatureRecord() {
    // The explicit length 4 keeps the NUL in the signer id. The content is 4 + 128 = 132 bytes, so
    // the whole record takes 136.
    return Record(1, std::string("RRT\0", 4) + std::string(128, '\x5A'));
}

// Returns the verdict on a body handed over in pieces of the given size. The size must be above
// zero, or the loop would never move on.
std::string Check(const ModuleExpectation& expected, const std::string& body, std::size_t piece) {
    // A check gathers state from its first Feed to Finish, so each run needs a fresh one.
    ModuleCheck check(expected);
    // The loop below does not run for an empty body. This feeds zero bytes once, which must still
    // end in the verdict for an empty body.
    if (body.empty()) {
        check.Feed(body.data(), 0);
    }
    for (std::size_t at = 0; at < body.size(); at += piece) {
        // The last piece is usually shorter: 5000 bytes in pieces of 7 make 714 full ones and a
        // last one of 2.
        check.Feed(body.data() + at, std::min(piece, body.size() - at));
    }
    return check.Finish();
}

TEST(ModuleCheck, JudgesBodiesAgainstTheDescriptor) {
    const std::string cod = CodBody();
    std::string changed = cod;
    // Flips one bit far behind the magic. Length and beginning stay right, so nothing but the
    // SHA-1 can tell this body from the good one.
    changed[2500] ^= 1;
    // 5000 bytes of module, 136 of signature record and 4 of an empty record, 5140 in all. The row
    // that cuts off 5 bytes loses the empty record and one byte of the signature, which leaves the
    // 135 bytes its message names.
    const std::string signedCod = cod + SignatureRecord() + Record(2, "");
    const std::string size = "RIM-COD-Size: 5000\n";
    const std::string sha1 = std::string("RIM-COD-SHA1: ") + kCodSha1 + "\n";
    const std::string zip = testsupport::ZipOf({{"m.cod", cod}, {"m-1.cod", cod, true}});

    struct Row {
        const char* name;
        std::string descriptor;  // lines giving the main module's size and SHA-1, if any
        std::string body;
        std::string expected;
    };
    // What the body is comes before its size and digest, so an HTML page is called that although
    // its size is wrong too. Bytes past the expected size must form whole records. With a size of
    // 4996 the last four bytes, 9F A6 AD B4, would be a header announcing 46253 bytes that never
    // come. A size or SHA-1 that cannot be read is dropped and the other still counts.
    const std::vector<Row> rows = {
        {"plain COD", "", cod, ""},
        {"zip of sibling modules", "", zip, ""},
        {"zip with its SHA-1", "RIM-COD-SHA1: " + Sha1Hex(zip, 1000), zip, ""},
        {"zip with its size and signature records", "RIM-COD-Size: " + std::to_string(zip.size()) + "\n",
         zip + SignatureRecord(), ""},
        {"zip magic then garbage, even with its SHA-1", std::string("RIM-COD-SHA1: ") + kZipSha1, ZipMagicThenGarbage(),
         "a zip that is not whole: an entry's name is empty or longer than 255 bytes"},
        {"HTML page", size, "<!DOCTYPE html><html><body>Not Found</body></html>",
         "an HTML page, not a COD module"},
        {"HTML after blank lines", "", "\r\n \t<HTML>", "an HTML page, not a COD module"},
        {"plain text", "", "Not Found", "does not begin like a COD module"},
        {"empty", size + sha1, "", "empty, not a COD module"},
        {"shorter than the magic", "", "\xDE\xC0\xFF", "does not begin like a COD module"},
        {"magic shifted by one", "", " " + cod, "does not begin like a COD module"},
        {"exact size", size, cod, ""},
        {"short of the size", size, cod.substr(0, 4000), "expected 5000 bytes, got 4000"},
        {"size and signature records", size, signedCod, ""},
        {"garbage after the size", size, cod + "garbage",
         "7 bytes after the expected 5000 are not signature records"},
        {"one stray byte after the size", size, cod + "x",
         "1 byte after the expected 5000 is not a signature record"},
        {"signature record cut short", size, signedCod.substr(0, signedCod.size() - 5),
         "135 bytes after the expected 5000 are not signature records"},
        {"records beyond a smaller size", "RIM-COD-Size: 4996\n", cod,
         "4 bytes after the expected 4996 are not signature records"},
        {"SHA-1 matches", size + sha1, cod, ""},
        {"SHA-1 differs", size + sha1, changed, "SHA-1 differs from the descriptor's"},
        {"SHA-1 covers the size, not the records", size + sha1, signedCod, ""},
        {"SHA-1 without size covers the whole body", sha1, signedCod, "SHA-1 differs from the descriptor's"},
        {"SHA-1 without size matches", sha1, cod, ""},
        {"spaced hex", size + "RIM-COD-SHA1: " + kCodSha1Spaced, changed, "SHA-1 differs from the descriptor's"},
        {"spaced hex matches", size + "RIM-COD-SHA1: " + kCodSha1Spaced, cod, ""},
        {"upper-case hex", size + "RIM-COD-SHA1: " + kCodSha1Upper, changed, "SHA-1 differs from the descriptor's"},
        {"upper-case hex matches", size + "RIM-COD-SHA1: " + kCodSha1Upper, cod, ""},
        {"unusable SHA-1 is not checked", size + "RIM-COD-SHA1: " + std::string(kCodSha1).substr(2), changed, ""},
        {"unusable size is not checked", "RIM-COD-Size: 6000 bytes\n" + sha1, cod, ""},
    };
    for (const Row& row : rows) {
        // These descriptors have no RIM-COD-URL line. The final true alone makes ExpectedModule
        // read the keys without a number, whatever the entry is called.
        const ModuleExpectation expected = ExpectedModule(ReadDescriptor(row.descriptor), "m.cod", true);
        // 1 MiB hands over the whole body at once. Single bytes split every magic, header and
        // signature across calls, and 7 and 1000 put the cuts at other places.
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(Check(expected, row.body, piece), row.expected);
        }
    }
}

// A zip passes only whole, and only holding COD modules: its entries, the central directory that
// lists them where they are, and the end record that points at that directory.
TEST(ModuleCheck, AZipPassesOnlyWholeAndOfModules) {
    const std::string cod = CodBody();
    const std::string other = "\xDE\xC0\xFF\xFF" + std::string(3000, 'o');
    const std::string stored = testsupport::ZipOf({{"app.cod", cod}, {"app-1.cod", other}});
    // The first record of the central directory. Cutting exactly here leaves whole entries and no
    // directory; cutting 30 bytes later ends inside that record's 46-byte fixed part, which gives
    // a different reason.
    const std::size_t central = stored.find("PK\x01\x02");
    std::string wrongCrc = stored;
    // The first app.cod is the name in the first local header, since entries come before the
    // directory. Adding its 7 letters and 100 more reaches into the stored module well past its
    // magic, so name, sizes and magic still pass and only the CRC-32 fails.
    wrongCrc[stored.find("app.cod") + 7 + 100] ^= 1;
    std::string movedEntry = stored;
    // Searching from central + 1 skips the first directory record. Offset 42 of a record holds the
    // place of its entry, low byte first, so flipping the lowest bit makes it point one byte away
    // from where app-1.cod really is.
    movedEntry[stored.find("PK\x01\x02", central + 1) + 42] ^= 1;  // the second entry's offset

    struct Row {
        const char* name;
        std::string body;
        std::string expected;
    };
    // Both the name and the bytes of an entry must be those of a module: readme.txt is refused
    // although it holds module bytes, and app-1.cod because it holds HTML. A deflated entry is
    // judged by its unpacked bytes.
    const std::vector<Row> rows = {
        {"two stored modules", stored, ""},
        {"deflated modules", testsupport::ZipOf({{"app.cod", cod, true}, {"app-1.cod", other, true}}), ""},
        {"sizes after the bytes", testsupport::ZipOf({{"app.cod", cod, true, true}, {"app-1.cod", other}}), ""},
        {"magic then garbage", ZipMagicThenGarbage(), "a zip that is not whole: an entry's name is empty or longer than 255 bytes"},
        {"cut in its central directory", stored.substr(0, central + 30),
         "a zip that is not whole: it ends before its end record"},
        {"cut before its central directory", stored.substr(0, central),
         "a zip that is not whole: it ends before its central directory"},
        {"cut in its end record", stored.substr(0, stored.size() - 5),
         "a zip that is not whole: it ends before its end record"},
        {"cut in an entry", stored.substr(0, 2000), "a zip that is not whole: it ends before its central directory"},
        {"bytes after its end", stored + "x", "a zip that is not whole: bytes follow its end record"},
        {"directory that puts an entry elsewhere", movedEntry,
         "a zip that is not whole: its central directory does not match its entry app-1.cod"},
        {"entry that is no module by name", testsupport::ZipOf({{"app.cod", cod}, {"readme.txt", other}}),
         "a zip holding readme.txt, which is not a COD module"},
        {"entry in a folder", testsupport::ZipOf({{"sub/app.cod", cod}}),
         "a zip holding sub/app.cod, which is not a COD module"},
        {"stored entry that is no module by its bytes", testsupport::ZipOf({{"app.cod", cod}, {"app-1.cod", "<html>"}}),
         "a zip holding app-1.cod, whose bytes are not a COD module"},
        {"deflated entry that is no module by its bytes",
         testsupport::ZipOf({{"app.cod", std::string(4000, 'x'), true}}),
         "a zip holding app.cod, whose bytes are not a COD module"},
        {"entry whose bytes changed", wrongCrc, "a zip holding app.cod, whose bytes do not match their CRC-32"},
    };
    for (const Row& row : rows) {
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            // The empty expectation carries neither size nor SHA-1, so the verdict comes from the
            // zip's own structure.
            EXPECT_EQ(Check({}, row.body, piece), row.expected);
        }
    }
}

// Takes exactly 40 hex digits without blanks, two to a byte, so "29" becomes 0x29. The spaced form
// would be misread: its second pair is a blank and a 5, and stoi skips the blank. The result is
// optional so that it can stand beside nullopt in a row.
std::optional<Digest> DigestOf(std::string_view hex) {
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return digest;
}

TEST(ExpectedModule, FindsTheModulesOwnKeys) {
    // The link between an entry and its values is the N of the RIM-COD-URL-N line that names it.
    // That N is text, not a number: f.cod is listed under 07 and gets the 70 of RIM-COD-Size-07,
    // not the 7 of RIM-COD-Size-7. For dup.cod, listed under 5 and 6, the later line decides and
    // the size is 6.
    const Descriptor d = ReadDescriptor(
        "RIM-COD-URL: main.cod\n"
        "RIM-COD-Size: 5000\n"
        "RIM-COD-SHA1: 29 52 18 21 1f 48 80 49 43 20 e2 67 ef 14 15 2f 74 1a cd 0f\n"
        "RIM-COD-URL-1: a.cod\n"
        "rim-cod-size-1:\t 123 \t\n"
        "Rim-Cod-Sha1-1: 716B6C68565917DC7D2655A920792D47B348CE12\n"
        "RIM-COD-URL-2:   b.cod  \n"
        "RIM-COD-Size-2: 12x\n"
        "RIM-COD-SHA1-2: 716b6c68565917dc7d2655a920792d47b348ce\n"
        "RIM-COD-URL-3: c.cod\n"
        "RIM-COD-Size-3: -5\n"
        "RIM-COD-SHA1-3: 716b6c68565917dc7d2655a920792d47b348cg12\n"
        "RIM-COD-URL-4: d.cod\n"
        "RIM-COD-Size-4: 99999999999999999999\n"
        "RIM-COD-SHA1-4: 71 6b6c 68 56 59 17 dc 7d 26 55 a9 20 79 2d 47 b3 48 ce 12\n"
        "RIM-COD-URL-12: e.cod\n"
        "RIM-COD-Size-12: 1200\n"
        "RIM-COD-URL-5: dup.cod\n"
        "RIM-COD-Size-5: 5\n"
        "RIM-COD-URL-6: dup.cod\n"
        "RIM-COD-Size-6: 6\n"
        "RIM-COD-URL-07: f.cod\n"
        "RIM-COD-Size-7: 7\n"
        "RIM-COD-Size-07: 70\n");

    struct Row {
        const char* name;
        const char* entry;
        bool isMain;
        // Nothing here means that the size is not checked. That is the outcome for 12x, for -5 and
        // for twenty nines, which do not fit in 64 bits, just as for a missing line.
        std::optional<std::int64_t> size;
        // Likewise empty if the digits are not usable: 38 instead of 40 in b.cod's, a g in
        // c.cod's, and pairs spaced unevenly in d.cod's.
        std::optional<Digest> sha1;
    };
    const std::vector<Row> rows = {
        {"main module, spaced hex", "main.cod", true, 5000, DigestOf(kCodSha1)},
        {"numbered keys in odd case and blanks, upper-case hex", "a.cod", false, 123, DigestOf(kZipSha1)},
        {"entry written with blanks, unusable values", "b.cod", false, std::nullopt, std::nullopt},
        {"negative size, bad hex digit", "c.cod", false, std::nullopt, std::nullopt},
        {"size too large, uneven spacing", "d.cod", false, std::nullopt, std::nullopt},
        {"N of two digits", "e.cod", false, 1200, std::nullopt},
        {"last URL line with the entry wins", "dup.cod", false, 6, std::nullopt},
        {"N used as written", "f.cod", false, 70, std::nullopt},
        {"entry not listed", "missing.cod", false, std::nullopt, std::nullopt},
        {"main module is not a numbered entry", "main.cod", false, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ModuleExpectation expected = ExpectedModule(d, row.entry, row.isMain);
        EXPECT_EQ(expected.size, row.size);
        EXPECT_EQ(expected.sha1, row.sha1);
    }
}

}  // namespace
}  // namespace retrieval
