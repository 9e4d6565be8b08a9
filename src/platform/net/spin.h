// A short look for the other thread's answer before going to sleep on it.
#pragma once

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

// Waking a sleeping thread on another core costs tens of microseconds, most of all on a virtual
// machine; a downloader's worker and the UI thread hand work back and forth once or twice per
// file. When the answer usually comes within microseconds, checking for it for a bounded moment
// first saves the wakeup. Returns whether `ready()` came true; the caller then sleeps as usual.
template <class Ready>
bool SpinBriefly(Ready ready, std::chrono::microseconds limit = std::chrono::microseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return ready();
}

}  // namespace platform
