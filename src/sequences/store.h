// The Alignment store: every sequence of the run with its names, residue
// codes, weights, output order, distances and the two profiles' gap masks.
//
// Sequence numbers run 1..nseqs; index 0 of every per-sequence array is
// unused.  Residue positions run 1..length and END_MARK follows the last.
//
// Contents: DistanceMatrix, Alignment; store_create, store_extend,
// store_destroy, store_truncate, allocate_residues, resize_residues, free_residues,
// update_store_sizes, percent_identity.
#pragma once

#include <string>
#include <vector>

#include "sequences/residue_words.h"

namespace veralin {

/// Square table of doubles indexed 0..n in both directions, one flat array.
class DistanceMatrix {
public:
    /// Rows and columns 0..n, all 0.0.  The cells take memory only once one
    /// of them is reached for writing (operations that need no distances,
    /// such as a conversion, never pay for a square of all sequences).
    void reset(int n) {
        n_ = n + 1;
        std::vector<double>().swap(cells_);
    }
    /// Grows to 0..n keeping the existing cells; new cells are 0.0.  The
    /// cells exist afterwards, so threads may then write different cells at
    /// once (the first write to a matrix without cells makes them and must
    /// not race with another).
    void grow(int n);
    /// Grows or shrinks to 0..n keeping the cells that remain; new cells are
    /// 0.0.  A matrix without cells stays without.
    void resize(int n);
    double& operator()(int i, int j) {
        if (cells_.empty()) make_cells();
        return cells_[static_cast<std::size_t>(i) * n_ + j];
    }
    double operator()(int i, int j) const {
        return cells_.empty() ? 0.0 : cells_[static_cast<std::size_t>(i) * n_ + j];
    }
    /// Highest index (nseqs).
    int last() const { return n_ - 1; }
private:
    void make_cells() { cells_.assign(static_cast<std::size_t>(n_) * n_, 0.0); }
    int n_ = 0;
    std::vector<double> cells_;  // empty: every cell 0.0
};

/// A gap penalty mask cell holds '1'..'9' or '-' as read, or, in columns an
/// alignment inserted, the gap code lifted above every character value by
/// mask_gap_cell (so a gap code can never read as a mask digit).
using GapMask = std::vector<ResidueCode>;

/// The mask cell of a column whose gap code is `gap_code`.
constexpr ResidueCode MASK_GAP_OFFSET = 256;
inline ResidueCode mask_gap_cell(ResidueCode gap_code) {
    return static_cast<ResidueCode>(gap_code + MASK_GAP_OFFSET);
}

struct Alignment {
    Alphabet alphabet;                         ///< the alphabet table and gap codes
    int nseqs = 0;                             ///< number of sequences
    std::vector<int> seq_lengths;              ///< positions (residues and gaps) per sequence
    std::vector<std::vector<ResidueCode>> seq_residues;  ///< [i][1..len] codes, [len+1] END_MARK
    std::vector<std::string> seq_names;        ///< at most 30 characters
    std::vector<std::string> seq_titles;       ///< at most 60 characters
    std::vector<int> output_order;             ///< sequence written in row r
    std::vector<int> seq_weights;              ///< 100 when created
    DistanceMatrix distance_matrix;            ///< 0..nseqs squared
    int profile1_nseqs = 0;                    ///< sequences 1..profile1_nseqs are profile 1
    int max_seq_length = 0;                    ///< twice the longest length after a read
    int name_width = 10;                       ///< longest name, at least 10
    bool store_empty = true;                   ///< no sequences loaded
    bool profile1_empty = true;                ///< profile 1 not loaded
    bool profile2_empty = true;                ///< profile 2 not loaded
    GapMask gap_mask1, gap_mask2;              ///< 0-based, one cell per column
    std::string gap_mask1_name, gap_mask2_name;  ///< the masks' names as read
    int gap_mask1_kind = 0, gap_mask2_kind = 0;  ///< 0 none, 2 gap penalty mask
    std::string sequence_file_name;            ///< the file last read
    std::string profile1_file_name, profile2_file_name;
};

/// Sequences 1..count with absent residues, weight 100, output order r, all
/// distances 0.0.
void store_create(Alignment& store, int count);
/// Makes sequences first..first+count-1 exist (and sets nseqs to the last).
void store_extend(Alignment& store, int first, int count);
/// Frees every array; nothing for count <= 0.
void store_destroy(Alignment& store, int count);
/// Keeps sequences 1..count only (nothing when the store holds no more).
void store_truncate(Alignment& store, int count);
/// Room for length+2 codes; position length+1 gets END_MARK.
void allocate_residues(Alignment& store, int i, int length);
/// Room for length+2 codes keeping the contents.
void resize_residues(Alignment& store, int i, int length);
void free_residues(Alignment& store, int i);
/// Sets name_width (longest name, at least 10) and max_seq_length (twice the
/// longest length) from the sequences held.
void update_store_sizes(Alignment& store);
/// Percent identity of aligned sequences s and t over the positions both
/// have: of s's residues, the share that t matches.  Not symmetric.
float percent_identity(const Alignment& store, int s, int t);

}  // namespace veralin
