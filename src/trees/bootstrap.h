// Bootstrap of a neighbour-joining tree: how often each group of the tree of
// the real alignment (the standard tree) reappears in the trees of
// alignments whose columns are resampled with replacement.  The counts go
// into the bootstrap report (a diagram of the standard tree) and into the
// labels of its nested-parenthesis tree.
//
// Trials run on several threads.  Their column maps are drawn in trial order
// from the one generator, and the status lines of every trial are shown in
// trial order, so the files and the messages are those of a serial run.
//
// Contents: BootstrapOptions; trial_workers; check_bootstrap; SplitKeys,
// count_split_matches; write_bootstrap_diagram; bootstrap_tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sequences/store.h"
#include "trees/nj_tree.h"

namespace veralin {

struct BootstrapOptions {
    int trials = 1000;                       ///< resampled trees (`bootstrap`); 0 or less: none
    std::uint32_t seed = 111;                ///< generator seed (`seed`)
    TreeLabels labels = TreeLabels::branch;  ///< `bootlabels`: branch or node labels
    bool tossgaps = false;                   ///< leave out every column with a gap
    int threads = 1;                         ///< threads for the trials
};

/// Worker threads for the trials of a bootstrap over `nseqs` sequences: the
/// requested count, held to the trials, to `cores` (0: unknown) and to as
/// many as fit their work areas (a distance matrix and a join table each)
/// into a quarter of `memory` bytes (0: unknown); at least 1.
int trial_workers(int requested, int trials, int nseqs, unsigned cores, std::uint64_t memory);

/// Reports why no bootstrap can run and returns false: the refusals of
/// check_tree_alignment with at least four sequences, then "You must select
/// either veralin or phylip tree output format" when neither output is chosen.
bool check_bootstrap(const Alignment& store, bool report_chosen, bool phylip_chosen);

/// The splits of rows 1..n-3 of a join table, each as a bit set over the
/// items 1..n turned so that item 1 is outside: two rows give equal keys
/// exactly when their cells are all equal or all different (the same split
/// seen from either side).  Cells of those rows are 0 or 1.
class SplitKeys {
public:
    void assign(const JoinTable& table);
    int rows() const { return rows_; }
    /// The key of row r, 1 <= r <= rows().
    std::span<const std::uint64_t> key(int r) const {
        return {bits_.data() + static_cast<std::size_t>(r - 1) * words_, words_};
    }
private:
    int rows_ = 0;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> bits_;
};

/// For every row i of the standard tree adds to boot_totals[i] the number of
/// rows of the sample tree with the same split (boot_totals reaches n-3).
void count_split_matches(const SplitKeys& standard, const SplitKeys& sample, std::span<int> boot_totals);
void count_split_matches(const JoinTable& standard, const JoinTable& sample, std::span<int> boot_totals);

/// The diagram of the bootstrap report: for each row 1..n-3 of the standard
/// join table a line of '*' (cell 0) and '.' (cell 1) with its count when
/// above 0, then the final groups of row n-2 as digits.  Call it before the
/// tree text is written, which clears the table.
void write_bootstrap_diagram(const JoinTable& standard, std::span<const int> boot_totals, TreeSink& report);

/// Builds the standard tree of sequences 1..nseqs, runs options.trials
/// resampled trees and writes the chosen outputs: into `report` the distance
/// section, the joining report, the bootstrap heading, seed and trials, the
/// explanation and the diagram; into `phylip` the standard tree labelled
/// with the counts.  Uses store.distance_matrix as its work area.  Returns
/// false, writing nothing, when check_bootstrap refuses.
bool bootstrap_tree(Alignment& store, const BootstrapOptions& options, TreeSink* report, TreeSink* phylip);

}  // namespace veralin
