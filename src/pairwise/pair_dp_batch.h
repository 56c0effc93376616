// The local passes of full pairwise alignment (the best local score, its end
// and its start) for up to sixteen pairs at once: one first sequence against
// sixteen second ones, one pair per lane of 32-bit cells (AVX-512).  Each
// lane runs the scalar passes' cells in their order and picks the same cells,
// so the ends are those PairAligner::align finds pair by pair.  Short pairs
// gain most: a pair's own passes pay per row and per pair for their set-up.
//
// Contents: LocalEnds, LOCAL_BATCH, LocalBatchWork, local_batch_available,
// local_ends_batch.
#pragma once

#include <vector>

#include "scoring/matrices.h"
#include "sequences/residue_words.h"

namespace veralin {

/// Ends of the best local alignment of a pair, as the local passes of
/// PairAligner::align find them.
struct LocalEnds {
    int max_score = 0;           ///< best local score (0: no residue pair scores above 0)
    int end1 = 0, end2 = 0;      ///< first cell, row by row, holding it; 0 when none
    int start1 = 0, start2 = 0;  ///< where the reverse pass meets it again; 0 when none
    bool operator==(const LocalEnds&) const = default;
};

/// The most pairs of one batch (the lanes of a vector).
constexpr int LOCAL_BATCH = 16;

/// Work arrays of local_ends_batch, grown on demand and reused.
struct LocalBatchWork {
    std::vector<int> columns;  ///< per column, the code of each lane's second sequence there
    std::vector<int> H, D;     ///< per column, each lane's cell and vertical gap value
};

/// True when the processor runs local_ends_batch.
bool local_batch_available();

/// The local passes of the pairs s1[1..n] x s2[k][1..m[k]], k < count <=
/// LOCAL_BATCH, with gap opening go[k] and extension ge, into out[k].
/// Returns false, having set nothing, when they may not run together: the
/// processor lacks the instructions, the matrix has more than 32 codes, a
/// penalty is negative, or a pair's values could come near the range of the
/// cells.  n and every m[k] are at least 1.
bool local_ends_batch(LocalBatchWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                      const ResidueCode* const* s2, const int* m, const int* go, int ge, int count, LocalEnds* out);

}  // namespace veralin
