// The bootstrap's random number generator: an additive lagged generator over
// numbers below 100000000, seeded from the `seed` parameter so that a
// bootstrap run is repeatable.
//
// Contents: LaggedRandom (seed_random, random_below).
#pragma once

#include <array>
#include <cstdint>

namespace veralin {

/// A table of 55 values below 100000000 (entry 0 is the seed as given) and
/// the index of the entry last drawn.  Each draw replaces one entry by the
/// sum of two others modulo 100000000.  Copyable: a copy continues the same
/// sequence.
class LaggedRandom {
public:
    /// Entry 0 = seed, entry j = (31 * entry j-1 + 1) mod 100000000 (the
    /// product taken modulo 100000000 in four-digit halves), index 54.
    void seed_random(std::uint32_t seed);

    /// A number 0..range-1 (0 when range is 0): advances the index, renews
    /// that entry and scales its first four digits to the range.  The
    /// scaling is done in 64 bits, so every range up to 2^32-1 is exact; for
    /// ranges up to 429496 that is the same as 32-bit arithmetic.
    std::uint32_t random_below(std::uint32_t range);

    /// The table (for tests).
    const std::array<std::uint32_t, 55>& table() const { return table_; }

private:
    std::array<std::uint32_t, 55> table_{};
    int index_ = 54;
};

/// (p * q) mod 100000000 computed from the four-digit halves of p and q.
std::uint32_t multiply_mod_1e8(std::uint32_t p, std::uint32_t q);

}  // namespace veralin
