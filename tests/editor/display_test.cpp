// Panel states built from the store and the arithmetic of the display:
// conservation and ruler rows, gap mask row, row numbers, scroll bars, hit
// tests and drags.
#include <gtest/gtest.h>

#include "editor/display.h"
#include "editor_fixtures.h"

namespace veralin {
namespace {

using edtest::load_text;

// Column texts of the conservation row, one character per cell.
std::string marks(const PanelState& sp) {
    // header_text[0] packs alphabet characters for each column, so c * alphabet is the offset of
    // the first character of cell c; with cells of three, columns 0, 1 and 2 are read at offsets
    // 0, 3 and 6.
    std::string out;
    for (int c = 0; c < sp.max_len; ++c) out += sp.header_text[0][static_cast<std::size_t>(c) * sp.alphabet];
    return out;
}

// The rows must have equal length, and expected holds one mark for each column, with a space where
// a column has nothing but gaps. The name ends up in the test's own name.
struct ConservationCase {
    const char* name;
    std::vector<std::string> rows;
    const char* expected;
};

class Conservation : public ::testing::TestWithParam<ConservationCase> {};

TEST_P(Conservation, MarksEachColumnByItsWords) {
    const ConservationCase& c = GetParam();
    std::string fasta;
    for (std::size_t i = 0; i < c.rows.size(); ++i) fasta += ">r" + std::to_string(i + 1) + "\n" + c.rows[i] + "\n";
    Alignment store;
    load_text(store, fasta);
    AlignmentDisplay d;
    init_display(d, MULTIPLE_DISPLAY, FontMetrics{}, 1, 200, 400, 300);
    // The rows shown are a 0-based span with both ends included, so nseqs - 1 is the last
    // sequence. An empty display is asked for with 0 and -1.
    rebuild_display(d, store, Parameters{}, 0, store.nseqs - 1, true);
    EXPECT_EQ(marks(d.sequences), c.expected);
}

// Column 1: 8 of 10 the same; column 2: 6 of 10; column 3: gaps only;
// column 4: 4 of 10 (':'), column 5: 2 of 10 ('.').
INSTANTIATE_TEST_SUITE_P(
    Display, Conservation,
    ::testing::Values(
        ConservationCase{"levels",
                         {"AA-AA", "AA-AA", "AA-AD", "AA-AE", "AA-FF", "AA-GG", "AC-HH", "AD-IK", "CE-KL", "DF-LM"},
                         "#* :."},
        // A word at 30% early in the table, another at 70% later: the first
        // word found sets the mark.
        ConservationCase{"first word wins",
                         {"C", "C", "C", "A", "A", "A", "A", "A", "A", "A"},
                         "."},
        ConservationCase{"single row", {"AC-"}, "## "}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a parameter name, so "first word
        // wins" has to become first_word_wins.
        std::string n = info.param.name;
        for (char& ch : n) if (ch == ' ') ch = '_';
        return n;
    });

// A number is placed so that its last digit falls on its own column and the digits before it run
// to the left. With one character per cell, 10 fills offsets 8 and 9 and so replaces the dot of
// column 9.
TEST(Display, RulerNumbersEndOnTheirCells) {
    EXPECT_EQ(ruler_text(25, 1), "1.......10........20.....");
    EXPECT_EQ(ruler_text(25, 2), " 1 . . . . . . . .10 . . . . . . . . .20 . . . . .");
    // Three digits in cells of two characters take two cells.
    EXPECT_EQ(ruler_text(100, 2).substr(196), " 100");
    // No columns must give no text at all, not even the leading 1.
    EXPECT_EQ(ruler_text(0, 1), "");
    EXPECT_EQ(ruler_text(10, 3), "  1  .  .  .  .  .  .  .  . 10");
}

// The row index counts from 0 and the label from 1, padded on the left to the digits of the row
// count: index 6 of 120 rows gives 7 behind two spaces, while index 0 of 9 rows needs no padding.
TEST(Display, RowNumbersTakeTheWidthOfTheRowCount) {
    EXPECT_EQ(row_label(6, 120), "  7");
    EXPECT_EQ(row_label(119, 120), "120");
    EXPECT_EQ(row_label(0, 9), "1");
    EXPECT_EQ(row_label(9, 10), "10");
}

TEST(Display, RowsHoldWordsGapsAndPadding) {
    Alignment store;
    // With words of three characters, a has four columns, the third a gap, and b has one. That
    // makes b the short row that must be filled up to max_len.
    load_text(store, ">a\nAAaBBb---CCc\n>b\nAAa\n", 3);
    AlignmentDisplay d;
    init_display(d, MULTIPLE_DISPLAY, FontMetrics{8, 10, 8, 2}, 3, 200, 400, 300);
    rebuild_display(d, store, Parameters{}, 0, 1, true);
    EXPECT_EQ(d.sequences.max_len, 4);
    EXPECT_EQ(d.sequences.row_text[0], "AaaBbb---Ccc");
    // Three absent words of three characters give nine spaces. Blank padding keeps the end of a
    // short sequence apart from a real gap, which is drawn as dashes.
    EXPECT_EQ(d.sequences.row_text[1], "Aaa" + std::string(9, ' '));
    EXPECT_EQ(d.sequences.cell(0, 2), "---");
    EXPECT_EQ(d.names.names[1], "b");
    EXPECT_EQ(d.names.footer_text[0], "ruler");
    // Three characters of 8 pixels each make one cell.
    EXPECT_EQ(d.sequences.cell_width, 24);
    EXPECT_EQ(d.sequences.header_rows, 1);
    EXPECT_EQ(d.sequences.footer_rows, 1);
}

TEST(Display, EmptyDisplayHasNoColumnsAndNoScrolling) {
    Alignment store;
    AlignmentDisplay d;
    init_display(d, PROFILE2_DISPLAY, FontMetrics{}, 1, 200, 400, 300);
    // A range left from an earlier alignment is set before the rebuild, because the rebuild has to
    // drop it once there are no columns.
    d.sequences.range_start = 3;
    d.sequences.range_end = 5;
    rebuild_display(d, store, Parameters{}, 0, -1, true);
    EXPECT_EQ(d.names.row_count, 0);
    EXPECT_EQ(d.sequences.max_len, 0);
    EXPECT_EQ(d.names.max_len, 0);
    EXPECT_TRUE(d.sequences.row_text.empty());
    EXPECT_FALSE(d.sequences.has_range()) << "a kept range must not point past the alignment";
    EXPECT_EQ(bar_setting(d.sequences.seq_rows, d.sequences.row_count, 0).max, 0);
    EXPECT_EQ(bar_setting(d.sequences.cols, d.sequences.max_len, 0).max, 0);
    // An empty panel answers -1 for a column but 0 for a row, so a row hit alone does not prove
    // that a row exists; row_count tells.
    EXPECT_EQ(column_at(d.sequences, 100), -1);
    EXPECT_EQ(row_at(d.names, 100), 0);
}

TEST(Display, GapMaskRowForEitherProfile) {
    Alignment store;
    load_text(store, ">a\nACDEF\n>b\nACDEF\n");
    const ResidueCode gap = mask_gap_cell(store.alphabet.GAP_ALIGN);
    for (int id : {PROFILE1_DISPLAY, PROFILE2_DISPLAY}) {
        SCOPED_TRACE(id);
        // One mask entry stands for one column. The two different gap codes, at the third and
        // fifth place, must both be drawn as a dash.
        GapMask mask = {'1', '2', gap, '9', mask_gap_cell(store.alphabet.GAP_INPUT)};
        (id == PROFILE1_DISPLAY ? store.gap_mask1 : store.gap_mask2) = mask;
        (id == PROFILE1_DISPLAY ? store.gap_mask1_kind : store.gap_mask2_kind) = 2;
        AlignmentDisplay d;
        init_display(d, id, FontMetrics{}, 1, 200, 400, 300);
        rebuild_display(d, store, Parameters{}, 0, 1, true);
        ASSERT_EQ(d.sequences.header_rows, 2);
        EXPECT_EQ(d.sequences.header_text[1], "12-9-");
        EXPECT_EQ(d.names.header_text[1], "Gap Mask");
        // The mask stays in the store and just its use is switched off. On the second pass
        // gap_mask1 is still set from the first and its flag is on, so a single header row also
        // shows that profile 2 does not pick up the mask of profile 1.
        Parameters off;
        (id == PROFILE1_DISPLAY ? off.use_mask1 : off.use_mask2) = false;
        rebuild_display(d, store, off, 0, 1, true);
        EXPECT_EQ(d.sequences.header_rows, 1);
    }
    // Wider words pad the mask character with spaces.
    Alignment wide;
    load_text(wide, ">a\nAAcc\n", 2);
    // A gap entry fills its whole cell with dashes, whereas the 3 takes one character and a space.
    EXPECT_EQ(gap_mask_text({'3', mask_gap_cell(wide.alphabet.GAP_ALIGN)}, wide.alphabet, 2), "3 --");
}

TEST(Display, ScrollBarMaximaFollowTheRowsShown) {
    // 20 sequence rows: rows = (height - 50) / line height - 1 = 22, less a
    // header and a footer row.
    for (auto [count, max] : {std::pair{6, 0}, std::pair{30, 10}, std::pair{20, 0}, std::pair{21, 1}}) {
        SCOPED_TRACE(count);
        Alignment store;
        load_text(store, edtest::uniform_fasta(count, "ACDE"));
        AlignmentDisplay d;
        init_display(d, MULTIPLE_DISPLAY, FontMetrics{8, 10, 8, 2}, 1, 200, 400, 50 + 23 * 10);
        rebuild_display(d, store, Parameters{}, 0, count - 1, true);
        // The expected maxima are count less 20, never below 0, so they mean nothing unless
        // exactly 20 rows fit: 30 rows leave 10 to scroll, 21 leave 1, and 6 leave none.
        ASSERT_EQ(d.sequences.seq_rows, 20);
        BarSetting b = bar_setting(d.sequences.seq_rows, d.sequences.row_count, d.sequences.top_row);
        EXPECT_EQ(b.max, max);
        EXPECT_EQ(b.page, 20);
    }
    EXPECT_EQ(bar_setting(20, 30, 99).value, 10) << "the value stays within the bar";
}

TEST(Display, HitTestsInCellsOfThreeCharacters) {
    Alignment store;
    load_text(store, ">a\nAAaBBbCCcDDd\n>b\nAAaBBbCCcDDd\n>c\nAAaBBbCCcDDd\n", 3);
    AlignmentDisplay d;
    init_display(d, MULTIPLE_DISPLAY, FontMetrics{8, 10, 8, 2}, 3, 200, 400, 300);
    rebuild_display(d, store, Parameters{}, 0, 2, true);
    PanelState& sp = d.sequences;
    ASSERT_EQ(sp.cell_width, 24);
    EXPECT_EQ(column_at(sp, 30), 0);        // (30 - 8) / 24
    EXPECT_EQ(column_at(sp, 8 + 24), 1);
    EXPECT_EQ(column_at(sp, 0), 0);         // before the margin
    EXPECT_EQ(column_at(sp, 10000), 3);     // past the alignment
    // Hits count from the leftmost visible column: x = 30 lies in the first visible cell, which is
    // now column 2.
    sp.left_col = 2;
    EXPECT_EQ(column_at(sp, 30), 2);
    // column_x returns the middle of a cell, here the second visible one: margin 8, one full cell
    // of 24, then half a cell. Converting 44 back gives (44 - 8) / 24 = 1, plus left_col 2, which
    // is column 3.
    EXPECT_EQ(column_x(sp, 3), 8 + 24 + 12);
    EXPECT_EQ(column_at(sp, column_x(sp, 3)), 3);

    PanelState& np = d.names;
    // row_y and row_at must undo each other; positions above the first row or below the last are
    // pulled to the nearest row.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(row_at(np, row_y(np, r)), r);
    EXPECT_EQ(row_at(np, 0), 0);
    EXPECT_EQ(row_at(np, 5000), 2);
}

// A drag starts at anchor, was last seen at row last and is now at row now; expected lists the
// spans to switch on or off.
struct DragCase {
    int anchor, last, now;
    std::vector<RowSpan> expected;
};

class Drag : public ::testing::TestWithParam<DragCase> {};

// The order of the spans counts as well. On a return to the anchor, rows 3 to 6 go off before row
// 3 comes on; applied the other way round, the anchor would end up unselected.
bool same(const std::vector<RowSpan>& a, const std::vector<RowSpan>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].from != b[i].from || a[i].to != b[i].to || a[i].on != b[i].on) return false;
    return true;
}

