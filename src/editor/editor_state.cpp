// The editor window's state and commands without the toolkit: see editor_state.h.
//
// Contents: displays of a mode and enabling by tags; start and refresh;
// scroll bars; mode switch, font size, alphabet size, Lock Scroll; menu
// dispatch, check flags and Quit; scrolling; selection; strip_blanks.
#include "editor/editor_state.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/messages.h"
#include "editor/quality_commands.h"
#include "operations/operations.h"

namespace veralin {

namespace {

// Lists the displays the current mode puts on screen. Redraws, refreshes and bar updates loop over
// this list, so the displays of the other mode are left as they are until a mode switch refreshes
// them. Profile 1 comes before profile 2.
std::vector<int> mode_displays(const EditorState& ed) {
    if (ed.profile_mode()) return {PROFILE1_DISPLAY, PROFILE2_DISPLAY};
    return {MULTIPLE_DISPLAY};
}

// Walks the whole menu table and asks entry_enabled about each index for the given mode. The index
// doubles as the entry's identity towards the view, so both must use the same table order.
// Separators and submenu ends are skipped, since there is nothing to enable on them.
void apply_mode_tags(EditorContext& ctx, int mode) {
    auto entries = menu_entries();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const MenuEntry& e = entries[i];
        if (e.kind == MenuEntryKind::separator || e.kind == MenuEntryKind::submenu_end) continue;
        ctx.view.set_entry_enabled(i, entry_enabled(i, mode));
    }
}

void show_check_marks(EditorContext& ctx) { show_menu_marks(ctx); }

// Store sequences a display of the current layout shows (0-based first, last).
void display_range(const EditorContext& ctx, int id, int& first, int& last) {
    const Alignment& store = ctx.process.store;
    if (id == PROFILE1_DISPLAY) {
        first = 0;
        last = store.profile1_nseqs - 1;
    } else if (id == PROFILE2_DISPLAY) {
        // Profile 2 starts right after profile 1 in the store. With 10 sequences of which 4 are
        // profile 1, the ranges are 0..3 and 4..9. An empty profile gives last = first - 1, which
        // callers pass on as an empty range.
        first = store.profile1_nseqs;
        last = store.nseqs - 1;
    } else {
        first = 0;
        last = store.nseqs - 1;
    }
}

// Writes a toggled check item back to where its value lives: the process parameters, the colour
// state or the editor state. It must cover the same flags as menu_flag, which reads them;
// otherwise an item would be toggled without its mark changing.
void set_flag(EditorContext& ctx, CheckFlag flag, bool on) {
    Parameters& p = ctx.process.params;
    EditorState& ed = ctx.editor;
    switch (flag) {
        case CheckFlag::save_log: p.save_log = on; break;
        case CheckFlag::reset_new_gaps: p.reset_new_gaps = on; break;
        case CheckFlag::reset_all_gaps: p.reset_all_gaps = on; break;
        case CheckFlag::tossgaps: p.tossgaps = on; break;
        case CheckFlag::background_colouring: set_background_colouring(ed.colors, on); break;
        case CheckFlag::show_exceptional: ed.show_exceptional = on; break;
        // The colour choices are set by their commands, which may be cancelled.
        case CheckFlag::black_and_white:
        case CheckFlag::default_colours:
        case CheckFlag::user_colours:
        case CheckFlag::none: break;
    }
}

void redraw_mode_sequences(EditorContext& ctx) {
    for (int d : mode_displays(ctx.editor)) ctx.view.draw_sequence_rows(d, VerticalScroll::full);
}

void set_rows(PanelState& np, int from, int to, bool on) {
    // Clamping to the existing rows lets a span run past either end. With no rows, `to` becomes -1
    // and the loop does not run.
    from = std::max(from, 0);
    to = std::min(to, np.row_count - 1);
    for (int r = from; r <= to; ++r) np.selected_rows[r] = on ? 1 : 0;
}

bool any_selected(const PanelState& np) {
    return std::find(np.selected_rows.begin(), np.selected_rows.end(), 1) != np.selected_rows.end();
}

void clear_rows(PanelState& np) { std::fill(np.selected_rows.begin(), np.selected_rows.end(), 0); }

// Returns -1 for the multiple display, which has no partner; the press handlers use that to skip
// clearing the other side.
int other_profile(int id) {
    if (id == PROFILE1_DISPLAY) return PROFILE2_DISPLAY;
    if (id == PROFILE2_DISPLAY) return PROFILE1_DISPLAY;
    return -1;
}

// Applies a sequence-bar value to one display: its left column is the value
// plus its lock offset, never before the first column.
void apply_sequence_scroll(EditorContext& ctx, int id, int v) {
    PanelState& sp = ctx.editor.display(id).sequences;
    // The offset is zero or negative under lock. With an offset of -7, a bar value of 10 shows
    // column 3, while a value of 4 would give -3 and is held at 0, so this profile waits at its
    // left edge until the bar passes 7.
    sp.left_col = std::max(0, v + sp.lock_offset);
    ctx.view.draw_sequence_panel(id);
}

}  // namespace

