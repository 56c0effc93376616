// The k-tuple kernel of fast pairwise alignment: tuple codes of the
// sequences, match counts per diagonal, the diagonal sort whose tie order
// picks the top diagonals, the band marks, the matches inside the bands and
// their chaining.  The driver (fast_pairwise.cpp) does the messages,
// distances and threads; the vector passes live in ktuple_kernels.cpp.
//
// Two ways to the matches of a pair, giving the same counts and the same
// matches in the same order:
//   index   the positions of each tuple of the second sequence, walked for
//           every position of the first (any number of distinct tuples);
//   bytes   residue codes packed in bytes (codes 0..n numbering at most
//           BYTE_GROUPS, k of 1 or 2), compared a vector at a time
//           along the diagonals for the counts and across the marked
//           diagonals for the matches: a 2-tuple matches where both its
//           residues do.  Scalar, AVX2 and AVX-512 passes, chosen at run
//           time;
//   lists   the positions of each tuple of every sequence, made once for
//           all pairs (TupleCodes), walked for every position of the first
//           sequence: the matches are gathered once in chaining order while
//           the diagonals are counted, and those on marked diagonals kept.
//           Chosen per pair when the pair is sure to have few matches for
//           its cells (longer tuples, larger alphabets), else a byte pass
//           runs.
//
// Contents: KtupleSettings, sort_diagonals, sort_top_diagonals,
// partition_diagonals, sort_top_diagonals_by,
// top_count_without_sort, keep_largest, KtupleKernel, ktuple_kernel_available,
// best_ktuple_kernel, TupleLists, LIST_MATCH_COST, TupleCodes, KtupleMatch, MatchWindow,
// count_diagonals, collect_matches, mirror_column, diagonals_at_least,
// KtupleEntry,
// chain_by_scores, ROW_CHAIN_DIAGONALS, chain_rows_available,
// ROW_CHAIN_MATCH_COST, chain_rows,
// KtupleAligner.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sequences/residue_words.h"

