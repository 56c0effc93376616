// The Colors and Quality menus' work on the editor state: every rebuild
// colours and scores the displays, the colour choices mark one item and
// recolour, a cancelled colour file changes nothing, segment lengths
// re-filter the drawn marks, and the quality scores file is written whole
// from the multiple display's selection only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/quality_commands.h"
#include "editor_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using edtest::EditorFixture;

// A path missing from the menu table fails the test with that path in the message.
int entry(const char* path) {
    const int i = find_menu_entry(path);
    EXPECT_GE(i, 0) << path;
    return i;
}

// Four rows of five columns, so a full display has 5 column scores and 20 marks. Columns 1, 3 and
// 4 are identical in all rows, column 2 mixes V, D and E, and column 5 is W W W and a gap; the
// expected scores below rest on this.
constexpr const char* ROWS = ">r1\nAVGKW\n>r2\nADGKW\n>r3\nAVGKW\n>r4\nAEGK-\n";

// The palette order gives the indexes the tests expect: BLUE is 1, ORANGE is 2, and 0 means no
// colour. A is coloured where h holds, that is where at least 60% of the column is A, V, L or I; G
// is coloured without a condition.
constexpr const char* COLOUR_FILE =
    "@rgbindex\nBLUE 0.1 0.2 0.9\nORANGE 0.9 0.6 0.2\n"
    "@consensus\nh = 60% A V L I\n"
    "@color\nA = BLUE if h\nG = ORANGE\n";

// An editor already started on ROWS. The sequences are loaded before start_editor, so the opening
// window has something to colour and score.
struct Started : EditorFixture {
    testing::TempDir dir;
    Started() {
        load(ROWS);
        // This capture ends with the constructor, so the start-up lines do not show up in the text
        // a test captures later.
        ScopedCapture quiet;
        start_editor(ctx);
    }
    const PanelState& sequences(int id = MULTIPLE_DISPLAY) { return display(id).sequences; }
    // Index 0 is the uncoloured entry, so black and white shows as zeros throughout.
    bool all_uncoloured(int id = MULTIPLE_DISPLAY) {
        const auto& c = sequences(id).colour_index;
        return std::all_of(c.begin(), c.end(), [](std::uint8_t v) { return v == 0; });
    }
};

TEST(QualityCommands, EveryRefreshScoresTheDisplayAndDropsOldSegments) {
    Started f;
    // A reference, not a copy: the checks after the refresh must see the refreshed panel.
    const PanelState& sp = f.sequences();
    ASSERT_EQ(sp.column_scores.size(), 5u) << "scored when the window opened";
    EXPECT_EQ(sp.column_scores[0], 100);
    EXPECT_EQ(sp.column_scores[2], 100);

    f.editor.show_segments = true;
    // 20 is 4 rows by 5 columns, a complete set of marks. Segments are switched on first, so the
    // marks can't be missing merely because segments are hidden.
    f.display(MULTIPLE_DISPLAY).sequences.segment_marks.assign(20, 1);
    f.editor.panel_quality[MULTIPLE_DISPLAY].panel_weights = std::vector<int>{1, 2, 3, 4};
    refresh_mode_displays(f.ctx, false);
    EXPECT_TRUE(sp.segment_marks.empty()) << "marks of the old sequences must not be drawn";
    EXPECT_FALSE(f.editor.panel_quality[MULTIPLE_DISPLAY].panel_weights) << "weights follow the sequences";
    EXPECT_EQ(sp.column_scores.size(), 5u);
}

