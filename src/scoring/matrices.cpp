// Scoring matrices: see matrices.h.
#include "scoring/matrices.h"

#include "frontend/messages.h"

namespace veralin {

bool apply_matrix_option(MatrixSlots&, MatrixSlotId, const std::string& value, MatrixChoice& choice, int) {
    std::string lower;
    for (char c : value) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "id") {
        choice.kind = MatrixKind::identity;
        choice.name = "id";
        return true;
    }
    error("Matrix files are not available yet\n");
    return false;
}

}  // namespace veralin
