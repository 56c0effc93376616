// Alignment menu commands: see align_commands.h.
#include "editor/align_commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/messages.h"
#include "editor/editor_state.h"
#include "sequences/writers.h"

namespace veralin {

namespace {

using Kind = DisplayAction::Kind;

// Turns an Alignment menu command into dialog contents, a readiness check and a run that ends in a
// list of display changes. run_align_command opens the output files first and then hands the store
// to one alignment operation. The two realignments wrap that operation: one regroups the sequences
// into two profiles, the other cuts out columns and joins them back. The store is changed in
// place, and its sequences count from 1 while display rows and columns count from 0, so the code
// shifts by one between them.
const char* output_label(AlignmentFormat format) {
    switch (format) {
        case AlignmentFormat::veralin: return "Veralin: ";
        case AlignmentFormat::pir: return "NBRF/PIR: ";
        case AlignmentFormat::gcg: return "GCG/MSF: ";
        case AlignmentFormat::phylip: return "Phylip: ";
        case AlignmentFormat::gde: return "GDE: ";
    }
    return "";
}

// Groups the four commands that work on two loaded profiles. align_command_ready tests the profile
// flags for them instead of the sequence count, and align_dialog_contents derives their output
// names from profile 2's file.
bool profile_command(AlignCommand command) {
    return command == AlignCommand::profile_to_profile || command == AlignCommand::profiles_from_trees ||
           command == AlignCommand::sequences_to_profile || command == AlignCommand::sequences_to_profile_tree;
}

// Refreshes of the displays a command touched, without scroll reset.
void refresh_multiple(EditResult& edit, const Alignment& store) {
    edit.actions.push_back(display_action(Kind::refresh, 0, 0, store.nseqs - 1));
}
void refresh_profiles(EditResult& edit, const Alignment& store) {
    const StoreRows p1 = display_store_rows(store, 1), p2 = display_store_rows(store, 2);
    edit.actions.push_back(display_action(Kind::refresh, 1, p1.first, p1.first + p1.count - 1));
    edit.actions.push_back(display_action(Kind::refresh, 2, p2.first, p2.first + p2.count - 1));
}

// Gives the zero-based rows whose flag is set, in ascending order. A flag list shorter than count
// is not read past its end.
std::vector<int> selected_rows(const DisplayRows& rows, int count) {
    std::vector<int> out;
    const int n = std::min<int>(count, static_cast<int>(rows.selected_rows.size()));
    for (int r = 0; r < n; ++r)
        if (rows.selected_rows[r]) out.push_back(r);
    return out;
}

// The longest sequence of the store.
int longest_length(const Alignment& store) {
    int longest = 0;
    for (int i = 1; i <= store.nseqs; ++i) longest = std::max(longest, store.seq_lengths[i]);
    return longest;
}

// Moves sequence `from` of `store` into the entries of `to` (names, title,
// length, residues, weight).
struct SequenceCopy {
    // Holds one sequence while the store's entries are rearranged. A per-sequence field left out
    // here would stay at the old position and end up with another sequence.
    std::string name, title;
    int length = 0;
    std::vector<ResidueCode> residues;
    int weight = 100;
};
// Moves the strings and residues out, so the entry must not be read again until put has filled it.
SequenceCopy take(Alignment& store, int s) {
    SequenceCopy c;
    c.name = std::move(store.seq_names[s]);
    c.title = std::move(store.seq_titles[s]);
    c.length = store.seq_lengths[s];
    c.residues = std::move(store.seq_residues[s]);
    c.weight = store.seq_weights[s];
    return c;
}
// Overwrites entry s, so its old contents must have been taken before; both callers take all
// sequences first and put them back afterwards.
void put(Alignment& store, int s, SequenceCopy&& c) {
    store.seq_names[s] = std::move(c.name);
    store.seq_titles[s] = std::move(c.title);
    store.seq_lengths[s] = c.length;
    store.seq_residues[s] = std::move(c.residues);
    store.seq_weights[s] = c.weight;
}

// Realign Selected Sequences once the outputs are open.
bool realign_sequences(ProcessState& state, CutBuffer& cut, const DisplayRows& multiple, const std::string& tree,
                       WindowOutputs& outputs, const std::function<void()>& before_run, EditResult& edit) {
    Alignment& store = state.store;
    const int rows = store.nseqs;
    const std::vector<int> chosen = selected_rows(multiple, rows);
    cut.clear();
    cut.capacity = rows;
    // The unselected sequences become profile 1, the selected ones profile 2,
    // each keeping its order.
    std::vector<std::uint8_t> is_chosen(static_cast<std::size_t>(rows) + 1, 0);
    for (int r : chosen) is_chosen[r + 1] = 1;
    std::vector<SequenceCopy> order;
    order.reserve(rows);
    // With five sequences and rows 1 and 3 selected, sequences 2 and 4 are marked. Pass 0 collects
    // 1, 3, 5 and pass 1 collects 2, 4, so profile1_nseqs becomes 3 and sequences 4 and 5 of the
    // new order form profile 2.
    for (int pass = 0; pass < 2; ++pass)
        for (int s = 1; s <= rows; ++s)
            if (is_chosen[s] == pass) order.push_back(take(store, s));
    for (int s = 1; s <= rows; ++s) put(store, s, std::move(order[s - 1]));
    set_store_count(store, rows);
    store.profile1_nseqs = rows - static_cast<int>(chosen.size());

    if (before_run) before_run();
    TreeRequests trees;
    trees.tree_name = tree;
    const bool completed = sequences_to_profile(state, trees, OperationFiles{&outputs, false});
    reorder_store(store, state.params, cut);
    refresh_multiple(edit, store);
    edit.actions.push_back(display_action(Kind::select_rows, 0, store.profile1_nseqs, store.nseqs - 1));
    info("Selected sequences realigned.");
    return completed;
}

// Realign Selected Range once the outputs are open: the columns s..e of
// every sequence are aligned on their own and put back between the parts
// left and right of them.
bool realign_range(ProcessState& state, const DisplayRows& multiple, const std::string& tree, bool end_gaps,
                   WindowOutputs& outputs, const std::function<void()>& before_run, EditResult& edit) {
    Alignment& store = state.store;
    const int n = store.nseqs;
    const int width = longest_length(store);
    const int s = multiple.range_start;
    // align_command_ready has made sure that the range starts inside the longest sequence, so
    // after this cut s <= e holds and w is at least 1. A range of 30 to 50 in a width of 40 ends
    // at 39.
    const int e = std::min(multiple.range_end, width - 1);
    if (before_run) before_run();
    const int w = e - s + 1;

    // Each sequence's positions 1..width, those after its end read as input
    // gaps, so every segment is complete.
    std::vector<std::vector<ResidueCode>> copies(static_cast<std::size_t>(n) + 1);
    std::vector<int> old_length(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        old_length[i] = store.seq_lengths[i];
        auto& copy = copies[i];
        // Gaps are written first and the stored codes over them. A sequence of length 15 in a
        // width of 40 has gaps at positions 16 to 40, so its columns 10 to 19 give 5 stored codes
        // and 5 gaps.
        copy.assign(static_cast<std::size_t>(width) + 1, store.alphabet.GAP_INPUT);
        for (int p = 1; p <= std::min(old_length[i], width); ++p) copy[p] = store.seq_residues[i][p];
    }
    store.max_seq_length = 2 * w;
    for (int i = 1; i <= n; ++i) {
        auto& codes = store.seq_residues[i];
        codes.assign(static_cast<std::size_t>(w) + 2, 0);
        for (int p = 1; p <= w; ++p) codes[p] = copies[i][s + p];
        codes[w + 1] = END_MARK;
        store.seq_lengths[i] = w;
    }

    // The segments keep their rows (outorder input) and are written to no
    // file: the outputs receive the whole alignment below.
    const OutputOrder saved_order = state.params.outorder;
    // copies and old_length are indexed by sequence number, so a reordered store would join a
    // segment to the ends of another sequence.
    state.params.outorder = OutputOrder::input;
    AlignmentOutputs segment_outputs;
    TreeRequests trees;
    trees.tree_name = tree;
    const bool completed = complete_alignment(state, trees, OperationFiles{&segment_outputs, end_gaps});
    state.params.outorder = saved_order;
    remove_gap_columns(store, 1, n);

    const int new_width = n >= 1 ? store.seq_lengths[1] : w;
    int longest = 0;
    // The join runs whether or not the alignment completed, because the store's rows hold just the
    // segment by now and the parts beside it exist in copies alone.
    for (int i = 1; i <= n; ++i) {
        const int segment = store.seq_lengths[i];
        // Counts the positions after the range. With e at 19, a sequence of length 30 keeps 10 and
        // one of length 15 keeps none, where the plain difference would be -5.
        const int right = std::max(0, old_length[i] - e - 1);
        const int length = s + segment + right;
        // If the segment of the sequence of length 30 grew from 10 to 12, length is 10 + 12 + 10 =
        // 32. The two extra entries are the unused index 0 and END_MARK.
        std::vector<ResidueCode> joined(static_cast<std::size_t>(length) + 2, 0);
        int k = 0;
        // A sequence that ends before the range gets gap codes from its padded copy here; without
        // them its segment would start too far left.
        for (int p = 1; p <= s; ++p) joined[++k] = copies[i][p];
        for (int p = 1; p <= segment; ++p) joined[++k] = store.seq_residues[i][p];
        for (int p = e + 2; p <= old_length[i]; ++p) joined[++k] = copies[i][p];
        joined[length + 1] = END_MARK;
        store.seq_residues[i] = std::move(joined);
        store.seq_lengths[i] = length;
        longest = std::max(longest, length);
    }
    store.max_seq_length = 2 * longest;

    const bool written = write_selected(store, state.params, outputs, 1, n);
    refresh_multiple(edit, store);
    // The selection follows the new width: a range starting at 10 whose segment became 12 wide is
    // marked as 10 to 21.
    edit.actions.push_back(display_action(Kind::set_range, 0, s, s + new_width - 1));
    info("Selected sequence range realigned.");
    return completed && written;
}

}  // namespace

// The switch sets the wording; the default file names follow it, since they depend on which file
// the command starts from. Endings are appended directly to the base, with no dot inserted here.
AlignDialogContents align_dialog_contents(AlignCommand command, const Alignment& store, const Parameters& params,
                                          bool end_gaps_on) {
    AlignDialogContents d;
    d.cancel_button = "CANCEL";
    d.ok_button = " ALIGN ";
    const std::string base = base_name(store.sequence_file_name);
    switch (command) {
        case AlignCommand::complete:
            d.title = "Complete Alignment";
            d.tree_label = "Output Guide Tree File:";
            break;
        case AlignCommand::guide_tree_only:
            d.title = "CREATE TREE";
            d.tree_label = "SAVE TREE AS :";
            d.ok_button = "  OK  ";
            d.tree_names = {base + "dnd"};
            // Returns before the output part, so this dialog keeps an empty outputs_label and no
            // output fields.
            return d;
        case AlignCommand::from_tree:
            d.title = "Alignment from Guide Tree";
            d.tree_label = "Input Guide Tree File:";
            break;
        case AlignCommand::realign_sequences:
            d.title = "Realign Sequences";
            d.tree_label = "Output Guide Tree File:";
            break;
        case AlignCommand::realign_range:
            d.title = "Realign Sequence Range";
            d.tree_label = "Output Guide Tree File:";
            d.end_gap_popup = true;
            d.end_gap_label = "Realign Segment End Gap Penalties";
            d.end_gap_items = {"ON", "OFF"};
            d.end_gap_selected = end_gaps_on ? 1 : 2;
            break;
        case AlignCommand::profile_to_profile:
            d.title = "Profile to Profile Alignment";
            d.tree_label = "Output Guide Tree Files:";
            break;
        case AlignCommand::profiles_from_trees:
            d.title = "Profile Alignment from Tree";
            d.tree_label = "Input Guide Tree Files:";
            break;
        case AlignCommand::sequences_to_profile:
            d.title = "Sequence to Profile Alignment";
            d.tree_label = "Output Guide Tree File:";
            break;
        case AlignCommand::sequences_to_profile_tree:
            d.title = "Sequence to Profile Alignment from Tree";
            d.tree_label = "Input Guide Tree File:";
            break;
    }
    std::string output_base = base;
    if (command == AlignCommand::profile_to_profile || command == AlignCommand::profiles_from_trees) {
        d.tree_names = {base_name(store.profile1_file_name) + "dnd", base_name(store.profile2_file_name) + "dnd"};
        output_base = base_name(store.profile2_file_name);
    } else if (profile_command(command)) {
        d.tree_names = {base_name(store.profile2_file_name) + "dnd"};
        output_base = base_name(store.profile2_file_name);
    } else {
        d.tree_names = {base + "dnd"};
    }
    d.outputs_label = "Output Alignment Files:";
    for (AlignmentFormat format : ALIGNMENT_FORMATS)
        if (format_switched_on(params, format))
            d.outputs.push_back({format, output_label(format), output_base + format_extension(format)});
    return d;
}

bool align_command_ready(AlignCommand command, const Alignment& store, const DisplayRows& multiple) {
    if (profile_command(command)) {
        if (store.profile1_empty) {
            error("Profile 1 not loaded");
            return false;
        }
        if (store.profile2_empty) {
            error("Profile 2 not loaded");
            return false;
        }
        return true;
    }
    if (store.store_empty || store.nseqs <= 0) {
        error(command == AlignCommand::guide_tree_only ? "No file loaded" : "No sequences loaded");
        return false;
    }
    if (store.nseqs <= 1) {
        error("Alignment has only %d sequences", store.nseqs);
        return false;
    }
    if (command == AlignCommand::realign_sequences && selected_rows(multiple, store.nseqs).empty()) {
        notice("Select sequences to be realigned\nby clicking on the names.");
        return false;
    }
    // Refuses an unset range (negative start), a reversed one and one that starts beyond the
    // longest sequence. With a longest length of 40, 40 to 50 is refused but 30 to 50 passes, as
    // realign_range cuts its end to 39.
    if (command == AlignCommand::realign_range &&
        (multiple.range_start < 0 || multiple.range_end < multiple.range_start ||
         multiple.range_start >= longest_length(store))) {
        notice("Select range to be realigned\nby clicking in the sequence display area.");
        return false;
    }
    return true;
}

// Lets an early return after opening drop the files without an explicit call.
WindowOutputs::~WindowOutputs() { discard(); }

void WindowOutputs::discard() {
    for (auto& f : files) discard_output(f);
}

bool open_window_outputs(const Alignment& store, const Parameters& params,
                         const std::array<std::string, ALIGNMENT_FORMAT_COUNT>& names, WindowOutputs& outputs) {
    bool any = false;
    // Tested before the first open, so a request without any format creates no file.
    for (AlignmentFormat format : ALIGNMENT_FORMATS) any = any || format_switched_on(params, format);
    if (!any) {
        error("You must select an alignment output format");
        return false;
    }
    std::string last;
    for (AlignmentFormat format : ALIGNMENT_FORMATS) {
        if (!format_switched_on(params, format)) continue;
        const std::string name = strip_blanks(names[static_cast<int>(format)]);
        outputs[format] = open_named(store, name);
        if (!outputs[format]) {
            outputs.discard();
            return false;
        }
        last = name;
    }
    outputs.last_name = last;
    return true;
}

void reorder_store(Alignment& store, const Parameters& params, CutBuffer& cut) {
    if (params.outorder != OutputOrder::aligned || store.store_empty || store.nseqs <= 0) return;
    const int n = store.nseqs;
    if (static_cast<int>(store.output_order.size()) < n + 1) return;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(n) + 1, 0);
    // The whole list is checked before the first move. An order such as 2, 2, 1 would take
    // sequence 2 twice and lose sequence 3; seen catches the second 2.
    for (int r = 1; r <= n; ++r) {
        const int s = store.output_order[r];
        if (s < 1 || s > n || seen[s]) return;
        seen[s] = 1;
    }
    std::vector<SequenceCopy> rows(static_cast<std::size_t>(n) + 1);
    for (int s = 1; s <= n; ++s) rows[s] = take(store, s);
    // With the output order 3, 1, 2, entry 1 gets old sequence 3, entry 2 gets 1 and entry 3 gets
    // 2. The detour through rows keeps a sequence from being overwritten before it is read.
    for (int r = 1; r <= n; ++r) put(store, r, std::move(rows[store.output_order[r]]));
    for (int r = 1; r <= n; ++r) store.output_order[r] = r;
    cut.clear();
}

