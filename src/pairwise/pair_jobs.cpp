// Pair lists and ordered messages: see pair_jobs.h.
#include "pairwise/pair_jobs.h"

#include <algorithm>

namespace veralin {

std::vector<PairJob> make_pair_jobs(const Alignment& store, int first, int last, int start, int count) {
    std::vector<PairJob> jobs;
    last = std::min(last, store.nseqs);
    count = std::min(count, store.nseqs);
    first = std::max(first, 0);
    for (int i = first + 1; i <= last; ++i)
        for (int j = std::max(start + 2, i + 1); j <= count; ++j) jobs.push_back({i, j});
    return jobs;
}

}  // namespace veralin
