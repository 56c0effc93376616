// Vector versions of the row passes of the full pairwise DP kernel
// (pair_dp.cpp), several 32-bit cells at a time along the second sequence in
// the striped layout, with the horizontal gap values carried across lanes
// afterwards.  They compute exactly the cell values of the scalar passes and
// pick the same cells, so the kernel's results do not depend on which runs.
//
// Two kernels, chosen at run time from what the processor has:
//   avx2    8 lanes, score rows of the pass's codes filled in striped order;
//   avx512 16 lanes, scores looked up in registers from the matrix row of the
//          current residue (matrices of up to 32 codes; larger ones use the
//          avx2 kernel).
// A pair is prepared once (striped_prepare); it refuses, and the caller runs
// the scalar loops, when the pair's values could come near the range of
// 32-bit cells (huge scores or penalties) or a penalty is negative.
//
// Contents: PairKernel, pair_kernel_available, best_pair_kernel, StripedWork,
// KeptRows, striped_prepare, striped_forward_pass, striped_reverse_pass,
// striped_reverse_pass_rows, striped_pass_row, striped_forward_half,
// striped_reverse_half, Midpoint, striped_midpoint.
#pragma once

#include <vector>

#include "scoring/matrices.h"
#include "sequences/residue_words.h"

namespace veralin {

/// The kernels of the full pairwise alignment.  `best` is the fastest the
/// processor can run.
enum class PairKernel { scalar, avx2, avx512, best };

/// True when the processor can run `kernel` (scalar and best always).
bool pair_kernel_available(PairKernel kernel);

/// The fastest kernel this processor runs.
PairKernel best_pair_kernel();

/// Work arrays of the vector passes, grown on demand and reused, and the
/// choices made for the current pair.
struct StripedWork {
    PairKernel kernel = PairKernel::scalar;  ///< avx2 or avx512 once prepared
    int lanes = 8;                           ///< cells per vector of `kernel`
    std::vector<int> profile;  ///< avx2: per code in use, its scores in striped order
    std::vector<int> slot;     ///< avx2: each code's place in `profile`, -1 when not in use
    std::vector<int> used;     ///< avx2: the codes in use, in slot order
    std::vector<int> table;    ///< avx512: every matrix row padded to 32 entries
    std::vector<int> H, D, F;  ///< the current row's cells, vertical and horizontal gap values
    std::vector<int> best_row; ///< the row of a local pass holding its best cell so far
    std::vector<int> real8;    ///< avx2: per segment, all ones in the lanes holding real columns
    std::vector<int> next_row; ///< avx2: the row a local pass computes while the last one is read
    std::vector<int> lift;     ///< avx512: per segment s, s * ge in every lane (the rows' frame)
    std::vector<int> pass;              ///< rows kept by striped_reverse_pass_rows
    std::vector<int> pass_carry;        ///< avx512: their pending carries
    int pass_segments = 0;              ///< segments of those rows
    std::vector<int> columns;  ///< the second sequence's code in every striped place
    std::vector<unsigned short> real;  ///< avx512: per segment, the lanes holding real columns
    std::vector<char> seen;    ///< marks while collecting the codes of a pair
    std::vector<int> row_codes, column_codes;  ///< the distinct codes of each sequence
};

/// Rows of a half to keep on the way, for the recursion steps below that
/// start from the same corner.  A half over R rows keeps its state after r
/// rows (r < R) when slot[r] >= 0, at out + slot[r] * 2 * S * lanes: the row's
/// cells, then its vertical gap values, each S * lanes entries in the half's
/// own layout (column k, counted from the corner, at ((k - 1) % S) * lanes +
/// (k - 1) / S, where S = ceil(N / lanes)).  No slots: nothing is kept.
struct KeptRows {
    const int* slot = nullptr;  ///< per row count, its place in `out` or -1; null keeps nothing
    int* out = nullptr;         ///< room for every slot
};

/// Readies `w` for the pair s1[1..n] x s2[1..m] with kernel `wanted` (avx2 or
/// avx512; best picks).  Returns false when no vector pass may run for this
/// pair; the passes below may then not be called.  `bounded`: the caller has
/// found the pair's values inside the passes' range by the largest entry of
/// the whole matrix (local_ends_batch), which spares collecting its codes.
bool striped_prepare(StripedWork& w, PairKernel wanted, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                     const ResidueCode* s2, int m, int go, int ge, bool bounded = false);

// The passes run on the pair last prepared, over parts of it.

/// Local forward pass over s1[1..n] x s2[1..m]: the best score and the first
/// cell (row by row) holding it, as the scalar forward pass.
void striped_forward_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                          const ResidueCode* s2, int m, int go, int ge, int& maxscore, int& se1, int& se2);

/// Reverse pass from (se1, se2) until the best local score is met again, as
/// the scalar reverse pass: sets the start cell.
void striped_reverse_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int se1, int se2, int maxscore, int go, int ge, int& sb1, int& sb2);

/// The reverse pass as striped_reverse_pass, setting the same start cell,
/// with the boundary of the reverse half of the recursion step from the end
/// cell (se1, se2) with end cost 0, keeping all its rows for
/// striped_pass_row.  Runs with ge > 0 only; returns false (having set
/// nothing) otherwise, or when no cell reaches maxscore.
bool striped_reverse_pass_rows(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                               const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge, int& sb1,
                               int& sb2);

/// Row r (1..(se1 + 1) / 2, counted from se1) of the last
/// striped_reverse_pass_rows as the reverse half of the step from (se1, se2)
/// fills it over its N columns ending at se2: RR[0..N-1], SS[0..N-1] and
/// RR[N] = SS[N] = edge.
void striped_pass_row(const StripedWork& w, int r, int N, int edge, int ge, int* RR, int* SS);

/// Forward half of a recursion step over rows A+1..A+midi and columns
/// B+1..B+N: fills CC[0..N] and DD[0..N] as the scalar loop does, and keeps
/// the rows `keep` asks for (row counts from A).
void striped_forward_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int midi, int N, int tb, int go, int ge, int* CC, int* DD,
                          KeptRows keep = {});

/// Reverse half over rows A+M..A+midi+1 and columns B+N..B+1: fills RR[0..N]
/// and SS[0..N] as the scalar loop does, and keeps the rows `keep` asks for
/// (row counts from A+M).
void striped_reverse_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int M, int midi, int N, int te, int go, int ge, int* RR, int* SS,
                          KeptRows keep = {});

/// Where the best path of a recursion step crosses its middle row.
struct Midpoint {
    int score = 0;  ///< the step's score
    int column = 0; ///< the column of the crossing (0..N)
    int type = 1;   ///< 1 through a cell, 2 inside a vertical gap
};

/// The crossing picked from the four rows of the two halves (CC, DD, RR, SS
/// over 0..N) as the scalar scans pick it: the best CC + RR, at its first
/// column or the last one tying it where the forward path is no vertical gap
/// and the reverse one is; then a strictly better DD + SS + go at its last
/// column.  Needs the avx512 kernel (pair_kernel_available).
Midpoint striped_midpoint(const int* CC, const int* DD, const int* RR, const int* SS, int N, int go);

}  // namespace veralin