// Brings the window in line with the state the process already holds. The mode follows from
// whether profile 1 is loaded, then the controls, menu and layout are set, and the displays are
// filled last. editor_mode has to be set before the refresh, because the refresh picks its
// displays by it.
void start_editor(EditorContext& ctx) {
    EditorState& ed = ctx.editor;
    const Alignment& store = ctx.process.store;
    ed.editor_mode = store.profile1_empty ? EditorMode::multiple : EditorMode::profile;
    show_check_marks(ctx);
    // The control counts font sizes from 1, the index from 0.
    ctx.view.set_control(Control::font_size, ed.font_size_index + 1);
    ctx.view.set_control(Control::word_length, ctx.process.params.alphabet);
    ctx.view.set_control(Control::lock_scroll, ed.lock_scroll ? 1 : 0);
    ctx.view.set_control(Control::mode, static_cast<int>(ed.editor_mode));
    apply_mode_tags(ctx, static_cast<int>(ed.editor_mode));
    if (ed.profile_mode()) {
        // The two numbers are the profiles' sequence counts held between 5 and 8: 3 sequences give
        // 5, 12 give 8.
        ctx.view.show_mode(EditorMode::profile, std::clamp(store.profile1_nseqs, 5, 8),
                           std::clamp(store.nseqs - store.profile1_nseqs, 5, 8));
        ed.reading_profile = 1;
        ed.current_display = PROFILE1_DISPLAY;
        ed.test.log.line("mode", "profile");
    } else {
        ctx.view.show_mode(EditorMode::multiple, 0, 0);
        ed.reading_profile = 0;
        ed.current_display = MULTIPLE_DISPLAY;
        ed.test.log.line("mode", "multiple");
    }
    refresh_mode_displays(ctx, true);
}

// Rebuilds one display from the store, then draws it and resets the bars. The bars come last
// because their settings use the row counts, lengths and scroll positions of the rebuilt panels.
// They are updated for every display of the mode, so reset_scroll also returns the other profile
// to its origin.
void refresh_display(EditorContext& ctx, int id, int first, int last, bool reset_scroll) {
    rebuild_display(ctx.editor.display(id), ctx.process.store, ctx.process.params, first, last, reset_scroll);
    panel_results_rebuilt(ctx, id);
    ctx.view.draw_display(id);
    update_names_bars(ctx, reset_scroll);
    update_sequence_bars(ctx, reset_scroll);
}

void refresh_mode_displays(EditorContext& ctx, bool reset_scroll) {
    for (int d : mode_displays(ctx.editor)) {
        // The starting values describe an empty range; display_range overwrites both.
        int first = 0, last = -1;
        display_range(ctx, d, first, last);
        refresh_display(ctx, d, first, last, reset_scroll);
    }
}

void update_names_bars(EditorContext& ctx, bool reset) {
    for (int d : mode_displays(ctx.editor)) {
        PanelState& np = ctx.editor.display(d).names;
        if (reset) np.top_row = np.left_col = 0;
        ctx.view.set_bar(d, BarKind::names, bar_setting(np.cols, np.max_len, np.left_col), true);
    }
}

