// The Alignment menu's work without the toolkit: the contents of the
// alignment dialogs, their preconditions, opening the output files the
// dialogs name, putting the store into output order, and every command run
// through the operations of operations/operations.h, realignment of selected
// sequences and of a selected column range included.
//
// A command runs in two steps, as the window shows it:
//   1. the menu item: align_command_ready(command, ...) checks the
//      preconditions (reporting their error or information box) and
//      align_dialog_contents(command, ...) gives the dialog to build;
//   2. ALIGN (or OK): the window reads the fields into an AlignRequest and
//      calls run_align_command.  That opens the outputs first; when it
//      cannot, it returns with `close_dialog` false (the dialog stays open so
//      the names can be corrected).  Otherwise it calls `before_run` (the
//      window closes the dialog and shows the wait cursor) and runs the
//      operation; its EditResult says how the displays change.
// Messages as in edit_commands.h (status lines through info(), information
// boxes through notice(), errors through error()).
//
// Contents: AlignCommand, OutputField, AlignDialogContents,
// align_dialog_contents; align_command_ready; AlignRequest, AlignOutcome,
// run_align_command; WindowOutputs, open_window_outputs; reorder_store;
// ResetGapChecks, set_reset_new_gaps, set_reset_all_gaps.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editor/edit_commands.h"
#include "operations/operations.h"
#include "operations/output_files.h"
#include "operations/state.h"

namespace veralin {

/// The Alignment menu commands that open an alignment dialog.
enum class AlignCommand {
    complete,                  ///< "Do Complete Aligment"
    guide_tree_only,           ///< "Produce Guide Tree Only"
    from_tree,                 ///< "Do Alignment from Guide Tree"
    realign_sequences,         ///< "Realign Selected Sequences"
    realign_range,             ///< "Realign Selected Range"
    profile_to_profile,        ///< "Align Profile 2 to Profile 1"
    profiles_from_trees,       ///< "Align Profiles from Guide Trees"
    sequences_to_profile,      ///< "Align Sequences to Profile 1"
    sequences_to_profile_tree, ///< "Align Sequences to Profile 1 from Tree"
};

/// One output line of an alignment dialog: "Veralin: " and its field.
struct OutputField {
    AlignmentFormat format = AlignmentFormat::veralin;
    std::string label;  ///< "Veralin: ", "NBRF/PIR: ", "GCG/MSF: ", "Phylip: ", "GDE: "
    std::string name;   ///< the default name: base + "aln", "pir", "msf", "phy", "gde"
};

/// Everything an alignment dialog shows, top to bottom.
struct AlignDialogContents {
    std::string title;                    ///< "Complete Alignment", ...
    std::string tree_label;               ///< "Output Guide Tree File:", ...; the fields lie under it
    std::vector<std::string> tree_names;  ///< one default name (two for the profile commands, profile 1's first)
    std::string outputs_label;            ///< "Output Alignment Files:" ("" for the tree-only dialog)
    std::vector<OutputField> outputs;     ///< one per switched-on format, in writing order
    bool end_gap_popup = false;           ///< Realign Selected Range: the end gap popup
    std::string end_gap_label;            ///< "Realign Segment End Gap Penalties"
    std::vector<std::string> end_gap_items;  ///< "ON", "OFF"
    int end_gap_selected = 1;             ///< 1 ON, 2 OFF
    std::string ok_button;                ///< " ALIGN " ("  OK  " for the tree-only dialog)
    std::string cancel_button;            ///< "CANCEL"
    int field_width = 35;                 ///< characters of every text field
};

/// The dialog of `command`, with the default names derived from the file
/// names in the store and the output formats switched on in `params`;
/// `end_gaps_on`: the last choice of the range dialog's popup.
AlignDialogContents align_dialog_contents(AlignCommand command, const Alignment& store, const Parameters& params,
                                          bool end_gaps_on = true);

/// The menu item's preconditions: errors "No sequences loaded" / "No file
/// loaded" (store empty), "Alignment has only %d sequences", "Profile 1 not
/// loaded", "Profile 2 not loaded"; for the realignments the information
/// boxes "Select sequences to be realigned\nby clicking on the names." and
/// "Select range to be realigned\nby clicking in the sequence display
/// area." (`multiple`: the multiple display's selection).  False: no dialog.
bool align_command_ready(AlignCommand command, const Alignment& store, const DisplayRows& multiple);

/// What ALIGN read from the dialog's fields (stripped of blanks by
/// run_align_command).
struct AlignRequest {
    std::string tree_name;   ///< the tree field (profile 1's in the profile dialogs)
    std::string tree2_name;  ///< profile 2's tree field
    std::array<std::string, ALIGNMENT_FORMAT_COUNT> output_names;  ///< by format; switched-on ones are read
    bool end_gap_penalties = true;  ///< the range dialog's popup shows ON
};

/// How a run ended.
struct AlignOutcome {
    bool close_dialog = false;  ///< false: the outputs could not be opened, the dialog stays open
    bool completed = false;     ///< the operation completed (false: it stopped with its own message)
    EditResult edit;            ///< display changes (refreshes, selection, range)
};

/// ALIGN (or OK) of `command`'s dialog.  `multiple`: the multiple display's
/// selection (rows for Realign Selected Sequences, the column range and
/// `max_len` for Realign Selected Range).  `before_run` is called once the
/// outputs are open, right before the operation starts.  Status lines as the
/// commands give them ("Selected sequences realigned.", ...).
AlignOutcome run_align_command(AlignCommand command, ProcessState& state, CutBuffer& cut,
                               const DisplayRows& multiple, const AlignRequest& request,
                               const std::function<void()>& before_run = {});

/// Output files opened by open_window_outputs: dropped again when they are
/// still open when this goes away (the operation stopped before writing).
struct WindowOutputs : AlignmentOutputs {
    WindowOutputs() = default;
    WindowOutputs(const WindowOutputs&) = delete;
    WindowOutputs& operator=(const WindowOutputs&) = delete;
    ~WindowOutputs();
    /// Drops every file still open (nothing of it is left behind).
    void discard();
    std::string last_name;  ///< the name of the last file opened
};

/// Opens the file named for every switched-on format (blanks stripped) in
/// the order VERALIN, NBRF/PIR, GCG/MSF, PHYLIP, GDE.  Error "You must
/// select an alignment output format" when none is switched on; the open
/// errors of open_named.  On success outputs.last_name is the name of the
/// last file opened, which run_align_command makes the `sequence_file_name`
/// once the operation has run (an operation never writes over the sequence
/// file it was given); on failure the files opened are dropped again.
bool open_window_outputs(const Alignment& store, const Parameters& params,
                         const std::array<std::string, ALIGNMENT_FORMAT_COUNT>& names, WindowOutputs& outputs);

/// With `outorder` aligned and sequences in the store: sequence i takes the
/// name, title, length, residues and weight of the sequence in output row i,
/// the output order becomes the store order and the cut buffer is emptied.
/// Nothing with `outorder` input (or an output order that is not a
/// permutation of 1..nseqs).
void reorder_store(Alignment& store, const Parameters& params, CutBuffer& cut);

/// The check marks of the two reset items after one of them changed.
struct ResetGapChecks {
    bool reset_new_gaps = false;
    bool reset_all_gaps = false;
};
/// "Reset New Gaps before Alignment" set to `on`; switching it on switches
/// "Reset All Gaps before Alignment" off.
ResetGapChecks set_reset_new_gaps(Parameters& params, bool on);
/// The mirror image.
ResetGapChecks set_reset_all_gaps(Parameters& params, bool on);

}  // namespace veralin
