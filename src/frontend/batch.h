// Batch operations: complete alignment, guide tree only, alignment from a
// guide tree, sequences to profile, profile to profile, format conversion;
// and the tree operations dispatched from the command line.
//
// Each returns true when it completed and false when it stopped on an error
// (already reported); a batch run ends with status 0 or 1 accordingly.
#pragma once

#include <string>

#include "frontend/state.h"

namespace veralin {

/// Tree-use flags and guide tree file names set by the command line.
struct TreeRequests {
    std::string tree_name;        ///< plain alignments (`usetree` / `newtree`)
    std::string tree1_name;       ///< profile 1 (`usetree1` / `newtree1`)
    std::string tree2_name;       ///< profile 2 (`usetree2` / `newtree2`)
    bool use_tree = false;        ///< use existing tree
    bool new_tree_only = false;   ///< new tree only
    bool use_tree1 = false, use_tree2 = false;
    bool new_tree1 = false, new_tree2 = false;
};

/// Which sequences gap resetting covers.
enum class GapRange { all, profile1, profile2 };

/// With `reset_new_gaps` on removes GAP_ALIGN positions, with `reset_all_gaps`
/// on also GAP_INPUT ones, from the sequences of `range` (and a profile's
/// gap mask); nothing when neither switch is on.
void reset_gaps(Alignment& store, const Parameters& params, GapRange range);

/// Turns every GAP_ALIGN into GAP_INPUT in all sequences and both masks.
void convert_alignment_gaps(Alignment& store);

bool complete_alignment(ProcessState& state, TreeRequests& trees);
bool guide_tree_only(ProcessState& state, TreeRequests& trees);
bool align_from_tree(ProcessState& state, TreeRequests& trees);
bool sequences_to_profile(ProcessState& state, TreeRequests& trees);
bool profile_to_profile(ProcessState& state, TreeRequests& trees);
bool convert(ProcessState& state);
/// `tree`: neighbour-joining trees of the alignment.
bool phylogenetic_tree(ProcessState& state);
/// `bootstrap`: the bootstrap tree of the alignment.
bool bootstrap(ProcessState& state);

}  // namespace veralin
