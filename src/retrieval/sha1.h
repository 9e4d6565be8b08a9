// SHA-1 over data that arrives in pieces, for checking a module against the digest its descriptor
// names. Not for anything that needs collision resistance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace retrieval {

class Sha1 {
public:
    using Digest = std::array<std::uint8_t, 20>;

    Sha1();

    // Adds `len` bytes to the message; pieces may have any length, including zero.
    void Update(const void* data, std::size_t len);

    // Pads the message and returns its digest. Call once; the object is spent afterwards.
    Digest Final();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 5> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockUsed_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace retrieval
