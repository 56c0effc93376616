// Fast k-tuple pairwise distances: the kernel of ktuple.h and the driver
// fast_pairwise_distances (see pairwise.h).
//
// Contents: sort_diagonals; KtupleAligner (tuple index, diagonal counts, band
// marks, match chaining); fast_pairwise_distances.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/messages.h"
#include "base/parallel.h"
#include "pairwise/ktuple.h"
#include "pairwise/pair_jobs.h"
#include "pairwise/pairwise.h"

namespace veralin {

namespace {
// Code spaces larger than this use a hash map for the head table.
constexpr std::int64_t FLAT_HEAD_LIMIT = std::int64_t{1} << 20;

inline void exchange(std::vector<int>& counts, std::vector<int>& index, int a, int b) {
    std::swap(counts[a], counts[b]);
    std::swap(index[a], index[b]);
}
}  // namespace

void sort_diagonals(std::vector<int>& counts, std::vector<int>& index, int m) {
    struct Range {
        int low, high;
    };
    std::vector<Range> stack;
    stack.push_back({1, m});
    while (!stack.empty()) {
        Range& top = stack.back();
        const int low = top.low, high = top.high;
        if (low >= high) {
            stack.pop_back();
            continue;
        }
        const int pivot = counts[high];
        int a = low - 1, b = high;
        while (a < b) {
            do ++a;
            while (counts[a] < pivot);
            do --b;
            while (b > a && counts[b] > pivot);
            if (a < b) exchange(counts, index, a, b);
        }
        exchange(counts, index, a, high);
        // The smaller part goes on top and is sorted first.
        if (a - low < high - a) {
            top = {a + 1, high};
            stack.push_back({low, a - 1});
        } else {
            top = {low, a - 1};
            stack.push_back({a + 1, high});
        }
    }
}

void KtupleAligner::prepare(const KtupleSettings& settings, int longest) {
    s_ = settings;
    if (s_.ktuple < 1) s_.ktuple = 1;
    const int k = s_.ktuple;
    powers_.assign(k, 1);
    for (int t = 0; t < k; ++t)
        powers_[t] = static_cast<std::int64_t>(std::pow(static_cast<double>(s_.alphabet_count + 1), t));
    code_space_ = static_cast<std::int64_t>(std::pow(static_cast<double>(s_.alphabet_count + 1), k));
    use_map_ = code_space_ > FLAT_HEAD_LIMIT;
    if (use_map_) {
        head_flat_.clear();
        head_map_.clear();
    } else {
        head_flat_.assign(static_cast<std::size_t>(code_space_), 0);
    }
    const std::size_t positions = static_cast<std::size_t>(longest) + 2;
    prev_.assign(positions, 0);
    codes2_.assign(positions, -1);
    const std::size_t diagonals = 2 * positions + 1;
    counts_.assign(diagonals, 0);
    index_.assign(diagonals, 0);
    last_entry_.assign(diagonals, 0);
    marks_.assign(diagonals, 0);
    entries_.assign(static_cast<std::size_t>(std::max(s_.entry_limit, 0)) + 1, Entry{});
}

std::int64_t KtupleAligner::tuple_code(const ResidueCode* s, int p) const {
    std::int64_t code = 0;
    for (int t = 0; t < s_.ktuple; ++t) {
        int c = s[p + t];
        if (c < 0 || c > s_.alphabet_count) return -1;
        code += c * powers_[t];
    }
    return code;
}

int KtupleAligner::head(std::int64_t code) const {
    if (!use_map_) return head_flat_[static_cast<std::size_t>(code)];
    auto it = head_map_.find(code);
    return it == head_map_.end() ? 0 : it->second;
}

void KtupleAligner::set_head(std::int64_t code, int p) {
    if (use_map_)
        head_map_[code] = p;
    else
        head_flat_[static_cast<std::size_t>(code)] = p;
}

void KtupleAligner::clear_head(std::int64_t code) {
    if (use_map_)
        head_map_.erase(code);
    else
        head_flat_[static_cast<std::size_t>(code)] = 0;
}

int KtupleAligner::align(const ResidueCode* s1, int n1, const ResidueCode* s2, int n2, bool& partial) {
    partial = false;
    const int k = s_.ktuple;
    const int last1 = n1 - k + 1, last2 = n2 - k + 1;

    // Tuple index of the second sequence: each code's positions chained from
    // the highest down.
    for (int p = 1; p <= last2; ++p) {
        std::int64_t code = tuple_code(s2, p);
        codes2_[p] = code;
        prev_[p] = 0;
        if (code < 0) continue;
        int h = head(code);
        if (h != 0) prev_[p] = h;
        set_head(code, p);
    }

    // Matches per diagonal d = i - j + n2.
    const int m = n1 + n2 - 1;
    for (int d = 1; d <= m; ++d) {
        counts_[d] = 0;
        index_[d] = d;
        marks_[d] = 0;
        last_entry_[d] = 0;
    }
    for (int i = 1; i <= last1; ++i) {
        std::int64_t code = tuple_code(s1, i);
        if (code < 0) continue;
        for (int j = head(code); j != 0; j = prev_[j]) ++counts_[i - j + n2];
    }

    int best = 0;
    if (m >= 1) {
        sort_diagonals(counts_, index_, m);
        for (int place = m; place >= std::max(1, m - s_.topdiags + 1); --place) {
            if (counts_[place] <= 0) continue;
            int d = index_[place];
            // Band ends held to 1..m without forming d + window, which a
            // huge window would overflow.
            int from = std::max(1, d - s_.window), to = s_.window >= m - d ? m : d + s_.window;
            for (int e = from; e <= to; ++e) marks_[e] = 1;
        }

        // Chain the matches inside the bands into a list in descending score
        // order (entries from 1; 0 means none).
        Entry* E = entries_.data();
        int list_head = 0, counter = 0;
        for (int i1 = 1; i1 <= last1 && !partial; ++i1) {
            std::int64_t code = tuple_code(s1, i1);
            if (code < 0) continue;
            for (int j1 = head(code); j1 != 0; j1 = prev_[j1]) {
                const int d = i1 - j1 + n2;
                if (!marks_[d]) continue;
                int score = k, predecessor = 0;
                for (int e = list_head; e != 0; e = E[e].next) {
                    const Entry& c = E[e];
                    bool same_diagonal = i1 - j1 == c.pos1 - c.pos2;
                    if (same_diagonal) {
                        if (c.pos1 >= i1) continue;
                        score = c.score + (i1 > c.pos1 + k - 1 ? k : i1 - c.pos1);
                        predecessor = e;
                        break;
                    }
                    if (c.pos1 + k - 1 < i1 && c.pos2 + k - 1 < j1) {
                        const int L = last_entry_[d];
                        int extension = k;
                        if (L != 0) extension = E[L].score + (i1 > E[L].pos1 + k - 1 ? k : i1 - E[L].pos1);
                        int jump = c.score + k - s_.pairgap;
                        if (jump > extension) {
                            score = jump;
                            predecessor = e;
                        } else {
                            score = extension;
                            predecessor = L;
                        }
                        break;
                    }
                }
                if (++counter >= s_.entry_limit) {
                    partial = true;
                    break;
                }
                last_entry_[d] = counter;
                E[counter] = Entry{score, i1, j1, predecessor, 0};
                if (list_head == 0 || score >= E[list_head].score) {
                    E[counter].next = list_head;
                    list_head = counter;
                } else {
                    int after = list_head;
                    while (E[after].next != 0 && E[E[after].next].score > score) after = E[after].next;
                    E[counter].next = E[after].next;
                    E[after].next = counter;
                }
            }
        }
        best = list_head != 0 ? E[list_head].score : 0;
    }

    // Leave the head table empty for the next pair.
    for (int p = 1; p <= last2; ++p)
        if (codes2_[p] >= 0) clear_head(codes2_[p]);
    return best;
}

int fast_pairwise_distances(Alignment& store, const Parameters& params, int first, int last, int start, int count,
                            int threads) {
    std::vector<PairJob> jobs = make_pair_jobs(store, first, last, start, count);
    int longest = 0;
    for (const PairJob& job : jobs)
        longest = std::max({longest, store.seq_lengths[job.i], store.seq_lengths[job.j]});
    if (store.distance_matrix.last() < store.nseqs) store.distance_matrix.grow(store.nseqs);

    KtupleSettings settings;
    settings.ktuple = std::max(1, params.ktuple);
    settings.window = params.window;
    settings.topdiags = params.topdiags;
    settings.pairgap = params.pairgap;
    settings.alphabet_count = store.alphabet.count();
    // Room for fewer than twice max_seq_length entries; max_seq_length is
    // twice the longest sequence once the store's sizes are up to date.
    settings.entry_limit = 2 * std::max(store.max_seq_length, 2 * longest);
    if (settings.entry_limit < 1) settings.entry_limit = 1;

    print("\n\n");
    threads = std::max(1, std::min(threads, static_cast<int>(jobs.size())));
    std::vector<KtupleAligner> aligners(threads);
    for (KtupleAligner& a : aligners) a.prepare(settings, longest);

    parallel_for(static_cast<int>(jobs.size()), threads, [&](int item, int worker) {
        const auto [i, j] = jobs[item];
        const int n1 = store.seq_lengths[i], n2 = store.seq_lengths[j];
        bool partial = false;
        int raw = 0;
        if (n1 > 0 && n2 > 0)
            raw = aligners[worker].align(store.seq_residues[i].data(), n1, store.seq_residues[j].data(), n2,
                                         partial);
        if (partial) info("(Partial alignment)");
        double score = raw;
        if (raw != 0 && params.score == PairwiseScore::percent) score = raw / static_cast<double>(std::min(n1, n2)) * 100.0;
        double distance = (100.0 - score) / 100.0;
        store.distance_matrix(i, j) = store.distance_matrix(j, i) = distance;
        if (score > 0.1)
            info("Sequences (%d:%d) Aligned. Score: %lg", i, j, score);
        else
            info("Sequences (%d:%d) Not Aligned", i, j);
    });
    return 1;
}

}  // namespace veralin
