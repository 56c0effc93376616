// Alignment dialogs: see align_dialogs.h.
//
// Contents: the dialog built from AlignDialogContents; ALIGN / OK; the
// binding table.
#include "editor/window/align_dialogs.h"

#include <vibrant.h>

#include <string>

#include "editor/align_commands.h"
#include "editor/edit_bindings.h"
#include "editor/window/dialogs.h"

namespace veralin {

namespace {

// The field labels of the profile dialogs' two tree fields, under the tree
// label.
constexpr const char* PROFILE1_TREE = "Profile 1:";
constexpr const char* PROFILE2_TREE = "Profile 2:";

// Decides both which tree fields the dialog gets and which ones press_align reads. The two must
// agree, because Dialog::text returns an empty string for a label that was never added.
bool two_trees(AlignCommand command) {
    return command == AlignCommand::profile_to_profile || command == AlignCommand::profiles_from_trees;
}

// ALIGN (or OK): the fields are read, the command runs with the dialog
// closed as soon as its outputs are open, and the displays follow.
void press_align(Dialog& d, EditorContext& ctx, AlignCommand command, const AlignDialogContents& c) {
    EditorState& ed = ctx.editor;
    // An alignment lets pending events through while it runs, so a second start has to be turned
    // away here.
    if (ed.busy) return;
    AlignRequest request;
    if (two_trees(command)) {
        request.tree_name = d.text(PROFILE1_TREE);
        request.tree2_name = d.text(PROFILE2_TREE);
    } else {
        request.tree_name = d.text(c.tree_label);
    }
    // The format's enum value is the index into output_names. Formats the dialog does not offer
    // keep the request's initial value.
    for (const OutputField& f : c.outputs) request.output_names[static_cast<int>(f.format)] = d.text(f.label);
    if (c.end_gap_popup) {
        // choice() counts from 1, so only the second item turns the setting off. It is kept in the
        // editor state as well as in the request, and the next dialog opens with it preselected.
        ed.realign_end_gaps = d.choice(c.end_gap_label) != 2;
        request.end_gap_penalties = ed.realign_end_gaps;
    }
    const DisplayRows multiple = display_rows(ctx, MULTIPLE_DISPLAY);
    ed.busy = true;
    // The callback closes the dialog in the middle of the run. That only hides it and moves it to
    // the closed list, so `d`, `c` and the button action now executing stay valid until the event
    // loop frees it. If the callback is never called, the dialog stays open with its fields as
    // typed.
    AlignOutcome out = run_align_command(command, ctx.process, ed.cut, multiple, request, [&d] {
        WatchCursor();
        d.close();
        Update();
    });
    // Cleared before the displays are updated, so controls and commands act again from here on.
    ed.busy = false;
    ctx.view.show_status();
    ArrowCursor();
    apply_edit_result(ctx, out.edit);
}

void open_align_dialog(EditorContext& ctx, AlignCommand command) {
    EditorState& ed = ctx.editor;
    if (ed.busy) return;
    const Alignment& store = ctx.process.store;
    // Checked before anything is built, so a command that is not ready leaves a dialog already
    // open under this title alone.
    if (!align_command_ready(command, store, display_rows(ctx, MULTIPLE_DISPLAY))) return;
    const AlignDialogContents c = align_dialog_contents(command, store, ctx.process.params, ed.realign_end_gaps);
    // At most one dialog per title stays open. The old one is closed rather than raised, so the
    // new fields show names computed from the present alignment.
    if (Dialog* open = find_dialog(c.title)) open->close();
    Dialog& d = open_dialog(ctx, c.title);
    if (two_trees(command)) {
        d.label(c.tree_label);
        d.text_field(PROFILE1_TREE, c.tree_names[0], c.field_width, nullptr);
        d.text_field(PROFILE2_TREE, c.tree_names[1], c.field_width, nullptr);
    } else {
        d.text_field(c.tree_label, c.tree_names[0], c.field_width, nullptr);
    }
    if (!c.outputs_label.empty()) {
        d.label(c.outputs_label);
        for (const OutputField& f : c.outputs) d.text_field(f.label, f.name, c.field_width, nullptr);
    }
    if (c.end_gap_popup) d.popup(c.end_gap_label, c.end_gap_items, c.end_gap_selected, nullptr);
    d.row();
    // The contents are captured by value, since the action runs long after this function has
    // returned. The fields themselves have no change action; their text is read only when this
    // button is pressed.
    d.button(c.ok_button, [command, c](Dialog& self, EditorContext& context) { press_align(self, context, command, c); });
    d.button(c.cancel_button, [](Dialog& self, EditorContext&) { self.close(); });
    d.show();
}

// Makes the command a template argument, so each menu item gets its own plain function taking only
// the context, as the binding table needs.
template <AlignCommand C>
void align_item(EditorContext& ctx) {
    open_align_dialog(ctx, C);
}

constexpr MenuBinding ALIGN_BINDINGS[] = {
    {"Alignment/Do Complete Aligment", align_item<AlignCommand::complete>},
    {"Alignment/Produce Guide Tree Only", align_item<AlignCommand::guide_tree_only>},
    {"Alignment/Do Alignment from Guide Tree", align_item<AlignCommand::from_tree>},
    {"Alignment/Realign Selected Sequences", align_item<AlignCommand::realign_sequences>},
    {"Alignment/Realign Selected Range", align_item<AlignCommand::realign_range>},
    {"Alignment/Align Profile 2 to Profile 1", align_item<AlignCommand::profile_to_profile>},
    {"Alignment/Align Profiles from Guide Trees", align_item<AlignCommand::profiles_from_trees>},
    {"Alignment/Align Sequences to Profile 1", align_item<AlignCommand::sequences_to_profile>},
    {"Alignment/Align Sequences to Profile 1 from Tree", align_item<AlignCommand::sequences_to_profile_tree>},
};

}  // namespace

// The span points into a table with static storage, so callers may keep it.
std::span<const MenuBinding> align_menu_bindings() { return ALIGN_BINDINGS; }

}  // namespace veralin
