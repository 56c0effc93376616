// Fast k-tuple pairwise distances: the kernel of ktuple.h and the driver
// fast_pairwise_distances (see pairwise.h).
//
// Contents: sort_top_diagonals, sort_diagonals; TupleCodes; KtupleAligner
// (tuple index, diagonal counts, band marks, matches, chaining);
// pair_line; fast_pairwise_distances.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <clocale>
#include <cmath>
#include <functional>
#include <string_view>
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
}  // namespace

void sort_top_diagonals(int* counts, int* index, int m, int from) {
    sort_top_diagonals_by(m, from, [&](int low, int high) { return partition_diagonals(counts, index, low, high); });
}

bool top_count_without_sort(const int* counts, int m, int places, int& threshold) {
    constexpr int MOST = 16;
    if (places > MOST || places < 1 || places > m) return false;
    // The `places` largest counts, ascending, by insertion.
    int top[MOST] = {};
    int held = 0;
    for (int d = 1; d <= m; ++d) keep_largest(top, held, places, counts[d]);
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
                       int count, int ktuple, int alphabet_count, int threads) {
    const int k = std::max(1, ktuple);
    count = std::max(count, 0);
    // The powers of n + 1 as reals truncated to integers, as the codes are
    // defined.
    std::vector<std::int64_t> powers(static_cast<std::size_t>(k), 1);
    for (int t = 0; t < k; ++t)
        powers[static_cast<std::size_t>(t)] =
            static_cast<std::int64_t>(std::pow(static_cast<double>(alphabet_count + 1), t));
    const std::int64_t space = static_cast<std::int64_t>(std::pow(static_cast<double>(alphabet_count + 1), k));
    const bool direct = space <= DIRECT_CODE_LIMIT;
    auto length_of = [&](int s) { return std::max(lengths[s], 0); };

    start_.assign(static_cast<std::size_t>(count) + 1, 0);
    std::size_t total = 0;
    for (int s = 1; s <= count; ++s) {
        start_[static_cast<std::size_t>(s)] = total;
        total += static_cast<std::size_t>(length_of(s)) + 1;
    }
    codes_.assign(total + 1, -1);
    // The code of the tuple at p, -1 when a residue is outside 0..n.
    auto code_at = [&](const ResidueCode* r, int p) {
        std::int64_t code = 0;
        for (int t = 0; t < k; ++t) {
            const int c = r[p + t];
            if (c < 0 || c > alphabet_count) return std::int64_t{-1};
            code += c * powers[static_cast<std::size_t>(t)];
        }
        return code;
    };
    auto direct_codes = [&](int s) {
        const ResidueCode* r = residues[static_cast<std::size_t>(s)].data();
        int* out = codes_.data() + start_[static_cast<std::size_t>(s)];
        for (int p = 1; p <= length_of(s) - k + 1; ++p) out[p] = static_cast<int>(code_at(r, p));
    };
    if (direct) {
        groups_ = static_cast<int>(space);
    } else {
        // Numbers in the order the codes first occur, so one sequence after
        // the other.
        std::unordered_map<std::int64_t, int> numbers;
        for (int s = 1; s <= count; ++s) {
            const ResidueCode* r = residues[static_cast<std::size_t>(s)].data();
            int* out = codes_.data() + start_[static_cast<std::size_t>(s)];
            for (int p = 1; p <= length_of(s) - k + 1; ++p) {
                const std::int64_t code = code_at(r, p);
                if (code >= 0) out[p] = numbers.try_emplace(code, static_cast<int>(numbers.size())).first->second;
            }
        }
        groups_ = static_cast<int>(numbers.size());
    }

    // Room for the tuple lists where their tables fit, and for the byte
    // codes where the residues fit a byte.
    list_bounds_.clear();
    list_positions_.clear();
    self_matches_.clear();
    const std::size_t width = static_cast<std::size_t>(groups_) + 2;
    const std::size_t tables = width * static_cast<std::size_t>(count);
    if (count >= 1 && tables <= std::max<std::size_t>(8 * codes_.size(), std::size_t{1} << 18)) {
        list_bounds_.assign(tables + width, 0);
        list_positions_.assign(codes_.size() + 2, 0);  // two to spare (KtupleAligner::align_by_lists)
        self_matches_.assign(static_cast<std::size_t>(count) + 1, 0);
    }
    row_bytes_.clear();
    column_bytes_.clear();
    byte_start_.clear();
    if (k <= 2 && alphabet_count + 1 <= BYTE_GROUPS && alphabet_count >= 0 && count >= 1) {
        byte_start_.assign(static_cast<std::size_t>(count) + 1, 0);
        std::size_t bytes = 0;
        for (int s = 1; s <= count; ++s) {
            byte_start_[static_cast<std::size_t>(s)] = bytes;
            bytes += static_cast<std::size_t>(length_of(s)) + 1 + BYTE_PAD;
        }
        row_bytes_.assign(bytes, BYTE_GROUPS);
        column_bytes_.assign(bytes, BYTE_GROUPS + 1);
    }

    // Each sequence's codes (when numbered directly), byte codes and lists
    // depend on it alone: runs of sequences on every thread.
    auto fill = [&](int s) {
        if (direct) direct_codes(s);
        const int n = length_of(s);
        if (has_bytes()) {
            const ResidueCode* r = residues[static_cast<std::size_t>(s)].data();
            unsigned char* row = row_bytes_.data() + byte_start_[static_cast<std::size_t>(s)];
            unsigned char* column = column_bytes_.data() + byte_start_[static_cast<std::size_t>(s)];
            for (int p = 1; p <= n; ++p)
                if (r[p] >= 0 && r[p] <= alphabet_count) row[p] = column[p] = static_cast<unsigned char>(r[p]);
        }
        if (has_lists()) {
            // b[t + 1] first counts number t; the running sums make it the
            // end of t's list; the positions, lowest first, fill each list
            // from its end down, which leaves b[t + 1] at the list's start,
            // moved to b[t].
            int* b = list_bounds_.data() + static_cast<std::size_t>(s) * width + 1;
            const int* c = codes(s);
            for (int p = 1; p <= n; ++p) ++b[c[p] + 1];
            std::int64_t squares = 0;
            for (int t = 0; t < groups_; ++t) squares += static_cast<std::int64_t>(b[t + 1]) * b[t + 1];
            self_matches_[static_cast<std::size_t>(s)] = squares;
            b[0] = 0;
            for (int t = 1; t <= groups_; ++t) b[t] += b[t - 1];
            const int listed = b[groups_];
            int* positions = list_positions_.data() + start_[static_cast<std::size_t>(s)];
            for (int p = 1; p <= n; ++p)
                if (c[p] >= 0) positions[--b[c[p] + 1]] = p;
            for (int t = 0; t < groups_; ++t) b[t] = b[t + 1];
            b[groups_] = listed;
        }
    };
    threads = std::clamp(threads, 1, std::max(count, 1));
    const int per_item = threads == 1 ? std::max(count, 1) : std::max(1, count / (threads * 4));
    const int items = (count + per_item - 1) / per_item;
    if (items <= 1) {
        for (int s = 1; s <= count; ++s) fill(s);
        return;
    }
    parallel_for(items, threads, [&](int item, int) {
        for (int s = 1 + item * per_item, last = std::min(count, (item + 1) * per_item); s <= last; ++s) fill(s);
    });
}

