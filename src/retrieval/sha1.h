// SHA-1 over data that arrives in pieces, for checking a module against the digest its descriptor
// names. Not for anything that needs collision resistance. The system's cryptographic library does
// the work (platform/digest).
#pragma once

#include "platform/digest/sha1_hasher.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace retrieval {

class Sha1 {
public:
    using Digest = std::array<std::uint8_t, 20>;

    Sha1() = default;

    // Adds `len` bytes to the message; pieces may have any length, including zero.
    void Update(const void* data, std::size_t len) { hasher_.Update(data, len); }

    // Pads the message and returns its digest. Call once; the object then starts over with an
    // empty message.
    Digest Final() { return hasher_.Final(); }

private:
    platform::Sha1Hasher hasher_;
};

}  // namespace retrieval