TEST(QualityCommands, ColourChoicesMarkOneItemAndRecolour) {
    Started f;
    const std::string file = f.dir.file("mine.par");
    testing::write_file(file, COLOUR_FILE);
    ScopedCapture capture;
    colour_file_chosen(f.ctx, file);
    // colour_index is flat, row after row, so index 2 is row 1, column 3, a G.
    EXPECT_EQ(f.sequences().colour_index[2], 2) << "G of row 1 is ORANGE";
    // Column 1 is A in 4 of 4 rows; 100% reaches the 60% of h, so the condition on A holds.
    EXPECT_EQ(f.sequences().colour_index[0], 1) << "A of row 1 is BLUE";
    EXPECT_TRUE(f.view.checked[entry("Colors/Load Color Parameter File")]);
    EXPECT_FALSE(f.view.checked[entry("Colors/Default Colors")]);
    EXPECT_NE(capture.text.find("Loading color file: " + file + "\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("Coloring sequences...\nDone.\n"), std::string::npos) << capture.text;

    // The colour file is read again by every refresh (an edited file shows).
    testing::write_file(file, "@color\nA = RED\n");
    // The new file has no @rgbindex section, so RED is looked up in the default palette. It has no
    // rule for G either, which is why index 2 drops to 0 below.
    refresh_mode_displays(f.ctx, false);
    EXPECT_EQ(f.sequences().colour_index[0], 1) << "RED is entry 1 of the default palette";
    EXPECT_EQ(f.sequences().colour_index[2], 0);

    run_menu_entry(f.ctx, entry("Colors/Black and White"));
    EXPECT_TRUE(f.all_uncoloured());
    EXPECT_TRUE(f.view.checked[entry("Colors/Black and White")]);
    EXPECT_FALSE(f.view.checked[entry("Colors/Load Color Parameter File")]);
    // The refresh recolours from the stored choice; had the menu entry merely cleared the drawn
    // colours, they would come back here.
    refresh_mode_displays(f.ctx, false);
    EXPECT_TRUE(f.all_uncoloured()) << "black and white survives a refresh";

    // A cancelled file dialog: the menu click toggled the item, the marks
    // go back to the choice in force.
    f.view.checked[entry("Colors/Load Color Parameter File")] = true;
    // nullopt stands for a cancelled dialog. The mark was set by hand above because no real menu
    // is there to toggle it.
    colour_file_chosen(f.ctx, std::nullopt);
    EXPECT_TRUE(f.view.checked[entry("Colors/Black and White")]);
    EXPECT_FALSE(f.view.checked[entry("Colors/Load Color Parameter File")]);
    EXPECT_EQ(f.editor.colors.choice, ColorChoice::black_and_white);
}

TEST(QualityCommands, ProfileModeColoursAndScoresBothProfiles) {
    Started f;
    switch_mode(f.ctx, EditorMode::profile);
    // Splits the four loaded rows 2 and 2: rows 1 and 2 form profile 1, rows 3 and 4 profile 2.
    // Both store fields must be set before the refresh that fills the two displays.
    f.process.store.profile1_nseqs = 2;
    f.process.store.profile2_empty = false;
    refresh_mode_displays(f.ctx, true);
    EXPECT_EQ(f.sequences(PROFILE1_DISPLAY).column_scores.size(), 5u);
    EXPECT_EQ(f.sequences(PROFILE2_DISPLAY).column_scores.size(), 5u);
    // Profile 2 holds AVGKW and AEGK-, so its last column is one W and one gap, scored without the
    // W's of profile 1.
    EXPECT_EQ(f.sequences(PROFILE2_DISPLAY).column_scores[4], 44) << "profile 2 alone: a half-gap column";

    // Captured from here on, after the refresh, so the exact comparison sees the lines of this one
    // recolouring, profile 1 before profile 2.
    ScopedCapture capture;
    recolour_displays(f.ctx);
    EXPECT_EQ(capture.text, "Coloring profile 1...\nDone.\nColoring profile 2...\nDone.\n");
}

TEST(QualityCommands, ScoreSettingsRecomputeAndRefuseValuesOutOfRange) {
    Started f;
    // A copy, since changing the scale overwrites the panel's scores and a reference would compare
    // them with themselves.
    const std::vector<int> at5 = f.sequences().column_scores;
    ASSERT_TRUE(plot_scale_changed(f.ctx, 10));
    EXPECT_NE(f.sequences().column_scores, at5) << "the curve follows the plot scale";
    // 10 is the highest scale accepted here; a refused value returns false and leaves the setting
    // at 10.
    EXPECT_FALSE(plot_scale_changed(f.ctx, 11));
    EXPECT_EQ(f.editor.quality.score_plot_scale, 10);
    // The lower end of the cutoff is tested on both sides: 0 is refused, 1 is taken.
    EXPECT_FALSE(exception_cutoff_changed(f.ctx, 0));
    EXPECT_TRUE(exception_cutoff_changed(f.ctx, 1));
    EXPECT_FALSE(min_segment_length_changed(f.ctx, 21));
}

TEST(QualityCommands, MatrixChoiceLoadsTheFileOnceAndKeepsIdentityWhenItCannot) {
    Started f;
    ScopedCapture capture;
    // The return value is the matrix in force after the call, not the one asked for, so a file
    // that can't be read yields identity.
    EXPECT_EQ(choose_quality_matrix(f.ctx, QualityMatrixUse::column_scores, QualityMatrix::user_defined,
                                    f.dir.file("missing")),
              QualityMatrix::identity);
    EXPECT_EQ(f.editor.quality.column_matrix, QualityMatrix::identity);
    EXPECT_FALSE(capture.text.empty()) << "the reader says why";

    const std::string blosum = testing::source_dir() + "/data/matrices/blosum62";
    EXPECT_EQ(choose_quality_matrix(f.ctx, QualityMatrixUse::segments, QualityMatrix::user_defined, blosum),
              QualityMatrix::user_defined);
    // Column scores and segments each keep their own matrix and file name: loading one for
    // segments leaves the column scores' name empty.
    EXPECT_EQ(quality_matrix_file_name(f.ctx, QualityMatrixUse::segments), blosum);
    EXPECT_EQ(quality_matrix_file_name(f.ctx, QualityMatrixUse::column_scores), "");
    // Back to identity and to the loaded matrix without reading it again.
    EXPECT_EQ(choose_quality_matrix(f.ctx, QualityMatrixUse::segments, QualityMatrix::identity, ""),
              QualityMatrix::identity);
    // An empty file name with user_defined selects the matrix already loaded for this use.
    EXPECT_EQ(choose_quality_matrix(f.ctx, QualityMatrixUse::segments, QualityMatrix::user_defined, ""),
              QualityMatrix::user_defined);
}

TEST(QualityCommands, SegmentLengthRefiltersTheDrawnMarksWithoutRecalculating) {
    Started f;
    // The panel keeps the calculated marks here, while the display's segment_marks are the
    // filtered ones that are drawn.
    PanelQuality& q = f.editor.panel_quality[MULTIPLE_DISPLAY];
    calculate_segments_command(f.ctx);
    EXPECT_TRUE(f.editor.show_segments);
    ASSERT_EQ(f.sequences().segment_marks.size(), 20u);
    // A stretch of two residues in row 2, as the calculation would leave it.
    q.segment_marks.assign(20, 0);
    // Row 2 starts at 5, the length of a row, so 6 and 7 are its columns 2 and 3.
    q.segment_marks[5 + 1] = q.segment_marks[5 + 2] = 1;
    ASSERT_TRUE(min_segment_length_changed(f.ctx, 3));
    EXPECT_EQ(f.sequences().segment_marks[6], 0) << "too short at 3";
    // The two marks can return because filtering reads the calculated set and leaves it whole;
    // filtering the drawn marks in place would have lost them at 3.
    ASSERT_TRUE(min_segment_length_changed(f.ctx, 2));
    EXPECT_EQ(f.sequences().segment_marks[6], 1) << "back at 2";
    EXPECT_EQ(f.sequences().segment_marks[7], 1);
    hide_segments_chosen(f.ctx, true);
    EXPECT_FALSE(f.editor.show_segments);
}

TEST(QualityCommands, ScoresFileComesFromTheMultipleDisplaysSelection) {
    Started f;
    ScopedCapture capture;
    // With no row selected the request is refused and the user is told how to select.
    EXPECT_FALSE(quality_scores_request(f.ctx));
    EXPECT_NE(capture.text.find("Select sequences to be written by clicking on the names."), std::string::npos);

    PanelState& np = f.display(MULTIPLE_DISPLAY).names;
    // One flag per row: this selects rows 3 and 4, AVGKW and AEGK-.
    np.selected_rows = {0, 0, 1, 1};
    EXPECT_TRUE(quality_scores_request(f.ctx));
    // The default name swaps the extension: "x.fa" gives "x.qscores". For a name without a dot,
    // npos + 1 wraps to 0 and the expected name is just "qscores".
    EXPECT_EQ(quality_scores_file_name(f.ctx), f.process.store.sequence_file_name.substr(
                                                   0, f.process.store.sequence_file_name.rfind('.') + 1) +
                                                   "qscores");
    const std::string out = f.dir.file("scores.txt");
    // The blanks around the name must be trimmed, as the file is read back below under the bare
    // name.
    ASSERT_TRUE(save_quality_scores_ok(f.ctx, " " + out + " "));
    const std::vector<int>& s = f.sequences().column_scores;
    // One line per column: the residues of the selected rows, a tab, then the score padded to
    // three places. Column 2 of rows 3 and 4 gives "V E".
    const std::string expected = "A A \t" + format_text("%3d", s[0]) + "\nV E \t" + format_text("%3d", s[1]) +
                                 "\nG G \t" + format_text("%3d", s[2]) + "\nK K \t" + format_text("%3d", s[3]) +
                                 "\nW - \t" + format_text("%3d", s[4]) + "\n";
    EXPECT_EQ(testing::read_file(out), expected);
    EXPECT_NE(capture.text.find("File " + out + " saved\n"), std::string::npos) << capture.text;

    // Never over the file the sequences came from, and nothing half written.
    capture.text.clear();
    EXPECT_FALSE(save_quality_scores_ok(f.ctx, f.process.store.sequence_file_name));
    EXPECT_NE(capture.text.find("Output file name is the same as input file."), std::string::npos);
    EXPECT_FALSE(save_quality_scores_ok(f.ctx, f.dir.file("no/such/dir/scores.txt")));
    EXPECT_NE(capture.text.find("Cannot open output file"), std::string::npos) << capture.text;

    // In profile mode the multiple display is not shown: nothing of it is
    // selected, whatever its old rows said.
    switch_mode(f.ctx, EditorMode::profile);
    // The flags are set after the switch, so it is the mode that refuses the request, not a
    // cleared selection.
    f.display(MULTIPLE_DISPLAY).names.selected_rows = {1, 1, 1, 1};
    capture.text.clear();
    EXPECT_FALSE(quality_scores_request(f.ctx));
    EXPECT_NE(capture.text.find("Select sequences"), std::string::npos);
}

}  // namespace
}  // namespace veralin
