// Alignment displays without the toolkit: see display.h.
//
// Contents: geometry; rebuilding from the store with its conservation, gap
// mask and ruler rows; scroll bars; hit tests; drag arithmetic; profile heights.
#include "editor/display.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace veralin {

namespace {

// Builds the text of an alignment display's two linked panels, names and sequences, and does the
// arithmetic between rows, columns and pixels. init_display links and sizes the panels;
// rebuild_display then fills both from the store, adds the conservation, gap mask and ruler rows
// and works out how many sequence rows fit. The hit tests and coordinate functions read the panel
// state these two leave behind. An alignment column is a cell of alphabet-size characters, so
// column c starts at character c times that size.
constexpr std::size_t NAME_LIMIT = 30;

// The text of one cell: the residue's word in normalised spelling padded with
// spaces to the alphabet size, the gap word for every other code.
std::string cell_word(const Alphabet& alphabet, ResidueCode code) {
    const int size = alphabet.size;
    std::string text;
    if (alphabet.is_residue(code))
        text = word_text(normalise_word(alphabet.table[code], size), size);
    else
        text = word_text(gap_word(size), size);
    text.resize(static_cast<std::size_t>(size), ' ');
    return text;
}


// The mark of a column from its words' counts in table order: '#' when one
// word reaches 80% of the rows, else the level of the first word reaching 20%.
char column_mark(const std::vector<std::pair<int, int>>& counts_in_table_order, int row_count) {
    char mark = ' ';
    for (const auto& [code, count] : counts_in_table_order) {
        if (10 * count >= 8 * row_count) return '#';
        // The first word at 20% or more fixes the mark. With 10 rows, counts of 2 then 6 give '.',
        // not '*', while counts of 2 then 8 still return '#'.
        if (mark != ' ') continue;
        if (10 * count >= 6 * row_count) mark = '*';
        else if (10 * count >= 4 * row_count) mark = ':';
        else if (10 * count >= 2 * row_count) mark = '.';
    }
    return mark;
}

}  // namespace

// The panel's kind and its header and footer counts must be set before this call, as the cell
// width and seq_rows come from them.
void panel_geometry(PanelState& panel, const FontMetrics& font, int alphabet, int width, int height) {
    panel.width = width;
    panel.height = height;
    panel.alphabet = alphabet;
    panel.line_height = std::max(1, font.line_height);
    panel.char_width = std::max(1, font.char_width);
    panel.ascent = font.ascent;
    panel.descent = font.descent;
    panel.cell_width = panel.kind == PanelKind::sequences ? panel.char_width * alphabet : panel.char_width;
    // A height of 450 with lines of 16 gives 400 / 16 - 1 = 24 rows; one header and one footer row
    // leave 22 for sequences.
    panel.rows = std::max(0, (height - 50) / panel.line_height - 1);
    panel.seq_rows = std::max(0, panel.rows - panel.header_rows - panel.footer_rows);
    // One character width stays free on each side. A width of 620 with characters of 10 and an
    // alphabet size of 3 gives 600 / 30 = 20 columns.
    int usable = width - 2 * panel.char_width;
    int cols = usable / panel.cell_width;
    if (panel.kind == PanelKind::names) cols -= 6;
    panel.cols = std::max(0, cols);
}

void init_display(AlignmentDisplay& display, int id, const FontMetrics& font, int alphabet,
                  int names_width, int sequence_width, int height) {
    display.id = id;
    display.names = PanelState{};
    display.sequences = PanelState{};
    display.names.kind = PanelKind::names;
    display.sequences.kind = PanelKind::sequences;
    for (PanelState* p : {&display.names, &display.sequences}) p->display_id = id;
    // The partner pointers hold the addresses of this display's own two panels, so the display
    // must stay where it is for them to remain valid.
    display.names.partner = &display.sequences;
    display.sequences.partner = &display.names;
    panel_geometry(display.names, font, alphabet, names_width, height);
    panel_geometry(display.sequences, font, alphabet, sequence_width, height);
}

