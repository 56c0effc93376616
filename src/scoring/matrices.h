// Scoring matrices: the identity matrix, BLAST-layout matrix files, matrix
// rule files, the four matrix slots and the working score matrix.
#pragma once

#include <string>

#include "frontend/params.h"

namespace veralin {

/// The four matrix slots kept for the whole run.
struct MatrixSlots {
};

enum class MatrixSlotId { multiple, pairwise, quality_columns, quality_segments };

/// Applies the value of the `matrix` or `pwmatrix` option: "id" in any case
/// selects the identity matrix; otherwise the file (current directory first,
/// then the installed matrices) is read into the slot and `choice` becomes
/// kind file with the name given.  Returns false after its message.
bool apply_matrix_option(MatrixSlots& slots, MatrixSlotId slot, const std::string& value,
                         MatrixChoice& choice, int alphabet_size);

}  // namespace veralin