void update_sequence_bars(EditorContext& ctx, bool reset) {
    EditorState& ed = ctx.editor;
    for (int d : mode_displays(ed)) {
        PanelState& sp = ed.display(d).sequences;
        if (reset) sp.top_row = sp.left_col = 0;
        // Names and sequences share one vertical bar, so the names panel takes its top row from
        // the sequence panel and the two stay level.
        ed.display(d).names.top_row = sp.top_row;
        ctx.view.set_bar(d, BarKind::vertical, bar_setting(sp.seq_rows, sp.row_count, sp.top_row), true);
    }
    // Under lock, one bar on profile 2 drives both profiles and has to span whichever reaches
    // furthest. Example: left columns 3 and 10, lengths 100 and 80. Then m = 10, r = max(97, 70) =
    // 97, and the bar covers 107 columns starting at 10.
    if (ed.lock_scroll && ed.profile_mode()) {
        PanelState& p1 = ed.display(PROFILE1_DISPLAY).sequences;
        PanelState& p2 = ed.display(PROFILE2_DISPLAY).sequences;
        if (reset) p1.left_col = p2.left_col = 0;
        const int m = std::max(p1.left_col, p2.left_col);
        const int r = std::max(p1.max_len - p1.left_col, p2.max_len - p2.left_col);
        ctx.view.set_bar(PROFILE1_DISPLAY, BarKind::sequence, bar_setting(p1.cols, p1.max_len, p1.left_col), false);
        ctx.view.set_bar(PROFILE2_DISPLAY, BarKind::sequence, bar_setting(p2.cols, m + r, m), true);
        // The profile further left gets a negative offset, the other 0, so that bar value m
        // reproduces the present positions. With left columns 3 and 10, d12 is 7, profile 1 gets
        // -7 and profile 2 gets 0; at bar value 10 they show columns 3 and 10 again.
        const int d12 = p2.left_col - p1.left_col;
        p1.lock_offset = d12 > 0 ? -d12 : 0;
        p2.lock_offset = d12 < 0 ? d12 : 0;
        return;
    }
    for (int d : mode_displays(ed)) {
        PanelState& sp = ed.display(d).sequences;
        ctx.view.set_bar(d, BarKind::sequence, bar_setting(sp.cols, sp.max_len, sp.left_col), true);
    }
}

// Changes layout, controls, menu and reading profile together, then rebuilds the displays from the
// start. The store's gaps are converted before the refresh, since the displays are built from the
// store. Going to profile mode regroups the sequences; going to multiple mode leaves the profile
// counts alone.
void switch_mode(EditorContext& ctx, EditorMode mode) {
    EditorState& ed = ctx.editor;
    Alignment& store = ctx.process.store;
    if (mode == EditorMode::multiple) {
        ed.editor_mode = EditorMode::multiple;
        ctx.view.show_mode(EditorMode::multiple, 0, 0);
        ctx.view.set_control(Control::mode, 1);
        ed.reading_profile = 0;
        apply_mode_tags(ctx, 1);
        ed.current_display = MULTIPLE_DISPLAY;
        convert_alignment_gaps(store);
        ed.test.log.line("mode", "multiple");
        refresh_display(ctx, MULTIPLE_DISPLAY, 0, store.nseqs - 1, true);
    } else {
        ed.editor_mode = EditorMode::profile;
        ctx.view.show_mode(EditorMode::profile, std::clamp(store.nseqs, 5, 8), 5);
        ctx.view.set_control(Control::mode, 2);
        ed.reading_profile = 1;
        // All loaded sequences become profile 1 and profile 2 starts empty. With nothing loaded,
        // profile1_empty keeps its value.
        store.profile1_nseqs = store.nseqs;
        if (store.nseqs > 0) store.profile1_empty = false;
        store.profile2_empty = true;
        apply_mode_tags(ctx, 2);
        ed.current_display = PROFILE1_DISPLAY;
        convert_alignment_gaps(store);
        ed.test.log.line("mode", "profile");
        refresh_display(ctx, PROFILE1_DISPLAY, 0, store.nseqs - 1, true);
        // The range nseqs..nseqs-1 is empty, so this clears whatever profile 2 showed before.
        refresh_display(ctx, PROFILE2_DISPLAY, store.nseqs, store.nseqs - 1, true);
    }
}

