// Editor commands without the toolkit: start, mode switching, font and word
// length, Lock Scroll, selection across the profiles, menus and Quit.
#include <gtest/gtest.h>

#include "editor_fixtures.h"

namespace veralin {
namespace {

using edtest::EditorFixture;
using edtest::uniform_fasta;

// Drives the editor commands through an EditorContext and checks the editor state, the store and
// what the recording view was told. A test loads sequences, sets the split into profiles on the
// store if it needs one, and then calls start_editor, which chooses the mode and fills the
// displays from the store. The commands that follow change that state and pass bars, menu entries
// and controls to the view, whose maps keep the last value. Menu entries are found by their path,
// and a path that isn't found fails the test.
int entry(const char* path) {
    const int i = find_menu_entry(path);
    EXPECT_GE(i, 0) << path;
    return i;
}

TEST(EditorStart, OpensInTheModeOfTheLoadedProfiles) {
    EditorFixture f;
    f.load(uniform_fasta(4, "ACDEFG"));
    start_editor(f.ctx);
    EXPECT_EQ(f.editor.editor_mode, EditorMode::multiple);
    EXPECT_EQ(f.view.controls[Control::mode], 1);
    // Reading a map with [] gives false for an index the view was never told about, so the checks
    // for true are the ones that prove an entry was reported.
    EXPECT_FALSE(f.view.enabled[entry("File/Load Profile 1")]);
    EXPECT_TRUE(f.view.enabled[entry("File/Load Sequences")]);
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).names.row_count, 4);
    EXPECT_TRUE(f.view.checked[entry("Colors/Background Coloring")]);
    EXPECT_TRUE(f.view.checked[entry("Colors/Default Colors")]);
    EXPECT_FALSE(f.view.checked[entry("Colors/Black and White")]);

    EditorFixture p;
    p.load(uniform_fasta(3, "ACDEFG"));
    // The split has to be on the store before start_editor, which reads it to choose the mode. Two
    // of three sequences go to profile 1 and the third is left for profile 2.
    p.process.store.profile1_nseqs = 2;
    p.process.store.profile1_empty = false;
    start_editor(p.ctx);
    EXPECT_EQ(p.editor.editor_mode, EditorMode::profile);
    EXPECT_EQ(p.editor.current_display, PROFILE1_DISPLAY);
    EXPECT_EQ(p.editor.reading_profile, 1);
    EXPECT_FALSE(p.view.enabled[entry("File/Load Sequences")]) << "items tagged 1 are off in profile mode";
    EXPECT_FALSE(p.view.enabled[entry("Trees/Draw N-J Tree")]);
    EXPECT_TRUE(p.view.enabled[entry("Quality/Score Parameters")]);
    EXPECT_EQ(p.display(PROFILE1_DISPLAY).names.row_count, 2);
    EXPECT_EQ(p.display(PROFILE2_DISPLAY).names.row_count, 1);
    // Counted from 0 through the whole store, so profile 2 begins right after the two rows of
    // profile 1.
    EXPECT_EQ(p.display(PROFILE2_DISPLAY).names.first_seq, 2);
}

TEST(EditorMode, SwitchingKeepsTheSequencesAndFreezesGaps) {
    EditorFixture f;
    f.load(uniform_fasta(12, "AC-DE"));
    start_editor(f.ctx);
    Alignment& store = f.process.store;
    // No alignment runs here, so the alignment gap is written by hand. Positions start at 1, so it
    // replaces the C of "AC-DE", not the gap that was read.
    store.seq_residues[1][2] = store.alphabet.GAP_ALIGN;

    switch_mode(f.ctx, EditorMode::profile);
    // Entering profile mode without a split gives all twelve sequences to profile 1, so profile 2
    // starts with no rows and can be loaded.
    EXPECT_EQ(store.profile1_nseqs, 12);
    EXPECT_FALSE(store.profile1_empty);
    EXPECT_TRUE(store.profile2_empty);
    EXPECT_EQ(f.display(PROFILE1_DISPLAY).names.row_count, 12);
    EXPECT_EQ(f.display(PROFILE2_DISPLAY).names.row_count, 0);
    EXPECT_TRUE(f.view.enabled[entry("File/Load Profile 2")]);
    EXPECT_FALSE(f.view.enabled[entry("File/Load Sequences")]);
    EXPECT_EQ(store.seq_residues[1][2], store.alphabet.GAP_INPUT) << "alignment gaps become input gaps";
    EXPECT_EQ(f.editor.current_display, PROFILE1_DISPLAY);
    EXPECT_EQ(f.view.controls[Control::mode], 2);

    switch_mode(f.ctx, EditorMode::multiple);
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).names.row_count, 12);
    // The gap counts as a column, so "AC-DE" is 5 long.
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).sequences.max_len, 5);
    EXPECT_FALSE(f.view.enabled[entry("File/Load Profile 2")]);
    EXPECT_TRUE(f.view.enabled[entry("Alignment/Do Complete Aligment")]);
    EXPECT_EQ(f.editor.current_display, MULTIPLE_DISPLAY);
    EXPECT_EQ(f.view.layouts.back(), EditorMode::multiple);
}

