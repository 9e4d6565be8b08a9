// The SHA-1 of libcrypto through its EVP interface, which picks the fastest code for this processor
// (SHA extensions, AVX2 or SSSE3).
#include "platform/digest/sha1_hasher.h"

#include <openssl/evp.h>

#include <new>

namespace platform {

struct Sha1Hasher::State {
    State() : context(EVP_MD_CTX_new()) {
        if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1) {
            // A constructor that throws gets no destructor call, so the context is freed here;
            // EVP_MD_CTX_free accepts null, which covers a failed allocation.
            EVP_MD_CTX_free(context);
            throw std::bad_alloc();
        }
    }
    State(const State& other) : context(EVP_MD_CTX_new()) {
        // This brings over the digest type and any bytes still short of a full block, so the new
        // context needs no init.
        if (context == nullptr || EVP_MD_CTX_copy_ex(context, other.context) != 1) {
            EVP_MD_CTX_free(context);
            throw std::bad_alloc();
        }
    }
    State& operator=(const State&) = delete;
    ~State() { EVP_MD_CTX_free(context); }

    EVP_MD_CTX* context;
};

Sha1Hasher::Sha1Hasher() noexcept = default;
Sha1Hasher::~Sha1Hasher() = default;

Sha1Hasher::Sha1Hasher(const Sha1Hasher& other)
    : state_(other.state_ ? std::make_unique<State>(*other.state_) : nullptr) {}

Sha1Hasher& Sha1Hasher::operator=(const Sha1Hasher& other) {
    if (this != &other) {
        // The new State is built before the old one is released, so a copy that throws leaves this
        // hasher unchanged.
        state_ = other.state_ ? std::make_unique<State>(*other.state_) : nullptr;
    }
    return *this;
}

Sha1Hasher::Sha1Hasher(Sha1Hasher&& other) noexcept = default;
Sha1Hasher& Sha1Hasher::operator=(Sha1Hasher&& other) noexcept = default;

Sha1Hasher::State& Sha1Hasher::Get() {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    return *state_;
}

void Sha1Hasher::Update(const void* data, std::size_t len) {
    // Returns before Get(), so an empty piece creates no context and `data` may then be null.
    if (len == 0) {
        return;
    }
    if (EVP_DigestUpdate(Get().context, data, len) != 1) {
        throw std::bad_alloc();
    }
}

Sha1Hasher::Digest Sha1Hasher::Final() {
    Digest digest{};
    unsigned int length = 0;
    // Without an earlier Update, Get() makes the context here and the result is the digest of zero
    // bytes.
    const int done = EVP_DigestFinal_ex(Get().context, digest.data(), &length);
    // The context is spent either way; the next message begins on a new one.
    state_.reset();
    // Tested after the reset, so a throw also leaves the hasher ready for a new message.
    if (done != 1 || length != digest.size()) {
        throw std::bad_alloc();
    }
    return digest;
}

}  // namespace platform
