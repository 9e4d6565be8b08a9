// The SHA-1 of Windows' CNG (bcrypt.dll, part of every Windows since Vista, so the program still
// ships as one file). The algorithm provider is opened once for the process and never closed: it
// is shared by every hash, on any thread, and closing it at exit could race a hash still running.
#include "platform/digest/sha1_hasher.h"

#include <windows.h>

#include <bcrypt.h>

#include <limits>
#include <new>

namespace platform {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

BCRYPT_ALG_HANDLE Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!Succeeded(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) {
            throw std::bad_alloc();
        }
        return handle;
    }();
    return provider;
}

}  // namespace

struct Sha1Hasher::State {
    // With no buffer of ours, CNG keeps the hash object itself (Windows 7 and later).
    State() {
        if (!Succeeded(BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
            throw std::bad_alloc();
        }
    }
    State(const State& other) {
        if (!Succeeded(BCryptDuplicateHash(other.hash, &hash, nullptr, 0, 0))) {
            throw std::bad_alloc();
        }
    }
    State& operator=(const State&) = delete;
    ~State() { BCryptDestroyHash(hash); }

    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha1Hasher::Sha1Hasher() noexcept = default;
Sha1Hasher::~Sha1Hasher() = default;

Sha1Hasher::Sha1Hasher(const Sha1Hasher& other)
    : state_(other.state_ ? std::make_unique<State>(*other.state_) : nullptr) {}

Sha1Hasher& Sha1Hasher::operator=(const Sha1Hasher& other) {
    if (this != &other) {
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
    // BCryptHashData takes a 32-bit length, so a larger piece goes in parts; it does not write
    // through its input pointer despite the type.
    auto* in = static_cast<PUCHAR>(const_cast<void*>(data));
    while (len > 0) {
        const ULONG part = len > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max()
                                                                     : static_cast<ULONG>(len);
        if (!Succeeded(BCryptHashData(Get().hash, in, part, 0))) {
            throw std::bad_alloc();
        }
        in += part;
        len -= part;
    }
}

Sha1Hasher::Digest Sha1Hasher::Final() {
    Digest digest{};
    const NTSTATUS status = BCryptFinishHash(Get().hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    // A finished CNG hash takes no more data; the next message begins on a new one.
    state_.reset();
    if (!Succeeded(status)) {
        throw std::bad_alloc();
    }
    return digest;
}

}  // namespace platform
