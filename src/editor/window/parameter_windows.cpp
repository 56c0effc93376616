// Parameter dialogs, tree dialogs and help windows: see parameter_windows.h.
//
// Contents: the file request; building a parameter dialog from its layout;
// the seven dialog commands; DRAW TREE and BOOTSTRAP TREE; the help windows;
// the binding table.
#include "editor/window/parameter_windows.h"

#include <vibrant.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/parameter_dialogs.h"
#include "editor/window/dialogs.h"

namespace veralin {

namespace {

// The file-open dialog (or, under a script, its next queued answer).
FileRequest file_request(EditorContext& ctx) {
    // The lambda holds `ctx` by reference, so the context must outlive each use of the request.
    // Nothing is asked here: the file dialog appears only if the function that receives the
    // request calls it.
    return [&ctx]() { return ask_input_file(ctx); };
}

// These texts are both what the user reads and the keys by which callbacks find a control again,
// as in `self.choice(WEIGHT_MATRIX)`. Creation and lookup must use the same string, down to the
// trailing space of "Load matrix: ".
const char* const WEIGHT_MATRIX = "Weight Matrix";
const char* const LOAD_MATRIX = "Load matrix: ";
const char* const USER_PENALTIES = "User-defined Penalties";
const char* const LOAD_PENALTY_FILE = "Load Penalty File: ";
constexpr int FILE_NAME_WIDTH = 300;  // pixels of a file name label

// What a dialog needs once it is built: the pairwise groups to swap.
struct PairwiseGroups {
    // -1 stands until `begin_group` has handed out a number. A dialog whose layout has no slow or
    // fast group keeps -1 in both, and `show_pairwise_group` still runs for it, so `show_group`
    // has to accept -1.
    int slow = -1;
    int fast = -1;
};

// Shows exactly one of the two groups: with `quicktree` true the fast one is visible and the slow
// one hidden, and the reverse when it is false.
void show_pairwise_group(Dialog& d, const PairwiseGroups& groups, const Parameters& params) {
    d.show_group(groups.slow, !params.quicktree);
    d.show_group(groups.fast, params.quicktree);
}

// The callback captures only the enum value and looks the label up again when it runs, since it is
// called long after this function has returned. The label is the key for reading the text, so it
// must be unique within a dialog.
void add_field(Dialog& d, EditorContext& ctx, NumericField field) {
    const NumericFieldInfo& info = numeric_field_info(field);
    d.text_field(info.label, numeric_field_text(ctx.process.params, field), info.width,
                 [field](Dialog& self, EditorContext& c) {
                     // The parameter takes whatever `apply_numeric_field` makes of the text; the
                     // field itself is not rewritten, so it goes on showing what was typed.
                     apply_numeric_field(c.process.params, field, self.text(numeric_field_info(field).label));
                 });
}

// `groups` is shared rather than copied because the popup may be added before the pairwise groups
// exist. Its callback then sees the numbers filled in later, and the shared pointer keeps them
// alive after the dialog has been built.
void add_popup(Dialog& d, EditorContext& ctx, DialogPopup popup, std::shared_ptr<PairwiseGroups> groups) {
    const DialogPopupInfo& info = dialog_popup_info(popup);
    d.popup(info.label, {info.items[0], info.items[1]}, popup_item(ctx.process.params, popup),
            [popup, groups](Dialog& self, EditorContext& c) {
                const DialogPopupInfo& i = dialog_popup_info(popup);
                // A false result ends the callback before any redisplay. The steps below read
                // `params`, so they have to come after the new choice has been applied.
                if (!apply_popup(c.process.params, popup, self.choice(i.label))) return;
                if (popup == DialogPopup::pairwise_alignments) show_pairwise_group(self, *groups, c.process.params);
                // The two mask popups also affect what the editor displays, but only profile mode
                // needs the refresh.
                if ((popup == DialogPopup::use_mask1 || popup == DialogPopup::use_mask2) && c.editor.profile_mode())
                    refresh_mode_displays(c, false);
            });
}

void add_weight_matrix(Dialog& d, EditorContext& ctx, DialogMatrix which) {
    d.radio_group(WEIGHT_MATRIX, {MATRIX_ITEMS[0], MATRIX_ITEMS[1]}, matrix_item(ctx.process.params, which),
                  [which](Dialog& self, EditorContext& c) {
                      // `choose_matrix` gets the item clicked and returns the item to show, which
                      // can differ from it. Setting that item keeps the radio group in step with
                      // the parameters instead of with the click.
                      const int shown = choose_matrix(c.process, which, self.choice(WEIGHT_MATRIX), file_request(c));
                      self.set_choice(WEIGHT_MATRIX, shown);
                      self.set_label(LOAD_MATRIX, user_matrix_label(c.process.params, which));
                  });
}

// This button and the "Weight Matrix" radio group update each other through their labels, so a
// layout that has one needs the other in the same dialog.
void add_load_matrix(Dialog& d, EditorContext& ctx, DialogMatrix which) {
    d.button_with_note(LOAD_MATRIX, user_matrix_label(ctx.process.params, which), FILE_NAME_WIDTH,
                       [which](Dialog& self, EditorContext& c) {
                           // If nothing was loaded, both the file name and the radio group stay as
                           // they were. After a load the radio item is worked out again from the
                           // parameters, since a new matrix can change which item applies.
                           if (!load_dialog_matrix(c.process, which, file_request(c))) return;
                           self.set_label(LOAD_MATRIX, user_matrix_label(c.process.params, which));
                           self.set_choice(WEIGHT_MATRIX, matrix_item(c.process.params, which));
                       });
}

void add_user_penalties(Dialog& d, EditorContext& ctx) {
    d.popup(USER_PENALTIES, {"OFF", "ON"}, user_penalties_item(ctx.process.params),
            [](Dialog& self, EditorContext& c) {
                // As with the matrix choice, the item shown afterwards is the returned one, not
                // necessarily the one picked. The file name label is renewed in either case, from
                // the parameters.
                const int shown = set_user_penalties(c.process.params, self.choice(USER_PENALTIES), file_request(c));
                self.set_choice(USER_PENALTIES, shown);
                self.set_label(LOAD_PENALTY_FILE, c.process.params.chargapfile);
            });
}

void add_load_penalty_file(Dialog& d, EditorContext& ctx) {
    d.button_with_note(LOAD_PENALTY_FILE, ctx.process.params.chargapfile, FILE_NAME_WIDTH,
                       [](Dialog& self, EditorContext& c) {
                           // The label changes only after a successful load, so it keeps naming
                           // the file in the parameters. The OFF/ON popup is left alone here.
                           if (load_penalty_file(c.process.params, file_request(c)))
                               self.set_label(LOAD_PENALTY_FILE, c.process.params.chargapfile);
                       });
}

// Opens the dialog of `id` (or leaves the open one as it is), its controls in
// the layout's order.  A group holds the controls after it: up to the next
// group, or, for a group of check boxes, up to the first control that is not
// one.  The two pairwise groups share one place.
void open_parameter_dialog(EditorContext& ctx, DialogId id) {
    const DialogLayout& layout = dialog_layout(id);
    // The title identifies a dialog, so choosing the menu item again while its dialog is open does
    // nothing. Two layouts with the same title would block each other.
    if (find_dialog(layout.title)) return;
    Dialog& d = open_dialog(ctx, layout.title);
    auto groups = std::make_shared<PairwiseGroups>();
    bool in_group = false, group_of_checks = false, in_stack = false;
    const auto controls = layout.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DialogControl& c = controls[i];
        // Closing comes before the control is added, so that the control lands outside the old
        // group. With group, check box, check box, field, the group ends on reaching the field;
        // with group, field, popup it stays open through both.
        if (in_group && (c.kind == ControlKind::group || (group_of_checks && c.kind != ControlKind::check_box))) {
            d.end_group();
            in_group = false;
        }
        // The stack ends after the group inside it. Controls within a pairwise group must
        // therefore be marked slow or fast in `shown`: one marked `always` would end the stack
        // while its group is still open.
        if (in_stack && c.shown == PairwiseGroup::always) {
            d.end_stack();
            in_stack = false;
        }
        switch (c.kind) {
            case ControlKind::close_button:
                d.button("CLOSE", [](Dialog& self, EditorContext&) { self.close(); });
                break;
            case ControlKind::group: {
                // Only the first pairwise group begins the stack. For slow followed by fast, the
                // slow group opens it, the fast one closes the slow group above but finds
                // `in_stack` true, and so both end up in the same stack.
                if (c.shown != PairwiseGroup::always && !in_stack) {
                    d.begin_stack();
                    in_stack = true;
                }
                const int g = d.begin_group(c.text);
                if (c.shown == PairwiseGroup::slow) groups->slow = g;
                if (c.shown == PairwiseGroup::fast) groups->fast = g;
                in_group = true;
                // The first control after the group decides which rule ends it. The bounds test
                // covers a group that is the last control of the layout.
                group_of_checks = i + 1 < controls.size() && controls[i + 1].kind == ControlKind::check_box;
                break;
            }
            case ControlKind::label: {
                // A label naming the popup after it is that popup's own label.
                const bool names_popup = i + 1 < controls.size() && controls[i + 1].kind == ControlKind::popup &&
                                         std::string(dialog_popup_info(controls[i + 1].popup).label) == c.text;
                if (!names_popup) d.label(c.text);
                break;
            }
            case ControlKind::field: add_field(d, ctx, c.field); break;
            case ControlKind::popup: add_popup(d, ctx, c.popup, groups); break;
            case ControlKind::check_box: {
                // The callback captures a copy of the enum value, since `c` is a reference local
                // to this loop pass.
                const DialogCheck check = c.check;
                d.check_box(dialog_check_label(check), check_state(ctx.process.params, check),
                            [check](Dialog& self, EditorContext& cx) {
                                apply_check(cx.process.params, check, self.checked(dialog_check_label(check)));
                            });
                break;
            }
            case ControlKind::weight_matrix: add_weight_matrix(d, ctx, c.matrix); break;
            case ControlKind::load_matrix: add_load_matrix(d, ctx, c.matrix); break;
            case ControlKind::user_penalties: add_user_penalties(d, ctx); break;
            case ControlKind::load_penalty_file: add_load_penalty_file(d, ctx); break;
        }
    }
    // The loop closes a group or stack only when a later control calls for it, so whatever the
    // last control left open is closed here, inner group first.
    if (in_group) d.end_group();
    if (in_stack) d.end_stack();
    // This has to wait until the loop has stored both group numbers, and it comes before `show` so
    // that the dialog opens with only the group in use visible.
    show_pairwise_group(d, *groups, ctx.process.params);
    d.show();
}

// The template turns each dialog id into a function of its own taking just the context, which is
// the form the binding table needs.
template <DialogId Id>
void parameter_dialog_command(EditorContext& ctx) {
    open_parameter_dialog(ctx, Id);
}

// ---------------------------------------------------------------------------
// DRAW TREE and BOOTSTRAP TREE
// ---------------------------------------------------------------------------

constexpr int TREE_NAME_WIDTH = 35;

using TreeRun = bool (*)(ProcessState&, const TreeNames&);

// The name fields, then "  OK  " and "CANCEL".  OK reads the names, closes
// the window and runs `run` under the wait cursor.
void add_tree_names(Dialog& d, std::vector<TreeNameField> fields, TreeRun run) {
    // The name fields have no callback: their texts are read only on OK, so CANCEL discards them.
    for (const TreeNameField& f : fields) d.text_field(f.label, f.proposed, TREE_NAME_WIDTH, nullptr);
    d.row();
    // `fields` and `run` are captured by value because the button outlives this call. The texts
    // are collected in the order of `fields`, so that `texts[i]` belongs to `fields[i]`.
    d.button("  OK  ", [fields, run](Dialog& self, EditorContext& c) {
        std::vector<std::string> texts;
        for (const TreeNameField& f : fields) texts.push_back(self.text(f.label));
        const TreeNames names = read_tree_names(fields, texts);
        // The names must be read before the window closes. The handler goes on to use its captured
        // `run`, so `close` must not destroy the handler while it is running.
        self.close();
        WatchCursor();
        // Lets pending drawing reach the screen before the run, which keeps the event loop waiting
        // until it returns.
        Update();
        run(c.process, names);
        ArrowCursor();
    });
    d.button("CANCEL", [](Dialog& self, EditorContext&) { self.close(); });
}

void draw_tree_command(EditorContext& ctx) {
    // The check of the loaded sequences comes first, so it is made even when the dialog is already
    // open.
    if (!tree_dialog_allowed(ctx.process.store) || find_dialog("DRAW TREE")) return;
    Dialog& d = open_dialog(ctx, "DRAW TREE");
    add_tree_names(d, draw_tree_fields(ctx.process.params, ctx.process.store.sequence_file_name), draw_tree);
    d.show();
}

void bootstrap_tree_command(EditorContext& ctx) {
    if (!tree_dialog_allowed(ctx.process.store) || find_dialog("BOOTSTRAP TREE")) return;
    Dialog& d = open_dialog(ctx, "BOOTSTRAP TREE");
    // Unlike the names below, these two fields write to the parameters through their own
    // callbacks, not through OK. CANCEL therefore does not take back a changed seed or bootstrap
    // count.
    add_field(d, ctx, NumericField::seed);
    add_field(d, ctx, NumericField::bootstrap);
    add_tree_names(d, bootstrap_tree_fields(ctx.process.params, ctx.process.store.sequence_file_name),
                   bootstrap_trees);
    d.show();
}

// ---------------------------------------------------------------------------
// Help windows
// ---------------------------------------------------------------------------

constexpr int HELP_COLUMNS = 60;
constexpr int HELP_ROWS = 30;

// The help window of Help menu item `item`: the section's text in a read-only
// area and "OK"; at most two such windows at a time.
void show_help(EditorContext& ctx, int item) {
    const std::optional<std::string> text = help_window_text(item);
    // Leaving here, before the window is counted, keeps a missing text from using up one of the
    // places.
    if (!text) return;
    HelpWindowCount& count = ctx.editor.help_windows;
    if (!count.open()) return;
    Dialog& d = open_dialog(ctx, "");
    d.text_area(*text, HELP_COLUMNS, HELP_ROWS);
    d.button("OK", [](Dialog& self, EditorContext&) { self.close(); });
    // Gives the place back when the window closes; without it, help would stop opening after two
    // windows. The callback refers to the counter in the editor state, which must outlive the
    // dialog.
    d.on_close([&count]() { count.closed(); });
    d.show();
}

template <int Item>
void help_command(EditorContext& ctx) {
    show_help(ctx, Item);
}

// Each path pairs a menu with one of its items, and the Help numbers 0 to 10 are the item numbers
// given to `help_window_text`. Reordering the help sections means changing these numbers too.
constexpr MenuBinding BINDINGS[] = {
    {"Alignment/Alignment Parameters/Pairwise Alignment Parameters", parameter_dialog_command<DialogId::pairwise>},
    {"Alignment/Alignment Parameters/Multiple Alignment Parameters", parameter_dialog_command<DialogId::multiple>},
    {"Alignment/Alignment Parameters/Gap Parameters", parameter_dialog_command<DialogId::gaps>},
    {"Alignment/Alignment Parameters/Gap Penalty Mask Parameters", parameter_dialog_command<DialogId::gap_mask>},
    {"Alignment/Log File Options", parameter_dialog_command<DialogId::log_file>},
    {"Alignment/Output Format Options", parameter_dialog_command<DialogId::output_format>},
    {"Trees/Output Format Options", parameter_dialog_command<DialogId::output_tree_format>},
    {"Trees/Draw N-J Tree", draw_tree_command},
    {"Trees/Bootstrap N-J Tree", bootstrap_tree_command},
    {"Help/General", help_command<0>},
    {"Help/Input & Output Files", help_command<1>},
    {"Help/Editing Alignments", help_command<2>},
    {"Help/Multiple Alignments", help_command<3>},
    {"Help/Profile Alignments", help_command<4>},
    {"Help/Gap Penalty Masks", help_command<5>},
    {"Help/Trees", help_command<6>},
    {"Help/Colors", help_command<7>},
    {"Help/Alignment Quality", help_command<8>},
    {"Help/Command Line Parameters", help_command<9>},
    {"Help/References", help_command<10>},
};

}  // namespace

// The span refers to the static table without copying it, so it stays valid for the whole run.
std::span<const MenuBinding> parameter_window_bindings() { return BINDINGS; }

}  // namespace veralin
