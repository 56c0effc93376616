// Process-wide parameters and run-control flags, with the default of every one.
//
// The values are named after the command-line options that set them.  One
// instance lives in the process state (state.h); engines receive the values
// they need as explicit arguments so they can be tested alone.
#pragma once

#include <string>

namespace veralin {

/// Kind of a scoring matrix choice: the built-in identity matrix or a file.
enum class MatrixKind { identity = 1, file = 2 };

/// A matrix option's value: its kind and the name given ("id" or a file name).
struct MatrixChoice {
    MatrixKind kind = MatrixKind::identity;  ///< identity or a matrix file
    std::string name = "id";                 ///< "id" or the file name as given
    std::string user_file;                   ///< last matrix file loaded from a dialog ("" none)
};

enum class PairwiseScore { percent, absolute };    ///< `score`
enum class ProfileMode { profile, sequences };     ///< `profile` / `sequences`
enum class OutputOrder { input = 0, aligned = 1 }; ///< `outorder`

/// Every parameter of the program with its default.
struct Parameters {
    int alphabet = 1;            ///< characters per residue word, 1..6
    double gapopen = 1.0;        ///< multiple-alignment gap opening penalty
    double gapext = 0.05;        ///< multiple-alignment gap extension penalty
    double pwgapopen = 1.0;      ///< pairwise gap opening penalty (full alignment)
    double pwgapext = 0.1;       ///< pairwise gap extension penalty (full alignment)
    MatrixChoice matrix;         ///< multiple-alignment matrix
    MatrixChoice pwmatrix;       ///< pairwise matrix
    std::string chargapfile;     ///< user-defined gap penalty file name
    bool user_penalties = false; ///< user-defined penalties in use (editor only)
    bool negative = false;       ///< use negative matrix values
    int maxdiv = 40;             ///< delay divergent sequences below this percent identity
    int gapdist = 8;             ///< gap separation distance
    bool endgaps = false;        ///< end gap separation
    int ktuple = 1;              ///< k-tuple size (fast pairwise)
    int pairgap = 3;             ///< fast-pairwise gap penalty
    int topdiags = 5;            ///< number of top diagonals
    int window = 5;              ///< window size
    PairwiseScore score = PairwiseScore::percent;  ///< fast-pairwise score
    bool quicktree = false;      ///< fast pairwise alignments for the guide tree
    ProfileMode profile_mode = ProfileMode::profile;
    int seed = 111;              ///< bootstrap random number seed
    int bootstrap = 1000;        ///< number of bootstrap trials
    int bootlabels = 1;          ///< bootstrap labels: 1 branch, 2 node
    bool tossgaps = false;       ///< exclude positions with gaps (trees)
    bool output_tree_nj = false;      ///< NJ report tree output
    bool output_tree_phylip = true;   ///< PHYLIP tree output
    bool output_tree_dist = false;    ///< distance matrix output
    bool output_veralin = true;  ///< VERALIN alignment output
    bool output_gcg = false;     ///< GCG/MSF alignment output
    bool output_gde = false;     ///< GDE alignment output
    bool output_pir = false;     ///< NBRF/PIR alignment output
    bool output_phylip = false;  ///< PHYLIP alignment output
    std::string outfile;         ///< alignment output file name; empty: derived
    OutputOrder outorder = OutputOrder::aligned;
    bool output_upper = false;   ///< `case`: GDE output in upper case
    bool seqnos = false;         ///< sequence numbers in VERALIN output
    int outlen = 50;             ///< VERALIN output line width
    int debug = 0;               ///< debug level
    bool use_mask1 = true;       ///< use profile 1 gap penalty mask (editor only)
    bool use_mask2 = true;       ///< use profile 2 gap penalty mask (editor only)
    int mask_output_mode = 0;    ///< 0 structure, 1 mask, 2 both, 3 none (editor only)
    bool reset_new_gaps = false; ///< remove alignment gaps before aligning (editor only)
    bool reset_all_gaps = false; ///< remove all gaps before aligning (editor only)
    bool save_log = false;       ///< write log files (editor only)
    int log_min_sequences = 0;   ///< minimum group size for log group lines (editor only)
    bool parameter_output = false; ///< write the parameter file (editor only)
};

/// Run-control state set before anything else runs.
struct RunControl {
    bool interactive = true;     ///< false: batch mode (`batch`)
};

}  // namespace veralin
