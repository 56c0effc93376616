// The part of the store one display panel shows, as the colouring and the
// quality engines see it: a run of consecutive sequences over columns
// 1..columns.  Results for a panel are row-major: row r (0-based, store
// sequence first + 1 + r), column c (1-based) at cell r * columns + c - 1.
//
// Contents: PanelRange; panel_range; panel_code.
#pragma once

#include <algorithm>
#include <cstddef>

#include "sequences/store.h"

namespace veralin {

/// Store sequences first+1 .. first+count, over columns 1..columns.
struct PanelRange {
    int first = 0;    ///< sequences of the store before the first one shown
    int count = 0;    ///< sequences shown
    int columns = 0;  ///< columns shown (the longest of their lengths)

    /// Cells of a row-major result: count x columns.
    std::size_t cells() const { return static_cast<std::size_t>(count) * static_cast<std::size_t>(columns); }
};

/// Sequences first+1..first+count of `store` (clipped to the store), with
/// `columns` the longest of their lengths.
inline PanelRange panel_range(const Alignment& store, int first, int count) {
    PanelRange range;
    range.first = std::max(0, first);
    range.count = std::max(0, std::min(count, store.nseqs - range.first));
    for (int r = 0; r < range.count; ++r)
        range.columns = std::max(range.columns, store.seq_lengths[range.first + 1 + r]);
    return range;
}

/// The code sequence `s` holds at column `c`, or END_MARK once it has ended.
inline int panel_code(const Alignment& store, int s, int c) {
    return c <= store.seq_lengths[s] ? store.seq_residues[s][c] : END_MARK;
}

}  // namespace veralin