void KtupleAligner::prepare(const KtupleSettings& settings, int longest, const TupleCodes& codes,
                            KtupleKernel kernel) {
    s_ = settings;
    if (s_.ktuple < 1) s_.ktuple = 1;
    if (kernel == KtupleKernel::best) kernel = best_ktuple_kernel();
    if (!ktuple_kernel_available(kernel)) kernel = KtupleKernel::index;
    raise_kernel_ = kernel == KtupleKernel::index ? best_ktuple_kernel() : kernel;
    top_kernel_ = kernel;
    if (!codes.has_bytes() || s_.ktuple > 2) kernel = KtupleKernel::index;
    kernel_ = kernel;
    const int groups = codes.groups();
    longest = std::max(longest, 1);
    const std::size_t positions = static_cast<std::size_t>(longest) + 2;
    const std::size_t diagonals = 2 * positions + 1;
    marks_.assign(diagonals, 0);
    near_bounds_.assign(codes.has_lists() && groups <= 1024 ? static_cast<std::size_t>(groups) + 2 : 0, 0);
    // Room for the matches of the pairs the lists take when choosing, and
    // more as pairs need it when every pair takes them.
    every_.assign(codes.has_lists() ? 8 * (static_cast<std::size_t>(longest) + 64) : 0, KtupleMatch{});
    if (kernel_ == KtupleKernel::index) {
        count_.assign(static_cast<std::size_t>(std::max(groups, 1)), 0);
        first_.assign(count_.size(), -1);
        positions_.assign(positions, 0);
        marked_.assign(positions, 0);
    } else {
        // The second sequence between paddings of 255 as wide as the first
        // sequence plus a vector, on either side.
        column_.assign(3 * (static_cast<std::size_t>(longest) + BYTE_PAD + s_.ktuple) + 1, BYTE_GROUPS + 1);
        match_room_.assign(3 * static_cast<std::size_t>(longest) + 2 * BYTE_PAD + 128, 0);
    }
    counts_.assign(diagonals, 0);
    index_.assign(diagonals + 16, 0);  // also diagonals_at_least's room
    sort_work_.assign(2 * diagonals + 64, 0);
    last_entry_.assign(diagonals, 0);
    best_by_pos2_.assign(static_cast<std::size_t>(longest) + 40, 0);
    best_score_by_pos2_.assign(2 * static_cast<std::size_t>(longest) + 4 * BYTE_PAD, 0);
    entries_.assign(static_cast<std::size_t>(std::max(s_.entry_limit, 0)) + 1, KtupleEntry{});
    matches_.assign(static_cast<std::size_t>(std::max(s_.entry_limit, 0)) + 8, KtupleMatch{});
}