// The mark goes on the first character of a column's cell. Gaps, non-letters and ended sequences
// are not counted as words but still belong to the row total, so they lower the share: 3 equal
// residues in 5 rows make 60% and give '*'.
std::string conservation_text(const Alignment& store, int first, int count, int max_len) {
    const Alphabet& alphabet = store.alphabet;
    const std::size_t size = static_cast<std::size_t>(alphabet.size);
    std::string text(static_cast<std::size_t>(std::max(0, max_len)) * size, ' ');
    if (count <= 0) return text;

    // Without wildcards a cell matches exactly the table entry of its own
    // code (entries are distinct ignoring case), so counting codes gives each
    // word's count.  With wildcards every word is compared with every cell.
    std::vector<std::pair<int, int>> counts;
    std::vector<int> codes;
    codes.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < max_len; ++c) {
        codes.clear();
        for (int r = 0; r < count; ++r) {
            const int s = first + 1 + r;
            if (c + 1 > store.seq_lengths[s]) continue;
            const ResidueCode code = store.seq_residues[s][c + 1];
            if (!alphabet.is_residue(code) || !std::isalpha(static_cast<unsigned char>(alphabet.table[code][0])))
                continue;
            codes.push_back(code);
        }
        counts.clear();
        if (!alphabet.wildcard_entries) {
            // Sorting brings equal codes together and leaves them in table order, which
            // column_mark needs to find its first word. Codes 2, 0, 2 become the pairs (0, 1) and
            // (2, 2).
            std::sort(codes.begin(), codes.end());
            for (std::size_t i = 0; i < codes.size();) {
                std::size_t j = i;
                while (j < codes.size() && codes[j] == codes[i]) ++j;
                counts.emplace_back(codes[i], static_cast<int>(j - i));
                i = j;
            }
        } else {
            for (int w = 0; w < alphabet.count(); ++w) {
                int n = 0;
                for (int code : codes)
                    if (words_match(alphabet.table[code], alphabet.table[w], alphabet.size)) ++n;
                if (n) counts.emplace_back(w, n);
            }
        }
        text[static_cast<std::size_t>(c) * size] = column_mark(counts, count);
    }
    return text;
}

std::string ruler_text(int max_len, int alphabet) {
    const std::size_t a = static_cast<std::size_t>(alphabet);
    std::string text;
    if (max_len <= 0) return text;
    text.reserve(static_cast<std::size_t>(max_len) * a);
    for (int c = 0; c < max_len; ++c) {
        text.append(a - 1, ' ');
        text.push_back(c == 0 ? '1' : '.');
    }
    char digits[16];
    for (int k = 9; k < max_len; k += 10) {
        int n = std::snprintf(digits, sizeof digits, "%d", k + 1);
        // For k = 9 and an alphabet size of 3 this is 10 * 3 - 1 = 29, so the digits of 10 go to
        // characters 28 and 29.
        std::size_t last = static_cast<std::size_t>(k + 1) * a - 1;
        // Right-aligned on the last character of cell k; a number wider than
        // the cells before it is cut at the row's start.
        for (int d = n - 1, pos = static_cast<int>(last); d >= 0 && pos >= 0; --d, --pos)
            text[static_cast<std::size_t>(pos)] = digits[d];
    }
    return text;
}

std::string gap_mask_text(const GapMask& mask, const Alphabet& alphabet, int max_len) {
    const std::size_t a = static_cast<std::size_t>(alphabet.size);
    std::string text(static_cast<std::size_t>(std::max(0, max_len)) * a, ' ');
    const std::string gap = word_text(gap_word(alphabet.size), alphabet.size);
    const int n = std::min<int>(max_len, static_cast<int>(mask.size()));
    for (int c = 0; c < n; ++c) {
        const ResidueCode cell = mask[c];
        std::size_t at = static_cast<std::size_t>(c) * a;
        // Every column an alignment or the input marked as a gap shows the
        // gap word; a squeezed-out cell (0) stays blank.
        if (cell >= MASK_GAP_OFFSET) text.replace(at, a, gap);
        else if (cell > 0 && cell < 256) text[at] = static_cast<char>(cell);
    }
    return text;
}

std::string row_label(int r, int row_count) {
    int width = 1;
    // The width is the number of digits in row_count, so labels line up: with 120 rows, row 0 gets
    // two spaces before its 1 and row 99 none.
    for (int n = row_count; n >= 10; n /= 10) ++width;
    char text[32];
    std::snprintf(text, sizeof text, "%*d", width, r + 1);
    return text;
}

