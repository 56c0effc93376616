// The Edit menu through the editor's menu dispatch: the commands reach the
// displays' panel states, the cut buffer and the check marks.
#include <gtest/gtest.h>

#include "editor/edit_bindings.h"
#include "editor_fixtures.h"

namespace veralin {
namespace {

using namespace edtest;

// The Edit bindings are added to the handlers and the sequences loaded before start_editor runs,
// so the editor starts with five rows to show. Tests then go through menu(), which finds an entry
// by its full path and runs it by index.
struct BoundEditor : EditorFixture {
    BoundEditor() {
        handlers.add(edit_menu_bindings());
        load(">s1\nACDEF\n>s2\nAC-EF\n>s3\nA--EF\n>s4\nACD-F\n>s5\nACDEF\n");
        start_editor(ctx);
    }
    void menu(const char* path) { run_menu_entry(ctx, find_menu_entry(path)); }
    std::vector<std::string> names() const {
        // Element 0 of seq_names is skipped because store sequences count from 1.
        return {process.store.seq_names.begin() + 1, process.store.seq_names.end()};
    }
};

TEST(EditBindings, CutAndPasteThroughTheMenusChangeTheDisplay) {
    BoundEditor f;
    ScopedCapture messages;
    // This reference is read again after each command, so the test relies on commands updating the
    // panel state in place.
    PanelState& np = f.display(MULTIPLE_DISPLAY).names;
    np.selected_rows = {0, 1, 0, 1, 0};
    f.menu("Edit/Cut Sequences");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"s1", "s3", "s5"}));
    EXPECT_EQ(np.row_count, 3);
    // With s2 and s4 gone, the selection rests on index 1, where the first cut row stood and s3
    // now is.
    EXPECT_EQ(np.selected_rows, (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_TRUE(f.display(MULTIPLE_DISPLAY).modified);
    EXPECT_EQ(f.editor.cut.cut_count(), 2);

    // The paste goes in after the selected row: s5 is selected, so s2 and s4 follow it in their
    // old order. Their gaps survive, and the cut buffer is left empty.
    np.selected_rows = {0, 0, 1};
    f.menu("Edit/Paste Sequences");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"s1", "s3", "s5", "s2", "s4"}));
    EXPECT_EQ(np.row_count, 5);
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).sequences.row_text[3], "AC-EF");
    EXPECT_EQ(f.editor.cut.cut_count(), 0);

    f.menu("Edit/Select All Sequences");
    EXPECT_EQ(np.selected_rows, (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));
    f.menu("Edit/Clear Sequence Selection");
    EXPECT_EQ(np.selected_rows, (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));

    PanelState& sp = f.display(MULTIPLE_DISPLAY).sequences;
    sp.range_start = 1;
    sp.range_end = 2;
    f.menu("Edit/Clear Range Selection");
    EXPECT_FALSE(sp.has_range());
}

TEST(EditBindings, ResetGapItemsUncheckEachOther) {
    BoundEditor f;
    // The check marks are indexed by menu entry, so both indices are looked up first.
    const int reset_new = find_menu_entry("Alignment/Alignment Parameters/Reset New Gaps before Alignment");
    const int reset_all = find_menu_entry("Alignment/Alignment Parameters/Reset All Gaps before Alignment");
    f.menu("Alignment/Alignment Parameters/Reset New Gaps before Alignment");
    EXPECT_TRUE(f.process.params.reset_new_gaps);
    EXPECT_TRUE(f.view.checked[reset_new]);
    f.menu("Alignment/Alignment Parameters/Reset All Gaps before Alignment");
    EXPECT_TRUE(f.process.params.reset_all_gaps);
    EXPECT_FALSE(f.process.params.reset_new_gaps);
    EXPECT_FALSE(f.view.checked[reset_new]);
    EXPECT_TRUE(f.view.checked[reset_all]);
}

TEST(EditBindings, NoMenuCommandRunsWhileAnAlignmentRuns) {
    BoundEditor f;
    // A row is selected so that Cut would have something to take; otherwise an unchanged store
    // would prove nothing about busy.
    f.display(MULTIPLE_DISPLAY).names.selected_rows = {1, 0, 0, 0, 0};
    f.editor.busy = true;
    f.menu("Edit/Cut Sequences");
    EXPECT_EQ(f.process.store.nseqs, 5);
    EXPECT_EQ(f.editor.cut.cut_count(), 0);
}

TEST(EditBindings, RangeAndCurrentDisplayFromAResult) {
    BoundEditor f;
    // The result is built by hand to test apply_edit_result without a menu command. The
    // make_current action carries the empty span 0 to -1, since it concerns a display and not
    // columns.
    EditResult r;
    r.actions.push_back({DisplayAction::Kind::set_range, MULTIPLE_DISPLAY, 1, 3, false});
    r.actions.push_back({DisplayAction::Kind::make_current, PROFILE1_DISPLAY, 0, -1, false});
    r.reading_profile = 1;
    apply_edit_result(f.ctx, r);
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).sequences.range_start, 1);
    EXPECT_EQ(f.display(MULTIPLE_DISPLAY).sequences.range_end, 3);
    EXPECT_EQ(f.editor.current_display, PROFILE1_DISPLAY);
    EXPECT_EQ(f.editor.reading_profile, 1);
}

}  // namespace
}  // namespace veralin
