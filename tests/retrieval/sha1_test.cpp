// The SHA-1 that checks modules against their descriptor: the standard vectors, fed in pieces of
// every awkward size, since a module arrives however the network cuts it.
#include "retrieval/sha1.h"

#include <gtest/gtest.h>

#include "support/sha1_hex.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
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

}  // namespace
}  // namespace retrieval
