// The gap penalty model: base gap penalties of an alignment step, the
// position-specific penalties of one profile (gaps already present, gap
// separation distance, residue factors, gap penalty masks, end rows) and the
// user-defined residue penalty file.
//
// Contents: ProfileRow, BaseGapPenalties, ProfilePenalties; residue_count,
// base_gap_penalties, profile_gap_penalties; check_penalty_file,
// load_residue_penalties.
//
// Sequences of a profile are given as rows of residue codes, column c at
// index c.  A row shorter than the profile is read as GAP_ALIGN past its end,
// so every position of the profile is a gap or a residue of some row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/params.h"
#include "sequences/store.h"

namespace veralin {

/// One sequence of a profile: its codes, column 0 first.
using ProfileRow = std::span<const ResidueCode>;

/// The gap opening and extension penalties of the two profiles of a step.
struct BaseGapPenalties {
    int go1 = 0;  ///< profile 1 opening
    int ge1 = 0;  ///< profile 1 extension
    int go2 = 0;  ///< profile 2 opening
    int ge2 = 0;  ///< profile 2 extension
};

/// The position-specific penalties of one profile of length L.
struct ProfilePenalties {
    std::vector<int> gap_counts;     ///< columns 0..L-1: sequences with a gap there
    std::vector<int> gap_positions;  ///< columns 0..L-1: count, 0, or -d near a gapped column
    std::vector<int> open;           ///< rows 0..L+1 (row c+1 is column c; row L+1 is 0)
    std::vector<int> ext;            ///< rows 0..L+1
};

/// Positions of `row` holding neither GAP_ALIGN nor GAP_INPUT.
int residue_count(ProfileRow row, const Alphabet& alphabet);

/// Largest opening and extension penalty a profile column is given: beyond
/// them the recursion's 32-bit cell sums could overflow.  No alignment can
/// pay a gap this dear anyway.
constexpr int MAX_GAP_OPEN = 1 << 24;
constexpr int MAX_GAP_EXTEND = 1 << 14;

/// Base penalties of one step from the largest residue counts of the two
/// groups, `gapopen`, `gapext`, `negative` and the average mismatch penalty
/// of the working score matrix just built (`mismatch_penalty`).  The group
/// with more residues gets its penalties scaled by the log of the length
/// ratio.  Debug lines as the `debug` level asks.  Every value is held to
/// 0..MAX_GAP_OPEN (openings) or 0..MAX_GAP_EXTEND (extensions).  Blocks
/// of rows are counted on up to `threads` workers; the result does not
/// depend on their number.
BaseGapPenalties base_gap_penalties(std::span<const ProfileRow> group1, std::span<const ProfileRow> group2,
                                    const Alphabet& alphabet, const Parameters& params,
                                    int mismatch_penalty, int threads = 1);

/// Opening and extension penalties for rows 0..length of one profile, with
/// the gap counts they were derived from.
///   rows: the profile's sequences (shorter rows read as GAP_ALIGN past their end);
///   mask: the profile's gap penalty mask when it is in use, else nullptr;
///   go, ge: this profile's base penalties;
///   end_gap_penalties: gaps at the sequence ends are penalised.
/// With `params.user_penalties` on, the file `params.chargapfile` is loaded
/// for the residue factors; when that fails the switch is turned off (after
/// the load's warning) and the step goes on without them.  Blocks of rows
/// are counted on up to `threads` workers; the result does not depend on
/// their number.
void profile_gap_penalties(std::span<const ProfileRow> rows, int length, const Alphabet& alphabet,
                           const GapMask* mask, int go, int ge, Parameters& params,
                           bool end_gap_penalties, ProfilePenalties& out, int threads = 1);

/// The check made when `chargapfile` names a file: it must open and every
/// content line must be a word of `alphabet_size` characters and an integer.
/// Returns false after its error message.
bool check_penalty_file(const std::string& path, int alphabet_size);

/// Reads the residue penalty file into `table` (one value per residue code,
/// 0 for codes the file does not name).  On failure gives the warning,
/// leaves `table` as it was and returns false.
bool load_residue_penalties(const std::string& path, const Alphabet& alphabet, std::vector<int>& table);

}  // namespace veralin
