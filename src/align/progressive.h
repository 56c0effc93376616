// The alignment drivers: which sequences are aligned with which, step by
// step, each step run by the profile engine (align_profiles).
//   progressive_alignment: the groups of the guide tree, divergent sequences
//     (closest identity not above `maxdiv`) held back and added one by one;
//   sequences_to_profile: the sequences after profile 1 added to it one at a
//     time, closest first;
//   initial_profile_alignment + profile_to_profile: profile 2 aligned to
//     profile 1 with equal weights, then with the profiles' tree weights;
//   check_divergence, alignment_score (percent_identity is in
//   sequences/store.h).
//
// Every driver reports through info() and writes its group lines to standard
// output in batch mode and to the log (AlignSettings::log with `save_log`).
// After the divergence check `distance_matrix` holds percent identities.
//
// Contents: check_divergence, progressive_alignment, sequences_to_profile,
// initial_profile_alignment, profile_to_profile, alignment_score,
// score_total_by_pairs, score_total_by_columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "align/profile_align.h"
#include "trees/guide_tree.h"

namespace veralin {

/// Refuses or questions a guide tree (held in `tree`, read for sequences
/// 1..count) whose tree distances exceed 1.1: in the editor the pairs are
/// listed and the user asked "Continue "; in batch mode the run goes on
/// silently.  Then every distance_matrix entry between sequences 1..count
/// becomes 100 - 100 x their tree distance (capped to 0.01..1.0), the
/// diagonal 0.  Returns false when the user declines.
bool check_divergence(Alignment& store, const GuideTree& tree, int count, bool interactive);

/// Progressive multiple alignment of all sequences along the guide tree in
/// `tree_file` (`distance_matrix` holds the pairwise distances).  Returns
/// nseqs on success, 0 when the guide tree or the divergence check refuses,
/// -1 when a step fails.
int progressive_alignment(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                          const std::string& tree_file, const AlignSettings& settings = {});

/// Adds sequences profile1_nseqs+1..nseqs to profile 1 one at a time, the
/// closest to the aligned ones first, weighted from the guide tree in
/// `tree_file` (over all sequences).  Returns nseqs on success, 0 when the
/// tree or the divergence check refuses, -1 when a step fails.
int sequences_to_profile(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                         const std::string& tree_file, const AlignSettings& settings = {});

/// Profile 2 aligned to profile 1 with equal weights; then distance_matrix
/// holds the percent-identity distances of the result.  Returns nseqs, or
/// -1 when the step fails.
int initial_profile_alignment(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                              const AlignSettings& settings = {});

/// Profile 2 aligned to profile 1 with weights from each profile's guide tree
/// (`tree_file1` for sequences 1..profile1_nseqs, `tree_file2` for the rest;
/// not read for a profile of one sequence).  Returns nseqs, 0 when a tree
/// cannot be read, -1 when the step fails.
int profile_to_profile(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                       const std::string& tree_file1, const std::string& tree_file2,
                       const AlignSettings& settings = {});

/// The alignment score of the whole alignment (identity matrix, gap openings
/// charged `gapopen`): reported as "Alignment Score %d" and returned.
int alignment_score(const Alignment& store, const Parameters& params, int threads = 1);

/// The score's total before its division, two ways: the matrix entries of
/// every pair j < i over the columns where both have residues, less
/// 100 x `gapopen` per gap opening between them, truncated after every pair.
/// `matrix` is indexed by residue codes; `gapopen` is the charge as a double
/// formed from its float.  score_total_by_pairs goes pair by pair;
/// score_total_by_columns counts each column at once and gives the same
/// total, or nothing when it cannot be sure to (a fractional 100 x `gapopen`,
/// a matrix that is not symmetric, totals that could round or reach the
/// held limits); alignment_score then takes the pairs.
std::int64_t score_total_by_pairs(const Alignment& store, const ScoreMatrix& matrix, double gapopen, int threads);
std::optional<std::int64_t> score_total_by_columns(const Alignment& store, const ScoreMatrix& matrix,
                                                   double gapopen, int threads);

}  // namespace veralin