// Selects the font at this index of FONT_SIZES and fits the panels to it; an index outside the
// table is ignored. Scroll positions are kept, as both bar updates run without reset.
void change_font_size(EditorContext& ctx, int index) {
    EditorState& ed = ctx.editor;
    if (index < 0 || index >= static_cast<int>(FONT_SIZES.size())) return;
    ed.font_size_index = index;
    ed.font = ctx.view.select_display_font(FONT_SIZES[static_cast<std::size_t>(index)]);
    const int alphabet = ctx.process.store.alphabet.size;
    // Geometry is recomputed for every display, also those the current mode does not show, while
    // only the visible ones are redrawn below.
    for (AlignmentDisplay& d : ed.displays)
        for (PanelState* p : {&d.names, &d.sequences}) panel_geometry(*p, ed.font, alphabet, p->width, p->height);
    for (int d : mode_displays(ed)) ctx.view.draw_display(d);
    update_names_bars(ctx, false);
    update_sequence_bars(ctx, false);
}

// Accepts sizes 1 to 6. With an empty store only the two size fields change. Otherwise the user
// has to agree to unloading everything, because the residue codes held in the store belong to the
// old alphabet.
void change_alphabet(EditorContext& ctx, int value) {
    ProcessState& ps = ctx.process;
    Alignment& store = ps.store;
    if (value < 1 || value > 6) return;
    if (store.nseqs == 0) {
        ps.params.alphabet = value;
        store.alphabet.size = value;
        return;
    }
    if (question("Changing the alphabet size will cause existing sequences to be unloaded",
                 "Do you want to continue ") == 'n') {
        // The control may already show the refused value, so it is put back to the size still in
        // force.
        ctx.view.set_control(Control::word_length, ps.params.alphabet);
        return;
    }
    ps.params.alphabet = value;
    // The count is passed before nseqs is zeroed; in the reverse order the call would be told
    // there are no entries to release.
    store_destroy(store, store.nseqs);
    store.nseqs = 0;
    store.profile1_nseqs = 0;
    store.alphabet.clear();
    store.alphabet.size = value;
    store.alphabet.fix_gap_codes();
    store.gap_mask1.clear();
    store.gap_mask2.clear();
    store.gap_mask1_kind = store.gap_mask2_kind = 0;
    store.store_empty = store.profile1_empty = store.profile2_empty = true;
    store.profile1_file_name.clear();
    store.profile2_file_name.clear();
    store.sequence_file_name.clear();
    // Colours back to black and white; every matrix back to identity.
    choose_black_and_white(ctx.editor.colors);
    // Needs the zeroed counts above: each display's range is then 0..-1 and it is rebuilt empty.
    refresh_mode_displays(ctx, true);
    show_check_marks(ctx);
    ps.params.matrix = MatrixChoice{};
    ps.params.pwmatrix = MatrixChoice{};
    for (MatrixSlot& slot : ps.matrices.slots) slot = MatrixSlot{};
    ps.params.user_penalties = false;
}

// Turning the lock on keeps the profiles at their present distance rather than aligning them. In
// profile mode update_sequence_bars replaces the offsets set here with ones relative to the shared
// bar. Turning it off must zero them, because apply_sequence_scroll adds the offset whether or not
// the lock is on.
void set_lock_scroll(EditorContext& ctx, bool on) {
    EditorState& ed = ctx.editor;
    ed.lock_scroll = on;
    for (int d : {PROFILE1_DISPLAY, PROFILE2_DISPLAY}) {
        PanelState& sp = ed.display(d).sequences;
        sp.lock_offset = on ? sp.left_col : 0;
    }
    update_sequence_bars(ctx, false);
}

