// The operations of the program, called by the command line and by the
// editor window: complete alignment, guide tree only, alignment from a guide
// tree, sequences to profile, profile to profile, format conversion, the
// phylogenetic tree and the bootstrap.
//
// Each returns true when it completed and false when it stopped on an error
// (already reported); a batch run ends with status 0 or 1 accordingly.
//
// The command line lets each operation open its own output files under names
// derived from the input file.  The editor opens them from its dialogs first
// and hands them over in OperationFiles (and the tree file names in
// TreeRequests, TreeFileNames or BootstrapFileNames):
//     AlignmentOutputs opened;   // from the dialog's output fields
//     OperationFiles files{&opened};
//     if (!complete_alignment(state, trees, files)) ...  // files not written stay open for the caller
#pragma once

#include <string>

#include "operations/output_files.h"
#include "operations/state.h"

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

/// What the editor hands an alignment operation.
struct OperationFiles {
    /// Alignment outputs the editor opened (written and closed by the
    /// operation when it completes); nullptr: the operation opens them itself
    /// from derived names in batch mode, and writes none in interactive mode.
    AlignmentOutputs* outputs = nullptr;
    /// Gaps at the sequence ends pay penalties (realignment of a column range).
    bool end_gap_penalties = false;
};

bool complete_alignment(ProcessState& state, TreeRequests& trees, const OperationFiles& files = {});
bool guide_tree_only(ProcessState& state, TreeRequests& trees);
bool align_from_tree(ProcessState& state, TreeRequests& trees, const OperationFiles& files = {});
bool sequences_to_profile(ProcessState& state, TreeRequests& trees, const OperationFiles& files = {});
bool profile_to_profile(ProcessState& state, TreeRequests& trees, const OperationFiles& files = {});
bool convert(ProcessState& state);

/// Output names of the phylogenetic tree; an empty name is derived from the
/// sequence file name ("ph", "nj", "dst").
struct TreeFileNames {
    std::string phylip, nj, dist;
};
/// Output names of the bootstrap; empty: derived ("phb", "njb").
struct BootstrapFileNames {
    std::string phylip, report;
};

/// `tree`: neighbour-joining trees of the alignment, the files of the chosen
/// tree outputs.
bool phylogenetic_tree(ProcessState& state, const TreeFileNames& names = {});
/// `bootstrap`: the bootstrap tree of the alignment.
bool bootstrap(ProcessState& state, const BootstrapFileNames& names = {});

}  // namespace veralin
