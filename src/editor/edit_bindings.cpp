// Edit menu bindings: see edit_bindings.h.
#include "editor/edit_bindings.h"

#include <algorithm>

#include "editor/align_commands.h"

namespace veralin {

// The row selection is read from the names panel and the column range from the sequence panel,
// because each PanelState fills in only its own kind of selection.
DisplayRows display_rows(const EditorContext& ctx, int id) {
    const AlignmentDisplay& d = ctx.editor.display(id);
    DisplayRows rows;
    rows.id = id;
    rows.selected_rows = d.names.selected_rows;
    rows.seq_rows = d.sequences.seq_rows;
    rows.range_start = d.sequences.range_start;
    rows.range_end = d.sequences.range_end;
    rows.max_len = d.sequences.max_len;
    return rows;
}

// Runs the list strictly in order, and the commands count on that: a cut lists its refresh before
// its select_rows, so the row to mark is a row of the shortened display. Row bounds are checked
// against selected_rows at the moment each action runs.
void apply_edit_result(EditorContext& ctx, const EditResult& result) {
    EditorState& ed = ctx.editor;
    using Kind = DisplayAction::Kind;
    for (const DisplayAction& a : result.actions) {
        AlignmentDisplay& d = ed.display(a.display);
        PanelState& np = d.names;
        PanelState& sp = d.sequences;
        switch (a.kind) {
            case Kind::refresh:
                // A refresh ends the mark that shows an empty display as the place for a paste.
                d.paste_position = false;
                refresh_display(ctx, a.display, a.first, a.last, a.reset_scroll);
                break;
            case Kind::select_rows:
            case Kind::select_all:
            case Kind::clear_rows: {
                const int n = static_cast<int>(np.selected_rows.size());
                // Only select_rows uses first and last, cut to the rows that exist: with 5 rows, a
                // request for 3..9 marks 3 and 4. The other two kinds cover 0..n-1, which is an
                // empty loop when there are no rows.
                const int from = a.kind == Kind::select_rows ? std::max(a.first, 0) : 0;
                const int to = a.kind == Kind::select_rows ? std::min(a.last, n - 1) : n - 1;
                // select_rows adds to the rows already marked, while select_all and clear_rows
                // start from zeros.
                if (a.kind != Kind::select_rows) std::fill(np.selected_rows.begin(), np.selected_rows.end(), 0);
                if (a.kind != Kind::clear_rows)
                    for (int r = from; r <= to; ++r) np.selected_rows[r] = 1;
                if (a.kind == Kind::clear_rows) d.paste_position = false;
                ctx.view.draw_names_rows(a.display);
                log_row_selection(ctx, a.display);
                break;
            }
            case Kind::clear_range:
            case Kind::set_range:
                // A set_range with a negative or reversed span takes the else branch and clears
                // the range.
                if (a.kind == Kind::set_range && a.first >= 0 && a.first <= a.last) {
                    sp.range_start = a.first;
                    // The end stops at the last column, so 4..20 with max_len 10 becomes 4..9; the
                    // inner max keeps it from falling before the start.
                    sp.range_end = std::min(a.last, std::max(sp.max_len - 1, a.first));
                } else {
                    // Both ends go to -1 together, the state has_range() reports as no selection.
                    sp.range_start = sp.range_end = -1;
                }
                // A column range runs through all the sequence rows, so a one-row scroll redraw
                // would not be enough.
                ctx.view.draw_sequence_rows(a.display, VerticalScroll::full);
                log_column_selection(ctx, a.display);
                break;
            // This decides which display current_rows() hands to the next cut, paste or gap
            // removal.
            case Kind::make_current: ed.current_display = a.display; break;
            case Kind::set_modified: d.modified = true; break;
        }
    }
    // A negative number leaves the reading profile as it is; joining the profiles sends 1.
    if (result.reading_profile >= 0) ed.reading_profile = result.reading_profile;
}

namespace {

DisplayRows current_rows(EditorContext& ctx) { return display_rows(ctx, ctx.editor.current_display); }

// The store is already changed when the actions are applied. A refused or declined cut returns no
// actions, so nothing is redrawn.
void cut_command(EditorContext& ctx) {
    apply_edit_result(ctx, cut_sequences(ctx.process.store, ctx.editor.cut, current_rows(ctx)));
}
void paste_command(EditorContext& ctx) {
    apply_edit_result(ctx, paste_sequences(ctx.process.store, ctx.editor.cut, current_rows(ctx)));
}
// Works on a fixed display, not the current one; if it has rows, it also becomes current, so a
// following cut acts on it.
void select_all_command(EditorContext& ctx) {
    apply_edit_result(ctx, select_display_rows(ctx.process.store, MULTIPLE_DISPLAY));
}
void select_profile1_command(EditorContext& ctx) {
    apply_edit_result(ctx, select_display_rows(ctx.process.store, PROFILE1_DISPLAY));
}
void select_profile2_command(EditorContext& ctx) {
    apply_edit_result(ctx, select_display_rows(ctx.process.store, PROFILE2_DISPLAY));
}
void add_profile2_command(EditorContext& ctx) {
    apply_edit_result(ctx, add_profile2_to_profile1(ctx.process.store));
}
void clear_selection_command(EditorContext& ctx) {
    // The current display stays what it was.
    const int current = ctx.editor.current_display;
    apply_edit_result(ctx, clear_sequence_selection(ctx.editor.profile_mode()));
    ctx.editor.current_display = current;
}
void clear_range_command(EditorContext& ctx) {
    apply_edit_result(ctx, clear_range_selection(ctx.editor.profile_mode()));
}
void remove_gaps_command(EditorContext& ctx) {
    apply_edit_result(ctx, remove_all_gaps(ctx.process.store, current_rows(ctx)));
}
// Goes by the profile mode alone; selected rows play no part.
void remove_gap_columns_command(EditorContext& ctx) {
    apply_edit_result(ctx, remove_gap_only_columns(ctx.process.store, ctx.editor.profile_mode()));
}

// The same constants serve the binding table and the menu lookup, so the two cannot drift apart.
constexpr const char* RESET_NEW = "Alignment/Alignment Parameters/Reset New Gaps before Alignment";
constexpr const char* RESET_ALL = "Alignment/Alignment Parameters/Reset All Gaps before Alignment";

// The item's flag was switched by the menu dispatch; the other item follows.
void show_reset_checks(EditorContext& ctx, const ResetGapChecks& checks) {
    ctx.view.set_entry_checked(find_menu_entry(RESET_NEW), checks.reset_new_gaps);
    ctx.view.set_entry_checked(find_menu_entry(RESET_ALL), checks.reset_all_gaps);
}
// The flag is passed on as it stands, since the dispatch has switched it already; negating it here
// would undo the user's choice.
void reset_new_gaps_command(EditorContext& ctx) {
    show_reset_checks(ctx, set_reset_new_gaps(ctx.process.params, ctx.process.params.reset_new_gaps));
}
void reset_all_gaps_command(EditorContext& ctx) {
    show_reset_checks(ctx, set_reset_all_gaps(ctx.process.params, ctx.process.params.reset_all_gaps));
}

constexpr MenuBinding EDIT_BINDINGS[] = {
    {"Edit/Cut Sequences", cut_command},
    {"Edit/Paste Sequences", paste_command},
    {"Edit/Select All Sequences", select_all_command},
    {"Edit/Select Profile 1", select_profile1_command},
    {"Edit/Select Profile 2", select_profile2_command},
    {"Edit/Add Profile 2 to Profile 1", add_profile2_command},
    {"Edit/Clear Sequence Selection", clear_selection_command},
    {"Edit/Clear Range Selection", clear_range_command},
    {"Edit/Remove All Gaps", remove_gaps_command},
    {"Edit/Remove Gap-Only Columns", remove_gap_columns_command},
    {RESET_NEW, reset_new_gaps_command},
    {RESET_ALL, reset_all_gaps_command},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const MenuBinding> edit_menu_bindings() { return EDIT_BINDINGS; }

}  // namespace veralin
