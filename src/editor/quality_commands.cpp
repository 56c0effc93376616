// The Colors and Quality menus' work: see quality_commands.h.
//
// Contents: displays of the mode and redrawing; results after a rebuild;
// colouring and the colour choices; column scores and their parameters;
// matrices; segments; the quality scores file.
#include "editor/quality_commands.h"

#include <vector>

#include "base/messages.h"
#include "editor/editor_state.h"
#include "editor/file_commands.h"
#include "editor/panel_results.h"
#include "operations/output_files.h"
#include "quality/postscript.h"

namespace veralin {

namespace {

// The display ids that every command below loops over: two in profile mode, otherwise just the
// multiple-alignment one. A command therefore leaves the results of displays that are not shown as
// they were.
std::vector<int> shown_displays(const EditorState& ed) {
    if (ed.profile_mode()) return {PROFILE1_DISPLAY, PROFILE2_DISPLAY};
    return {MULTIPLE_DISPLAY};
}

// The display id doubles as the index into `panel_quality`, so the same id must be used here and
// in `editor.display(id)` to keep a display and its results paired.
PanelQuality& results(EditorContext& ctx, int id) {
    return ctx.editor.panel_quality[static_cast<std::size_t>(id)];
}

void redraw_rows(EditorContext& ctx) {
    for (int id : shown_displays(ctx.editor)) ctx.view.draw_sequence_rows(id, VerticalScroll::full);
}

void redraw_panels(EditorContext& ctx) {
    for (int id : shown_displays(ctx.editor)) ctx.view.draw_sequence_panel(id);
}

// Column scores of every shown display; false when the matrix could not be
// built (the earlier results stay).
bool rescore(EditorContext& ctx) {
    bool ok = true;
    // The call stands left of `&& ok` so that it runs for each display even after an earlier
    // failure. With `ok && score_display(...)`, a failure on profile 1 would leave profile 2
    // unscored.
    for (int id : shown_displays(ctx.editor))
        ok = score_display(ctx.process.store, ctx.process.matrices, ctx.editor.quality, ctx.editor.display(id),
                           results(ctx, id)) && ok;
    return ok;
}

// Column scores and segments have separate matrix slots, so loading a file for one leaves the
// other's matrix alone. `choice_of` makes the same split for the selected choice, and the two must
// agree.
MatrixSlotId slot_of(QualityMatrixUse use) {
    return use == QualityMatrixUse::column_scores ? MatrixSlotId::quality_columns : MatrixSlotId::quality_segments;
}

// Returns a reference into the editor's quality parameters, so assigning to the result changes the
// stored choice.
QualityMatrix& choice_of(EditorContext& ctx, QualityMatrixUse use) {
    QualityParameters& q = ctx.editor.quality;
    return use == QualityMatrixUse::column_scores ? q.column_matrix : q.segment_matrix;
}

// A matrix change: column scores are recomputed and everything redrawn;
// segments, when that dialog's matrix changed, are computed again.
void matrix_changed(EditorContext& ctx, QualityMatrixUse use) {
    if (use == QualityMatrixUse::column_scores) {
        rescore(ctx);
        redraw_panels(ctx);
        return;
    }
    for (int id : shown_displays(ctx.editor))
        segment_display(ctx.process.store, ctx.process.matrices, ctx.editor.quality, ctx.editor.display(id),
                        results(ctx, id));
    redraw_rows(ctx);
}

}  // namespace

// Brings one display's results in line with its new contents. Old results and segment marks are
// dropped first, then colours and column scores are computed. Segments are not recomputed here;
// they stay empty until a command calculates them.
void panel_results_rebuilt(EditorContext& ctx, int id) {
    AlignmentDisplay& d = ctx.editor.display(id);
    PanelQuality& q = results(ctx, id);
    q.clear();
    d.sequences.segment_marks.clear();
    // A display without rows has nothing to colour or score, so its per-column data is emptied
    // here instead of keeping values from the previous contents.
    if (d.sequences.row_count <= 0) {
        d.sequences.colour_index.clear();
        d.sequences.column_scores.clear();
        d.sequences.exceptional.clear();
        return;
    }
    colour_display(ctx.editor.colors, ctx.process.store, d, true);
    score_display(ctx.process.store, ctx.process.matrices, ctx.editor.quality, d, q);
}

// Recolours each shown display between its own status line and "Done.", then redraws once at the
// end, when all displays have their new colours. In profile mode that gives two pairs of messages
// and one redraw pass.
void recolour_displays(EditorContext& ctx) {
    for (int id : shown_displays(ctx.editor)) {
        info("%s", color_status_line(id));
        colour_display(ctx.editor.colors, ctx.process.store, ctx.editor.display(id), false);
        info("Done.");
    }
    redraw_rows(ctx);
}

void black_and_white_command(EditorContext& ctx) {
    choose_black_and_white(ctx.editor.colors);
    show_menu_marks(ctx);
    recolour_displays(ctx);
}

void default_colours_command(EditorContext& ctx) {
    choose_default_colors(ctx.editor.colors, ctx.process.store.alphabet.size);
    show_menu_marks(ctx);
    recolour_displays(ctx);
}

// Without a file, or with an empty name, the colour choice stays as it was and nothing is
// recoloured. The menu marks are still refreshed, so that they show the choice in force.
void colour_file_chosen(EditorContext& ctx, const std::optional<std::string>& file) {
    if (file && !file->empty()) {
        choose_color_file(ctx.editor.colors, *file, ctx.process.store.alphabet.size);
        show_menu_marks(ctx);
        recolour_displays(ctx);
        return;
    }
    show_menu_marks(ctx);
}

// A value that `set_score_plot_scale` rejects returns false before anything is recomputed or
// drawn.
bool plot_scale_changed(EditorContext& ctx, int value) {
    if (!set_score_plot_scale(ctx.editor.quality, value)) return false;
    rescore(ctx);
    redraw_panels(ctx);
    return true;
}

bool exception_cutoff_changed(EditorContext& ctx, int value) {
    if (!set_exception_cutoff(ctx.editor.quality, value)) return false;
    rescore(ctx);
    // The scores are already up to date at this point; the rows need redrawing only while
    // exceptional residues are displayed.
    if (ctx.editor.show_exceptional) redraw_rows(ctx);
    return true;
}

// An identity slot has no file behind it, so the name is given as empty rather than as the slot's
// own name.
std::string quality_matrix_file_name(const EditorContext& ctx, QualityMatrixUse use) {
    const MatrixSlot& slot = ctx.process.matrices[slot_of(use)];
    return slot.kind == MatrixKind::identity ? std::string() : slot.name;
}

// The choice becomes user defined only after the load succeeds, so a failed load leaves it
// unchanged. Recomputation follows even if the choice was already user defined, because the matrix
// behind it is new.
bool load_quality_matrix(EditorContext& ctx, QualityMatrixUse use, std::string_view field_text) {
    const std::string name = strip_blanks(field_text);
    if (!load_matrix_slot(ctx.process.matrices, slot_of(use), name, name, ctx.process.store.alphabet.size))
        return false;
    choice_of(ctx, use) = QualityMatrix::user_defined;
    matrix_changed(ctx, use);
    return true;
}

// Returns the choice the dialog must show afterwards. User defined with an identity slot first has
// to load the file named in the field; if that fails, the previous choice is returned. Once a file
// is in the slot, switching away and back needs no reload, since this function leaves the slot
// alone.
QualityMatrix choose_quality_matrix(EditorContext& ctx, QualityMatrixUse use, QualityMatrix choice,
                                    std::string_view field_text) {
    QualityMatrix& current = choice_of(ctx, use);
    if (choice == QualityMatrix::user_defined && ctx.process.matrices[slot_of(use)].kind == MatrixKind::identity)
        return load_quality_matrix(ctx, use, field_text) ? QualityMatrix::user_defined : current;
    // Choosing the current item again skips the recomputation and redraw.
    if (choice != current) {
        current = choice;
        matrix_changed(ctx, use);
    }
    return current;
}

// Turns segment display on before computing, so results show even if they were hidden earlier.
void calculate_segments_command(EditorContext& ctx) {
    ctx.editor.show_segments = true;
    for (int id : shown_displays(ctx.editor))
        segment_display(ctx.process.store, ctx.process.matrices, ctx.editor.quality, ctx.editor.display(id),
                        results(ctx, id));
    redraw_rows(ctx);
}

// Refilters the segments already held instead of computing them again, then passes the outcome to
// the display.
bool min_segment_length_changed(EditorContext& ctx, int value) {
    if (!set_min_segment_length(ctx.editor.quality, value)) return false;
    for (int id : shown_displays(ctx.editor)) {
        PanelQuality& q = results(ctx, id);
        // No segments are held for this display, so there is nothing to filter; the new length is
        // already stored in the parameters.
        if (q.segment_marks.empty()) continue;
        filter_segments(q, value);
        show_segments_of(q, ctx.editor.display(id));
    }
    if (ctx.editor.show_segments) redraw_rows(ctx);
    return true;
}

// The argument is the inverse of the stored flag. Only the flag changes, so segments computed
// earlier can be shown again without recalculation.
void hide_segments_chosen(EditorContext& ctx, bool hide) {
    ctx.editor.show_segments = !hide;
    redraw_rows(ctx);
}

namespace {

// The store sequences selected in the multiple-alignment display, when it
// is the one shown.
std::vector<int> scores_selection(const EditorContext& ctx) {
    // In profile mode the selection counts as empty, whatever is selected in the profile displays.
    if (ctx.editor.profile_mode()) return {};
    return selected_sequences(ctx.editor.display(MULTIPLE_DISPLAY), ctx.process.store);
}

}  // namespace

bool quality_scores_request(EditorContext& ctx) {
    const std::vector<int> selected = scores_selection(ctx);
    return check_quality_scores_request(ctx.process.store, selected);
}

std::string quality_scores_file_name(const EditorContext& ctx) {
    return derived_name(ctx.process.store.sequence_file_name, "qscores");
}

// Checks run from name to selection, and the file is written only when all pass. Each failure
// returns false after a message.
bool save_quality_scores_ok(EditorContext& ctx, std::string_view field_text) {
    const Alignment& store = ctx.process.store;
    const std::string name = strip_blanks(field_text);
    if (name.empty()) {
        error("Bad output file [%s]", name.c_str());
        return false;
    }
    // Saving under the name of the loaded sequence file would replace the user's input, so it is
    // refused before any writing.
    if (is_input_file(store, name)) {
        warning("Output file name is the same as input file.");
        return false;
    }
    // The selection is read afresh here, not carried over from `quality_scores_request`, so the
    // check must be repeated on it.
    const std::vector<int> selected = scores_selection(ctx);
    if (!check_quality_scores_request(store, selected)) return false;
    const std::vector<int>& scores = ctx.editor.display(MULTIPLE_DISPLAY).sequences.column_scores;
    const ReplaceResult result = write_file_replacing(
        name, [&](std::FILE* out) { return save_quality_scores(out, store, selected, scores); });
    // Only `written` goes on to the "saved" message; the other results report an error and return
    // false.
    switch (result) {
        case ReplaceResult::written: break;
        case ReplaceResult::not_created: error("Cannot open output file [%s]", name.c_str()); return false;
        case ReplaceResult::refused:
        case ReplaceResult::write_failed: error("Cannot write output file [%s]", name.c_str()); return false;
    }
    info("File %s saved", name.c_str());
    return true;
}

}  // namespace veralin
