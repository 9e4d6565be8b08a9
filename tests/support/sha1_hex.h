// The SHA-1 of test bytes in the form a descriptor gives it: forty lower-case hex digits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "retrieval/sha1.h"

namespace testsupport {

inline std::string Hex(const retrieval::Sha1::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Feeds `text` to a fresh hash in pieces of `piece` bytes (the last one shorter), the way the
// network may cut a module.
inline std::string Sha1Hex(std::string_view text, std::size_t piece) {
    retrieval::Sha1 sha1;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        sha1.Update(text.data() + at, std::min(piece, text.size() - at));
    }
    return Hex(sha1.Final());
}

inline std::string Sha1Hex(std::string_view text) { return Sha1Hex(text, std::max<std::size_t>(text.size(), 1)); }

}  // namespace testsupport
