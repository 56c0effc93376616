// The Colors and Quality menus' windows: the colour file dialog, the
// "Score Parameters" and "Low-Scoring Segments" dialogs with their sliders
// and matrix choices, and the "SAVE QUALITY SCORES" dialog.  The work is
// done by editor/quality_commands.h; this file builds the dialogs and
// forwards their controls.
//
// Contents: Load Color Parameter File; the matrix controls both dialogs
// share; the two parameter dialogs; the quality scores dialog; the binding
// table.
#include "editor/window/quality_menu.h"

#include <string>

#include "editor/editor_state.h"
#include "editor/quality_commands.h"
#include "editor/window/dialogs.h"
#include "quality/quality.h"

namespace veralin {

namespace {

// The answer is passed on without being looked at; dealing with a dialog that gave no file is left
// to `colour_file_chosen`.
void load_colour_file_item(EditorContext& ctx) { colour_file_chosen(ctx, ask_input_file(ctx)); }

// ---------------------------------------------------------------------------
// Matrix controls: "Weight Matrix" (Identity, User defined), the button
// "Load matrix: " and its file name field.

constexpr const char* MATRIX_CHOICE_LABEL = "Weight Matrix";
// Also the key for reading the file name field, so it must match the text the control was created
// with.
constexpr const char* LOAD_MATRIX_LABEL = "Load matrix: ";

// Radio items count from 1: "User defined" is 2, and every other value maps to "Identity", 1.
int choice_item(QualityMatrix m) { return m == QualityMatrix::user_defined ? 2 : 1; }

// Serves both dialogs: `use` selects the column score matrix or the segment matrix. The callbacks
// capture it by value, so each dialog changes only its own matrix although the labels are the
// same.
void matrix_controls(Dialog& d, EditorContext& ctx, QualityMatrixUse use) {
    const QualityParameters& q = ctx.editor.quality;
    const QualityMatrix current = use == QualityMatrixUse::column_scores ? q.column_matrix : q.segment_matrix;
    d.radio_group(MATRIX_CHOICE_LABEL, {"Identity", "User defined"}, choice_item(current),
                  [use](Dialog& self, EditorContext& c) {
                      const QualityMatrix wanted = self.choice(MATRIX_CHOICE_LABEL) == 2 ? QualityMatrix::user_defined
                                                                                         : QualityMatrix::identity;
                      // The file name typed in the field goes along with the wanted matrix. The
                      // result is the matrix now in force, and showing that one puts the radio
                      // group back if the choice was not carried out.
                      const QualityMatrix now = choose_quality_matrix(c, use, wanted, self.text(LOAD_MATRIX_LABEL));
                      self.set_choice(MATRIX_CHOICE_LABEL, choice_item(now));
                  });
    d.button_field(LOAD_MATRIX_LABEL, quality_matrix_file_name(ctx, use), 20, [use](Dialog& self, EditorContext& c) {
        // Only a successful load moves the radio group to "User defined"; otherwise the previous
        // choice stays marked.
        if (load_quality_matrix(c, use, self.text(LOAD_MATRIX_LABEL)))
            self.set_choice(MATRIX_CHOICE_LABEL, choice_item(QualityMatrix::user_defined));
    });
}

void close_button(Dialog& d) {
    d.button("CLOSE", [](Dialog& self, EditorContext&) { self.close(); });
}

// ---------------------------------------------------------------------------
// "Score Parameters"

constexpr const char* SCORE_TITLE = "Score Parameters";
// This text stays the slider's key even after `set_label` has replaced the visible label with one
// that includes the value, so lookups always use the constant.
constexpr const char* PLOT_SCALE_LABEL = "Score Plot Scale:";
constexpr const char* CUTOFF_LABEL = "Activity Exception Cutoff:";

void score_parameters_item(EditorContext& ctx) {
    if (find_dialog(SCORE_TITLE)) return;
    const QualityParameters& q = ctx.editor.quality;
    Dialog& d = open_dialog(ctx, SCORE_TITLE);
    close_button(d);
    // The slider works in positions, not parameter values: `slider_position` converts the stored
    // value for display and `slider_value` converts back in the callback. The two must remain
    // inverses, or opening the dialog would show a wrong setting.
    d.slider(PLOT_SCALE_LABEL, slider_label(PLOT_SCALE_LABEL, q.score_plot_scale), SCORE_SLIDER_MAX,
             slider_position(q.score_plot_scale), [](Dialog& self, EditorContext& c) {
                 const int v = slider_value(self.slider_position(PLOT_SCALE_LABEL));
                 // The label follows only when `plot_scale_changed` returns true, so it does not
                 // announce a value that was not taken over.
                 if (plot_scale_changed(c, v)) self.set_label(PLOT_SCALE_LABEL, plot_scale_label(v));
             });
    d.slider(CUTOFF_LABEL, slider_label(CUTOFF_LABEL, q.exception_cutoff), SCORE_SLIDER_MAX,
             slider_position(q.exception_cutoff), [](Dialog& self, EditorContext& c) {
                 const int v = slider_value(self.slider_position(CUTOFF_LABEL));
                 if (exception_cutoff_changed(c, v)) self.set_label(CUTOFF_LABEL, exception_cutoff_label(v));
             });
    matrix_controls(d, ctx, QualityMatrixUse::column_scores);
    d.show();
}

// ---------------------------------------------------------------------------
// "Low-Scoring Segments"

constexpr const char* SEGMENTS_TITLE = "Low-Scoring Segments";
constexpr const char* CALCULATE_LABEL = "Calculate Low-Scoring Segments";
constexpr const char* MIN_LENGTH_LABEL = "Minimum Length of Segments:";
constexpr const char* HIDE_LABEL = "Hide Low-Scoring Segments";

void low_scoring_segments_item(EditorContext& ctx) {
    // An open dialog is left as it is, so its controls keep their current state instead of being
    // built again from the parameters.
    if (find_dialog(SEGMENTS_TITLE)) return;
    const QualityParameters& q = ctx.editor.quality;
    Dialog& d = open_dialog(ctx, SEGMENTS_TITLE);
    close_button(d);
    d.row();
    d.button(CALCULATE_LABEL, [](Dialog& self, EditorContext& c) {
        calculate_segments_command(c);
        // Item 1 is "OFF", meaning not hidden, so the radio group agrees with segments that have
        // just been calculated for display.
        self.set_choice(HIDE_LABEL, 1);
    });
    d.slider(MIN_LENGTH_LABEL, slider_label(MIN_LENGTH_LABEL, q.min_segment_length), SEGMENT_SLIDER_MAX,
             slider_position(q.min_segment_length), [](Dialog& self, EditorContext& c) {
                 const int v = slider_value(self.slider_position(MIN_LENGTH_LABEL));
                 if (min_segment_length_changed(c, v)) self.set_label(MIN_LENGTH_LABEL, segment_length_label(v));
             });
    // The control says "hide" while the state says "show", so the sense is reversed:
    // `show_segments` true selects item 1, "OFF", and false selects item 2, "ON". The callback
    // turns item 2 back into a hide request of true.
    d.radio_group(HIDE_LABEL, {"OFF", "ON"}, ctx.editor.show_segments ? 1 : 2, [](Dialog& self, EditorContext& c) {
        hide_segments_chosen(c, self.choice(HIDE_LABEL) == 2);
    });
    matrix_controls(d, ctx, QualityMatrixUse::segments);
    d.show();
}

// ---------------------------------------------------------------------------
// "Save Quality Scores to File"

constexpr const char* SCORES_TITLE = "SAVE QUALITY SCORES";
constexpr const char* SCORES_PROMPT = "SAVE QUALITY SCORES TO:";

void save_quality_scores_item(EditorContext& ctx) {
    // A refused request ends here, before a dialog that is already open is touched.
    if (!quality_scores_request(ctx)) return;
    // Unlike the two parameter dialogs, an open one is replaced, so the file name is proposed
    // afresh by `quality_scores_file_name`.
    if (Dialog* open = find_dialog(SCORES_TITLE)) open->close();
    Dialog& d = open_dialog(ctx, SCORES_TITLE);
    d.text_field(SCORES_PROMPT, quality_scores_file_name(ctx), 35, nullptr);
    d.button("  OK  ", [](Dialog& self, EditorContext& c) {
        // The dialog closes only when the save reports success. After a failure it stays open with
        // the typed name, ready to be corrected.
        if (save_quality_scores_ok(c, self.text(SCORES_PROMPT))) self.close();
    });
    d.button("CANCEL", [](Dialog& self, EditorContext&) { self.close(); });
    d.show();
}

// The part before the slash names the menu, the rest the item, so a renamed menu item needs the
// same change here.
constexpr MenuBinding QUALITY_BINDINGS[] = {
    {"Colors/Load Color Parameter File", load_colour_file_item},
    {"Quality/Low-Scoring Segments", low_scoring_segments_item},
    {"Quality/Score Parameters", score_parameters_item},
    {"Quality/Save Quality Scores to File", save_quality_scores_item},
};

}  // namespace

std::span<const MenuBinding> quality_menu_bindings() { return QUALITY_BINDINGS; }

}  // namespace veralin
