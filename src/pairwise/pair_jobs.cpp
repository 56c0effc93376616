// Pair lists and ordered messages: see pair_jobs.h.
#include "pairwise/pair_jobs.h"

#include <algorithm>

#include "frontend/messages.h"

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

void PairMessages::emit() const {
    for (const Item& m : items_) {
        if (m.is_info)
            veralin::info("%s", m.text.c_str());
        else
            veralin::print("%s", m.text.c_str());
    }
}

void OrderedReports::complete(int item, PairMessages&& messages) {
    std::lock_guard<std::mutex> g(lock_);
    pending_[item] = std::move(messages);
    done_[item] = 1;
    while (next_ < static_cast<int>(done_.size()) && done_[next_]) {
        pending_[next_].emit();
        pending_[next_] = PairMessages();
        ++next_;
    }
}

}  // namespace veralin