int KtupleAligner::index_counts(const int* c1, int last1, const int* c2, int last2, int n2, int m) {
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
    int* counts = counts_.data();
    std::fill(counts + 1, counts + m + 1, 0);
    for (int i = 1; i <= last1; ++i) {
        const int t = c1[i];
        if (t < 0 || count[t] == 0) continue;
        int* diagonal = counts + i + n2;
        for (const int *q = positions + first[t] - count[t], *end = positions + first[t]; q != end; ++q)
            ++diagonal[-*q];
    }
    return used;
}

int KtupleAligner::index_matches(const int* c1, int last1, int n2, int limit) {
    const int* count = count_.data();
    const int* first = first_.data();
    const int* positions = positions_.data();
    const unsigned char* marks = marks_.data();
    KtupleMatch* out = matches_.data();
    int found = 0;
    for (int i1 = 1; i1 <= last1; ++i1) {
        const int t = c1[i1];
        if (t < 0 || count[t] == 0) continue;
        // The positions of this tuple in the second sequence, highest
        // first, that lie on a marked diagonal, gathered without a branch
        // per position.
        int* marked = marked_.data();
        int marked_count = 0;
        for (const int *q = positions + first[t] - count[t], *end = positions + first[t]; q != end; ++q) {
            marked[marked_count] = *q;
            marked_count += marks[i1 - *q + n2];
        }
        for (int x = 0; x < marked_count; ++x) {
            out[found++] = {i1, marked[x]};
            if (found == limit) return found;
        }
    }
    return found;
}