TEST(EditorWordLength, NoKeepsEverythingYesEmptiesAndResets) {
    EditorFixture f;
    f.load(uniform_fasta(3, "ACDEFG"));
    start_editor(f.ctx);
    // A matrix from a file and user penalties are set first, so that the reset after a Yes, and
    // its absence after a No, can be seen.
    f.process.params.matrix = MatrixChoice{MatrixKind::file, "my.mat", "my.mat"};
    f.process.params.user_penalties = true;
    {
        ScopedCapture answer;
        answer.answer = 'n';
        change_alphabet(f.ctx, 3);
        EXPECT_EQ(answer.text,
                  "Changing the alphabet size will cause existing sequences to be unloaded.\n"
                  "Do you want to continue ?");
    }
    EXPECT_EQ(f.process.params.alphabet, 1);
    EXPECT_EQ(f.process.store.nseqs, 3);
    // The control has to be set again even though the value didn't change, because the popup would
    // otherwise go on showing the refused choice.
    EXPECT_EQ(f.view.controls[Control::word_length], 1) << "the popup shows the old size again";
    EXPECT_EQ(f.process.params.matrix.name, "my.mat");
    {
        ScopedCapture answer;
        answer.answer = 'y';
        change_alphabet(f.ctx, 3);
    }
    // The word length is kept in the parameters and in the store's alphabet, and both have to
    // change together or new sequences would be read with the old size.
    EXPECT_EQ(f.process.params.alphabet, 3);
    EXPECT_EQ(f.process.store.alphabet.size, 3);
    EXPECT_EQ(f.process.store.nseqs, 0);
    EXPECT_TRUE(f.process.store.store_empty);
    EXPECT_TRUE(f.process.store.sequence_file_name.empty());
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).names.row_count, 0);
    // The matrix choice goes back to identity, and its name and user file are reset with it, so
    // nothing still points to my.mat.
    EXPECT_EQ(f.process.params.matrix.kind, MatrixKind::identity);
    EXPECT_EQ(f.process.params.matrix.name, "id");
    EXPECT_EQ(f.process.params.matrix.user_file, "");
    EXPECT_FALSE(f.process.params.user_penalties);
    EXPECT_TRUE(f.view.checked[entry("Colors/Black and White")]);
    EXPECT_FALSE(f.view.checked[entry("Colors/Default Colors")]);
    // Without sequences the size changes without a question.
    ScopedCapture silent;
    // The sequences were unloaded by the Yes above, so there is nothing left to lose and no
    // question to ask.
    change_alphabet(f.ctx, 2);
    EXPECT_EQ(f.process.params.alphabet, 2);
    EXPECT_EQ(silent.text, "");
}

TEST(EditorFont, NewSizeRemeasuresWithoutResettingScroll) {
    EditorFixture f;
    // The rows must be wider than the panel for a scroll to hold. At 14 per column a panel 500
    // wide shows about 35 of the 200 columns, so column 7 stays a valid position after the change.
    f.load(uniform_fasta(40, std::string(200, 'A')));
    start_editor(f.ctx);
    scroll_sequence(f.ctx, MULTIPLE_DISPLAY, 7);
    change_font_size(f.ctx, 3);
    EXPECT_EQ(f.editor.font_size_index, 3);
    // The recording view returns the requested size as the character width, so 14 is the size that
    // index 3 selects.
    EXPECT_EQ(f.editor.font.char_width, 14);  // the recording view's measure
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).sequences.cell_width, 14);
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).sequences.left_col, 7);
    // The extra parentheses are needed: the comma inside the braces would otherwise split the
    // macro's arguments.
    EXPECT_EQ((f.view.bars[{MULTIPLE_DISPLAY, BarKind::sequence}].value), 7);
}

