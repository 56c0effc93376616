// The profile alignment engine: one alignment step.  Two groups of
// sequences become weighted profiles with position-specific gap penalties,
// the recursion aligns the profiles, and the sequences of both groups are
// rewritten with the new gap columns (GAP_ALIGN); columns already aligned
// within a group stay together.
//
// Contents: AlignSettings, ProfileScoreWork, AlignStepWork, CountKernel; profile1_scores,
// profile2_scores; row_residues, most_residues;
// align_profiles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "align/profile_recursion.h"
#include "base/params.h"
#include "scoring/gap_penalties.h"
#include "scoring/matrices.h"
#include "sequences/store.h"

namespace veralin {

/// Settings of an alignment run that are not command-line parameters.
struct AlignSettings {
    bool interactive = false;        ///< editor: questions are asked (divergent guide trees)
    bool end_gap_penalties = false;  ///< gaps at the sequence ends pay penalties (range realignment)
    std::FILE* log = nullptr;        ///< open alignment-stage log for group lines (with `save_log`), or none
    int threads = 1;                 ///< worker threads for the stages that split their work
    /// Work of a step (profile cells, or rows x columns) below which it stays
    /// on one thread: starting threads costs more than small work gains.
    /// Passes over a step's rows give each thread at least this many
    /// positions.  The results never depend on it.
    long long parallel_cells = 1 << 17;
};

/// Work space of the profile scores, kept between calls.
struct ProfileScoreWork {
    std::vector<std::int64_t> counts;  ///< per worker: code counts of a block of columns, then a row of sums
    std::vector<double> sums;          ///< per worker: a row of sums held as reals
    std::vector<double> matrix;        ///< the score matrix held as reals, row after row
};

/// Buffers of one alignment step, kept by a caller that runs many steps so
/// that their memory is reused.  They carry nothing from one step to the
/// next: a work object serves one step at a time (one per thread when
/// steps run concurrently), and any work object gives the same results.
struct AlignStepWork {
    std::vector<int> groups;             ///< 0, 1 or 2 per sequence, after the exchange
    std::vector<int> members[2];         ///< the sequences of profile 1 and 2, in order
    std::vector<ProfileRow> rows[2];     ///< their codes, viewed in the store
    std::vector<int> weights[2];         ///< their weights
    ScoreMatrix matrix;                  ///< the working score matrix
    Profile profile[2];                  ///< the two profiles
    ProfilePenalties penalties;          ///< the last profile's penalties and gap counts
    ProfileScoreWork scores;             ///< work space of the profile scores
    std::vector<int> runs[2];            ///< per profile: > 0 columns of its own, < 0 inserted gaps
};

/// The code that counts a group's codes for its profile: passing over the
/// GAP_ALIGN positions with the widest vectors the processor has (`best`)
/// or with plain code, or counting every position (`dense`, for groups
/// mostly of residues).  All give the same counts.
enum class CountKernel { best, plain, dense };

/// Scores of profile 1, rows 1..L of `out` (already reset to L rows of n+2
/// codes): per column the weighted average of the matrix rows of the codes
/// present, scaled by the column's share of residues; a column of gaps only
/// scores M[r][GAP_ALIGN] against every code r.
///   rows, weights: the group's sequences and their weights (same order);
///   gap_counts: per column, from profile_gap_penalties.
/// Blocks of columns run on up to `threads` worker threads; the scores do not
/// depend on their number, nor on `kernel`.
void profile1_scores(std::span<const ProfileRow> rows, std::span<const int> weights,
                     const std::vector<int>& gap_counts, const ScoreMatrix& matrix, int alphabet_count,
                     Profile& out, int threads = 1, CountKernel kernel = CountKernel::best);

/// Scores of profile 2, rows 1..L of `out`: 10 x the weighted frequency of
/// each code per column (all 0 when the weights sum to 0).  Threads as for
/// profile1_scores.
void profile2_scores(std::span<const ProfileRow> rows, std::span<const int> weights, int alphabet_count,
                     Profile& out, int threads = 1, CountKernel kernel = CountKernel::best);

/// residue_count of `row` (positions holding neither gap code), 32 codes at
/// a time where the processor can and `kernel` allows; the same count.
int row_residues(ProfileRow row, const Alphabet& alphabet, CountKernel kernel = CountKernel::best);

/// The first of `rows` with the most residues (0 when there are none);
/// `total`, when given, gets the residues of all of them.
std::size_t most_residues(std::span<const ProfileRow> rows, const Alphabet& alphabet,
                          CountKernel kernel = CountKernel::best, long long* total = nullptr);

/// Aligns the sequences of group 1 with those of group 2 and writes the
/// result into the store.
///   groups[s] (s = 1..nseqs): 1, 2, or 0 for a sequence not taking part;
///   aligned[s]: a sequence whose flag is 0 takes no part whatever its group.
/// The group with more sequences becomes profile 1 (the first on equal
/// counts); masks follow their groups.  Positions past the end of a sequence
/// shorter than its group's longest are read as GAP_ALIGN, so afterwards every
/// sequence of both groups has the new alignment length.
/// `params.user_penalties` is switched off when its file cannot be loaded.
/// Returns the alignment score / 100; 0 (nothing changed) when a group has
/// no taking part sequence; -1 when the working score matrix cannot be built
/// (reported by the build).
/// The store's sequences outside both groups are not touched, so steps on
/// disjoint groups may run at the same time, each with its own `work`;
/// shared by all steps are `params` (`user_penalties` may be switched off),
/// `store.max_seq_length` (set to L1 + L2 + 2) and the masks when a mask
/// kind is set.
/// `residues`, when given, holds residue_count of every sequence's row as
/// the store has it ([s], s = 1..nseqs): a caller running many steps keeps
/// them (a step only adds GAP_ALIGN, which leaves them as they are) so that
/// the rows are not counted again; the results are the same.
int align_profiles(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                   const std::vector<int>& groups, const std::vector<char>& aligned,
                   const AlignSettings& settings, AlignStepWork& work, const std::vector<int>* residues = nullptr);
/// The same with buffers of its own.
int align_profiles(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                   const std::vector<int>& groups, const std::vector<char>& aligned,
                   const AlignSettings& settings = {});

}  // namespace veralin
