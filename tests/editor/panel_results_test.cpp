// Colours, quality results and the print copy of a display: the engines'
// row-major results land in the right rows and cells of the panel, hidden
// segments stay hidden, the print copy holds what the screen shows, and a
// stale selection never reaches past the store.
#include <gtest/gtest.h>

#include <string>

#include "editor/panel_results.h"
#include "editor_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using edtest::EditorFixture;

// Column 1 conserved (A), column 2 split between two classes, column 3 G
// everywhere (always coloured), column 4 conserved K.
constexpr const char* FOUR_ROWS = ">r1\nAVGK\n>r2\nADGK\n>r3\nAVGK\n>r4\nAEGK\n";

constexpr const char* COLOUR_FILE =
    "@rgbindex\nBLUE 0.1 0.2 0.9\nORANGE 0.9 0.6 0.2\nRED 0.9 0.1 0.1\n"
    "@consensus\nh = 60% A V L I\n+ = 60% K R\n"
    "@color\nA = BLUE if h\nV = BLUE if h\nK = RED if +\nG = ORANGE\n";

struct Loaded : EditorFixture {
    testing::TempDir dir;
    AlignmentDisplay& multiple() { return display(MULTIPLE_DISPLAY); }
    explicit Loaded(const char* fasta = FOUR_ROWS) {
        load(fasta);
        rebuild_display(multiple(), process.store, process.params, 0, process.store.nseqs - 1, true);
    }
    int colour(int row, int column) const {
        const PanelState& sp = editor.display(MULTIPLE_DISPLAY).sequences;
        return sp.colour_index[static_cast<std::size_t>(row) * sp.max_len + column];
    }
};

TEST(PanelResults, ColouringFillsEveryRowOfThePanelFromTheColourFile) {
    Loaded f;
    ColorState colors;
    colors.user_color_file = f.dir.file("mine.par");
    colors.choice = ColorChoice::color_file;
    testing::write_file(colors.user_color_file, COLOUR_FILE);
    {
        ScopedCapture quiet;
        colour_display(colors, f.process.store, f.multiple(), true);
    }
    ASSERT_EQ(f.multiple().sequences.colour_index.size(), 16u);
    const int blue = 1, orange = 2, red = 3;
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(f.colour(r, 0), blue) << "row " << r << ": A in a hydrophobic column";
        EXPECT_EQ(f.colour(r, 2), orange) << "row " << r << ": G is always coloured";
        EXPECT_EQ(f.colour(r, 3), red) << "row " << r;
    }
    // Column 2: V, D, V, E: only half hydrophobic, so V stays plain.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(f.colour(r, 1), 0) << "row " << r;

    // Black and White: the same display, no colours.
    choose_black_and_white(colors);
    colour_display(colors, f.process.store, f.multiple(), true);
    for (int v : f.multiple().sequences.colour_index) EXPECT_EQ(v, 0);
}

TEST(PanelResults, ProfileTwoIsColouredFromItsOwnSequences) {
    // Profile 2 (rows 3 and 4 of the store) agrees on V in column 2, which
    // the whole alignment does not.
    Loaded f(">r1\nAD\n>r2\nAE\n>r3\nAV\n>r4\nAV\n");
    f.process.store.profile1_nseqs = 2;
    AlignmentDisplay& p2 = f.display(PROFILE2_DISPLAY);
    rebuild_display(p2, f.process.store, f.process.params, 2, 3, true);
    ColorState colors;
    colors.user_color_file = f.dir.file("mine.par");
    colors.choice = ColorChoice::color_file;
    testing::write_file(colors.user_color_file, COLOUR_FILE);
    ScopedCapture quiet;
    colour_display(colors, f.process.store, p2, true);
    ASSERT_EQ(p2.sequences.colour_index.size(), 4u);
    EXPECT_EQ(p2.sequences.colour_index[1], 1) << "V of r3 in an agreeing column";
    EXPECT_EQ(p2.sequences.colour_index[3], 1) << "V of r4";
}

TEST(PanelResults, ColumnScoresReachTheQualityStrip) {
    Loaded f(">r1\nAV\n>r2\nAD\n>r3\nA-\n>r4\nAE\n");
    PanelQuality quality;
    QualityParameters params;
    ASSERT_TRUE(score_display(f.process.store, f.process.matrices, params, f.multiple(), quality));
    const PanelState& sp = f.multiple().sequences;
    ASSERT_EQ(sp.column_scores.size(), 2u);
    EXPECT_EQ(sp.column_scores[0], 100) << "a conserved column without gaps";
    EXPECT_LT(sp.column_scores[1], 100);
    EXPECT_EQ(sp.exceptional.size(), 8u);

    // An emptied display drops its results.
    rebuild_display(f.multiple(), f.process.store, f.process.params, 0, -1, true);
    ASSERT_TRUE(score_display(f.process.store, f.process.matrices, params, f.multiple(), quality));
    EXPECT_TRUE(f.multiple().sequences.column_scores.empty());
    EXPECT_TRUE(quality.column_scores.empty());
}