// first and last are zero-based and inclusive; a last below first means no rows. A column range
// survives the rebuild if it still fits, while row selection and column scores are cleared.
void rebuild_display(AlignmentDisplay& display, const Alignment& store, const Parameters& params,
                     int first, int last, bool reset_scroll) {
    PanelState& np = display.names;
    PanelState& sp = display.sequences;
    const int alphabet = store.alphabet.size;
    const int count = last >= first ? last - first + 1 : 0;
    for (PanelState* p : {&np, &sp}) {
        p->names.clear();
        p->row_text.clear();
        p->header_text.clear();
        p->footer_text.clear();
        p->colour_index.clear();
        p->selected_rows.clear();
        p->column_scores.clear();
        p->exceptional.clear();
        p->segment_marks.clear();
        p->row_count = count;
        p->first_seq = first;
        p->alphabet = alphabet;
        p->header_rows = 0;
        p->footer_rows = 0;
    }
    sp.cell_width = sp.char_width * alphabet;
    int longest = 0;
    for (int s = first + 1; s <= last + 1 && s <= store.nseqs; ++s) longest = std::max(longest, store.seq_lengths[s]);
    sp.max_len = longest;
    np.max_len = store.name_width;

    if (count > 0) {
        display.paste_position = false;
        np.names.resize(static_cast<std::size_t>(count));
        sp.row_text.resize(static_cast<std::size_t>(count));
        np.selected_rows.assign(static_cast<std::size_t>(count), 0);
        std::vector<std::string> words(static_cast<std::size_t>(store.alphabet.count()));
        for (int w = 0; w < store.alphabet.count(); ++w) words[w] = cell_word(store.alphabet, static_cast<ResidueCode>(w));
        const std::string gap = cell_word(store.alphabet, store.alphabet.GAP_ALIGN);
        const std::string blank(static_cast<std::size_t>(alphabet), ' ');
        for (int r = 0; r < count; ++r) {
            const int s = first + 1 + r;
            np.names[r] = store.seq_names[s].substr(0, NAME_LIMIT);
            std::string& row = sp.row_text[r];
            row.reserve(static_cast<std::size_t>(longest) * alphabet);
            const auto& codes = store.seq_residues[s];
            // Stops at the stored length or at END_MARK, whichever comes first; the loop below
            // pads the row with blank cells up to the longest one.
            for (int j = 1; j <= store.seq_lengths[s] && codes[j] != END_MARK; ++j) {
                const ResidueCode code = codes[j];
                row += store.alphabet.is_residue(code) ? words[code] : gap;
            }
            while (row.size() < static_cast<std::size_t>(longest) * alphabet) row += blank;
        }
        sp.colour_index.assign(static_cast<std::size_t>(count) * longest, 0);

        sp.header_text.push_back(conservation_text(store, first, count, longest));
        np.header_text.emplace_back();
        const bool mask_row = (display.id == PROFILE1_DISPLAY && store.gap_mask1_kind == 2 && params.use_mask1) ||
                              (display.id == PROFILE2_DISPLAY && store.gap_mask2_kind == 2 && params.use_mask2);
        if (mask_row) {
            const GapMask& mask = display.id == PROFILE1_DISPLAY ? store.gap_mask1 : store.gap_mask2;
            sp.header_text.push_back(gap_mask_text(mask, store.alphabet, longest));
            np.header_text.emplace_back("Gap Mask");
        }
        sp.footer_text.push_back(ruler_text(longest, alphabet));
        np.footer_text.emplace_back("ruler");
        for (PanelState* p : {&np, &sp}) {
            p->header_rows = mask_row ? 2 : 1;
            p->footer_rows = 1;
        }
    } else {
        np.max_len = 0;
        sp.max_len = 0;
    }
    // A kept range that no longer fits the alignment is cut to it.
    if (sp.has_range()) {
        // An emptied display has max_len 0, so its range is dropped. With 40 columns, a range of
        // 30 to 50 becomes 30 to 39.
        if (sp.range_start >= sp.max_len) sp.range_start = sp.range_end = -1;
        else sp.range_end = std::min(sp.range_end, sp.max_len - 1);
    }
    if (reset_scroll)
        for (PanelState* p : {&np, &sp}) p->top_row = p->left_col = 0;
    // Has to wait until the header and footer counts are final, since a gap mask row takes one row
    // away from the sequences.
    for (PanelState* p : {&np, &sp}) p->seq_rows = std::max(0, p->rows - p->header_rows - p->footer_rows);
}

