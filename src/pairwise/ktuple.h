// The k-tuple kernel of fast pairwise alignment: tuple index of the second
// sequence, match counts per diagonal, the diagonal sort whose tie order picks
// the top diagonals, the band marks and the chained match list.  The driver
// (fast_pairwise.cpp) does the messages, distances and threads.
//
// Contents: KtupleSettings, sort_diagonals, KtupleAligner.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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

/// Work area for aligning pairs with k-tuples; one per thread, reused.
class KtupleAligner {
public:
    /// Room for sequences of up to `longest` positions.
    void prepare(const KtupleSettings& settings, int longest);

    /// Best chained tuple score of s1[1..n1] against s2[1..n2] (0 when no
    /// tuple matches).  `partial` is set when the match list filled up.
    int align(const ResidueCode* s1, int n1, const ResidueCode* s2, int n2, bool& partial);

private:
    // Tuple code at position p (k codes from p), or -1 when a code is not 0..n.
    std::int64_t tuple_code(const ResidueCode* s, int p) const;
    int head(std::int64_t code) const;
    void set_head(std::int64_t code, int p);
    void clear_head(std::int64_t code);

    struct Entry {
        int score, pos1, pos2, predecessor, next;
    };

    KtupleSettings s_;
    std::vector<std::int64_t> powers_;            // (n+1)^t, t = 0..k-1
    std::int64_t code_space_ = 0;                 // (n+1)^k
    std::vector<int> head_flat_;                  // head table of the second sequence
    std::unordered_map<std::int64_t, int> head_map_;  // used instead when the code space is huge
    bool use_map_ = false;
    std::vector<int> prev_;                       // previous position with the same code
    std::vector<std::int64_t> codes2_;            // tuple code per position of the second sequence
    std::vector<int> counts_, index_, last_entry_;
    std::vector<unsigned char> marks_;
    std::vector<Entry> entries_;
};

}  // namespace veralin
