// Vector versions of the row passes of the full pairwise DP kernel
// (pair_dp.cpp), eight 32-bit cells at a time along the second sequence in
// the striped layout, with the horizontal gap values carried across lanes
// afterwards.  They compute exactly the cell values of the scalar passes and
// pick the same cells, so the kernel's results do not depend on which runs.
// Used only where the processor has AVX2 (checked at run time) and the gap
// opening penalty is not negative.
//
// Contents: StripedWork, striped_available, striped_forward_pass,
// striped_reverse_pass, striped_forward_half, striped_reverse_half.
#pragma once

#include <vector>

#include "scoring/matrices.h"
#include "sequences/residue_words.h"

namespace veralin {

/// Cells per vector.
constexpr int STRIPED_LANES = 8;

/// Work arrays of the vector passes, grown on demand and reused.
struct StripedWork {
    std::vector<int> profile;  ///< per code in use, its scores in striped order
    std::vector<int> slot;     ///< each code's place in `profile`, -1 when not in use
    std::vector<int> used;     ///< the codes in use, in slot order
    std::vector<int> H, D, F;  ///< the current row's cells, vertical and horizontal gap values
    std::vector<int> columns;  ///< the second sequence's code in every striped place
    std::vector<int> column_codes;  ///< the distinct codes among `columns`
    std::vector<char> seen;    ///< marks while collecting column_codes
};

/// True when the vector passes can run on this processor.
bool striped_available();

// Each pass returns false, changing nothing it returns, when its values
// could come near the range of 32-bit cells (huge scores or penalties); the
// caller then runs the scalar loop.

/// Local forward pass over s1[1..n] x s2[1..m]: the best score and the first
/// cell (row by row) holding it, as the scalar forward pass.
bool striped_forward_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                          const ResidueCode* s2, int m, int go, int ge, int& maxscore, int& se1, int& se2);

/// Reverse pass from (se1, se2) until the best local score is met again, as
/// the scalar reverse pass: sets the start cell.
bool striped_reverse_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int se1, int se2, int maxscore, int go, int ge, int& sb1, int& sb2);

/// Forward half of a recursion step over rows A+1..A+midi and columns
/// B+1..B+N: fills CC[0..N] and DD[0..N] as the scalar loop does.
bool striped_forward_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int midi, int N, int tb, int go, int ge, int* CC, int* DD);

/// Reverse half over rows A+M..A+midi+1 and columns B+N..B+1: fills RR[0..N]
/// and SS[0..N] as the scalar loop does.
bool striped_reverse_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int M, int midi, int N, int te, int go, int ge, int* RR, int* SS);

}  // namespace veralin
