// Shared bookkeeping of the two pairwise drivers: the pairs to align, held
// as rows of the pair triangle (memory linear in the sequences, however many
// pairs there are).
//
// Contents: PairJob, PairList, pairs_per_item, make_pair_jobs.
#pragma once

#include <cstddef>
#include <vector>

#include "sequences/store.h"

namespace veralin {

/// One pair: i < j, sequence numbers from 1.
struct PairJob {
    int i = 0, j = 0;
    bool operator==(const PairJob&) const = default;
};

/// The pairs i = first+1..last, j = max(start+2, i+1)..count, in that order.
/// A pair is found from its place in the order; consecutive pairs are
/// reached with next().
class PairList {
public:
    PairList() = default;
    PairList(int first, int last, int start, int count);

    std::size_t size() const { return total_; }
    bool empty() const { return total_ == 0; }
    /// The pair at place k (0 <= k < size()).
    PairJob operator[](std::size_t k) const;
    /// The pair after `pair` in the order (undefined after the last).
    PairJob next(PairJob pair) const {
        if (pair.j < count_) return {pair.i, pair.j + 1};
        return {pair.i + 1, first_j(pair.i + 1)};
    }
    /// Every sequence some pair holds, in the order the pairs first name them.
    std::vector<int> sequences() const;

private:
    int first_j(int i) const { return i + 1 > start2_ ? i + 1 : start2_; }
    int first_i_ = 1;                 // first row
    int start2_ = 2;                  // least j of any row
    int count_ = 0;                   // greatest j
    std::vector<std::size_t> begin_;  // place of each row's first pair; one past the end last
    std::size_t total_ = 0;
};

/// Pairs per work item: `wanted`, or more when the items would not fit an
/// int.
std::size_t pairs_per_item(std::size_t pairs, std::size_t wanted);

/// The pairs of a pairwise stage, with `last` and `count` held to the
/// sequences the store has.
PairList make_pair_jobs(const Alignment& store, int first, int last, int start, int count);

}  // namespace veralin
