// The bootstrap's additive lagged random number generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "trees/random.h"

namespace veralin {
namespace {

// Checks the generator against fixed numbers: a seed fills a table, and draws below a range then
// come from it in a repeatable order. Each table entry pinned here is 31 times the one before plus
// 1, modulo 10^8: 111 gives 3442, and 3307794 gives 102541615, cut to 2541615. The other tests
// cover exact products, copies and reseeding, and very wide ranges.
TEST(LaggedRandom, SeedOneHundredElevenGivesTheKnownTableAndDraws) {
    LaggedRandom random;
    random.seed_random(111);
    const std::vector<std::uint32_t> head(random.table().begin(), random.table().begin() + 5);
    EXPECT_EQ(head, (std::vector<std::uint32_t>{111, 3442, 106703, 3307794, 2541615}));
    std::vector<std::uint32_t> draws;
    for (int k = 0; k < 5; ++k) draws.push_back(random.random_below(1000));
    EXPECT_EQ(draws, (std::vector<std::uint32_t>{681, 743, 669, 369, 86}));
}

TEST(LaggedRandom, ProductModuloIsExactForLargeFactors) {
    struct Case {
        std::uint32_t p, q, expected;
    };
    // The square of 99999999 needs 54 bits, so a product held in 32 bits would give a wrong
    // remainder.
    for (const Case c : std::vector<Case>{{31, 111, 3441},
                                          {99999999, 99999999, 1},  // (10^8 - 1)^2 = 1 mod 10^8
                                          {12345678, 87654321, static_cast<std::uint32_t>(
                                                                   (12345678ull * 87654321ull) % 100000000ull)},
                                          {0, 5, 0}}) {
        EXPECT_EQ(multiply_mod_1e8(c.p, c.q), c.expected) << c.p << " * " << c.q;
    }
}

TEST(LaggedRandom, ReseedingRestartsAndCopiesContinueTheSameSequence) {
    LaggedRandom a, b;
    a.seed_random(12345);
    for (int k = 0; k < 100; ++k) a.random_below(500);  // wrap the 55-entry table
    // The copy has to take over the place reached in the table as well as its entries.
    LaggedRandom copy = a;
    for (int k = 0; k < 200; ++k) ASSERT_EQ(copy.random_below(977), a.random_below(977)) << k;
    // By now a has made 300 draws and b none, so equal draws show that seeding clears the earlier
    // state.
    a.seed_random(7);
    b.seed_random(7);
    for (int k = 0; k < 200; ++k) ASSERT_EQ(a.random_below(64), b.random_below(64)) << k;
}

TEST(LaggedRandom, WideRangesStayInRangeAndReachTheirTop) {
    // Alignments longer than 429496 columns: the scaled product no longer
    // fits 32 bits, and a wrapped product would never exceed 429496.
    for (std::uint32_t range : {429497u, 1000000u, 250000000u, 4000000000u}) {
        LaggedRandom random;
        random.seed_random(111);
        std::uint32_t highest = 0;
        for (int k = 0; k < 2000; ++k) {
            const std::uint32_t v = random.random_below(range);
            ASSERT_LT(v, range);
            highest = std::max(highest, v);
        }
        // Dividing first keeps the bound within 32 bits; 4000000000 * 9 would not fit.
        EXPECT_GT(highest, range / 10 * 9) << range;
    }
    LaggedRandom random;
    random.seed_random(111);
    // No value lies below 0, so an empty range is expected to give 0.
    EXPECT_EQ(random.random_below(0), 0u);
    EXPECT_EQ(random.random_below(1), 0u);
}

}  // namespace
}  // namespace veralin