void KtupleAligner::mark_top_diagonals(int m) {
    int* counts = counts_.data();
    bands_.clear();
    const int top_from = std::max(1, m - s_.topdiags + 1);
    auto mark_band = [&](int d) {
        // Band ends held to 1..m without forming d + window, which a huge
        // window would overflow.
        bands_.emplace_back(std::max(1, d - s_.window), s_.window >= m - d ? m : d + s_.window);
    };
    // The sort puts the largest counts at places top_from..m.  When the
    // smallest of them, v, is not shared by a diagonal left out, the
    // diagonals there are known without sorting: those counting at least v
    // (or, when v <= 0, those above 0, the only ones marked).
    if (int threshold = 0; top_count_without_sort(top_kernel_, counts, m, m - top_from + 1, threshold)) {
        int* held = index_.data();
        const int kept = diagonals_at_least(top_kernel_, counts, m, std::max(threshold, 1), held);
        for (int x = 0; x < kept; ++x) mark_band(held[x]);
    } else {
        int* index = index_.data();
        for (int d = 1; d <= m; ++d) index[d] = d;
        sort_top_diagonals(top_kernel_, counts, index, m, top_from, sort_work_.data());
        for (int place = m; place >= top_from; --place)
            if (counts[place] > 0) mark_band(index[place]);
    }
    // The bands as disjoint ranges in ascending order.
    std::sort(bands_.begin(), bands_.end());
    std::size_t kept = 0;
    for (const auto& band : bands_) {
        if (kept > 0 && band.first <= bands_[kept - 1].second + 1)
            bands_[kept - 1].second = std::max(bands_[kept - 1].second, band.second);
        else
            bands_[kept++] = band;
    }
    bands_.resize(kept);
}

int KtupleAligner::chain(int found_count, int n2, bool& partial) {
    // Chain the matches inside the bands.  Each match takes the best earlier
    // entry it is compatible with, best meaning the highest score and, among
    // equal scores, the newest entry: the first one a walk of the entries
    // kept in descending score order (equal scores newest first) would meet.
    // Matches come in ascending pos1, so the entries an entry at (i1, j1) is
    // compatible with are
    //   - those with pos1 <= i1 - k and pos2 <= j1 - k (the same diagonal
    //     included), found as a prefix maximum over pos2 in a Fenwick tree
    //     that holds every entry with pos1 <= i1 - k;
    //   - those on its own diagonal with i1 - k < pos1 < i1.  Scores rise
    //     strictly along a diagonal (an entry scores more than the last one
    //     on its diagonal, which it is always compatible with), so of these
    //     only the diagonal's last entry can be the best.
    // With k = 1 an entry goes into the tree as soon as it is made: the
    // later matches of its row lie at lower pos2 and never look as far as
    // it, and every later row may take it.  Longer tuples wait until pos1
    // is k behind.  Scores are at least 1, so key 0 (entry 0, score 0)
    // stands for no entry, and the tree's steps run a fixed number of times.
    const int k = s_.ktuple;
    const KtupleMatch* match = matches_.data();
    KtupleEntry* E = entries_.data();
    E[0] = KtupleEntry{0, 0, 0};
    int* last_entry = last_entry_.data();
    std::int64_t* tree = best_by_pos2_.data();
    const int levels = std::bit_width(static_cast<unsigned>(n2));
    std::fill(tree, tree + n2 + 1, 0);
    for (const auto& [from, to] : bands_) std::fill(last_entry + from, last_entry + to + 1, 0);
    // Steps past the last node go to spare nodes of their own, so that no
    // step waits for the one before it.
    const unsigned last = static_cast<unsigned>(n2);
    auto insert = [&](int pos2, std::int64_t key) {
        unsigned p = static_cast<unsigned>(pos2);
        for (int step = 0; step <= levels; ++step) {
            tree[p] = std::max(tree[p], key);
            const unsigned next = p + (p & (0u - p));
            p = next <= last ? next : last + 1 + static_cast<unsigned>(step);
        }
    };
    // The entry with the largest key in the tree: when it is compatible it
    // is the answer without a search.
    std::int64_t top_key = 0;
    int top_pos1 = 0, top_pos2 = 0;
    int counter = 0, added = 0, best_score = 0, row = 0;
    for (int x = 0; x < found_count; ++x) {
        const int i1 = match[x].pos1, j1 = match[x].pos2;
        if (k > 1 && i1 != row) {
            row = i1;
            while (added < counter && E[added + 1].pos1 <= i1 - k) {
                ++added;
                const std::int64_t key = entry_key(E[added].score, added);
                insert(E[added].pos2, key);
                if (key > top_key) {
                    top_key = key;
                    top_pos1 = E[added].pos1;
                    top_pos2 = E[added].pos2;
                }
            }
        }
        const int d = i1 - j1 + n2;
        std::int64_t found = top_key;
        if (top_pos2 > j1 - k || top_pos1 > i1 - k) {
            found = 0;
            unsigned p = static_cast<unsigned>(std::max(j1 - k, 0));
            for (int step = 0; step < levels; ++step) {
                found = std::max(found, tree[p]);
                p &= p - 1;
            }
        }
        const int L = last_entry[d];
        const KtupleEntry& l = E[L];
        found = std::max(found, entry_key(l.score, L));
        const KtupleEntry& c = E[key_entry(found)];
        const int extension = L == 0 ? k : l.score + (i1 > l.pos1 + k - 1 ? k : i1 - l.pos1);
        const std::int64_t jump = static_cast<std::int64_t>(c.score) + k - s_.pairgap;
        const bool leap = found != 0 && i1 - j1 != c.pos1 - c.pos2 && jump > extension;
        const int score = leap ? static_cast<int>(jump) : extension;
        if (++counter >= s_.entry_limit) {
            partial = true;
            break;
        }
        last_entry[d] = counter;
        E[counter] = KtupleEntry{score, i1, j1};
        best_score = std::max(best_score, score);
        if (k == 1) {
            const std::int64_t key = entry_key(score, counter);
            insert(j1, key);
            if (key > top_key) {
                top_key = key;
                top_pos1 = i1;
                top_pos2 = j1;
            }
        }
    }
    return best_score;
}

