// Pairwise distances for the guide tree: the fast k-tuple method and the full
// dynamic-programming alignment of every pair of sequences.
//
// Both drivers fill `store.distance_matrix`[i][j] and [j][i] for the pairs
//   i = first+1 .. last,  j = max(start+2, i+1) .. count   (sequences from 1),
// so (0, nseqs, 0, nseqs) compares all pairs and start = profile1_nseqs - 1
// compares only the sequences after profile 1 with everything before them.
// Pairs run on `threads` worker threads; the distances and the messages ("Sequences (...)" lines
// through info(), debug lines through print()) come out exactly as in a serial
// run, in pair order, whatever the number of threads.
//
// Contents: fast_pairwise_distances, full_pairwise_distances,
// pairwise_gap_open, pairwise_gap_extend.
#pragma once

#include "base/params.h"
#include "scoring/matrices.h"
#include "sequences/store.h"

namespace veralin {

/// k-tuple distances (`ktuple`, `window`, `topdiags`, `pairgap`, `score` of
/// `params`).  Writes "\n\n" first, then one line per pair: "Sequences (%d:%d)
/// Aligned. Score: %lg" or "Sequences (%d:%d) Not Aligned".  Returns 1.
int fast_pairwise_distances(Alignment& store, const Parameters& params, int first, int last, int start,
                            int count, int threads = 1);

/// Full-alignment distances: each pair is aligned locally with affine gaps
/// (`pwgapopen`, `pwgapext`) using the pairwise slot of `matrices` built at
/// scale 100 keeping negatives; the distance is (100 - percent identity) / 100.
/// One line per pair: "Sequences (%4d:%4d) %%id:  %3d   Score:  %6d   Len:
/// %6d".  With `debug` >= 2 also the matrix name, each pair's penalties and
/// path.  Returns 1, or -1 when the score matrix cannot be built or a sequence
/// holds a code outside the alphabet (nothing is computed then).
int full_pairwise_distances(Alignment& store, const Parameters& params, const MatrixSlots& matrices, int first,
                            int last, int start, int count, int threads = 1);

/// Largest gap opening and extension the full alignment uses: beyond them the
/// 32-bit cell arithmetic could overflow.
constexpr int MAX_PAIRWISE_GAP_OPEN = 1 << 26;
constexpr int MAX_PAIRWISE_GAP_EXTEND = 1 << 16;

/// Gap opening for a pair whose shorter sequence has `shorter` positions:
/// trunc((ln shorter + pwgapopen) x 2 x P) with P the average mismatch
/// penalty when P > 0, else with 100 in place of P; held to
/// 0..MAX_PAIRWISE_GAP_OPEN.
int pairwise_gap_open(int shorter, double pwgapopen, int mismatch_penalty);

/// Gap extension: trunc(100 x pwgapext), in single precision (0.1 gives 10);
/// held to 0..MAX_PAIRWISE_GAP_EXTEND.
int pairwise_gap_extend(double pwgapext);

}  // namespace veralin