namespace veralin {

/// The fast-pairwise parameters a pair needs.
struct KtupleSettings {
    int ktuple = 1;     ///< tuple length k (1 or 2)
    int window = 5;     ///< half-width of the band around each top diagonal
    int topdiags = 5;   ///< diagonals kept
    int pairgap = 3;    ///< cost of moving to another diagonal
    int alphabet_count = 0;  ///< n: codes 0..n (GAP_ALIGN included) make valid tuples
    int entry_limit = 0;     ///< the match list ends when its counter reaches this
};

/// Sorts places 1..m of `counts` ascending in place, applying every exchange
/// to `index` too: the quicksort with an explicit stack whose exact order of
/// exchanges decides which of equal counts end up last.
void sort_diagonals(std::vector<int>& counts, std::vector<int>& index, int m);

/// The same quicksort, leaving unsorted every range that lies wholly below
/// place `from`: places from..m end up exactly as sort_diagonals leaves
/// them (a range's exchanges stay inside it), places below hold the rest in
/// some order.  Linear on average when from..m is short.
void sort_top_diagonals(int* counts, int* index, int m, int from);

/// One step of that quicksort over places low..high, pivot the count at
/// high: the two scans and their exchanges.  Returns the pivot's place.
inline int partition_diagonals(int* counts, int* index, int low, int high) {
    const int pivot = counts[high];
    int a = low - 1, b = high;
    while (a < b) {
        do ++a;
        while (counts[a] < pivot);
        do --b;
        while (b > a && counts[b] > pivot);
        if (a < b) {
            std::swap(counts[a], counts[b]);
            std::swap(index[a], index[b]);
        }
    }
    std::swap(counts[a], counts[high]);
    std::swap(index[a], index[high]);
    return a;
}

/// The ranges of sort_top_diagonals over places 1..m, each split by
/// `partition(low, high)`, which must make partition_diagonals's exchanges
/// and return its place.
template <class Partition>
void sort_top_diagonals_by(int m, int from, Partition partition) {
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
        const int a = partition(low, high);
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

/// When the `places` largest of counts[1..m] are known without sorting:
/// true when places <= 16 and either their smallest value, `threshold`, is
/// held by exactly `places` diagonals, or it is 0 or less (then the
/// diagonals above 0 are all among them).  False leaves the question to
/// sort_top_diagonals.
bool top_count_without_sort(const int* counts, int m, int places, int& threshold);

/// Adds count `c` to top[0..held), the largest counts met so far in
/// ascending order, keeping at most `places` of them.
inline void keep_largest(int* top, int& held, int places, int c) {
    if (held == places) {
        if (c <= top[0]) return;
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

/// The ways to a pair's matches (see above).  `best` is the fastest way the
/// processor runs.
enum class KtupleKernel { index, scalar, avx2, avx512, best };

/// True when the processor can run `kernel` (index, scalar and best always).
bool ktuple_kernel_available(KtupleKernel kernel);

/// The fastest way this processor runs: avx512, avx2, else the index (the
/// scalar byte pass is slower than the index and serves as a reference).
KtupleKernel best_ktuple_kernel();

/// top_count_without_sort for a kernel (avx512 a vector of counts at a
/// time, the others the plain one): the same answer and threshold.
bool top_count_without_sort(KtupleKernel kernel, const int* counts, int m, int places, int& threshold);

/// sort_top_diagonals for a kernel (avx512 partitions long ranges a vector
/// at a time, the others run the plain one): the same places and exchanges,
/// so the same arrays.  `work` holds 2 * m + 64 ints.
void sort_top_diagonals(KtupleKernel kernel, int* counts, int* index, int m, int from, int* work);

/// Residue codes below this fit the byte passes: 254 and 255 mark residues
/// that make no valid tuple in the first and second sequence.
constexpr int BYTE_GROUPS = 254;
/// Bytes of padding after each sequence's byte codes, so that a vector may
/// read past the last position.
constexpr int BYTE_PAD = 64;

/// Which pairs take their matches from the tuple lists of TupleCodes:
/// `choose` those with few matches for their cells (every pair when no byte
/// pass runs), `always` every pair, `never` none; lists are used only where
/// TupleCodes holds them.
enum class TupleLists { choose, always, never };

/// A pair takes the lists (under TupleLists::choose, with a byte pass to run
/// instead) when the most matches it can have, sqrt(S1 S2) for S a
/// sequence's TupleCodes::self_matches, times this are at most its cells
/// (tuples of the first sequence times tuples of the second), and the
/// aligner has room for them.
constexpr std::int64_t LIST_MATCH_COST = 24;

/// The tuple codes of a set of sequences, numbered densely: position p of
/// sequence s holds the number of the code of its tuple (0..groups-1), or
/// -1 when the tuple is not valid (a code outside 0..n).  Equal numbers mean
/// equal tuples.  With k of 1 or 2 and at most BYTE_GROUPS codes 0..n the
/// residue codes are also kept in bytes.  Where the tables fit (groups + 2
/// ints per sequence, at most 8 per position of the set or 2^18 in all), each
/// sequence's tuple lists are kept too: the positions of each number,
/// highest first.
class TupleCodes {
public:
    /// Codes of sequences 1..count of `residues` (positions 1..lengths[s]),
    /// made on up to `threads` threads.
    void build(const std::vector<std::vector<ResidueCode>>& residues, const std::vector<int>& lengths, int count,
               int ktuple, int alphabet_count, int threads = 1);
    /// Codes of positions 1..length-k+1 of sequence s (pointer to position 0).
    const int* codes(int s) const { return codes_.data() + start_[static_cast<std::size_t>(s)]; }
    /// Distinct valid tuples seen.
    int groups() const { return groups_; }
    /// Whether the byte codes below are kept.
    bool has_bytes() const { return !row_bytes_.empty(); }
    /// Byte codes of sequence s as the first of a pair: positions
    /// 1..length, 254 where the residue is outside 0..n, then BYTE_PAD bytes
    /// of 254 (pointer to position 0).
    const unsigned char* row_bytes(int s) const { return row_bytes_.data() + byte_start_[static_cast<std::size_t>(s)]; }
    /// The same as the second of a pair: 255 where the residue is outside 0..n.
    const unsigned char* column_bytes(int s) const {
        return column_bytes_.data() + byte_start_[static_cast<std::size_t>(s)];
    }
    /// Whether the tuple lists below are kept.
    bool has_lists() const { return !list_bounds_.empty(); }
    /// Bounds of sequence s's lists: number t (-1 included, whose list is
    /// empty) has its positions at list_positions(s)[b[t] .. b[t + 1]) for
    /// b the pointer returned, highest first.
    const int* list_bounds(int s) const {
        return list_bounds_.data() + static_cast<std::size_t>(s) * (static_cast<std::size_t>(groups_) + 2) + 1;
    }
    /// The positions of sequence s's lists.
    const int* list_positions(int s) const { return list_positions_.data() + start_[static_cast<std::size_t>(s)]; }
    /// With the lists: the sum over tuple numbers of the square of the
    /// length of sequence s's list (its matches against itself).
    std::int64_t self_matches(int s) const { return self_matches_[static_cast<std::size_t>(s)]; }

private:
    std::vector<int> codes_;
    std::vector<std::size_t> start_;
    std::vector<unsigned char> row_bytes_, column_bytes_;
    std::vector<std::size_t> byte_start_;
    std::vector<int> list_bounds_, list_positions_;
    std::vector<std::int64_t> self_matches_;
    int groups_ = 0;
};

/// One tuple match: positions of the tuple in the first and second sequence.
struct KtupleMatch {
    int pos1, pos2;
};

/// Up to 64 marked diagonals top-63..top: bit b of `marks` set when
/// diagonal top - b is marked, bit b of `low_marks` when top - 63 + b is.
struct MatchWindow {
    int top;
    std::uint64_t marks, low_marks;
};

/// Match counts of the k-tuples (k = `ktuple`, 1 or 2) on diagonals 1..m
/// (m = n1 + n2 - 1) of a pair in bytes, into counts[1..m].  `row` is the
/// first sequence's row_bytes (tuples 1..last1, n1 positions), `column` its
/// partner's codes at positions 1..n2 of a copy that holds 255 for
/// n1 + BYTE_PAD positions on either side (tuples 1..last2).  `kernel` is
/// scalar, avx2 or avx512.
void count_diagonals(KtupleKernel kernel, int ktuple, const unsigned char* row, int last1,
                     const unsigned char* column, int n2, int last2, int m, int* counts);

/// The matches of the pair on the marked diagonals, as the chaining meets
/// them: ascending pos1, and for one pos1 the positions of the second
/// sequence highest first.  `windows` (ascending top, disjoint) hold the
/// marked diagonals; `column` holds 255 for n1 + BYTE_PAD positions on either
/// side of 1..n2.  At most `limit` matches are written to `out`, which has
/// room for limit + 4; returns how many.  The avx512 pass reads the second
/// sequence mirrored in `room` by mirror_column.
int collect_matches(KtupleKernel kernel, int ktuple, const unsigned char* row, int last1,
                    const unsigned char* column, int n2, const MatchWindow* windows, int window_count, int limit,
                    KtupleMatch* out, const unsigned char* room);

/// The second sequence of a pair (`column`, as for collect_matches) mirrored
/// into `room`, n2 + 2 * (last1 + BYTE_PAD) + 128 bytes: place y, at
/// room + last1 + BYTE_PAD + 2 + y, holds position n2 + 1 - y, and 255 lies
/// for last1 + BYTE_PAD + 2 places on either side of 1..n2.  Best made well
/// before collect_matches reads it: loads that meet stores still in flight
/// wait for them.
void mirror_column(KtupleKernel kernel, const unsigned char* column, int n2, int last1, unsigned char* room);

/// The diagonals d of 1..m with counts[d] >= least, ascending, into `out`
/// (room for m + 16); returns how many.  `kernel` picks the pass (avx512 a
/// vector of counts at a time, the others one by one).
int diagonals_at_least(KtupleKernel kernel, const int* counts, int m, int least, int* out);

/// One entry of a pair's match list, numbered from 1 in the order made.
struct KtupleEntry {
    int score, pos1, pos2;
};

/// Chains `matches[0..count)` (in the order collect_matches gives) by
/// scores alone, which is exact when `settings.pairgap` is at least 1: each
/// match makes entry 1, 2, ... of `entries` (entry 0 is work room) scoring
/// the larger of its diagonal's extension and the highest compatible score
/// + k - pairgap.
/// `last_entry` (per diagonal) must be 0 on every diagonal of the matches;
/// with k = 1 it ends holding each diagonal's last score, not its entry
/// number, and `entries` is left alone (single tuples need only those).
/// `best` is work room of 2 * n2 + 4 * BYTE_PAD ints aligned to 64 bytes.
/// Returns the best score (0 without entries); `partial` is set when the
/// entry counter reaches settings.entry_limit.  `kernel` picks the pass that
/// raises the prefix maxima (scalar, avx2 or avx512).
int chain_by_scores(KtupleKernel kernel, const KtupleSettings& settings, const KtupleMatch* matches, int count,
                    int n2, KtupleEntry* entries, int* last_entry, int* best, bool& partial);

/// The row chaining (chain_rows) holds the diagonals from the lowest marked
/// one up to this many, and takes sequences of up to ROW_CHAIN_LENGTH
/// positions (its scores and positions are 16-bit lanes).
constexpr int ROW_CHAIN_DIAGONALS = 256;
constexpr int ROW_CHAIN_LENGTH = 32000;

/// Whether chain_rows runs with `kernel` (avx512 where the processor has it).
bool chain_rows_available(KtupleKernel kernel);

/// A pair that takes the tuple lists is chained by rows too when its matches
/// on the marked diagonals, times this, are at least its rows times the
/// vectors of 32 diagonals a row takes; fewer go through the match list.
constexpr int ROW_CHAIN_MATCH_COST = 2;

/// The matches on the marked diagonals chained a row of the first sequence
/// at a time, every marked diagonal a lane of a vector: the same best score
/// and `partial` as chain_by_scores over the matches collect_matches gives
/// with limit max(settings.entry_limit, 1) (settings.pairgap at least 1).
/// Within a row no match is compatible with another, so a row's matches
/// are scored at once; the highest compatible score of diagonal low + g in
/// row i, over the entries with pos1 <= i - k and pos2 <= i - (low + g) +
/// n2 - k, is lane g of a vector that moves up one lane a row and takes the
/// row k behind's scores as maxima from the top lane down.
/// `marks` holds ceil(lanes / 64) words: bit b of word w set when diagonal
/// low + 64 w + b is marked; diagonal low is marked, none past
/// low + lanes - 1, lanes at most ROW_CHAIN_DIAGONALS.  `room` is made by
/// mirror_column; n1 and n2 at most ROW_CHAIN_LENGTH.
int chain_rows(KtupleKernel kernel, const KtupleSettings& settings, const unsigned char* row, int last1, int n2,
               int last2, int low, int lanes, const std::uint64_t* marks, const unsigned char* room, bool& partial);

/// Work area for aligning pairs with k-tuples; one per thread, reused.
class KtupleAligner {
public:
    /// Room for pairs of sequences of up to `longest` positions from
    /// `codes`; pairs run with `kernel` (a byte pass only when the codes have
    /// bytes and the processor runs it, else the index).
    void prepare(const KtupleSettings& settings, int longest, const TupleCodes& codes,
                 KtupleKernel kernel = KtupleKernel::best);
    /// The kernel pairs run with.
    KtupleKernel kernel() const { return kernel_; }

    /// Best chained tuple score of sequence s1 (n1 positions) against s2 (n2)
    /// of `codes`, 0 when no tuple matches.  `partial` is set when the match
    /// list filled up.
    int align(const TupleCodes& codes, int s1, int n1, int s2, int n2, bool& partial);

    /// Chains by the entries' keys (the best compatible entry itself) also
    /// where the highest compatible score is enough; for tests.
    void use_keyed_chain(bool keyed) { keyed_ = keyed; }
    /// Which pairs take the tuple lists (default choose); for tests and
    /// benchmarks.
    void use_tuple_lists(TupleLists lists) { lists_ = lists; }
    /// Whether the last pair aligned took the tuple lists.
    bool used_lists() const { return used_lists_; }
    /// Whether byte-pass pairs may be chained by rows (chain_rows, default
    /// true); for tests and benchmarks.
    void use_row_chain(bool rows) { rows_ = rows; }
    /// Whether the last pair aligned was chained by rows.
    bool used_row_chain() const { return used_rows_; }

private:
    // Entries ordered by score, then by number: the larger key is the one a
    // walk of the entries in descending score order, equal scores newest
    // first, meets first.
    static std::int64_t entry_key(int score, int entry) {
        return static_cast<std::int64_t>(score) * (std::int64_t{1} << 32) + entry;
    }
    static int key_entry(std::int64_t key) { return static_cast<int>(key & 0xffffffff); }

    int index_counts(const int* c1, int last1, const int* c2, int last2, int n2, int m);
    int index_matches(const int* c1, int last1, int n2, int limit);
    int align_by_lists(const TupleCodes& codes, const int* b, int s1, int last1, int s2, int n2, int m, int total,
                       bool& partial);
    void mark_top_diagonals(int m);
    const unsigned char* place_column(const TupleCodes& codes, int s2, int n1, int n2, int last1);
    int row_chain_lanes(int n1, int n2, int& low) const;
    int row_chain(const TupleCodes& codes, int s1, int last1, int n2, int last2, int low, int lanes, bool& partial);
    int chain(int found_count, int n2, bool& partial);
    int chain_scores(int found_count, int n2, bool& partial);
    int chain_matches(int found_count, int n2, bool& partial) {
        return s_.pairgap >= 1 && !keyed_ ? chain_scores(found_count, n2, partial) : chain(found_count, n2, partial);
    }

    KtupleSettings s_;
    KtupleKernel kernel_ = KtupleKernel::index;
    KtupleKernel raise_kernel_ = KtupleKernel::scalar;  // chain_by_scores's pass
    KtupleKernel top_kernel_ = KtupleKernel::index;     // top_count_without_sort's pass
    bool keyed_ = false;
    TupleLists lists_ = TupleLists::choose;
    bool used_lists_ = false;
    bool rows_ = true;
    bool used_rows_ = false;
    std::uint64_t row_marks_[ROW_CHAIN_DIAGONALS / 64] = {};  // chain_rows's marks
    // Tuple index of the second sequence: the positions of each tuple number
    // t, highest first, at positions_[first_[t] .. first_[t] + count_[t]).
    // count_ is 0 for every number outside a pair.
    std::vector<int> count_, first_, positions_;
    std::vector<int> counts_, index_, last_entry_;
    std::vector<int> sort_work_;  // sort_top_diagonals's work room
    std::vector<unsigned char> marks_;  // index pass: marked diagonals
    std::vector<int> marked_;           // index pass: positions of one tuple on marked diagonals
    std::vector<std::pair<int, int>> bands_;  // marked diagonals, from..to, ascending and disjoint
    std::vector<MatchWindow> windows_;  // byte passes: the same marks
    std::vector<unsigned char> column_; // byte passes: the second sequence between its paddings
    std::vector<unsigned char> match_room_;  // collect_matches's work room
    std::vector<KtupleMatch> matches_;
    std::vector<KtupleMatch> every_;    // lists: every match of a pair, in chaining order
    std::vector<int> near_bounds_;      // lists: a copy of the second sequence's bounds when small
    std::vector<KtupleEntry> entries_;
    std::vector<std::int64_t> best_by_pos2_;  // Fenwick tree of prefix maxima of keys over pos2, 0 for none
    std::vector<int> best_score_by_pos2_;     // prefix maxima of scores over pos2
};

}  // namespace veralin
