#include "retrieval/sha1.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace retrieval {

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::Compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 80> w;
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 80; ++i) {
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (std::size_t i = 0; i < 80; ++i) {
        std::uint32_t f = 0, k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void Sha1::Update(const void* data, std::size_t len) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    totalBytes_ += len;
    while (len > 0) {
        // Whole blocks are compressed straight from the caller's buffer; only a remainder is copied.
        if (blockUsed_ == 0 && len >= block_.size()) {
            Compress(in);
            in += block_.size();
            len -= block_.size();
            continue;
        }
        const std::size_t take = std::min(len, block_.size() - blockUsed_);
        std::memcpy(block_.data() + blockUsed_, in, take);
        blockUsed_ += take;
        in += take;
        len -= take;
        if (blockUsed_ == block_.size()) {
            Compress(block_.data());
            blockUsed_ = 0;
        }
    }
}

Sha1::Digest Sha1::Final() {
    // The message is followed by a 1 bit, zeros up to 8 bytes short of a block boundary, and its
    // length in bits as a big-endian 64-bit number.
    const std::uint64_t bits = totalBytes_ * 8;
    block_[blockUsed_++] = 0x80;
    if (blockUsed_ > block_.size() - 8) {
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockUsed_), block_.end(), 0);
        Compress(block_.data());
        blockUsed_ = 0;
    }
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockUsed_), block_.end() - 8, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        block_[block_.size() - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    Compress(block_.data());

    Digest digest;
    for (std::size_t i = 0; i < state_.size(); ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

}  // namespace retrieval
