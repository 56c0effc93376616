// Colours, quality results and the print copy of a display: see panel_results.h.
//
// Contents: ranges and colouring; column scores and segments; the print
// copy; the selection.
#include "editor/panel_results.h"

#include <algorithm>

namespace veralin {

// Negative values in the panel state become 0, so a panel that shows nothing yields a range
// without cells, which the functions below test for first. The offset first_seq counts from 0,
// while store sequences count from 1.
PanelRange display_panel_range(const AlignmentDisplay& display) {
    const PanelState& sp = display.sequences;
    PanelRange range;
    range.first = std::max(0, sp.first_seq);
    range.count = std::max(0, sp.row_count);
    range.columns = std::max(0, sp.max_len);
    return range;
}

void colour_display(ColorState& colors, const Alignment& store, AlignmentDisplay& display, bool reload) {
    PanelState& sp = display.sequences;
    const PanelRange range = display_panel_range(display);
    // An empty panel returns before the reload, so the colour file is not read again for it.
    if (range.cells() == 0) {
        sp.colour_index.clear();
        return;
    }
    // The reload has to come before color_residues, which works from the colours it leaves in
    // place.
    if (reload) reload_color_file(colors, store.alphabet.size);
    sp.colour_index = color_residues(colors, store, range);
}

bool score_display(const Alignment& store, const MatrixSlots& slots, const QualityParameters& params,
                   AlignmentDisplay& display, PanelQuality& quality) {
    PanelState& sp = display.sequences;
    const PanelRange range = display_panel_range(display);
    // With nothing to score, all results are dropped, segment marks included, and the call still
    // counts as a success. segment_display returns false in the same case.
    if (range.cells() == 0) {
        quality.clear();
        sp.column_scores.clear();
        sp.exceptional.clear();
        sp.segment_marks.clear();
        return true;
    }
    const MatrixSlot slot = quality_matrix_slot(slots, MatrixSlotId::quality_columns, params.column_matrix);
    if (!compute_column_scores(store, range, slot, params, quality)) return false;
    // The panel gets its own copies. Its segment marks are not touched on this path.
    sp.column_scores = quality.column_scores;
    sp.exceptional = quality.exceptional;
    return true;
}

void show_segments_of(const PanelQuality& quality, AlignmentDisplay& display) {
    PanelState& sp = display.sequences;
    const std::size_t cells = display_panel_range(display).cells();
    // Clearing first gives the marks one zero per cell, so results of another size leave a blank
    // panel, not stale marks.
    sp.segment_marks.assign(cells, 0);
    if (quality.segment_marks.size() != cells) return;  // computed for other sequences
    // Only the value 1 is carried over; any other value in quality becomes 0.
    for (std::size_t i = 0; i < cells; ++i) sp.segment_marks[i] = quality.segment_marks[i] == 1 ? 1 : 0;
}

bool segment_display(const Alignment& store, const MatrixSlots& slots, const QualityParameters& params,
                     AlignmentDisplay& display, PanelQuality& quality) {
    const PanelRange range = display_panel_range(display);
    if (range.cells() == 0) return false;
    const MatrixSlot slot = quality_matrix_slot(slots, MatrixSlotId::quality_segments, params.segment_matrix);
    if (!compute_low_scoring_segments(store, range, slot, params.min_segment_length, quality)) return false;
    show_segments_of(quality, display);
    return true;
}

namespace {

// Row r of a row-major panel array of `columns` cells a row.
template <typename T, typename U>
std::vector<U> row_of(const std::vector<T>& cells, int r, int columns) {
    // The product is formed in size_t so that a large panel cannot overflow int. For r = 2 and 100
    // columns the row starts at 200 and needs at least 300 cells; with fewer, as after the array
    // was cleared, the row comes back empty.
    const std::size_t begin = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    if (columns <= 0 || begin + static_cast<std::size_t>(columns) > cells.size()) return {};
    return std::vector<U>(cells.begin() + static_cast<std::ptrdiff_t>(begin),
                          cells.begin() + static_cast<std::ptrdiff_t>(begin + static_cast<std::size_t>(columns)));
}

}  // namespace

PostscriptInput postscript_input(const AlignmentDisplay& display, const ColorState& colors, int name_width,
                                 bool show_exceptional, bool show_segments) {
    const PanelState& np = display.names;
    const PanelState& sp = display.sequences;
    PostscriptInput in;
    in.alphabet_size = std::max(1, sp.alphabet);
    in.name_width = name_width;
    const int rows = std::max(0, sp.row_count);
    const int columns = std::max(0, sp.max_len);
    // The five per-row lists grow in step, so index r means the same sequence in each. Missing
    // panel data becomes an empty string or vector, never a skipped row.
    for (int r = 0; r < rows; ++r) {
        in.names.push_back(r < static_cast<int>(np.names.size()) ? np.names[r] : std::string());
        in.rows.push_back(r < static_cast<int>(sp.row_text.size()) ? sp.row_text[r] : std::string());
        std::vector<int> colour = row_of<std::uint8_t, int>(sp.colour_index, r, columns);
        in.colour_index.push_back(std::move(colour));
        in.exceptional.push_back(row_of<std::uint8_t, std::uint8_t>(sp.exceptional, r, columns));
        in.segment_marks.push_back(row_of<std::uint16_t, std::uint16_t>(sp.segment_marks, r, columns));
    }
    in.colours = print_colours(colors);
    // The sequence panel decides how many header rows there are; a row without a label in the
    // names panel gets an empty one.
    for (std::size_t h = 0; h < sp.header_text.size(); ++h) {
        in.header_labels.push_back(h < np.header_text.size() ? np.header_text[h] : std::string());
        in.header_rows.push_back(sp.header_text[h]);
    }
    // Only the first footer line is taken, and its label only when that line exists.
    if (!sp.footer_text.empty()) {
        in.footer_row = sp.footer_text.front();
        if (!np.footer_text.empty()) in.footer_label = np.footer_text.front();
    }
    in.column_scores = sp.column_scores;
    in.show_exceptional = show_exceptional;
    in.show_segments = show_segments;
    in.background_colouring = colors.background_colouring;
    return in;
}

std::vector<int> selected_sequences(const AlignmentDisplay& display, const Alignment& store) {
    const PanelState& np = display.names;
    std::vector<int> out;
    // Taking the smaller count keeps the loop inside selected_rows even when row_count is larger.
    const int rows = std::min<int>(np.row_count, static_cast<int>(np.selected_rows.size()));
    for (int r = 0; r < rows; ++r) {
        // Row 0 with first_seq 4 is store sequence 5. If the store now holds 6 sequences, selected
        // rows 0 to 3 stand for 5 to 8 and only 5 and 6 are returned.
        const int s = np.first_seq + 1 + r;
        if (np.selected_rows[r] && s >= 1 && s <= store.nseqs) out.push_back(s);
    }
    return out;
}

}  // namespace veralin
