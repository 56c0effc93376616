// Fast k-tuple distances: tuples, overlaps, gaps, the diagonal sort, the
// match list limit and the messages.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "base/messages.h"
#include "pairwise/ktuple.h"
#include "pairwise/pairwise.h"
#include "pairwise_fixtures.h"

namespace veralin {
namespace {

using testing::make_store;

struct FastCase {
    const char* name;
    std::string a, b;
    int ktuple;
    PairwiseScore score;
    std::string line;   // the pair's line
    double distance;
};

TEST(FastPairwise, PairCases) {
    const std::vector<FastCase> cases = {
        // Distinct residues: one step per position along the main diagonal.
        {"identical", "ACDE", "ACDE", 1, PairwiseScore::percent, "Sequences (1:2) Aligned. Score: 100", 0.0},
        {"identical_absolute", "ACDE", "ACDE", 1, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 4",
         0.96},
        // Overlapping 2-tuples on one diagonal add only their new position.
        {"ktuple2_overlap", "ACDE", "ACDE", 2, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 4",
         0.96},
        {"no_common_tuple", "AAAA", "CCCC", 1, PairwiseScore::percent, "Sequences (1:2) Not Aligned", 1.0},
        {"shorter_than_ktuple", "A", "ACDE", 2, PairwiseScore::percent, "Sequences (1:2) Not Aligned", 1.0},
        {"empty", "", "ACDE", 1, PairwiseScore::percent, "Sequences (1:2) Not Aligned", 1.0},
        // A gap read from the file never makes a tuple ...
        {"input_gap", "A-C", "A-C", 1, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 2", 0.98},
        // ... a gap made by an alignment does.
        {"alignment_gap", "A_C", "A_C", 1, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 3", 0.97},
        // Percent of the shorter length: 3 of 4 on one diagonal.
        {"percent_of_shorter", "ACDEFGH", "ACDW", 1, PairwiseScore::percent, "Sequences (1:2) Aligned. Score: 75",
         0.25},
    };
    for (const FastCase& c : cases) {
        SCOPED_TRACE(c.name);
        Alignment store = make_store({c.a, c.b});
        Parameters params;
        params.ktuple = c.ktuple;
        params.score = c.score;
        ScopedCapture cap;
        ASSERT_EQ(fast_pairwise_distances(store, params, 0, 2, 0, 2, 1), 1);
        EXPECT_EQ(cap.text, "\n\n" + c.line + "\n");
        EXPECT_NEAR(store.distance_matrix(1, 2), c.distance, 1e-12);
        EXPECT_EQ(store.distance_matrix(2, 1), store.distance_matrix(1, 2));
    }
}

TEST(FastPairwise, HugeBandSettingsActLikeBandsOverEverything) {
    // A window, top diagonal count and pair gap at the integer limit cover
    // every diagonal, as bands wide enough for these lengths do.
    const std::string a = "ACDEFGHIKLMNPQRSTVWYACDEFG", b = "ACDKFGHIWLMNPQRSVWYAFG";
    auto distance = [&](int limit) {
        Alignment store = make_store({a, b});
        Parameters params;
        params.ktuple = 1;
        params.window = limit;
        params.topdiags = limit;
        params.pairgap = limit;
        ScopedCapture cap;
        EXPECT_EQ(fast_pairwise_distances(store, params, 0, 2, 0, 2, 1), 1);
        return store.distance_matrix(1, 2);
    };
    const int wide = static_cast<int>(a.size() + b.size());
    EXPECT_EQ(distance(std::numeric_limits<int>::max()), distance(wide));
}

TEST(FastPairwise, FullMatchListIsAPartialAlignment) {
    // Every position matches every other: the bands hold far more matches
    // than the list has room for (twice max_seq_length).
    std::string a(20, 'A');
    Alignment store = make_store({a, a});
    ScopedCapture cap;
    fast_pairwise_distances(store, Parameters{}, 0, 2, 0, 2, 1);
    EXPECT_EQ(cap.text.substr(0, 23), "\n\n(Partial alignment)\nS") << cap.text;
    EXPECT_NE(cap.text.find("Sequences (1:2) Aligned."), std::string::npos);
}

TEST(DiagonalSort, TieOrderOfEqualCounts) {
    // Worked by hand through the partition steps: equal counts are exchanged
    // as the two scans meet them, so the last place holds diagonal 1.
    std::vector<int> counts{0, 5, 5, 5}, index{0, 1, 2, 3};
    sort_diagonals(counts, index, 3);
    EXPECT_EQ(index, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(counts, (std::vector<int>{0, 5, 5, 5}));
}

TEST(DiagonalSort, SortsAnyInputCarryingTheIndex) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        int m = 1 + static_cast<int>(rng() % 60);
        std::vector<int> counts(m + 1), index(m + 1);
        for (int d = 1; d <= m; ++d) {
            counts[d] = static_cast<int>(rng() % (trial % 2 ? 4 : 1000));
            index[d] = d;
        }
        std::vector<int> original = counts;
        sort_diagonals(counts, index, m);
        for (int d = 1; d <= m; ++d) {
            if (d > 1) {
                EXPECT_LE(counts[d - 1], counts[d]);
            }
            EXPECT_EQ(original[index[d]], counts[d]);
        }
        std::vector<int> seen = index;
        std::sort(seen.begin() + 1, seen.end());
        for (int d = 1; d <= m; ++d) EXPECT_EQ(seen[d], d);
    }
}

}  // namespace
}  // namespace veralin