TEST(EditorScroll, LockedProfilesMoveTogetherKeepingTheirDistance) {
    EditorFixture f;
    f.load(uniform_fasta(6, std::string(300, 'A')));
    f.process.store.profile1_nseqs = 3;
    f.process.store.profile1_empty = false;
    f.process.store.profile2_empty = false;
    start_editor(f.ctx);
    // Profile 1 moves alone while unlocked, which gives the two profiles a distance of 10 columns
    // for the lock to keep.
    scroll_sequence(f.ctx, PROFILE1_DISPLAY, 10);
    ASSERT_EQ(f.display(PROFILE1_DISPLAY).sequences.left_col, 10);
    set_lock_scroll(f.ctx, true);
    EXPECT_FALSE((f.view.bar_shown[{PROFILE1_DISPLAY, BarKind::sequence}])) << "profile 2's bar drives both";
    const BarSetting shared = f.view.bars[{PROFILE2_DISPLAY, BarKind::sequence}];
    // The shared bar starts at 10, the position of the profile that is further along, and not at
    // profile 2's own 0.
    EXPECT_EQ(shared.value, 10);
    // The bar's value goes to the profile that is ahead, and the other follows 10 behind: 15 and
    // 5.
    scroll_sequence(f.ctx, PROFILE2_DISPLAY, 15);
    EXPECT_EQ(f.display(PROFILE1_DISPLAY).sequences.left_col, 15);
    EXPECT_EQ(f.display(PROFILE2_DISPLAY).sequences.left_col, 5);
    // At 0 the profile behind would land on -10, so it is held at the first column and the
    // distance is not kept there.
    scroll_sequence(f.ctx, PROFILE2_DISPLAY, 0);
    EXPECT_EQ(f.display(PROFILE2_DISPLAY).sequences.left_col, 0) << "never before the first column";
    set_lock_scroll(f.ctx, false);
    EXPECT_TRUE((f.view.bar_shown[{PROFILE1_DISPLAY, BarKind::sequence}]));
    EXPECT_EQ(f.display(PROFILE1_DISPLAY).sequences.lock_offset, 0);
    // Without the lock the same call moves profile 2 alone. Profile 1 stays at 0, where the last
    // locked scroll left it.
    scroll_sequence(f.ctx, PROFILE2_DISPLAY, 20);
    EXPECT_EQ(f.display(PROFILE1_DISPLAY).sequences.left_col, 0);
    EXPECT_EQ(f.display(PROFILE2_DISPLAY).sequences.left_col, 20);
}