// Reads a check item's state from its owner, so marks are derived and not stored separately. The
// three colour marks compare one `choice` value, so at most one of them is on.
bool menu_flag(const EditorContext& ctx, CheckFlag flag) {
    const Parameters& p = ctx.process.params;
    const EditorState& ed = ctx.editor;
    switch (flag) {
        case CheckFlag::save_log: return p.save_log;
        case CheckFlag::reset_new_gaps: return p.reset_new_gaps;
        case CheckFlag::reset_all_gaps: return p.reset_all_gaps;
        case CheckFlag::tossgaps: return p.tossgaps;
        case CheckFlag::background_colouring: return ed.colors.background_colouring;
        case CheckFlag::show_exceptional: return ed.show_exceptional;
        case CheckFlag::black_and_white: return ed.colors.choice == ColorChoice::black_and_white;
        case CheckFlag::default_colours: return ed.colors.choice == ColorChoice::default_colors;
        case CheckFlag::user_colours: return ed.colors.choice == ColorChoice::color_file;
        case CheckFlag::none: return false;
    }
    return false;
}

// Runs one menu entry by its index in the menu table. Bad indexes, entries without a path and
// anything chosen while the editor is busy are dropped before logging. Handlers are looked up by
// path, so renaming an entry also means changing its binding.
void run_menu_entry(EditorContext& ctx, int index) {
    auto entries = menu_entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    const MenuEntry& e = entries[index];
    const std::string path = menu_path(index);
    if (path.empty() || ctx.editor.busy) return;
    ctx.editor.test.log.line("menu", path);
    // The flag is flipped before the handler runs, so a handler such as the background colouring
    // one redraws with the new value. For the colour choices set_flag does nothing, and the marks
    // are redrawn from the unchanged state until their command decides.
    if (e.kind == MenuEntryKind::check) {
        set_flag(ctx, e.flag, !menu_flag(ctx, e.flag));
        show_check_marks(ctx);
    }
    if (MenuHandler h = ctx.handlers ? ctx.handlers->find(path) : nullptr) {
        h(ctx);
        return;
    }
    // A check item without a handler is complete once its flag is flipped, so only other entries
    // report that nothing is behind them.
    if (e.kind != MenuEntryKind::check) info("%s: not built yet", e.label);
}

void show_menu_marks(EditorContext& ctx) {
    auto entries = menu_entries();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
        if (entries[i].kind == MenuEntryKind::check) ctx.view.set_entry_checked(i, menu_flag(ctx, entries[i].flag));
}

// Asks once for each modified display of the current mode; a No to any question returns false and
// leaves the window open. In profile mode both profiles may be asked about in turn, and the
// multiple display's flag is not looked at.
bool quit_request(EditorContext& ctx) {
    EditorState& ed = ctx.editor;
    if (ed.profile_mode()) {
        if (ed.display(PROFILE1_DISPLAY).modified &&
            question("Profile 1 has not been saved", "Quit program anyway") == 'n')
            return false;
        if (ed.display(PROFILE2_DISPLAY).modified &&
            question("Profile 2 has not been saved", "Quit program anyway") == 'n')
            return false;
    } else if (ed.display(MULTIPLE_DISPLAY).modified &&
               question("Alignment has not been saved", "Quit program anyway") == 'n') {
        return false;
    }
    ctx.view.quit();
    return true;
}

void scroll_vertical(EditorContext& ctx, int id, int v) {
    AlignmentDisplay& d = ctx.editor.display(id);
    ctx.editor.current_display = id;
    d.names.top_row = v;
    ctx.view.draw_names_rows(id);
    // The plan compares the panel's old top row with v, so it has to be made before top_row is
    // overwritten on the next line.
    const VerticalScroll how = vertical_scroll_plan(d.sequences, v);
    d.sequences.top_row = v;
    ctx.view.draw_sequence_rows(id, how);
}

void scroll_names(EditorContext& ctx, int id, int v) {
    ctx.editor.current_display = id;
    ctx.editor.display(id).names.left_col = v;
    ctx.view.draw_names_rows(id);
}

