// The k-tuple kernel of fast pairwise alignment: tuple codes of the
// sequences, the tuple index of the second sequence, match counts per
// diagonal, the diagonal sort whose tie order picks the top diagonals, the
// band marks and the chaining of matches.  The driver (fast_pairwise.cpp)
// does the messages, distances and threads.
//
// Contents: KtupleSettings, sort_diagonals, sort_top_diagonals,
// top_count_without_sort, TupleCodes,
// KtupleAligner.
#pragma once

#include <climits>
#include <cstdint>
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

/// When the `places` largest of counts[1..m] are known without sorting:
/// true when places <= 16 and either their smallest value, `threshold`, is
/// held by exactly `places` diagonals, or it is 0 or less (then the
/// diagonals above 0 are all among them).  False leaves the question to
/// sort_top_diagonals.
bool top_count_without_sort(const int* counts, int m, int places, int& threshold);

/// The tuple codes of a set of sequences, numbered densely: position p of
/// sequence s holds the number of the code of its tuple (0..groups-1), or
/// -1 when the tuple is not valid (a code outside 0..n).  Equal numbers mean
/// equal tuples.
class TupleCodes {
public:
    /// Codes of sequences 1..count of `residues` (positions 1..lengths[s]).
    void build(const std::vector<std::vector<ResidueCode>>& residues, const std::vector<int>& lengths, int count,
               int ktuple, int alphabet_count);
    /// Codes of positions 1..length-k+1 of sequence s (pointer to position 0).
    const int* codes(int s) const { return codes_.data() + start_[static_cast<std::size_t>(s)]; }
    /// Distinct valid tuples seen.
    int groups() const { return groups_; }

private:
    std::vector<int> codes_;
    std::vector<std::size_t> start_;
    int groups_ = 0;
};

/// Work area for aligning pairs with k-tuples; one per thread, reused.
class KtupleAligner {
public:
    /// Room for sequences of up to `longest` positions whose tuple numbers
    /// are below `groups`.
    void prepare(const KtupleSettings& settings, int longest, int groups);

    /// Best chained tuple score of the first sequence (n1 positions, tuple
    /// numbers c1[1..n1-k+1]) against the second (n2, c2), 0 when no tuple
    /// matches.  `partial` is set when the match list filled up.
    int align(const int* c1, int n1, const int* c2, int n2, bool& partial);

private:
    struct Entry {
        int score, pos1, pos2;
        int same_diagonal;  // the entry made before it on its diagonal
    };
    // Entries ordered by score, then by number: the larger key is the one a
    // walk of the entries in descending score order, equal scores newest
    // first, meets first.
    static constexpr std::int64_t NO_ENTRY = INT64_MIN;
    static std::int64_t entry_key(int score, int entry) {
        return static_cast<std::int64_t>(score) * (std::int64_t{1} << 32) + entry;
    }
    static int key_entry(std::int64_t key) { return static_cast<int>(key & 0xffffffff); }

    KtupleSettings s_;
    // Tuple index of the second sequence: the positions of each tuple number
    // t, highest first, at positions_[first_[t] .. first_[t] + count_[t]).
    // count_ is 0 for every number outside a pair.
    std::vector<int> count_, first_, positions_;
    std::vector<int> counts_, index_, last_entry_;
    std::vector<unsigned char> marks_;
    std::vector<int> marked_;  // positions of one tuple on marked diagonals
    std::vector<Entry> entries_;
    std::vector<std::int64_t> best_by_pos2_;  // Fenwick tree of prefix maxima over pos2
};

}  // namespace veralin
