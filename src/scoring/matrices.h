// Scoring matrices: the identity matrix, BLAST-layout matrix files, matrix
// rule files, the four matrix slots and the working score matrix.
//
// A matrix file is read once into a LoadedMatrix kept in one of four
// MatrixSlots.  Before each alignment step the caller builds a ScoreMatrix
// (the working score matrix) from a slot for the current alphabet table at a
// score scale of its choice; the build also yields the average mismatch
// penalty that scales gap opening.
//
// Contents: PatternElement, MatrixRule, LoadedMatrix, MatrixSlot,
// MatrixSlotId, MatrixSlots, ScoreMatrix, ScoreMatrixBuild; read_matrix_file,
// rule_matches, build_score_matrix, matrix_score, load_matrix_slot,
// set_identity_slot, apply_matrix_option.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/params.h"
#include "sequences/residue_words.h"

namespace veralin {

/// One element of a rule pattern.
struct PatternElement {
    enum class Kind { literal, any, same, group };
    Kind kind = Kind::literal;              ///< literal c, '?', '$' or a bracket group
    char literal = 0;                       ///< the character of a literal
    std::vector<std::string> alternatives;  ///< a group's alternatives, in order
    std::string text;                       ///< a group's text, brackets included
    int width = 1;                          ///< word positions covered (a group: its last alternative's length)
};

/// One line of a matrix rule file: a pattern over two residue words and a score.
struct MatrixRule {
    std::vector<PatternElement> elements;  ///< the pattern, left to right
    int width = 0;                         ///< word positions the pattern covers
    double score = 0.0;                    ///< the score as written (before the scale)
};

/// A matrix file as read.
struct LoadedMatrix {
    enum class Kind { blast, rules };
    Kind kind = Kind::blast;
    std::string path;                      ///< the file it was read from
    // BLAST matrix
    std::vector<char> words;               ///< k one-character words, header order
    std::vector<std::int16_t> values;      ///< lower triangle with diagonal, row by row
    /// Value at row i, column j of a BLAST matrix (either order).
    int value(int i, int j) const {
        if (j > i) std::swap(i, j);
        return values[static_cast<std::size_t>(i) * (i + 1) / 2 + j];
    }
    // Rule file
    std::vector<MatrixRule> rules;         ///< rules in file order
};

/// A matrix slot: identity, or a matrix file with its loaded contents.
struct MatrixSlot {
    MatrixKind kind = MatrixKind::identity;       ///< identity or file
    std::string name = "id";                      ///< "id" or the file name as given
    std::shared_ptr<const LoadedMatrix> matrix;   ///< the file's contents (kind file only)
};

enum class MatrixSlotId { multiple, pairwise, quality_columns, quality_segments };

/// The four matrix slots kept for the whole run; every slot starts as identity.
struct MatrixSlots {
    std::array<MatrixSlot, 4> slots;
    MatrixSlot& operator[](MatrixSlotId id) { return slots[static_cast<int>(id)]; }
    const MatrixSlot& operator[](MatrixSlotId id) const { return slots[static_cast<int>(id)]; }
};

/// The working score matrix: a square table of 32-bit scores over residue
/// codes 0..n-1 and the gap codes n (GAP_ALIGN) and n+1 (GAP_INPUT), with one
/// spare row and column for n+2 (always 0).  One flat array, row by row.
class ScoreMatrix {
public:
    /// Rows and columns 0..n+2 for an alphabet of n words, all 0.
    void reset(int n) {
        dim_ = n + 3;
        cells_.assign(static_cast<std::size_t>(dim_) * dim_, 0);
    }
    /// Number of rows (and of columns): n + 3.
    int dim() const { return dim_; }
    int operator()(int a, int b) const { return cells_[static_cast<std::size_t>(a) * dim_ + b]; }
    int& at(int a, int b) { return cells_[static_cast<std::size_t>(a) * dim_ + b]; }
    /// Row a as a plain array indexed by the second code (for inner loops).
    const int* row(int a) const { return cells_.data() + static_cast<std::size_t>(a) * dim_; }
private:
    int dim_ = 0;
    std::vector<int> cells_;
};

/// The entry for codes a and b: a plain lookup for inner loops.
inline int matrix_score(const ScoreMatrix& matrix, int a, int b) { return matrix(a, b); }

/// What a build yields besides the matrix.
struct ScoreMatrixBuild {
    /// n for the identity matrix and for a rule file, k (header words) for a
    /// BLAST matrix; 0 or -1 when the build failed (treat below 1 as failure).
    int size = 0;
    /// The negated average mismatch score, taken before any raise; 0 after an
    /// identity build.  Scales gap opening (pairwise and profile alignment).
    int mismatch_penalty = 0;
    int average_match = 0;     ///< average diagonal score (user matrices only)
    int average_mismatch = 0;  ///< average off-diagonal score (user matrices only)
    int average_score = 0;     ///< average over all pairs (user matrices only)
};

/// Reads a BLAST matrix or a matrix rule file ("$matrix" as its first
/// significant line).  `alphabet_size` is the residue word length in use: a
/// BLAST matrix needs 1, a rule file's patterns must be that wide.  Returns
/// nothing on failure after its error message ("comparison matrix not
/// specified", "cannot open %s", "wrong format in matrix %s", ...).
std::optional<LoadedMatrix> read_matrix_file(const std::string& path, int alphabet_size);

/// True when `rule` matches the residue words a and b (as the alphabet table
/// stores them: compared case-sensitively).
bool rule_matches(const MatrixRule& rule, const ResidueWord& a, const ResidueWord& b);

/// Builds the working score matrix `out` from `slot` for `alphabet`: entries
/// between residue codes are the slot's scores times `scale` (identity: 10 x
/// scale on the diagonal); unless `keep_negatives`, they are raised so the
/// smallest is 0.  Residue/gap entries become 0, gap/gap entries 1.  `debug`
/// (the debug level) adds the printed averages and tables.  On failure the
/// error has been reported, `out` is partly filled and `size` is below 1.
ScoreMatrixBuild build_score_matrix(const MatrixSlot& slot, const Alphabet& alphabet, bool keep_negatives,
                                    int scale, ScoreMatrix& out, int debug = 0);

/// Reads the matrix file `path` into slot `slot` under `name`.  A failed read
/// leaves the slot as it was and returns false (after its message).
bool load_matrix_slot(MatrixSlots& slots, MatrixSlotId slot, const std::string& path, const std::string& name,
                      int alphabet_size);

/// Makes slot `slot` the identity matrix (name "id").
void set_identity_slot(MatrixSlots& slots, MatrixSlotId slot);

/// Applies the value of the `matrix` or `pwmatrix` option: "id" in any case
/// selects the identity matrix; otherwise the file is looked for as named in
/// the current directory, then as "matrices/<value>" and
/// "matrices/<value in lower case>" among the installed data files, read into
/// the slot, and `choice` becomes kind file with the name as given.  An empty
/// value changes nothing.  Returns false after its message ("Cannot find
/// matrix file [%s]" or the reader's).
bool apply_matrix_option(MatrixSlots& slots, MatrixSlotId slot, const std::string& value,
                         MatrixChoice& choice, int alphabet_size);

}  // namespace veralin