// With the lock on in profile mode, a value from either profile moves both, each through its own
// offset. In all other cases only display `id` moves.
void scroll_sequence(EditorContext& ctx, int id, int v) {
    EditorState& ed = ctx.editor;
    ed.current_display = id;
    if (ed.lock_scroll && ed.profile_mode() && id != MULTIPLE_DISPLAY) {
        apply_sequence_scroll(ctx, PROFILE1_DISPLAY, v);
        apply_sequence_scroll(ctx, PROFILE2_DISPLAY, v);
        return;
    }
    apply_sequence_scroll(ctx, id, v);
}

// Starts a row selection. Only one profile can hold selected rows or a paste position, so a press
// in one clears the other, even with shift. Without shift the display's own rows are cleared
// first; with shift the pressed row is added to them.
void names_press(EditorContext& ctx, int id, int y, bool shift) {
    EditorState& ed = ctx.editor;
    AlignmentDisplay& d = ed.display(id);
    PanelState& np = d.names;
    if (int other = other_profile(id); other >= 0) {
        AlignmentDisplay& o = ed.display(other);
        // Sampled before the clearing below, so the log gets a line only if the other profile
        // really lost something.
        const bool had = any_selected(o.names) || o.paste_position;
        clear_rows(o.names);
        o.paste_position = false;
        ctx.view.draw_names_rows(other);
        if (had) log_row_selection(ctx, other);
    }
    if (!shift) clear_rows(np);
    ed.drag_display = id;
    if (np.row_count <= 0) {
        // An empty display has no row to select, so with sequences in the cut buffer the press
        // marks the display itself as the place to paste.
        if (ed.cut.cut_count() > 0) {
            d.paste_position = true;
            ed.row_anchor = {0, 0};
        } else {
            ed.row_anchor = {-1, -1};
        }
    } else {
        const int row = row_at(np, y);
        ed.row_anchor = {row, row};
        np.selected_rows[row] = 1;
    }
    ctx.view.draw_names_rows(id);
}

// Extends the selection from the pressed row to the row under the pointer. It acts only on the
// display where the press began and ignores moves within the same row. drag_changes returns just
// the spans that differ from the last position, which set_rows then applies.
void names_drag(EditorContext& ctx, int id, int y) {
    EditorState& ed = ctx.editor;
    PanelState& np = ed.display(id).names;
    if (ed.drag_display != id || ed.row_anchor.anchor < 0 || np.row_count <= 0) return;
    const int n = row_at(np, y);
    if (n == ed.row_anchor.last) return;
    for (const RowSpan& s : drag_changes(ed.row_anchor.anchor, ed.row_anchor.last, n)) set_rows(np, s.from, s.to, s.on);
    ed.row_anchor.last = n;
    ctx.view.draw_names_rows(id);
}

void names_release(EditorContext& ctx, int id) {
    EditorState& ed = ctx.editor;
    // After an upward drag the anchor is the larger row; swapping leaves the pair in ascending
    // order.
    if (ed.row_anchor.anchor > ed.row_anchor.last) std::swap(ed.row_anchor.anchor, ed.row_anchor.last);
    ed.current_display = id;
    ed.drag_display = -1;
    log_row_selection(ctx, id);
}

// Starts a column selection and drops any range in the other profile, so only one profile holds a
// range. A press that hits no column sets the anchors to -1, which makes the following drag and
// release leave the existing range alone.
void sequence_press(EditorContext& ctx, int id, int x, bool shift) {
    EditorState& ed = ctx.editor;
    PanelState& sp = ed.display(id).sequences;
    if (int other = other_profile(id); other >= 0) {
        PanelState& o = ed.display(other).sequences;
        if (o.has_range()) {
            o.range_start = o.range_end = -1;
            ctx.view.draw_sequence_rows(other, VerticalScroll::full);
            log_column_selection(ctx, other);
        }
    }
    const int column = column_at(sp, x);
    ed.drag_display = id;
    if (column < 0) {
        ed.column_anchor = {-1, -1};
        return;
    }
    if (shift && sp.has_range()) {
        // With shift the range 10..20 grows to 10..25 for a press at 25 and to 5..20 for one at 5;
        // a press inside, at 15, pulls the end back to 10..15.
        if (column > sp.range_end) sp.range_end = column;
        else if (column < sp.range_start) sp.range_start = column;
        else sp.range_end = column;
    } else {
        sp.range_start = sp.range_end = column;
    }
    ed.column_anchor = {sp.range_start, sp.range_end};
    ctx.view.draw_sequence_rows(id, VerticalScroll::full);
}

