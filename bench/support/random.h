// The benchmarks' random numbers: the same sets on every run.
#pragma once

#include <cstdint>

namespace bench {

// splitmix64: small, fast, and the same sequence on every platform and library (the standard
// distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::uint64_t Between(std::uint64_t low, std::uint64_t high) { return low + Next() % (high - low + 1); }
    double Unit() { return static_cast<double>(Next() >> 11) / static_cast<double>(1ULL << 53); }

private:
    std::uint64_t state_;
};

}  // namespace bench
