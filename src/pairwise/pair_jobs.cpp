// The pairs of a pairwise stage: see pair_jobs.h.
#include "pairwise/pair_jobs.h"

#include <algorithm>
#include <limits>

namespace veralin {

PairList::PairList(int first, int last, int start, int count) {
    first_i_ = std::max(first, 0) + 1;
    start2_ = start + 2;
    count_ = count;
    // Rows without pairs at the end add nothing; rows are kept up to the
    // last one holding a pair.
    int last_row = std::min(last, count - 1);
    if (last_row < first_i_) return;
    begin_.reserve(static_cast<std::size_t>(last_row - first_i_) + 2);
    for (int i = first_i_; i <= last_row; ++i) {
        begin_.push_back(total_);
        const int from = first_j(i);
        if (from <= count_) total_ += static_cast<std::size_t>(count_ - from + 1);
    }
    begin_.push_back(total_);
}

PairJob PairList::operator[](std::size_t k) const {
    // The last row starting at or before k that holds pairs.
    auto row = std::upper_bound(begin_.begin(), begin_.end() - 1, k) - 1;
    const int i = first_i_ + static_cast<int>(row - begin_.begin());
    return {i, first_j(i) + static_cast<int>(k - *row)};
}

std::vector<int> PairList::sequences() const {
    std::vector<int> out;
    if (total_ == 0) return out;
    // Later rows' second sequences all lie in the first non-empty row's.
    std::vector<char> seen(static_cast<std::size_t>(count_) + 1, 0);
    bool first_row = true;
    for (std::size_t r = 0; r + 1 < begin_.size(); ++r) {
        if (begin_[r + 1] == begin_[r]) continue;
        const int i = first_i_ + static_cast<int>(r);
        if (!seen[i]) {
            seen[i] = 1;
            out.push_back(i);
        }
        if (first_row) {
            for (int j = first_j(i); j <= count_; ++j)
                if (!seen[j]) {
                    seen[j] = 1;
                    out.push_back(j);
                }
            first_row = false;
        }
    }
    return out;
}

std::size_t pairs_per_item(std::size_t pairs, std::size_t wanted) {
    constexpr std::size_t most_items = std::numeric_limits<int>::max();
    const std::size_t least = (pairs + most_items - 1) / most_items;
    return std::max({wanted, least, std::size_t{1}});
}

PairList make_pair_jobs(const Alignment& store, int first, int last, int start, int count) {
    return PairList(first, std::min(last, store.nseqs), start, std::min(count, store.nseqs));
}

}  // namespace veralin