int KtupleAligner::chain_scores(int found_count, int n2, bool& partial) {
    // The chaining above when moving to another diagonal costs at least 1:
    // an entry then scores the larger of the extension of its diagonal and
    // M + k - pairgap, M the highest score among the compatible entries.
    // When the best compatible entry lies on the entry's own diagonal it is
    // the diagonal's last one, whose jump never beats the extension; any
    // other best gives exactly that larger value.  So only the highest
    // compatible score matters, not which entry holds it, and prefix maxima
    // of scores over pos2 stand in for the tree of keys.
    int* last_entry = last_entry_.data();
    // Aligned to 64 bytes for the vector raises.
    auto at = reinterpret_cast<std::uintptr_t>(best_score_by_pos2_.data());
    int* best = best_score_by_pos2_.data() + ((64 - at % 64) % 64) / sizeof(int);
    for (const auto& [from, to] : bands_) std::fill(last_entry + from, last_entry + to + 1, 0);
    return chain_by_scores(raise_kernel_, s_, matches_.data(), found_count, n2, entries_.data(), last_entry, best,
                           partial);
}

const unsigned char* KtupleAligner::place_column(const TupleCodes& codes, int s2, int n1, int n2, int last1) {
    // The second sequence between paddings of 255 as wide as the first
    // sequence plus a vector, on either side, and its mirror.
    const int pad = n1 + BYTE_PAD + s_.ktuple;
    unsigned char* column = column_.data() + pad;
    std::fill(column_.data(), column + 1, BYTE_GROUPS + 1);
    std::copy(codes.column_bytes(s2) + 1, codes.column_bytes(s2) + n2 + 1, column + 1);
    std::fill(column + n2 + 1, column + n2 + 1 + pad, BYTE_GROUPS + 1);
    if (kernel_ == KtupleKernel::avx512) mirror_column(kernel_, column, n2, last1, match_room_.data());
    return column;
}

