// The bootstrap's random number generator: see random.h.
#include "trees/random.h"

namespace veralin {

namespace {
constexpr std::uint32_t MODULUS = 100000000u;
constexpr std::uint32_t HALF = 10000u;
}  // namespace

std::uint32_t multiply_mod_1e8(std::uint32_t p, std::uint32_t q) {
    const std::uint32_t p1 = p / HALF, p0 = p % HALF;
    const std::uint32_t q1 = q / HALF, q0 = q % HALF;
    // p1 * q1 is left out because it only adds multiples of 100000000; reducing the cross terms
    // first keeps the sum within 32 bits.
    return (((p0 * q1 + p1 * q0) % HALF) * HALF + p0 * q0) % MODULUS;
}

void LaggedRandom::seed_random(std::uint32_t seed) {
    table_[0] = seed;
    for (std::size_t j = 1; j < table_.size(); ++j)
        table_[j] = (multiply_mod_1e8(31u, table_[j - 1]) + 1u) % MODULUS;
    // The first draw wraps to entry 0, so the unreduced seed is replaced before any sum reads it.
    index_ = 54;
}

std::uint32_t LaggedRandom::random_below(std::uint32_t range) {
    index_ = (index_ + 1) % 55;
    table_[index_] = (table_[(index_ + 23) % 55] + table_[(index_ + 54) % 55]) % MODULUS;
    // Entry 12345678 with range 50 gives 1234 * 50 = 61700, hence 6.
    const std::uint64_t scaled = static_cast<std::uint64_t>(table_[index_] / HALF) * range;
    return static_cast<std::uint32_t>(scaled / HALF);
}

}  // namespace veralin
