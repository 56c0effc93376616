// The profile alignment recursion: global alignment of two profiles with
// position-specific affine gap penalties in memory linear in their lengths
// (forward and reverse half passes meeting at the middle row, then divide and
// conquer), producing an alignment path and its score.
//
// Contents: Profile, SparseRows, AlignmentPath, RecursionKernel,
// RecursionRows, RecursionWork; build_pscore_table, pscore,
// profile_recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace veralin {

/// One profile as the recursion reads it.  Rows 0..length+1: row c (c >= 1)
/// is alignment column c, row 0 lies before the first column.  Each row has
/// `width` scores (codes 0..n+1), an opening and an extension penalty.
struct Profile {
    int length = 0;                ///< L: the number of columns
    int width = 0;                 ///< scores per row: alphabet count + 2
    std::vector<int> scores;       ///< (length+2) x width, row after row
    std::vector<int> open;         ///< opening penalty per row
    std::vector<int> ext;          ///< extension penalty per row

    /// Rows 0..length+1 of `width` zero scores and zero penalties.
    void reset(int length, int width);
    int* row(int r) { return scores.data() + static_cast<std::size_t>(r) * width; }
    const int* row(int r) const { return scores.data() + static_cast<std::size_t>(r) * width; }
};

/// The non-zero scores of every row of a profile: row r's entries are
/// code/value[start[r] .. start[r+1]-1]; a row without any holds one entry of
/// value 0, so every row has a first entry.  A column of profile 2 holds few
/// distinct codes, so pscore runs over these instead of the full rows.
struct SparseRows {
    std::vector<int> start, code, value;
    void build(const Profile& profile);
};

/// An alignment path: 0 the next rows of both profiles are aligned, k > 0 the
/// next k rows of profile 2 face gaps, k < 0 the next -k rows of profile 1
/// face gaps.  Consecutive deletions merge into one entry, and an insertion
/// recorded right after a deletion is placed before it.
struct AlignmentPath {
    std::vector<int> entries;  ///< the entries in order
    int last_sign = 0;         ///< sign of the last entry recorded

    void clear() { entries.clear(); last_sign = 0; }
    void insert(int k);
    void remove(int k);  ///< delete(k): k rows of profile 1 against gaps
    void match();
};

/// The code that forms the pscore table and runs the half passes over it:
/// the widest vectors the processor has (`best`), AVX2, or plain code.  All
/// give the same results.
enum class RecursionKernel { best, avx2, plain };

/// Whether this processor can run `kernel`.
bool recursion_kernel_available(RecursionKernel kernel);

/// The work rows of one running segment, sized for profile 2: the forward
/// half's HH and DD, the reverse half's RR, SS and GS, each half's pscores
/// of the current row and its vector bands' skewed pscores and column terms.
struct RecursionRows {
    std::vector<std::int32_t> HH, DD, RR, SS, GS;
    std::vector<std::int32_t> PS, PS_reverse;
    std::vector<std::int32_t> forward_band, reverse_band;

    explicit RecursionRows(int L2);
};

/// Everything one top-level recursion reads and writes.  The work rows are
/// sized once for profile 2 and reused by every inner call; the profiles
/// must not change while it lives.  Two parts of a split run at once get
/// rows of their own from `spare_rows`.
struct RecursionWork {
    RecursionWork(const Profile& p1, const Profile& p2, bool end_gap_penalties, int debug);

    const Profile& p1;
    const Profile& p2;
    bool end_gap_penalties;  ///< gaps at the profile ends pay their penalties
    int debug;               ///< 3 and above: a trace line per call
    SparseRows p2_nonzero;   ///< profile 2's non-zero scores
    bool p2_single = false;  ///< every row of p2_nonzero has one entry: vector bands form their pscores, no table
    RecursionRows rows;      ///< the rows of the top-level call and of the first part of each split
    int threads = 1;  ///< 2 or more: the table, the halves and the parts of large segments are shared out (same results)
    long long parallel_cells = 1 << 17;  ///< the least cells of a segment whose halves, and whose parts, run concurrently
    std::size_t table_limit = std::size_t{64} << 20;  ///< the most bytes of the pscore table; beyond, pscores are formed row by row
    std::vector<std::int32_t> table;  ///< pscore(i, j) at (i-1) x L2 + (j-1), when built
    bool table_built = false;         ///< the table holds every pscore of the two profiles
    RecursionKernel kernel = RecursionKernel::best;  ///< the code that forms the table and runs the passes
    std::vector<std::unique_ptr<RecursionRows>> spare_rows;  ///< rows free for a concurrent part
    std::mutex spare_lock;                                    ///< guards spare_rows
    AlignmentPath path;
};

/// Fills work.table with every pscore of the two profiles on work.threads
/// workers, when it fits work.table_limit (else leaves it unbuilt).
/// profile_recursion calls it; the results are the same either way.
void build_pscore_table(RecursionWork& work);

/// (Σ over codes r of P1[i].s[r] × P2[j].s[r]) / 10.
int pscore(const Profile& p1, int i, const Profile& p2, int j);

/// Aligns profile-1 rows A+1..A+M with profile-2 rows B+1..B+N, appending
/// the path of this segment to work.path, and returns the segment's score.
/// tb / te: a gap at the start / end of the segment pays its opening penalty.
/// The top-level call is profile_recursion(work, 0, 0, L1, L2, tb, te) on a
/// cleared path.  The first call builds the pscore table when it fits,
/// unless the vector bands form their pscores (`p2_single`).
int profile_recursion(RecursionWork& work, int A, int B, int M, int N, bool tb, bool te);

}  // namespace veralin