int KtupleAligner::row_chain_lanes(int n1, int n2, int& low) const {
    // Bands close enough together are chained by rows, every diagonal from
    // the lowest marked one to the highest a lane; 0 when they are not.
    if (!rows_ || !chain_rows_available(kernel_) || s_.pairgap < 1 || keyed_ || bands_.empty() ||
        n1 > ROW_CHAIN_LENGTH || n2 > ROW_CHAIN_LENGTH)
        return 0;
    low = bands_.front().first;
    const int lanes = bands_.back().second - low + 1;
    return lanes <= ROW_CHAIN_DIAGONALS ? lanes : 0;
}

int KtupleAligner::row_chain(const TupleCodes& codes, int s1, int last1, int n2, int last2, int low, int lanes,
                             bool& partial) {
    std::fill(std::begin(row_marks_), std::end(row_marks_), 0);
    for (const auto& [from, to] : bands_)
        for (int d = from; d <= to; ++d) row_marks_[(d - low) / 64] |= std::uint64_t{1} << ((d - low) % 64);
    used_rows_ = true;
    return chain_rows(kernel_, s_, codes.row_bytes(s1), last1, n2, last2, low, lanes, row_marks_, match_room_.data(),
                      partial);
}

int KtupleAligner::align_by_lists(const TupleCodes& codes, const int* b, int s1, int last1, int s2, int n2, int m,
                                  int total, bool& partial) {
    // Every match, as the chaining takes them: each row writes the first two
    // places of its list whether it has them or not (the room and the lists
    // have two places to spare), which spares a branch on most rows.  Then
    // the counts per diagonal, from the matches.
    if (every_.size() < static_cast<std::size_t>(total) + 2) every_.resize(static_cast<std::size_t>(total) + 2);
    const int* c1 = codes.codes(s1);
    const int* positions = codes.list_positions(s2);
    KtupleMatch* every = every_.data();
    for (int i1 = 1, at = 0; i1 <= last1; ++i1) {
        const int t = c1[i1];
        const int* list = positions + b[t];
        const int length = b[t + 1] - b[t];
        every[at] = {i1, list[0]};
        every[at + 1] = {i1, list[1]};
        if (length > 2) [[unlikely]]
            for (int x = 2; x < length; ++x) every[at + x] = {i1, list[x]};
        at += length;
    }
    int* counts = counts_.data();
    std::fill(counts + 1, counts + m + 1, 0);
    for (int x = 0; x < total; ++x) ++counts[every[x].pos1 - every[x].pos2 + n2];
    mark_top_diagonals(m);
    unsigned char* marks = marks_.data();
    for (const auto& [from, to] : bands_) std::fill(marks + from, marks + to + 1, 1);
    const int limit = std::max(s_.entry_limit, 1);
    KtupleMatch* out = matches_.data();
    int found = 0;
    for (int x = 0; x < total; ++x) {
        out[found] = every[x];
        found += marks[every[x].pos1 - every[x].pos2 + n2];
        if (found == limit) break;
    }
    for (const auto& [from, to] : bands_) std::fill(marks + from, marks + to + 1, 0);
    // Pairs with many matches for their rows (or more than the list holds)
    // are chained by rows, over the byte codes.
    const int n1 = last1 + s_.ktuple - 1, last2 = n2 - s_.ktuple + 1;
    if (int low = 0, lanes = codes.has_bytes() ? row_chain_lanes(n1, n2, low) : 0; lanes > 0) {
        const int rows = std::min(last1, low + lanes - 1 - n2 + last2) - std::max(1, low - n2 + 1) + 1;
        if (found == limit || static_cast<std::int64_t>(found) * ROW_CHAIN_MATCH_COST >=
                                  static_cast<std::int64_t>(rows) * ((lanes + 31) / 32)) {
            place_column(codes, s2, n1, n2, last1);
            return row_chain(codes, s1, last1, n2, last2, low, lanes, partial);
        }
    }
    return chain_matches(found, n2, partial);
}

