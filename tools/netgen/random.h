/*
 * Turns a 64-bit seed into a repeatable stream of numbers. Each helper draws exactly once from
 * next(), so the order and number of calls fix every later value, and one added draw shifts all
 * that follow.
 */
#pragma once
// A seeded generator whose output is fixed by its algorithm (xoshiro256**
// seeded by splitmix64), so a seed gives the same network with any library.

#include <cstdint>

namespace pelta::netgen {

class Random {
public:
    explicit Random(std::uint64_t seed) {
        std::uint64_t x = seed;
        for (auto& s : s_)
            s = splitmix(x);
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // [0, 1)
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // [0, n)
    std::uint32_t below(std::uint32_t n) {
        // Scales the upper 32 bits by n and keeps the whole part: half the range with n = 6 gives
        // 3. For n = 0 the result is 0.
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next() >> 32) * n) >> 32);
    }
    // Both ends are included, and lo must not exceed hi: between(2, 5) adds 0 to 3.
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1))); }
    bool chance(double p) { return uniform() < p; }

private:
    static std::uint64_t splitmix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t s_[4];
};

} // namespace pelta::netgen
