// SHA-1 computed by the system's own cryptographic library (OpenSSL's libcrypto on Linux, CNG on
// Windows), which is several times faster than a portable loop: hashing the modules of a large
// package as they arrive used to take most of the processor. The library fails only when it cannot
// get memory, and that is told as std::bad_alloc, as any other allocation tells it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class Sha1Hasher {
public:
    using Digest = std::array<std::uint8_t, 20>;

    // The library's state is made on first use, so that a hasher costs nothing until it hashes and
    // a moved-from one is a fresh hash again rather than a trap.
    Sha1Hasher() noexcept;
    ~Sha1Hasher();
    // A copy carries on from the same point of the message as the original, independently of it.
    Sha1Hasher(const Sha1Hasher& other);
    Sha1Hasher& operator=(const Sha1Hasher& other);
    Sha1Hasher(Sha1Hasher&& other) noexcept;
    Sha1Hasher& operator=(Sha1Hasher&& other) noexcept;

    // Adds `len` bytes to the message; pieces may have any length, including zero.
    void Update(const void* data, std::size_t len);

    // The digest of the message so far. The hasher then starts over with an empty message.
    Digest Final();

private:
    struct State;  // the library's context, as the backend defines it
    State& Get();

    std::unique_ptr<State> state_;
};

}  // namespace platform