// max is the largest position that still fills the view: 20 visible of 50 give 30, and a position
// of 45 is brought back to 30. When everything fits or nothing is visible, max and value are 0.
BarSetting bar_setting(int visible, int total, int position) {
    BarSetting b;
    b.max = visible > 0 && visible < total ? total - visible : 0;
    b.page = visible;
    b.value = std::clamp(position, 0, b.max);
    return b;
}

// Undoes the half-line margin, the scrolling and the header rows. The result is clamped to the
// display's rows, not to the visible ones, so a y in the header of a scrolled panel can give a row
// above the view.
int row_at(const PanelState& names, int y) {
    if (names.row_count <= 0 || names.line_height <= 0) return 0;
    int row = (y - names.line_height / 2) / names.line_height + names.top_row - names.header_rows;
    return std::clamp(row, 0, names.row_count - 1);
}

int column_at(const PanelState& sp, int x) {
    if (sp.cell_width <= 0) return -1;
    int column = (x - sp.char_width) / sp.cell_width + sp.left_col;
    column = std::max({column, 0, sp.left_col});
    column = std::min({column, sp.max_len - 1, sp.left_col + sp.cols - 1});
    return column;
}

// a is the anchor, e the old end and n the new one. Applied in order, the spans turn a selection
// from a to e into one from a to n.
std::vector<RowSpan> drag_changes(int a, int e, int n) {
    std::vector<RowSpan> out;
    if (n == a) {
        if (e != a) {
            out.push_back({std::min(a, e), std::max(a, e), false});
            out.push_back({a, a, true});
        }
    } else if (n > a) {
        // With a = 5, e = 2 and n = 7, rows 2 to 4 are dropped, e becomes 5 and rows 6 to 7 are
        // added.
        if (e < a) {  // crossed over the anchor: drop the old side first
            out.push_back({e, a - 1, false});
            e = a;
        }
        if (n > e) out.push_back({e + 1, n, true});
        else if (n < e) out.push_back({n + 1, e, false});
    } else {
        if (e > a) {
            out.push_back({a + 1, e, false});
            e = a;
        }
        if (n < e) out.push_back({n, e - 1, true});
        else if (n > e) out.push_back({e, n - 1, false});
    }
    return out;
}

// The first half line is the margin row_at subtracts, the second reaches into the row. With lines
// of 16, one header row and no scrolling, row 2 gives 48 + 8 + 8 = 64, which row_at maps back to
// 2.
int row_y(const PanelState& np, int r) {
    return (r - np.top_row + np.header_rows) * np.line_height + np.line_height / 2 + np.line_height / 2;
}

// With characters of 10, cells of 30 and left_col 4, column 6 gives 10 + 60 + 15 = 85, which
// column_at maps back to 6.
int column_x(const PanelState& sp, int c) {
    return sp.char_width + (c - sp.left_col) * sp.cell_width + sp.cell_width / 2;
}

VerticalScroll vertical_scroll_plan(const PanelState& sp, int value) {
    // top_row must still hold the old position here. A view of fewer than 3 sequence rows, or one
    // the remaining rows do not fill, is redrawn in full even for a single step.
    if (sp.seq_rows < 3 || sp.row_count - sp.top_row < sp.seq_rows) return VerticalScroll::full;
    if (value == sp.top_row + 1) return VerticalScroll::up_one_row;
    if (value == sp.top_row - 1) return VerticalScroll::down_one_row;
    return VerticalScroll::full;
}

ProfileHeights profile_heights(int available, int rows1, int rows2) {
    // Row counts are held between 5 and 8 so that neither profile is squeezed out. A height of 600
    // with 3 and 20 rows uses 5 and 8: 600 * 5 / 13 = 230, and profile 2 gets the remaining 370.
    const int c = std::clamp(rows1, 5, 8);
    const int d = std::clamp(rows2, 5, 8);
    ProfileHeights h;
    h.profile1 = std::max(0, available) * c / (c + d);
    h.profile2 = std::max(0, available) - h.profile1;
    return h;
}

}  // namespace veralin