// Turning the item off leaves the other as it is, so both can be off. The returned pair lets the
// caller update both check marks after one call.
ResetGapChecks set_reset_new_gaps(Parameters& params, bool on) {
    params.reset_new_gaps = on;
    if (on) params.reset_all_gaps = false;
    return {params.reset_new_gaps, params.reset_all_gaps};
}

// Whatever the flags were before, at most one of them is on after the call.
ResetGapChecks set_reset_all_gaps(Parameters& params, bool on) {
    params.reset_all_gaps = on;
    if (on) params.reset_new_gaps = false;
    return {params.reset_new_gaps, params.reset_all_gaps};
}

// The tree-only command returns before any alignment file is opened. The others open the outputs
// first and then run; a return before close_dialog is set leaves the store unchanged.
AlignOutcome run_align_command(AlignCommand command, ProcessState& state, CutBuffer& cut,
                               const DisplayRows& multiple, const AlignRequest& request,
                               const std::function<void()>& before_run) {
    AlignOutcome out;
    Alignment& store = state.store;
    const std::string tree = strip_blanks(request.tree_name);
    const std::string tree2 = strip_blanks(request.tree2_name);

    if (command == AlignCommand::guide_tree_only) {
        info("Doing pairwise alignments...");
        out.close_dialog = true;
        if (before_run) before_run();
        // A blank tree field is passed on blank, and the name for the message is derived from the
        // sequence file's name.
        const std::string shown = tree.empty() ? derived_name(store.sequence_file_name, "dnd") : tree;
        TreeRequests trees;
        trees.tree_name = tree;
        out.completed = guide_tree_only(state, trees);
        if (out.completed) info("Tree %s created", shown.c_str());
        return out;
    }
    if (command == AlignCommand::from_tree) {
        // Opened and closed again just to see that it can be read, before any output file is
        // created. On failure close_dialog is still false, so the name can be corrected.
        std::FILE* f = std::fopen(tree.c_str(), "r");
        if (!f) {
            error("Cannot open tree file [%s]", tree.c_str());
            return out;
        }
        std::fclose(f);
    }
    if (command == AlignCommand::realign_range && !align_command_ready(command, store, multiple)) return out;

    // Owns the files for the rest of this function; whatever is still open on return is dropped by
    // the destructor.
    WindowOutputs outputs;
    if (!open_window_outputs(store, state.params, request.output_names, outputs)) return out;
    // From here the dialog closes even if the operation stops early, and the failure shows in
    // completed.
    out.close_dialog = true;

    TreeRequests trees;
    trees.tree_name = tree;
    switch (command) {
        case AlignCommand::complete:
            if (before_run) before_run();
            out.completed = complete_alignment(state, trees, OperationFiles{&outputs, false});
            reorder_store(store, state.params, cut);
            refresh_multiple(out.edit, store);
            break;
        case AlignCommand::from_tree:
            if (before_run) before_run();
            info("Doing alignments from guide tree...");
            out.completed = align_from_tree(state, trees, OperationFiles{&outputs, false});
            reorder_store(store, state.params, cut);
            refresh_multiple(out.edit, store);
            info("Done.");
            break;
        case AlignCommand::realign_sequences:
            out.completed = realign_sequences(state, cut, multiple, tree, outputs, before_run, out.edit);
            break;
        case AlignCommand::realign_range:
            out.completed =
                realign_range(state, multiple, tree, request.end_gap_penalties, outputs, before_run, out.edit);
            break;
        case AlignCommand::profile_to_profile:
        case AlignCommand::profiles_from_trees:
            if (before_run) before_run();
            trees.tree_name.clear();
            trees.tree1_name = tree;
            trees.tree2_name = tree2;
            // A blank field leaves its flag false, so a tree may be requested for one profile, for
            // both or for neither.
            if (command == AlignCommand::profiles_from_trees) {
                trees.use_tree1 = !tree.empty();
                trees.use_tree2 = !tree2.empty();
            }
            out.completed = profile_to_profile(state, trees, OperationFiles{&outputs, false});
            refresh_profiles(out.edit, store);
            break;
        case AlignCommand::sequences_to_profile:
        case AlignCommand::sequences_to_profile_tree:
            if (before_run) before_run();
            trees.use_tree = command == AlignCommand::sequences_to_profile_tree;
            out.completed = sequences_to_profile(state, trees, OperationFiles{&outputs, false});
            reorder_store(store, state.params, cut);
            refresh_profiles(out.edit, store);
            break;
        case AlignCommand::guide_tree_only:
            break;
    }
    // The session is now named after the last output (the next dialogs
    // propose names from it).
    store.sequence_file_name = outputs.last_name;
    // Set also when the operation did not complete, since the store may have changed by then.
    out.edit.done = true;
    return out;
}

}  // namespace veralin
