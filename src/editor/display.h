// Alignment displays without the toolkit: the panel states a display is drawn
// from, how they are filled from the store, and the arithmetic of geometry,
// scroll bars, hit tests and selection that the window layer applies.
//
// A display shows store sequences first+1..last+1 as a names panel (row
// numbers and names) and a sequence panel (one cell of `alphabet` characters
// per column), with header rows (conservation, optional gap mask) above the
// sequence rows and the ruler below them.
//
// Contents: FontMetrics, PanelState, AlignmentDisplay; panel_geometry,
// rebuild_display, conservation_text, ruler_text, gap_mask_text, row_label;
// BarSetting, bar_setting; row_at, column_at; RowSpan, drag_changes;
// VerticalScroll, vertical_scroll_plan; profile_heights.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/params.h"
#include "sequences/store.h"

namespace veralin {

/// Measures of the display font: width of 'A', line height, ascent, descent.
struct FontMetrics {
    int char_width = 6;
    int line_height = 13;
    int ascent = 11;
    int descent = 2;
};

enum class PanelKind { names = 0, sequences = 1 };

/// Display ids: 0 multiple, 1 profile 1, 2 profile 2.
constexpr int MULTIPLE_DISPLAY = 0;
constexpr int PROFILE1_DISPLAY = 1;
constexpr int PROFILE2_DISPLAY = 2;

/// One panel's state.  Arrays are owned here and replaced by every rebuild.
struct PanelState {
    PanelKind kind = PanelKind::names;   ///< names or sequence panel
    PanelState* partner = nullptr;       ///< the other panel of the same display
    int display_id = MULTIPLE_DISPLAY;   ///< 0 multiple, 1 profile 1, 2 profile 2
    int alphabet = 1;                    ///< characters per cell (sequence panel)
    std::vector<std::string> names;      ///< names: per row, the name cut to 30 characters
    std::vector<std::string> row_text;   ///< sequences: per row, max_len cells of `alphabet` characters
    std::vector<std::string> header_text;  ///< per header row: cells (sequences) or a label (names)
    std::vector<std::string> footer_text;  ///< the ruler row, the same way
    std::vector<std::uint8_t> colour_index;  ///< sequences: row-major row_count x max_len colour entries
    int header_rows = 0;                 ///< 1, or 2 with the gap mask row
    int footer_rows = 0;                 ///< 1 (the ruler)
    int rows = 0;                        ///< text rows that fit
    int seq_rows = 0;                    ///< rows for sequences
    int cols = 0;                        ///< columns that fit
    int row_count = 0;                   ///< sequences shown
    int max_len = 0;                     ///< names: name_width; sequences: the longest length
    int first_seq = 0;                   ///< store sequences before the first one shown
    int top_row = 0;                     ///< first sequence row visible
    int left_col = 0;                    ///< first column visible
    int lock_offset = 0;                 ///< added to the shared scroll value under Lock Scroll
    std::vector<std::uint8_t> selected_rows;  ///< names: 1 = selected
    int range_start = -1, range_end = -1;     ///< sequences: the selected column range
    int line_height = 0;                 ///< the font's line height
    int cell_width = 0;                  ///< names: width of 'A'; sequences: that times alphabet
    int char_width = 0;                  ///< width of 'A' (the sequence panel's left margin)
    int ascent = 0, descent = 0;         ///< the font's ascent and descent
    int width = 0, height = 0;           ///< panel size in pixels
    std::vector<int> column_scores;      ///< sequences: 0..100 per column (quality curve)
    std::vector<std::uint8_t> exceptional;     ///< sequences: row-major flags, 1 = exceptional
    std::vector<std::uint16_t> segment_marks;  ///< sequences: row-major, >= 1 inside a segment

