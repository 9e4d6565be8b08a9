// The SHA-1 that checks modules against their descriptor: the standard vectors, fed in pieces of
// every awkward size, since a module arrives however the network cuts it.
#include "retrieval/sha1.h"

#include <gtest/gtest.h>

#include "support/sha1_hex.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace retrieval {
namespace {

using testsupport::Sha1Hex;

TEST(Sha1, StandardVectors) {
    struct Row {
        const char* name;
        std::string text;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"448-bit message", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million 'a'", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // 55, 56 and 64 put the padding at and just past the point where it needs a second block.
    for (const Row& row : rows) {
        for (const std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{55}, std::size_t{63},
                                         std::size_t{64}, std::size_t{997}}) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(Sha1Hex(row.text, piece), row.expected);
        }
    }
}

// A module check is copied and reassigned with the hash inside it, and the hash lives in the
// system library's own state: a copy must carry on from the same point without sharing that state,
// a moved-from hash must be usable as a fresh one, and a finished one must start over.
TEST(Sha1, CopiesMovesAndReuseKeepTheirOwnMessage) {
    const std::string abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const std::string empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

    Sha1 original;
    original.Update("ab", 2);
    Sha1 copy = original;
    original.Update("c", 1);
    copy.Update("cd", 2);
    EXPECT_EQ(testsupport::Hex(original.Final()), abc);
    EXPECT_EQ(testsupport::Hex(copy.Final()), Sha1Hex("abcd"));

    Sha1 assigned;
    assigned.Update("zzz", 3);
    Sha1 source;
    source.Update("a", 1);
    assigned = source;
    source.Update("xyz", 3);
    assigned.Update("bc", 2);
    EXPECT_EQ(testsupport::Hex(assigned.Final()), abc);

    Sha1 moved;
    moved.Update("ab", 2);
    Sha1 target = std::move(moved);
    target.Update("c", 1);
    EXPECT_EQ(testsupport::Hex(target.Final()), abc);
    EXPECT_EQ(testsupport::Hex(moved.Final()), empty);  // NOLINT(bugprone-use-after-move)

    Sha1 reassigned;
    reassigned.Update("stale", 5);
    reassigned = Sha1();
    reassigned.Update("abc", 3);
    EXPECT_EQ(testsupport::Hex(reassigned.Final()), abc);

    Sha1 reused;
    reused.Update("first message", 13);
    reused.Final();
    EXPECT_EQ(testsupport::Hex(reused.Final()), empty);
    reused.Update("abc", 3);
    EXPECT_EQ(testsupport::Hex(reused.Final()), abc);
}

}  // namespace
}  // namespace retrieval