TEST(PanelResults, OnlySegmentsLongEnoughAreMarkedForDrawing) {
    Loaded f(">r1\nAAAA\n>r2\nAAAA\n");
    PanelQuality quality;
    quality.rows = 2;
    quality.columns = 4;
    quality.segment_marks = {1, 1, 0, -1, 0, -1, -1, 0};
    show_segments_of(quality, f.multiple());
    const std::vector<std::uint16_t> expected = {1, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(f.multiple().sequences.segment_marks, expected) << "-1 (too short) must not draw";

    // Marks computed for other sequences are not shown on this display.
    quality.segment_marks = {1, 1, 1};
    show_segments_of(quality, f.multiple());
    EXPECT_EQ(f.multiple().sequences.segment_marks, std::vector<std::uint16_t>(8, 0));
}

TEST(PanelResults, PrintCopyKeepsRowsCellsAndLabels) {
    Loaded f(">first\nAV-K\n>second\nADGK\n>third\nAVG\n");
    AlignmentDisplay& d = f.multiple();
    PanelState& sp = d.sequences;
    sp.colour_index.assign(12, 0);
    sp.colour_index[1 * 4 + 2] = 2;  // row 2, column 3
    sp.exceptional.assign(12, 0);
    sp.exceptional[2 * 4 + 0] = 1;   // row 3, column 1
    sp.segment_marks.assign(12, 0);
    sp.segment_marks[0 * 4 + 3] = 1;  // row 1, column 4
    ColorState colors;
    colors.color_count = 3;
    colors.rgb_index[1].name = "RED";
    colors.rgb_index[2].name = "BLUE";
    colors.rgb_index[2].blue = 0.75f;

    const PostscriptInput in = postscript_input(d, colors, 12, true, false);
    EXPECT_EQ(in.name_width, 12);
    ASSERT_EQ(in.names.size(), 3u);
    EXPECT_EQ(in.names[1], "second");
    ASSERT_EQ(in.rows.size(), 3u);
    EXPECT_EQ(in.rows[0], "AV-K");
    EXPECT_EQ(in.rows[2], "AVG ") << "a shorter sequence is padded to the panel";
    EXPECT_EQ(in.colour_index[1], (std::vector<int>{0, 0, 2, 0}));
    EXPECT_EQ(in.exceptional[2], (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(in.segment_marks[0], (std::vector<std::uint16_t>{0, 0, 0, 1}));
    ASSERT_EQ(in.colours.size(), 3u);
    EXPECT_EQ(in.colours[2].name, "BLUE");
    EXPECT_FLOAT_EQ(in.colours[2].blue, 0.75f);
    ASSERT_EQ(in.header_rows.size(), sp.header_text.size());
    EXPECT_EQ(in.header_rows[0], sp.header_text[0]);
    EXPECT_EQ(in.footer_label, "ruler");
    EXPECT_EQ(in.footer_row, sp.footer_text[0]);
    EXPECT_TRUE(in.show_exceptional);
    EXPECT_FALSE(in.show_segments);
    EXPECT_TRUE(in.background_colouring);

    // The writer prints the copy: the exceptional residue on grey, the
    // coloured cell in its colour.
    PostscriptSettings settings;
    settings.header = false;
    std::string text;
    {
        ScopedCapture quiet;
        ASSERT_TRUE(postscript_text(in, settings, in.colours, "out.ps", "today\n", text));
    }
    EXPECT_NE(text.find("(A) 98 534 1.0 1.0 1.0 98 534 0.4 0.4 0.4 white_inv"), std::string::npos)
        << "exceptional cell of row 3";
    EXPECT_NE(text.find("(G) 110 544 110 544 0.0 0.0 0.8 color_inv"), std::string::npos) << "BLUE cell of row 2";
}

TEST(PanelResults, SelectionLeavesOutRowsTheStoreNoLongerHolds) {
    Loaded f;
    PanelState& np = f.multiple().names;
    np.selected_rows = {1, 0, 1, 1};
    EXPECT_EQ(selected_sequences(f.multiple(), f.process.store), (std::vector<int>{1, 3, 4}));
    f.process.store.nseqs = 3;  // the display was built before the store shrank
    EXPECT_EQ(selected_sequences(f.multiple(), f.process.store), (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace veralin
