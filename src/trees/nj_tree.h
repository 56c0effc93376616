// Neighbour-joining and the tree text formats.
//
// build_nj_tree joins the items 1..n of a distance matrix into an unrooted
// tree (NjTree: the join table and the branch lengths), optionally writing
// the verbose NJ tree report.  write_tree_text writes that tree as nested-
// parenthesis text, write_distance_matrix writes the distance matrix file and
// write_guide_tree does both steps for the guide tree of an alignment.
//
// Item k of a tree stands for sequence first + k - 1 of the store; its name
// is store.seq_names[first + k - 1], written whole (store.name_width).
//
// Contents: TreeSink; JoinTable; NjTree; build_nj_tree; write_tree_text;
// write_distance_matrix; write_guide_tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "sequences/store.h"

namespace veralin {

/// Where report and tree text goes: an open file (not owned, not closed) or
/// a string the text is appended to.
class TreeSink {
public:
    explicit TreeSink(std::FILE* file) : file_(file) {}
    explicit TreeSink(std::string& text) : text_(&text) {}
    /// Appends `text` as it is.
    void write(std::string_view text);
    /// Appends printf-formatted text.
    void format(const char* format, ...) VERALIN_PRINTF(2, 3);
private:
    std::FILE* file_ = nullptr;
    std::string* text_ = nullptr;
};

/// The join table of one neighbour-joining run over n items: rows 1..n-2,
/// columns 1..n, one byte per cell (row and column 0 unused).
///   row c (1 <= c <= n-3): cell k is 1 if item k is in the cluster formed at
///                          cycle c, else 0;
///   row n-2:               cell k is 1, 2 or 3, the final group of item k.
/// write_tree_text clears cells as it writes, so a table serves one writing.
class JoinTable {
public:
    /// Rows 0..n-2 and columns 0..n, all 0 (storage is kept when it fits).
    void reset(int n);
    std::uint8_t& operator()(int row, int col) { return cells_[index(row, col)]; }
    std::uint8_t operator()(int row, int col) const { return cells_[index(row, col)]; }
    /// Cells 0..n of a row (cell 0 unused).
    std::span<std::uint8_t> row(int r) { return {cells_.data() + index(r, 0), width_}; }
    std::span<const std::uint8_t> row(int r) const { return {cells_.data() + index(r, 0), width_}; }
    /// Number of items n.
    int items() const { return static_cast<int>(width_) - 1; }
private:
    std::size_t index(int row, int col) const {
        return static_cast<std::size_t>(row) * width_ + static_cast<std::size_t>(col);
    }
    std::size_t width_ = 0;
    std::vector<std::uint8_t> cells_;
};

/// The result of one neighbour-joining run.
struct NjTree {
    int n = 0;                        ///< items joined (0: none built)
    JoinTable join_table;             ///< rows 1..n-2 (n >= 3 only)
    /// n >= 3: [1..n-3] branch of the first cluster joined at each cycle,
    ///         [n-2], [n-1], [n] the branches of the final groups 1, 2, 3.
    /// n == 2: [1] the distance of the two items.
    std::vector<double> left_branch;
    std::vector<double> right_branch; ///< [1..n-3] branch of the second cluster of each cycle
};

/// Joins items 1..n of `distance_matrix` (the caller fills the upper
/// triangle, i < j, at positions 1..n; the matrix must reach n) into `tree`.
/// Rows and columns 1..n of the matrix are the joining's working storage and
/// hold nothing useful afterwards (a caller that needs the distances must use
/// them first); every other cell is left as it was.  Safe to run on several
/// threads at once with different matrices and trees.
///
/// `report`: when not null the NJ tree report is written there (verbose);
/// when null nothing is written.  An information line "Building tree, cycle
/// %d joined %d sequences..." is shown at every cycle; the last one shows
/// `store_nseqs` (the number of sequences in the store; 0 means n).
///
/// n = 2 writes only the report heading and the single cycle line and keeps
/// the distance in left_branch[1]; n < 2 builds nothing.  Never fails.
void build_nj_tree(DistanceMatrix& distance_matrix, int n, NjTree& tree,
                   TreeSink* report = nullptr, int store_nseqs = 0);

/// Labels written by write_tree_text.
enum class TreeLabels { none = 0, branch = 1, node = 2 };

/// Writes `tree` as nested-parenthesis text to `out`.  Item k is named
/// store.seq_names[first + k - 1].  `labels` none writes no labels (guide
/// trees, plain trees); branch writes "[%d]" after lengths and node writes
/// "%d" after closing parentheses, with the counts of `boot_totals`
/// (indexed by join-table row 0..n; may be empty when labels is none).
/// Clears the join table while writing: a tree is written once.  A two-item
/// tree is the one-line form "(A:d,B:d);"; n < 2 writes nothing.
void write_tree_text(NjTree& tree, TreeSink& out, const Alignment& store, int first,
                     TreeLabels labels = TreeLabels::none,
                     std::span<const int> boot_totals = {});

/// Writes the distance matrix file of items 1..n (read from the upper and
/// lower halves exactly as stored) to `out`: "%6d" with n, then each row on
/// a line of its own, the name padded to store.name_width, eight values per
/// line, continuation lines indented by ten spaces, no final newline.
void write_distance_matrix(const DistanceMatrix& distance_matrix, int n, TreeSink& out,
                           const Alignment& store, int first);

/// Builds and writes the guide tree of sequences first..first+count-1 of
/// `store`, whose distances the caller has put at store.distance_matrix
/// positions 1..count (upper triangle), without a report, with no labels.
/// The file form closes `file` afterwards.  count < 2 writes nothing.
void write_guide_tree(std::FILE* file, Alignment& store, int first, int count);
void write_guide_tree(TreeSink& out, Alignment& store, int first, int count);

}  // namespace veralin
