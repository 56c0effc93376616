// The dynamic-programming kernel of full pairwise alignment: a local forward
// pass for the end of the best local alignment, a reverse pass for its start,
// and a linear-space divide-and-conquer global alignment between the two that
// records the alignment path.  Inputs in, score and path out; messages,
// distances and threads belong to the driver (full_pairwise.cpp).
//
// Contents: PairPath, PairAligner, scalar_forward_half, scalar_reverse_half,
// scalar_midpoint.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "pairwise/pair_dp_batch.h"
#include "pairwise/pair_dp_striped.h"
#include "scoring/matrices.h"
#include "sequences/residue_words.h"

namespace veralin {

/// Result of aligning one pair.
struct PairPath {
    int max_score = 0;       ///< best local score of the forward pass
    int score = 0;           ///< score of the recursion between start and end (replaces max_score)
    int start1 = 0, start2 = 0;  ///< first aligned positions (sb1, sb2); 0 when nothing aligned
    int end1 = 0, end2 = 0;      ///< last aligned positions (se1, se2); 0 when nothing aligned
    /// Path entries: 0 an aligned pair, k > 0 k positions of the second
    /// sequence against gaps, k < 0 -k positions of the first against gaps.
    std::span<const int> path;
    /// Path pointer after the recursion: entries + 1.
    int path_pointer() const { return static_cast<int>(path.size()) + 1; }
};

/// Work rows and path for aligning pairs; one per thread, reused for every
/// pair.  The arrays grow to the largest pair met and stay: after the first
/// pairs nothing is allocated per pair, and never per cell.
class PairAligner {
public:
    /// Room for sequences of up to `longest` positions.
    void reserve(int longest);

    /// Aligns s1[1..n] with s2[1..m] (codes index `matrix`, which must cover
    /// every code present) with gap opening `go` and extension `ge`.  When no
    /// residue pair scores above 0 there is no local alignment: the path is
    /// empty and the scores are 0.  The returned path stays valid until the
    /// next call.
    ///
    /// `ends`, when set, are the pair's local ends found beforehand by
    /// local_ends with this matrix and these penalties (which also bounded
    /// the pair's values for the vector passes): the local passes are not
    /// run again.
    PairPath align(const ResidueCode* s1, int n, const ResidueCode* s2, int m, const ScoreMatrix& matrix, int go,
                   int ge, const LocalEnds* ends = nullptr);

    /// The local ends of the pairs s1[1..n] x s2[k][1..m[k]] (k < count <=
    /// LOCAL_BATCH, n and m[k] at least 1) with openings go[k], all at once
    /// (local_ends_batch), for align to take.  Runs with kernel best or
    /// avx512 only; false, having set nothing, when the pairs may not run
    /// together (then align each without ends).  Either way the results are
    /// identical.
    bool local_ends(const ResidueCode* s1, int n, const ResidueCode* const* s2, const int* m,
                    const ScoreMatrix& matrix, const int* go, int ge, int count, LocalEnds* out);

    /// Score rows along the second sequence (a profile) are filled per pair
    /// when that is cheap; false always looks scores up by code.  Both give
    /// identical results (the choice exists for measuring).
    void use_profiles(bool on) { use_profiles_ = on; }
    /// The kernel of the vector passes (pair_dp_striped.h), used where a pass
    /// is long enough: `best` (the default) the fastest the processor has,
    /// `scalar` never any; one the processor lacks runs the scalar loops.
    /// Every choice gives identical results.
    void use_kernel(PairKernel kernel) { kernel_ = kernel; }
    /// A recursion step whose first (second) part starts from the same corner
    /// as the step above reads the forward (reverse) rows that step kept on
    /// its way instead of computing them again.  A half keeps rows only when
    /// they take at most `limit` entries; 0 always computes both halves.
    /// Every limit gives identical results.
    void keep_rows(std::size_t limit) { keep_limit_ = limit; }
    /// The default limit of keep_rows: the rows of pairs of up to about 1 800
    /// positions, and at most a few megabytes for all the steps of a pair of
    /// any length (one half of each kind per level of the recursion).
    static constexpr std::size_t KEEP_LIMIT = std::size_t{1} << 16;
    /// Recursion steps whose halves, each kept whole with its starting row,
    /// take at most SMALL_CELLS cells, and the steps under them, run a lean
    /// scalar form of the recursion (small_step); false runs every step the
    /// general way.  Both give identical results.
    void use_small_steps(bool on) { small_steps_ = on; }
    static constexpr int SMALL_CELLS = 125;
    /// Whether a step over M rows and N columns is small in that sense.
    static bool is_small_step(int M, int N) { return ((M + 1) / 2 + 1) * (N + 1) <= SMALL_CELLS; }
    /// Where the vector passes allow it, the reverse pass runs with the
    /// boundary of the first recursion step's reverse half and keeps its
    /// rows (striped_reverse_pass_rows), which then are the reverse halves
    /// of every step ending at the same corner with end cost 0; false
    /// always computes them.  Both give identical results.
    void reuse_reverse_pass(bool on) { reuse_pass_ = on; }
    /// The most entries the rows of such a reverse pass may take (two per
    /// cell of half its rows: pairs of up to about 700 positions).
    static constexpr std::size_t PASS_LIMIT = std::size_t{1} << 19;

private:
    // Rows a half kept for the steps below sharing its corner (KeptRows).
    struct Kept {
        int lanes = 1, S = 0;       // layout of the rows: see KeptRows
        std::vector<int> slot;      // per row count (0..longest), its place in `rows` or -1
        std::vector<int> marked;    // the row counts with a place
        std::vector<int> rows;      // kept rows, two arrays of S * lanes each
        bool has(int r) const { return r < static_cast<int>(slot.size()) && slot[r] >= 0; }
    };
    // Readies `kept` for a half over R rows and N columns in `lanes` lanes:
    // the rows any chain of steps below may ask for, where each step's part
    // at the corner has M or M - 1 rows and asks for `forward` ? M / 2 :
    // M - M / 2 of them; with `small`, none for the small steps.  Keeps
    // nothing when they would take more than `limit` entries.
    static KeptRows plan_kept(Kept& kept, int R, int N, int lanes, bool forward, std::size_t limit, bool small);
    // Row r of `kept` over N columns into C, D (forward: C[0..N] from the
    // corner; reverse: C[N..0]); `edge` is the value at the corner's column.
    static void take_kept(const Kept& kept, int r, int N, int edge, bool forward, int* C, int* D);

