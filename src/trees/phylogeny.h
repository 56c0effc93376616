// Phylogenetic trees of an alignment: the distance of every pair of
// sequences over the alignment columns (optionally without the columns that
// hold a gap), the NJ tree report, the nested-parenthesis tree and the
// distance matrix file.
//
// The sites of a tree are given by a column map: entry k (k = 1..L, L the
// length of sequence 1) is the alignment column used as the k-th site.  A
// plain tree uses the identity; the bootstrap draws resampled maps.  Only
// the number of times each column is used matters, so TreeSites works from
// column weights.
//
// Opening and naming the files is the caller's business (the front end):
// the engine writes into TreeSinks and the caller closes the files.
//
// Contents: column_map, gap_columns, check_tree_alignment, TreeSites,
// compute_tree_distances, TreeOutputs, make_phylogenetic_tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sequences/store.h"
#include "trees/nj_tree.h"

namespace veralin {

/// The identity column map over 1..length (entry 0 unused).
std::vector<int> column_map(int length);

/// One flag per column 1..length (entry 0 unused): 1 when any of sequences
/// 1..nseqs holds GAP_ALIGN or GAP_INPUT there.  Every sequence must reach
/// `length` (check_tree_alignment).
std::vector<std::uint8_t> gap_columns(const Alignment& store, int length);

/// Reports why the store cannot give a tree and returns false: the store is
/// empty ("You must load an alignment first"), it holds fewer than `fewest`
/// sequences ("Alignment has only %d sequences"), or a sequence is shorter
/// than sequence 1 (the sites run over the columns of sequence 1, so the
/// set must be aligned).  True when a tree can be built.
bool check_tree_alignment(const Alignment& store, int fewest);

/// The residue codes of sequences 1..nseqs over the columns 1..L of
/// sequence 1, packed for the pair loop, and the gap columns.  Build it once
/// and compute any number of distance matrices from it, from several
/// threads at once.  The store must have passed check_tree_alignment and
/// must not change while the object is used.
class TreeSites {
public:
    TreeSites(const Alignment& store, bool tossgaps);

    int length() const { return length_; }  ///< L, the sites of a column map
    int nseqs() const { return nseqs_; }

    /// weights[c] (c = 1..L, entry 0 unused) = how often column c occurs in
    /// column_map[1..L]; 0 for every gap column when gaps are tossed.
    void weigh(std::span<const int> column_map, std::vector<int>& weights) const;

    /// Fills `distances` (grown to reach nseqs) at (i, j) and (j, i) for
    /// every pair i < j of sequences: the fraction of differing residues
    /// over the sites where neither has a gap, each column counted with its
    /// weight; 0 when there is no difference (or no site).  When `report`
    /// is given writes the distance section of the NJ tree report there.
    /// `threads` > 1 computes the pairs on that many threads; the results
    /// and the report are the same.
    void distances(std::span<const int> weights, DistanceMatrix& distances, TreeSink* report,
                   int threads = 1) const;

private:
    int nseqs_ = 0;
    int length_ = 0;
    bool tossgaps_ = false;
    std::vector<std::uint8_t> gap_columns_;  // [1..L]
    std::size_t stride_ = 0;                 // codes per packed sequence
    std::vector<std::int16_t> codes_;        // sequence i at (i-1)*stride_, column c at c-1; gaps -1
};

/// Fills `distances` for sequences 1..nseqs from the sites of `column_map`
/// (TreeSites::weigh and TreeSites::distances in one step); the report
/// section is written to `report` when it is given.
void compute_tree_distances(const Alignment& store, std::span<const int> column_map, bool tossgaps,
                            DistanceMatrix& distances, TreeSink* report, int threads = 1);

/// The outputs chosen for a phylogenetic tree; null for an output not chosen.
struct TreeOutputs {
    TreeSink* nj_report = nullptr;  ///< NJ tree report ("nj")
    TreeSink* phylip = nullptr;     ///< nested-parenthesis tree ("ph")
    TreeSink* distances = nullptr;  ///< distance matrix ("dst")
};

/// Builds the phylogenetic tree of sequences 1..nseqs as they stand and
/// writes every chosen output: the distance section then the joining report
/// into the NJ report, the distance matrix (before the tree is built), the
/// tree without labels.  Uses store.distance_matrix as its work area.
/// Returns false, writing nothing, when check_tree_alignment(store, 2)
/// refuses the store.
bool make_phylogenetic_tree(Alignment& store, bool tossgaps, const TreeOutputs& outputs,
                            int threads = 1);

}  // namespace veralin