TEST(EditorSelect, RowsDragAndTheOtherProfileLosesItsSelection) {
    EditorFixture f;
    f.load(uniform_fasta(8, "ACDEFGHIK"));
    f.process.store.profile1_nseqs = 4;
    f.process.store.profile1_empty = false;
    f.process.store.profile2_empty = false;
    start_editor(f.ctx);
    // References, not copies: the checks below read the panels again after each command.
    PanelState& n1 = f.display(PROFILE1_DISPLAY).names;
    PanelState& n2 = f.display(PROFILE2_DISPLAY).names;
    // row_y turns a row into a mouse position, so the test doesn't depend on the font's height.
    // Pressing on row 1 and dragging to row 3 selects 1, 2 and 3.
    names_press(f.ctx, PROFILE1_DISPLAY, row_y(n1, 1), false);
    names_drag(f.ctx, PROFILE1_DISPLAY, row_y(n1, 3));
    names_release(f.ctx, PROFILE1_DISPLAY);
    EXPECT_EQ(n1.selected_rows, (std::vector<std::uint8_t>{0, 1, 1, 1}));
    // A press in one profile clears the rows of the other, so the two never hold a selection
    // together here.
    names_press(f.ctx, PROFILE2_DISPLAY, row_y(n2, 0), false);
    names_drag(f.ctx, PROFILE2_DISPLAY, row_y(n2, 2));
    names_release(f.ctx, PROFILE2_DISPLAY);
    EXPECT_EQ(n1.selected_rows, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(n2.selected_rows, (std::vector<std::uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(f.editor.current_display, PROFILE2_DISPLAY);
    // Shift adds a row; a plain click starts again.
    names_press(f.ctx, PROFILE2_DISPLAY, row_y(n2, 3), true);
    names_release(f.ctx, PROFILE2_DISPLAY);
    EXPECT_EQ(n2.selected_rows, (std::vector<std::uint8_t>{1, 1, 1, 1}));
    // Row 3 is already selected, yet a plain click on it still drops the other three.
    names_press(f.ctx, PROFILE2_DISPLAY, row_y(n2, 3), false);
    names_release(f.ctx, PROFILE2_DISPLAY);
    EXPECT_EQ(n2.selected_rows, (std::vector<std::uint8_t>{0, 0, 0, 1}));
}

TEST(EditorSelect, EmptyPanelMarksThePastePositionOnlyWithACutBuffer) {
    EditorFixture f;
    f.load(uniform_fasta(3, "ACD"));
    start_editor(f.ctx);
    switch_mode(f.ctx, EditorMode::profile);
    // The empty panel has no row to aim at, so a bare height is used in place of row_y.
    names_press(f.ctx, PROFILE2_DISPLAY, 40, false);
    names_release(f.ctx, PROFILE2_DISPLAY);
    EXPECT_FALSE(f.display(PROFILE2_DISPLAY).paste_position);
    // Two blank entries will do, since this test needs the buffer to be filled and not what is in
    // it.
    f.editor.cut.entries.resize(2);
    names_press(f.ctx, PROFILE2_DISPLAY, 40, false);
    names_release(f.ctx, PROFILE2_DISPLAY);
    EXPECT_TRUE(f.display(PROFILE2_DISPLAY).paste_position);
    // The mark goes at the press itself; no release is needed. Profile 1 now holds the selected
    // row, so the paste has one target.
    names_press(f.ctx, PROFILE1_DISPLAY, row_y(f.display(PROFILE1_DISPLAY).names, 0), false);
    EXPECT_FALSE(f.display(PROFILE2_DISPLAY).paste_position);
}

TEST(EditorSelect, ColumnRangesWithShiftAndAcrossProfiles) {
    EditorFixture f;
    f.load(uniform_fasta(4, std::string(40, 'A')), 1);
    f.process.store.profile1_nseqs = 2;
    f.process.store.profile1_empty = false;
    f.process.store.profile2_empty = false;
    start_editor(f.ctx);
    PanelState& s1 = f.display(PROFILE1_DISPLAY).sequences;
    PanelState& s2 = f.display(PROFILE2_DISPLAY).sequences;
    // The drag runs backwards, from column 8 to 3, and the range is still stored with its smaller
    // column first.
    sequence_press(f.ctx, PROFILE1_DISPLAY, column_x(s1, 8), false);
    sequence_drag(f.ctx, PROFILE1_DISPLAY, column_x(s1, 3));
    sequence_release(f.ctx, PROFILE1_DISPLAY);
    EXPECT_EQ(s1.range_start, 3);
    EXPECT_EQ(s1.range_end, 8);
    sequence_press(f.ctx, PROFILE1_DISPLAY, column_x(s1, 12), true);  // beyond: extends
    sequence_release(f.ctx, PROFILE1_DISPLAY);
    EXPECT_EQ(s1.range_start, 3);
    EXPECT_EQ(s1.range_end, 12);
    // Column 5 lies inside 3 to 12, so Shift shortens the range to 3 to 5. The start stays where
    // it was.
    sequence_press(f.ctx, PROFILE1_DISPLAY, column_x(s1, 5), true);  // inside: new end
    sequence_release(f.ctx, PROFILE1_DISPLAY);
    EXPECT_EQ(s1.range_end, 5);
    // A click without a drag makes a range of one column, 20 to 20, and clears the range of
    // profile 1.
    sequence_press(f.ctx, PROFILE2_DISPLAY, column_x(s2, 20), false);
    sequence_release(f.ctx, PROFILE2_DISPLAY);
    EXPECT_FALSE(s1.has_range());
    EXPECT_EQ(s2.range_start, 20);
    EXPECT_EQ(s2.range_end, 20);
}

TEST(EditorMenus, CheckItemsToggleTheirFlagsAndLaterItemsSaySo) {
    EditorFixture f;
    f.load(uniform_fasta(2, "ACD"));
    start_editor(f.ctx);
    run_menu_entry(f.ctx, entry("Alignment/Save Log File"));
    EXPECT_TRUE(f.process.params.save_log);
    EXPECT_TRUE(f.view.checked[entry("Trees/Save Log File")]) << "both menus show the one flag";
    run_menu_entry(f.ctx, entry("Alignment/Alignment Parameters/Reset All Gaps before Alignment"));
    EXPECT_TRUE(f.process.params.reset_all_gaps);
    // Background coloring is on after the start, so the first run turns it off and the second
    // turns it on again.
    run_menu_entry(f.ctx, entry("Colors/Background Coloring"));
    EXPECT_FALSE(f.editor.colors.background_colouring);
    EXPECT_EQ(f.editor.colors.rgb_index[0].name, "BLACK");
    EXPECT_FLOAT_EQ(f.editor.colors.rgb_index[0].red, 0.4f);
    // The screen value is the colour's share scaled to 255: 0.4 * 255 = 102.
    EXPECT_EQ(f.editor.colors.rgb_index[0].screen_red, 102);
    run_menu_entry(f.ctx, entry("Colors/Background Coloring"));
    EXPECT_EQ(f.editor.colors.rgb_index[0].name, "WHITE");
    run_menu_entry(f.ctx, entry("Quality/Show Exceptional Activities"));
    EXPECT_TRUE(f.editor.show_exceptional);
    ScopedCapture status;
    run_menu_entry(f.ctx, entry("Edit/Remove All Gaps"));
    EXPECT_EQ(status.text, "Remove All Gaps: not built yet\n");
}

TEST(EditorQuit, AsksForEachUnsavedDisplayOfTheMode) {
    struct Case {
        bool profile;
        // Indexed by display: 0 is the multiple alignment, 1 and 2 are the profiles.
        bool modified[3];
        char answer;
        const char* asked;
        bool quits;
    };
    // Only displays of the current mode are asked about, so modified profiles don't hold up Quit
    // in multiple mode. A No ends the questions at once: with both profiles modified, profile 2 is
    // not mentioned.
    const Case cases[] = {
        {false, {false, false, false}, 'n', "", true},
        {false, {true, false, false}, 'n', "Alignment has not been saved.\nQuit program anyway?", false},
        {false, {true, false, false}, 'y', "Alignment has not been saved.\nQuit program anyway?", true},
        {false, {false, true, true}, 'n', "", true},
        {true, {true, false, false}, 'n', "", true},
        {true, {false, true, true}, 'y',
         "Profile 1 has not been saved.\nQuit program anyway?Profile 2 has not been saved.\nQuit program anyway?", true},
        {true, {false, true, true}, 'n', "Profile 1 has not been saved.\nQuit program anyway?", false},
        {true, {false, false, true}, 'n', "Profile 2 has not been saved.\nQuit program anyway?", false},
    };
    for (const Case& c : cases) {
        // Each case needs its own fixture, because the view's quit_asked is never set back to
        // false.
        EditorFixture f;
        f.load(uniform_fasta(2, "ACD"));
        start_editor(f.ctx);
        if (c.profile) switch_mode(f.ctx, EditorMode::profile);
        // The flags are set after the mode switch, so they are the last change before quit_request
        // reads them.
        for (int id = 0; id < 3; ++id) f.display(id).modified = c.modified[id];
        ScopedCapture answer;
        answer.answer = c.answer;
        EXPECT_EQ(quit_request(f.ctx), c.quits) << c.asked;
        EXPECT_EQ(f.view.quit_asked, c.quits);
        EXPECT_EQ(answer.text, c.asked);
    }
}

TEST(EditorText, StripBlanksRemovesEveryWhiteSpace) {
    // Blanks inside the name go as well as those at the ends, tabs and line breaks included.
    EXPECT_EQ(strip_blanks("  my file .aln \t\n"), "myfile.aln");
    EXPECT_EQ(strip_blanks(""), "");
}

}  // namespace
}  // namespace veralin
