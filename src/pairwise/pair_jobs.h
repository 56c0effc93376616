// Shared bookkeeping of the two pairwise drivers: the list of pairs to align.
//
// Contents: PairJob, make_pair_jobs.
#pragma once

#include <vector>

#include "sequences/store.h"

namespace veralin {

/// One pair: i < j, sequence numbers from 1.
struct PairJob {
    int i = 0, j = 0;
};

/// Pairs i = first+1..last, j = max(start+2, i+1)..count, in that order, with
/// `last` and `count` held to the sequences the store has.
std::vector<PairJob> make_pair_jobs(const Alignment& store, int first, int last, int start, int count);

}  // namespace veralin