TEST_P(Drag, ChangesOnlyWhatThePointerCrossed) {
    const DragCase& c = GetParam();
    EXPECT_TRUE(same(drag_changes(c.anchor, c.last, c.now), c.expected))
        << "anchor " << c.anchor << " last " << c.last << " now " << c.now;
}

// The anchor row stays out of the spans unless the pointer comes back to it. Going from 6 to 1
// with anchor 3 clears 4 to 6 and selects 1 to 2, leaving row 3 untouched.
INSTANTIATE_TEST_SUITE_P(
    Display, Drag,
    ::testing::Values(DragCase{3, 3, 6, {{4, 6, true}}},            // down
                      DragCase{3, 6, 4, {{5, 6, false}}},           // back up, still below
                      DragCase{3, 3, 1, {{1, 2, true}}},            // up
                      DragCase{3, 1, 2, {{1, 1, false}}},           // back down, still above
                      DragCase{3, 6, 3, {{3, 6, false}, {3, 3, true}}},  // back to the anchor
                      DragCase{3, 6, 1, {{4, 6, false}, {1, 2, true}}},  // across the anchor
                      DragCase{3, 1, 5, {{1, 2, false}, {4, 5, true}}},
                      DragCase{3, 3, 3, {}}));

// Row counts are held between 5 and 8 before the height is shared, so neither profile is squeezed
// out. 12 and 0 become 8 and 5, and 260 / 13 = 20 pixels a share gives 160 and 100.
TEST(Display, ProfileHeightsShareByClampedRows) {
    ProfileHeights h = profile_heights(260, 12, 0);  // 8 : 5
    EXPECT_EQ(h.profile1, 160);
    EXPECT_EQ(h.profile2, 100);
    h = profile_heights(260, 1, 100);                 // 5 : 8
    EXPECT_EQ(h.profile1, 100);
    EXPECT_EQ(h.profile2, 160);
}

// The plan compares the panel's present top_row with the new one, so top_row must still hold the
// old value when it is asked for.
TEST(Display, VerticalScrollRedrawsOneRowOnlyForSingleSteps) {
    PanelState sp;
    sp.kind = PanelKind::sequences;
    sp.row_count = 30;
    sp.seq_rows = 10;
    sp.top_row = 5;
    EXPECT_EQ(vertical_scroll_plan(sp, 6), VerticalScroll::up_one_row);
    EXPECT_EQ(vertical_scroll_plan(sp, 4), VerticalScroll::down_one_row);
    EXPECT_EQ(vertical_scroll_plan(sp, 9), VerticalScroll::full);
    // From row 25 of 30 just five rows are left for ten places, so even a single step redraws
    // everything.
    sp.top_row = 25;  // fewer rows left than fit
    EXPECT_EQ(vertical_scroll_plan(sp, 26), VerticalScroll::full);
    sp.top_row = 5;
    // A panel of two rows redraws fully on a single step too, although many rows remain below.
    sp.seq_rows = 2;
    EXPECT_EQ(vertical_scroll_plan(sp, 6), VerticalScroll::full);
}

}  // namespace
}  // namespace veralin