int KtupleAligner::align(const TupleCodes& codes, int s1, int n1, int s2, int n2, bool& partial) {
    partial = false;
    used_lists_ = false;
    used_rows_ = false;
    const int k = s_.ktuple;
    const int last1 = n1 - k + 1, last2 = n2 - k + 1;
    const int m = n1 + n2 - 1;
    if (m < 1 || last1 < 1 || last2 < 1) return 0;
    if (lists_ != TupleLists::never && codes.has_lists()) {
        // The pair has at most sqrt(S1 S2) matches, S the sum of squares of
        // a sequence's tuple counts (the sum over tuples of the products of
        // the two counts is at most that): pairs sure to have few for their
        // cells take the lists, the others a byte pass without counting.
        const double most = std::sqrt(static_cast<double>(codes.self_matches(s1)) *
                                      static_cast<double>(codes.self_matches(s2)));
        if (lists_ == TupleLists::always || kernel_ == KtupleKernel::index ||
            most * LIST_MATCH_COST <= static_cast<double>(last1) * last2) {
            // The matches: the length of the second sequence's list for each
            // tuple of the first.  A small table of bounds is copied first:
            // the copy streams, and the lookups, at random, then hit the
            // nearest cache.
            const int* c1 = codes.codes(s1);
            const int* b = codes.list_bounds(s2);
            if (!near_bounds_.empty()) {
                std::copy(b - 1, b + codes.groups() + 1, near_bounds_.data());
                b = near_bounds_.data() + 1;
            }
            std::int64_t total = 0;
            for (int i1 = 1; i1 <= last1; ++i1) total += b[c1[i1] + 1] - b[c1[i1]];
            if (lists_ == TupleLists::always || total + 2 <= static_cast<std::int64_t>(every_.size())) {
                used_lists_ = true;
                return align_by_lists(codes, b, s1, last1, s2, n2, m, static_cast<int>(total), partial);
            }
        }
    }
    const int limit = std::max(s_.entry_limit, 1);
    int best = 0;
    if (kernel_ == KtupleKernel::index) {
        const int* c1 = codes.codes(s1);
        const int* c2 = codes.codes(s2);
        index_counts(c1, last1, c2, last2, n2, m);
        mark_top_diagonals(m);
        for (const auto& [from, to] : bands_) std::fill(marks_.begin() + from, marks_.begin() + to + 1, 1);
        const int found = index_matches(c1, last1, n2, limit);
        best = chain_matches(found, n2, partial);
        for (const auto& [from, to] : bands_) std::fill(marks_.begin() + from, marks_.begin() + to + 1, 0);
        // Leave the index empty for the next pair.
        for (int p = 1; p <= last2; ++p) {
            if (c2[p] >= 0) {
                count_[c2[p]] = 0;
                first_[c2[p]] = -1;
            }
        }
        return best;
    }

    const unsigned char* row = codes.row_bytes(s1);
    const unsigned char* column = place_column(codes, s2, n1, n2, last1);
    count_diagonals(kernel_, k, row, last1, column, n2, last2, m, counts_.data());
    mark_top_diagonals(m);
    if (int low = 0, lanes = row_chain_lanes(n1, n2, low); lanes > 0)
        return row_chain(codes, s1, last1, n2, last2, low, lanes, partial);
    windows_.clear();
    for (const auto& [from, to] : bands_)
        for (int d = from; d <= to; ++d) {
            if (windows_.empty() || d > windows_.back().top) windows_.push_back({d + 63, 0, 0});
            windows_.back().marks |= std::uint64_t{1} << (windows_.back().top - d);
            windows_.back().low_marks |= std::uint64_t{1} << (d - (windows_.back().top - 63));
        }
    const int found = collect_matches(kernel_, k, row, last1, column, n2, windows_.data(),
                                      static_cast<int>(windows_.size()), limit, matches_.data(), match_room_.data());
    return chain_matches(found, n2, partial);
}