    // P: rows1_ point into the profile (indexed by position) instead of the
    // matrix (indexed by code).
    template <bool P> int forward_pass(int n, int m, int& se1, int& se2);
    template <bool P> int reverse_pass(int se1, int se2, int maxscore, int& sb1, int& sb2);
    template <bool P>
    int recurse(int A, int B, int M, int N, int tb, int te, int depth, const Kept* fwd, const Kept* rev);
    template <bool P> int edge_step(int A, int B, int M, int N, int tb, int te);
    // Rows of a half of a small step: row r at C + r * stride, D + r * stride.
    struct SmallRows {
        const int* C = nullptr;
        const int* D = nullptr;
        int stride = 0;
    };
    template <bool P> int small_step(int A, int B, int M, int N, int tb, int te, SmallRows fwd, SmallRows rev);
    bool small_step_fits(int M, int N) const { return small_steps_ && is_small_step(M, N); }
    int gapcost(int k, int t) const { return k <= 0 ? 0 : t + k * ge_; }
    void insert(int k);
    void remove(int k);
    void match();

    std::vector<int> HH_, DD_, RR_, SS_;   // work rows, 0..longest
    std::vector<const int*> rows1_;         // score row of each position of the first sequence
    std::vector<int> profile_;              // per code, its scores along the second sequence
    std::vector<int> path_;                 // entries from 1
    int ptr_ = 1;                           // next free path entry
    int last_sign_ = 0;                     // sign of the last entry written
    const ResidueCode* s1_ = nullptr;
    const ResidueCode* s2_ = nullptr;
    const ScoreMatrix* matrix_ = nullptr;
    StripedWork striped_;                   // work arrays of the vector passes
    LocalBatchWork batch_;                  // work arrays of local_ends
    std::vector<Kept> kept_fwd_, kept_rev_; // per recursion depth, rows kept by its fresh halves
    bool vectors_ = false;                  // vector passes allowed for this pair
    bool reuse_pass_ = true;                // see reuse_reverse_pass
    bool small_steps_ = true;               // see use_small_steps
    bool from_pass_ = false;                // the reverse pass's rows are in striped_
    int pass_end1_ = 0, pass_end2_ = 0;     // the cell they start from
    int go_ = 0, ge_ = 0;
    int longest_ = -1;
    bool use_profiles_ = true;
    std::size_t keep_limit_ = KEEP_LIMIT;
    PairKernel kernel_ = PairKernel::best;
};

/// The scalar halves of a recursion step, as the kernel runs them (for
/// checking the vector halves of pair_dp_striped.h): rows A+1..A+midi into
/// CC[0..N], DD[0..N], and rows A+M..A+midi+1 into RR[0..N], SS[0..N], over
/// second-sequence columns B+1..B+N.
void scalar_forward_half(const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2, int A, int B,
                         int midi, int N, int tb, int go, int ge, int* CC, int* DD);
void scalar_reverse_half(const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2, int A, int B,
                         int M, int midi, int N, int te, int go, int ge, int* RR, int* SS);

/// The crossing of a recursion step's middle row, as the kernel's scalar
/// scans pick it from the halves' rows over 0..N (for checking
/// striped_midpoint).
Midpoint scalar_midpoint(const int* CC, const int* DD, const int* RR, const int* SS, int N, int go);

}  // namespace veralin
