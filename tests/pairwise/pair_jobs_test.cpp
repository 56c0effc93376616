// The pair list names the same pairs in the same order as the plain double
// loop over rows, reaches each from its place, and lists the sequences in
// the order the pairs first name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "pairwise/pair_jobs.h"

namespace veralin {
namespace {

// Serves as the reference order: rows by i, and within a row j rising from whichever is later,
// start + 2 or i + 1. A negative first counts as 0. For {0, 10, 5, 10}, row 1 gives j = 7 to 10
// and row 9 gives just (9, 10).
std::vector<PairJob> loop_pairs(int first, int last, int start, int count) {
    std::vector<PairJob> out;
    for (int i = std::max(first, 0) + 1; i <= last; ++i)
        for (int j = std::max(start + 2, i + 1); j <= count; ++j) out.push_back({i, j});
    return out;
}

struct Range {
    int first, last, start, count;
};

TEST(PairList, SamePairsAsTheRowLoop) {
    const Range cases[] = {
        {0, 6, 0, 6},   {0, 1, 0, 1},  {0, 0, 0, 0},   {0, 2, 0, 2},   {0, 10, 5, 10},  // new sequences only
        {3, 10, 0, 10}, {0, 4, 4, 9},  {0, 9, 8, 9},   {0, 9, 9, 9},   {-3, 5, -4, 5},  // odd starts
        {0, 20, 0, 7},  {5, 3, 0, 9},  {0, 40, 17, 33}, {2, 2, 0, 10}, {0, 7, 0, 50},
    };
    for (const Range& r : cases) {
        SCOPED_TRACE(testing::Message() << r.first << " " << r.last << " " << r.start << " " << r.count);
        // The last row is cut to count for both sides, so {0, 20, 0, 7} is built with rows up to
        // 7.
        const std::vector<PairJob> want = loop_pairs(r.first, std::min(r.last, r.count), r.start, r.count);
        const PairList list(r.first, std::min(r.last, r.count), r.start, r.count);
        ASSERT_EQ(list.size(), want.size());
        EXPECT_EQ(list.empty(), want.empty());
        // For {0, 10, 5, 10} this grows to 1, 7, 8, 9, 10, 2, 3, 4, 5, 6, since i is noted before
        // j.
        std::vector<int> first_named;
        for (std::size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(list[k], want[k]) << "place " << k;
            if (k + 1 < want.size()) {
                ASSERT_EQ(list.next(want[k]), want[k + 1]) << "after place " << k;
            }
            for (int s : {want[k].i, want[k].j})
                if (std::find(first_named.begin(), first_named.end(), s) == first_named.end())
                    first_named.push_back(s);
        }
        EXPECT_EQ(list.sequences(), first_named);
    }
}

TEST(PairList, HeldToTheStore) {
    Alignment store;
    store.nseqs = 4;
    // Four sequences leave 4 x 3 / 2 = 6 pairs, however far the ranges reach.
    const PairList list = make_pair_jobs(store, 0, 100, 0, 100);
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(list[5], (PairJob{3, 4}));
}

TEST(PairList, ItemsFitAnInt) {
    EXPECT_EQ(pairs_per_item(100, 8), 8u);
    EXPECT_EQ(pairs_per_item(0, 0), 1u);
    // With a 32-bit int, 512 pairs per item would make 2^31 items, one too many.
    const std::size_t huge = std::size_t{1} << 40;
    const std::size_t per = pairs_per_item(huge, 8);
    EXPECT_LE((huge + per - 1) / per, static_cast<std::size_t>(std::numeric_limits<int>::max()));
}

}  // namespace
}  // namespace veralin