namespace {

// The pair's line.  A score is written as "%lg" writes it: to_chars with the
// general format and precision 6 is defined to give printf's digits in the
// C locale, so it is used only when the locale's decimal point is '.'.
void pair_line(int i, int j, double score, bool plain_locale) {
    if (!plain_locale) {
        if (score > 0.1)
            info("Sequences (%d:%d) Aligned. Score: %lg", i, j, score);
        else
            info("Sequences (%d:%d) Not Aligned", i, j);
        return;
    }
    char line[128];
    char* at = line;
    char* const end = line + sizeof line - 1;
    auto text = [&](std::string_view t) {
        std::copy(t.begin(), t.end(), at);
        at += t.size();
    };
    text("Sequences (");
    at = std::to_chars(at, end, i).ptr;
    *at++ = ':';
    at = std::to_chars(at, end, j).ptr;
    if (score > 0.1) {
        text(") Aligned. Score: ");
        at = std::to_chars(at, end, score, std::chars_format::general, 6).ptr;
    } else {
        text(") Not Aligned");
    }
    *at = '\0';
    info("%s", line);
}

}  // namespace

int fast_pairwise_distances(Alignment& store, const Parameters& params, int first, int last, int start, int count,
                            int threads) {
    const PairList jobs = make_pair_jobs(store, first, last, start, count);
    int longest = 0;
    for (int s : jobs.sequences()) longest = std::max(longest, store.seq_lengths[s]);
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
    const std::size_t pairs = jobs.size();
    threads = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(threads, pairs)));
    TupleCodes codes;
    if (!jobs.empty())
        codes.build(store.seq_residues, store.seq_lengths, store.nseqs, settings.ktuple, settings.alphabet_count,
                    threads);
    // Each worker prepares its aligner on its first item, at the same time
    // as the others.
    std::vector<KtupleAligner> aligners(threads);
    std::vector<char> prepared(static_cast<std::size_t>(threads), 0);
    const std::lconv* locale = std::localeconv();
    const bool plain_locale = locale->decimal_point[0] == '.' && locale->decimal_point[1] == '\0';

    // Workers take runs of consecutive pairs, enough of them for every
    // worker many times over: a pair takes microseconds, and each item
    // costs a hand-over and a wake-up of the thread that shows the lines.
    const std::size_t per_item = threads == 1 ? pairs_per_item(pairs, std::max<std::size_t>(pairs, 1))
                                              : pairs_per_item(pairs, std::clamp<std::size_t>(pairs / (threads * 32), 1, 256));
    const int items = static_cast<int>((pairs + per_item - 1) / per_item);
    parallel_for(items, threads, [&](int item, int worker) {
        const std::size_t from = static_cast<std::size_t>(item) * per_item;
        const std::size_t to = std::min(pairs, from + per_item);
        KtupleAligner& aligner = aligners[worker];
        if (!prepared[worker]) {
            aligner.prepare(settings, longest, codes);
            prepared[worker] = 1;
        }
        PairJob job = jobs[from];
        for (std::size_t x = from; x < to; ++x, job = jobs.next(job)) {
            const auto [i, j] = job;
            const int n1 = store.seq_lengths[i], n2 = store.seq_lengths[j];
            bool partial = false;
            int raw = 0;
            if (n1 > 0 && n2 > 0) raw = aligner.align(codes, i, n1, j, n2, partial);
            if (partial) info("(Partial alignment)");
            double score = raw;
            if (raw != 0 && params.score == PairwiseScore::percent)
                score = raw / static_cast<double>(std::min(n1, n2)) * 100.0;
            double distance = (100.0 - score) / 100.0;
            store.distance_matrix(i, j) = store.distance_matrix(j, i) = distance;
            pair_line(i, j, score, plain_locale);
        }
    });
    return 1;
}

}  // namespace veralin
