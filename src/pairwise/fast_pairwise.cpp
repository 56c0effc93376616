// Fast k-tuple pairwise distances: the kernel of ktuple.h and the driver
// fast_pairwise_distances (see pairwise.h).
//
// Contents: sort_top_diagonals, sort_diagonals; TupleCodes; KtupleAligner
// (tuple index, diagonal counts, band marks, match chaining);
// fast_pairwise_distances.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>

#include "base/messages.h"
#include "base/parallel.h"
#include "pairwise/ktuple.h"
#include "pairwise/pair_jobs.h"
#include "pairwise/pairwise.h"

namespace veralin {

namespace {
// Code spaces up to this size number their tuples by the code itself; larger
// ones number the tuples that occur densely.
constexpr std::int64_t DIRECT_CODE_LIMIT = std::int64_t{1} << 16;

inline void exchange(int* counts, int* index, int a, int b) {
    std::swap(counts[a], counts[b]);
    std::swap(index[a], index[b]);
}
}  // namespace

void sort_top_diagonals(int* counts, int* index, int m, int from) {
    struct Range {
        int low, high;
    };
    // Each range pushed is at most half of the one split below it, so the
    // stack never holds more than log2(m) + 2 ranges.
    Range stack[72];
    int depth = 0;
    stack[depth++] = {1, m};
    while (depth > 0) {
        Range& top = stack[depth - 1];
        const int low = top.low, high = top.high;
        if (low >= high || high < from) {
            --depth;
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
            stack[depth++] = {low, a - 1};
        } else {
            top = {low, a - 1};
            stack[depth++] = {a + 1, high};
        }
    }
}

bool top_count_without_sort(const int* counts, int m, int places, int& threshold) {
    constexpr int MOST = 16;
    if (places > MOST || places < 1 || places > m) return false;
    // The `places` largest counts, ascending, by insertion.
    int top[MOST] = {};
    int held = 0;
    for (int d = 1; d <= m; ++d) {
        const int c = counts[d];
        if (held == places) {
            if (c <= top[0]) continue;
            int at = 0;
            while (at + 1 < places && top[at + 1] < c) {
                top[at] = top[at + 1];
                ++at;
            }
            top[at] = c;
        } else {
            int at = held++;
            while (at > 0 && top[at - 1] > c) {
                top[at] = top[at - 1];
                --at;
            }
            top[at] = c;
        }
    }
    threshold = top[0];
    if (threshold <= 0) return true;
    int at_least = 0;
    for (int d = 1; d <= m; ++d) at_least += counts[d] >= threshold;
    return at_least == places;
}

void sort_diagonals(std::vector<int>& counts, std::vector<int>& index, int m) {
    sort_top_diagonals(counts.data(), index.data(), m, 1);
}

void TupleCodes::build(const std::vector<std::vector<ResidueCode>>& residues, const std::vector<int>& lengths,
                       int count, int ktuple, int alphabet_count) {
    const int k = std::max(1, ktuple);
    // The powers of n + 1 as reals truncated to integers, as the codes are
    // defined.
    std::vector<std::int64_t> powers(static_cast<std::size_t>(k), 1);
    for (int t = 0; t < k; ++t)
        powers[static_cast<std::size_t>(t)] =
            static_cast<std::int64_t>(std::pow(static_cast<double>(alphabet_count + 1), t));
    const std::int64_t space = static_cast<std::int64_t>(std::pow(static_cast<double>(alphabet_count + 1), k));
    const bool direct = space <= DIRECT_CODE_LIMIT;
    std::unordered_map<std::int64_t, int> numbers;

    start_.assign(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
    std::size_t total = 0;
    for (int s = 1; s <= count; ++s) total += static_cast<std::size_t>(std::max(lengths[s], 0)) + 1;
    codes_.assign(total + 1, -1);
    std::size_t at = 1;
    for (int s = 1; s <= count; ++s) {
        start_[static_cast<std::size_t>(s)] = at - 1;
        const ResidueCode* r = residues[static_cast<std::size_t>(s)].data();
        const int n = std::max(lengths[s], 0);
        for (int p = 1; p <= n - k + 1; ++p) {
            std::int64_t code = 0;
            bool valid = true;
            for (int t = 0; t < k; ++t) {
                const int c = r[p + t];
                if (c < 0 || c > alphabet_count) {
                    valid = false;
                    break;
                }
                code += c * powers[static_cast<std::size_t>(t)];
            }
            int number = -1;
            if (valid) {
                if (direct) {
                    number = static_cast<int>(code);
                } else {
                    auto [it, added] = numbers.try_emplace(code, static_cast<int>(numbers.size()));
                    number = it->second;
                }
            }
            codes_[at - 1 + static_cast<std::size_t>(p)] = number;
        }
        at += static_cast<std::size_t>(n) + 1;
    }
    groups_ = direct ? static_cast<int>(space) : static_cast<int>(numbers.size());
}

void KtupleAligner::prepare(const KtupleSettings& settings, int longest, int groups) {
    s_ = settings;
    if (s_.ktuple < 1) s_.ktuple = 1;
    count_.assign(static_cast<std::size_t>(std::max(groups, 1)), 0);
    first_.assign(count_.size(), -1);
    const std::size_t positions = static_cast<std::size_t>(longest) + 2;
    positions_.assign(positions, 0);
    marked_.assign(positions, 0);
    const std::size_t diagonals = 2 * positions + 1;
    counts_.assign(diagonals, 0);
    index_.assign(diagonals, 0);
    last_entry_.assign(diagonals, 0);
    marks_.assign(diagonals, 0);
    best_by_pos2_.assign(positions, NO_ENTRY);
    entries_.assign(static_cast<std::size_t>(std::max(s_.entry_limit, 0)) + 1, Entry{});
}

int KtupleAligner::align(const int* c1, int n1, const int* c2, int n2, bool& partial) {
    partial = false;
    const int k = s_.ktuple;
    const int last1 = n1 - k + 1, last2 = n2 - k + 1;
    int* count = count_.data();
    int* first = first_.data();
    int* positions = positions_.data();

    // Tuple index of the second sequence: the positions of each tuple,
    // highest first, side by side.  first[t] ends past the last of them.
    int used = 0;
    for (int p = 1; p <= last2; ++p)
        if (c2[p] >= 0) ++count[c2[p]];
    for (int p = last2; p >= 1; --p) {
        const int t = c2[p];
        if (t < 0) continue;
        if (first[t] < 0) {
            first[t] = used;
            used += count[t];
        }
        positions[first[t]++] = p;
    }

    // Matches per diagonal d = i - j + n2.
    const int m = n1 + n2 - 1;
    int best = 0;
    if (m >= 1) {
        int* counts = counts_.data();
        std::fill(counts + 1, counts + m + 1, 0);
        for (int d = 1; d <= m; ++d) index_[d] = d;
        std::fill(marks_.begin() + 1, marks_.begin() + m + 1, 0);
        std::fill(last_entry_.begin() + 1, last_entry_.begin() + m + 1, 0);
        for (int i = 1; i <= last1; ++i) {
            const int t = c1[i];
            if (t < 0 || count[t] == 0) continue;
            int* diagonal = counts + i + n2;
            for (const int* q = positions + first[t] - count[t], *end = positions + first[t]; q != end; ++q)
                ++diagonal[-*q];
        }

        const int top_from = std::max(1, m - s_.topdiags + 1);
        auto mark_band = [&](int d) {
            // Band ends held to 1..m without forming d + window, which a
            // huge window would overflow.
            int from = std::max(1, d - s_.window), to = s_.window >= m - d ? m : d + s_.window;
            for (int e = from; e <= to; ++e) marks_[e] = 1;
        };
        // The sort puts the largest counts at places top_from..m.  When
        // the smallest of them, v, is not shared by a diagonal left out, the
        // diagonals there are known without sorting: those counting at
        // least v (or, when v <= 0, those above 0, the only ones marked).
        if (int threshold = 0; top_count_without_sort(counts, m, m - top_from + 1, threshold)) {
            const int least = std::max(threshold, 1);
            for (int d = 1; d <= m; ++d)
                if (counts[d] >= least) mark_band(d);
        } else {
            sort_top_diagonals(counts, index_.data(), m, top_from);
            for (int place = m; place >= top_from; --place)
                if (counts[place] > 0) mark_band(index_[place]);
        }
        // Chain the matches inside the bands.  Each match takes the best
        // earlier entry it is compatible with, best meaning the highest
        // score and, among equal scores, the newest entry: the first one a
        // walk of the entries kept in descending score order (equal scores
        // newest first) would meet.  Matches come in ascending pos1, so the
        // entries an entry at (i1, j1) is compatible with are
        //   - those with pos1 <= i1 - k and pos2 <= j1 - k (the same
        //     diagonal included), found as a prefix maximum over pos2 in a
        //     Fenwick tree that holds every entry with pos1 <= i1 - k;
        //   - those on its own diagonal with i1 - k < pos1 < i1 (k - 1 at
        //     most), reached back from the diagonal's last entry.
        Entry* E = entries_.data();
        const unsigned char* marks = marks_.data();
        std::int64_t* tree = best_by_pos2_.data();
        std::fill(tree, tree + n2 + 1, NO_ENTRY);
        int counter = 0, added = 0, best_score = 0;
        bool any = false;
        for (int i1 = 1; i1 <= last1 && !partial; ++i1) {
            const int t = c1[i1];
            if (t < 0 || count[t] == 0) continue;
            while (added < counter && E[added + 1].pos1 <= i1 - k) {
                ++added;
                const std::int64_t key = entry_key(E[added].score, added);
                // The nodes on the way up cover ever larger ranges, so their
                // maxima never fall: the first one at least as large ends it.
                for (int p = E[added].pos2; p <= n2 && tree[p] < key; p += p & -p) tree[p] = key;
            }
            // The positions of this tuple in the second sequence, highest
            // first, that lie on a marked diagonal, gathered without a
            // branch per position.
            int* marked = marked_.data();
            int found_count = 0;
            for (const int *q = positions + first[t] - count[t], *end = positions + first[t]; q != end; ++q) {
                marked[found_count] = *q;
                found_count += marks[i1 - *q + n2];
            }
            for (int x = 0; x < found_count; ++x) {
                const int j1 = marked[x];
                const int d = i1 - j1 + n2;
                std::int64_t found = NO_ENTRY;
                for (int p = j1 - k; p > 0; p -= p & -p) found = std::max(found, tree[p]);
                const int L = last_entry_[d];
                for (int e = L; e != 0 && E[e].pos1 > i1 - k; e = E[e].same_diagonal)
                    found = std::max(found, entry_key(E[e].score, e));
                int score = k;
                if (found != NO_ENTRY) {
                    const int e = key_entry(found);
                    const Entry& c = E[e];
                    if (i1 - j1 == c.pos1 - c.pos2) {
                        score = c.score + (i1 > c.pos1 + k - 1 ? k : i1 - c.pos1);
                    } else {
                        int extension = k;
                        if (L != 0) extension = E[L].score + (i1 > E[L].pos1 + k - 1 ? k : i1 - E[L].pos1);
                        const int jump = c.score + k - s_.pairgap;
                        score = jump > extension ? jump : extension;
                    }
                }
                if (++counter >= s_.entry_limit) {
                    partial = true;
                    break;
                }
                last_entry_[d] = counter;
                E[counter] = Entry{score, i1, j1, L};
                if (!any || score > best_score) best_score = score;
                any = true;
            }
        }
        best = any ? best_score : 0;
    }

    // Leave the index empty for the next pair.
    for (int p = 1; p <= last2; ++p) {
        if (c2[p] >= 0) {
            count[c2[p]] = 0;
            first[c2[p]] = -1;
        }
    }
    return best;
}

int fast_pairwise_distances(Alignment& store, const Parameters& params, int first, int last, int start, int count,
                            int threads) {
    std::vector<PairJob> jobs = make_pair_jobs(store, first, last, start, count);
    int longest = 0;
    for (const PairJob& job : jobs)
        longest = std::max({longest, store.seq_lengths[job.i], store.seq_lengths[job.j]});
    store.distance_matrix.grow(store.nseqs);  // its cells made here, before the workers write them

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
    TupleCodes codes;
    if (!jobs.empty())
        codes.build(store.seq_residues, store.seq_lengths, store.nseqs, settings.ktuple, settings.alphabet_count);
    std::vector<KtupleAligner> aligners(threads);
    for (KtupleAligner& a : aligners) a.prepare(settings, longest, codes.groups());

    parallel_for(static_cast<int>(jobs.size()), threads, [&](int item, int worker) {
        const auto [i, j] = jobs[item];
        const int n1 = store.seq_lengths[i], n2 = store.seq_lengths[j];
        bool partial = false;
        int raw = 0;
        if (n1 > 0 && n2 > 0)
            raw = aligners[worker].align(codes.codes(i), n1, codes.codes(j), n2, partial);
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