void sequence_drag(EditorContext& ctx, int id, int x) {
    EditorState& ed = ctx.editor;
    PanelState& sp = ed.display(id).sequences;
    if (ed.drag_display != id || ed.column_anchor.anchor < 0) return;
    const int n = column_at(sp, x);
    if (n < 0 || n == ed.column_anchor.last) return;
    ed.column_anchor.last = n;
    // The anchor stays fixed and the range is put in order around it: with anchor 12, dragging to
    // 7 gives 7..12 and dragging to 15 gives 12..15.
    sp.range_start = std::min(ed.column_anchor.anchor, n);
    sp.range_end = std::max(ed.column_anchor.anchor, n);
    ctx.view.draw_sequence_rows(id, VerticalScroll::full);
}

void sequence_release(EditorContext& ctx, int id) {
    EditorState& ed = ctx.editor;
    PanelState& sp = ed.display(id).sequences;
    ed.current_display = id;
    ed.drag_display = -1;
    if (ed.column_anchor.anchor >= 0) {
        sp.range_start = std::min(ed.column_anchor.anchor, ed.column_anchor.last);
        sp.range_end = std::max(ed.column_anchor.anchor, ed.column_anchor.last);
    }
    log_column_selection(ctx, id);
}

// Logs the first and last selected rows counted from 1, or "none". Unselected rows between them do
// not show: with rows 1 and 4 (0-based) selected the text ends in "2 5".
void log_row_selection(EditorContext& ctx, int id) {
    TestLog& log = ctx.editor.test.log;
    if (!log.active()) return;
    const PanelState& np = ctx.editor.display(id).names;
    int first = -1, last = -1;
    for (int r = 0; r < static_cast<int>(np.selected_rows.size()); ++r)
        if (np.selected_rows[r]) {
            if (first < 0) first = r;
            last = r;
        }
    std::string text = std::string("rows ") + display_name(id) + " ";
    text += first < 0 ? std::string("none") : std::to_string(first + 1) + " " + std::to_string(last + 1);
    log.line("select", text);
}

// Logs the selected column range counted from 1, so stored columns 0..9 appear as "1 10", or
// "none" without a range.
void log_column_selection(EditorContext& ctx, int id) {
    TestLog& log = ctx.editor.test.log;
    if (!log.active()) return;
    const PanelState& sp = ctx.editor.display(id).sequences;
    std::string text = std::string("columns ") + display_name(id) + " ";
    text += sp.has_range() ? std::to_string(sp.range_start + 1) + " " + std::to_string(sp.range_end + 1)
                           : std::string("none");
    log.line("select", text);
}

namespace {

void quit_command(EditorContext& ctx) { quit_request(ctx); }

// The check item has set entry 0 of the colour table (WHITE or BLACK).
void background_colouring_command(EditorContext& ctx) { redraw_mode_sequences(ctx); }

// The flag has already been flipped by run_menu_entry, so redrawing the sequences is all that is
// left to do.
void show_exceptional_command(EditorContext& ctx) { redraw_mode_sequences(ctx); }

constexpr MenuBinding EDITOR_BINDINGS[] = {
    {"File/Quit", quit_command},
    {"Colors/Background Coloring", background_colouring_command},
    {"Quality/Show Exceptional Activities", show_exceptional_command},
    {"Colors/Black and White", black_and_white_command},
    {"Colors/Default Colors", default_colours_command},
};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const MenuBinding> editor_menu_bindings() { return EDITOR_BINDINGS; }

// Removes white space everywhere, not just at the ends: "seq 1 " becomes "seq1". The cast to
// unsigned char is needed because std::isspace is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string strip_blanks(std::string_view name) {
    std::string out;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace veralin