    /// The text of cell `c` of row `r` (sequence panel).
    std::string_view cell(int r, int c) const {
        return std::string_view(row_text[r]).substr(static_cast<std::size_t>(c) * alphabet, alphabet);
    }
    /// True when some column range is selected.
    bool has_range() const { return range_start >= 0 && range_end >= 0; }
};

/// One display: its two panel states and its `modified` flag.
struct AlignmentDisplay {
    int id = MULTIPLE_DISPLAY;
    PanelState names;
    PanelState sequences;
    bool modified = false;   ///< set by edits, cleared by a successful save
    bool paste_position = false;  ///< an empty display marked as where a paste goes
};

/// Sets up both states of a new display: kinds, partners, id, font measures
/// and the geometry of panels `names_width` and `sequence_width` pixels wide
/// and `height` high.
void init_display(AlignmentDisplay& display, int id, const FontMetrics& font, int alphabet,
                  int names_width, int sequence_width, int height);

/// Recomputes line_height, cell_width, rows, seq_rows and cols of `panel` from
/// the font and the panel's size (`width` x `height` pixels).
void panel_geometry(PanelState& panel, const FontMetrics& font, int alphabet, int width, int height);

/// Fills both states of `display` from store sequences first+1..last+1
/// (0-based first and last; last < first shows none).  Clears the sequence
/// selection; keeps the column range; with `reset_scroll` the scroll
/// positions return to the first row and column.
void rebuild_display(AlignmentDisplay& display, const Alignment& store, const Parameters& params,
                     int first, int last, bool reset_scroll);

/// The conservation row of store sequences first+1..first+count: per column
/// one cell whose first character is '#' (one word in at least 80% of the
/// rows), else '*', ':' or '.' for the first word in table order reaching
/// 60%, 40% or 20%, else a space.
std::string conservation_text(const Alignment& store, int first, int count, int max_len);

/// The ruler row of `max_len` cells of `alphabet` characters.
std::string ruler_text(int max_len, int alphabet);

/// The gap penalty mask row: `gap_word` for a gap cell, else the mask
/// character padded with spaces; cells beyond the mask are blank.
std::string gap_mask_text(const GapMask& mask, const Alphabet& alphabet, int max_len);

/// The row number of row `r` (0-based) as "%*d" in the width of row_count's digits.
std::string row_label(int r, int row_count);

/// A scroll bar's maximum, page step and value.
struct BarSetting {
    int max = 0;
    int page = 0;
    int value = 0;
};

/// A bar showing `visible` of `total` items at `position`.
BarSetting bar_setting(int visible, int total, int position);

/// The names-panel row (0-based, clamped to the rows) under height `y`
/// measured from the panel's top.  0 when the panel has no rows.
int row_at(const PanelState& names, int y);

/// The sequence-panel column under `x` measured from the panel's left edge,
/// clamped to the visible columns and the alignment.
int column_at(const PanelState& sequences, int x);

/// Rows or columns from..to (inclusive) to select (`on`) or unselect.
struct RowSpan {
    int from = 0;
    int to = -1;
    bool on = false;
};

/// What a drag from anchor `a` changes when the pointer moves from `last` to
/// `now`: at most two spans (the same rule serves rows and columns).
std::vector<RowSpan> drag_changes(int a, int last, int now);

/// How a vertical scroll to `value` redraws the sequence rows.
enum class VerticalScroll { full, up_one_row, down_one_row };

/// The sequence-row redraw for a vertical scroll of `sequences` from its
/// current top_row to `value` (call before changing top_row).
VerticalScroll vertical_scroll_plan(const PanelState& sequences, int value);

/// The height (from the names panel's top) of the middle of row `r`, and
/// the x of the middle of column `c` in the sequence panel: points whose
/// hit tests give that row and column.
int row_y(const PanelState& names, int r);
int column_x(const PanelState& sequences, int c);

/// Heights of the profile 1 and profile 2 panels sharing `available` pixels
/// in the ratio of their row counts, each clamped to 5..8.
struct ProfileHeights {
    int profile1 = 0;
    int profile2 = 0;
};
ProfileHeights profile_heights(int available, int rows1, int rows2);

}  // namespace veralin
