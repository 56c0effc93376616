// Alignment menu commands: dialogs, outputs, store order, the operations run
// from the window (compared with the batch program) and the realignments.
#include <gtest/gtest.h>

#include <fstream>

#include "base/messages.h"
#include "editor/align_commands.h"
#include "command_fixtures.h"
#include "sequences/readers.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace command_test;
using testing::TempDir;
using testing::file_exists;
using testing::read_file;
using testing::run_veralin;
using testing::write_file;
using Kind = DisplayAction::Kind;
using Names = std::vector<std::string>;

// FASTA text of named sequences.
std::string fasta(const std::vector<std::string>& seqs, const std::string& prefix = "seq") {
    // Names count from 1, so `seq1` holds `seqs[0]`. Tests rely on this to get from a name in the
    // store back to its source row.
    std::string out;
    for (std::size_t i = 0; i < seqs.size(); ++i)
        out += ">" + prefix + std::to_string(i + 1) + "\n" + seqs[i] + "\n";
    return out;
}

// A window-side process state holding the sequences of `path`.
void load(ProcessState& state, const std::string& path) {
    // The loader is given the store alone, so the file name and the alphabet size must be in place
    // before it is called. Options that affect loading therefore have to be set in `state.params`
    // before this helper runs.
    state.run.interactive = true;
    state.store.sequence_file_name = path;
    state.store.alphabet.size = state.params.alphabet;
    // A failed ASSERT leaves this helper but not the calling test, which goes on with whatever the
    // store then holds.
    ASSERT_GT(load_sequences(state.store, false), 1);
    state.store.store_empty = false;
}

// The request ALIGN reads from a dialog left at its defaults.
AlignRequest defaults(const AlignDialogContents& d) {
    // Fields the dialog does not show stay at the request's own initial values: a command with one
    // tree leaves `tree2_name` alone, and a format that is switched off leaves its slot in
    // `output_names` alone.
    AlignRequest r;
    if (!d.tree_names.empty()) r.tree_name = d.tree_names[0];
    if (d.tree_names.size() > 1) r.tree2_name = d.tree_names[1];
    for (const OutputField& f : d.outputs) r.output_names[static_cast<int>(f.format)] = f.name;
    // The popup counts its items from 1, with ON first and OFF second.
    r.end_gap_penalties = d.end_gap_selected == 1;
    return r;
}

// Runs a command as if ALIGN were pressed on an untouched dialog. The end gap choice is set on the
// request again after the defaults are read, so the value passed in holds whatever the dialog
// offered. No readiness check and no start callback are involved.
AlignOutcome run_default(AlignCommand command, ProcessState& state, CutBuffer& cut, const DisplayRows& multiple,
                         bool end_gaps = true) {
    AlignRequest r = defaults(align_dialog_contents(command, state.store, state.params, end_gaps));
    r.end_gap_penalties = end_gaps;
    return run_align_command(command, state, cut, multiple, r);
}

// Six related sequences, which `fasta` names seq1 to seq6; `FAMILY[k - 1]` is the source of
// `seqk`.
const std::vector<std::string> FAMILY = align_test::random_family(7, 6, 60, 0.25, 3, 3);

TEST(AlignDialogs, ContentsOfEveryDialog) {
    Alignment store;
    // The three names cover a path with a directory, a plain name with an extension and a name
    // without one. The extension is replaced in the first two and added in the third, so `new`
    // gives `new.dnd` and `new.aln`.
    store.sequence_file_name = "dir/seqs.fa";
    store.profile1_file_name = "p1.aln";
    store.profile2_file_name = "new";
    Parameters params;
    params.output_gcg = true;  // with VERALIN: two output lines, in writing order
    struct Case {
        AlignCommand command;
        const char* title;
        const char* tree_label;
        std::vector<std::string> trees;
        const char* output_base;
    };
    // Commands on plain sequences take their names from the sequence file. The profile commands
    // name the alignment after profile 2; the two that work on both profiles show a tree for each,
    // while those adding sequences to a profile show only the tree of profile 2.
    const Case cases[] = {
        {AlignCommand::complete, "Complete Alignment", "Output Guide Tree File:", {"dir/seqs.dnd"}, "dir/seqs."},
        {AlignCommand::from_tree, "Alignment from Guide Tree", "Input Guide Tree File:", {"dir/seqs.dnd"},
         "dir/seqs."},
        {AlignCommand::realign_sequences, "Realign Sequences", "Output Guide Tree File:", {"dir/seqs.dnd"},
         "dir/seqs."},
        {AlignCommand::realign_range, "Realign Sequence Range", "Output Guide Tree File:", {"dir/seqs.dnd"},
         "dir/seqs."},
        {AlignCommand::profile_to_profile, "Profile to Profile Alignment", "Output Guide Tree Files:",
         {"p1.dnd", "new.dnd"}, "new."},
        {AlignCommand::profiles_from_trees, "Profile Alignment from Tree", "Input Guide Tree Files:",
         {"p1.dnd", "new.dnd"}, "new."},
        {AlignCommand::sequences_to_profile, "Sequence to Profile Alignment", "Output Guide Tree File:",
         {"new.dnd"}, "new."},
        {AlignCommand::sequences_to_profile_tree, "Sequence to Profile Alignment from Tree",
         "Input Guide Tree File:", {"new.dnd"}, "new."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AlignDialogContents d = align_dialog_contents(c.command, store, params, false);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.tree_label, c.tree_label);
        EXPECT_EQ(d.tree_names, c.trees);
        EXPECT_EQ(d.outputs_label, "Output Alignment Files:");
        // An ASSERT, because the lines below index both entries.
        ASSERT_EQ(d.outputs.size(), 2u);
        EXPECT_EQ(d.outputs[0].label, "Veralin: ");
        EXPECT_EQ(d.outputs[0].name, std::string(c.output_base) + "aln");
        EXPECT_EQ(d.outputs[1].label, "GCG/MSF: ");
        EXPECT_EQ(d.outputs[1].name, std::string(c.output_base) + "msf");
        EXPECT_EQ(d.ok_button, " ALIGN ");
        EXPECT_EQ(d.cancel_button, "CANCEL");
        EXPECT_EQ(d.field_width, 35);
        EXPECT_EQ(d.end_gap_popup, c.command == AlignCommand::realign_range);
    }
    AlignDialogContents range = align_dialog_contents(AlignCommand::realign_range, store, params, false);
    EXPECT_EQ(range.end_gap_label, "Realign Segment End Gap Penalties");
    EXPECT_EQ(range.end_gap_items, (Names{"ON", "OFF"}));
    EXPECT_EQ(range.end_gap_selected, 2);  // the last choice
    // Without the last argument the dialog opens with end gap penalties ON, the first item.
    EXPECT_EQ(align_dialog_contents(AlignCommand::realign_range, store, params).end_gap_selected, 1);

    // Both formats are still switched on here, yet this dialog offers no alignment outputs, since
    // the command writes just a tree.
    AlignDialogContents tree = align_dialog_contents(AlignCommand::guide_tree_only, store, params);
    EXPECT_EQ(tree.title, "CREATE TREE");
    EXPECT_EQ(tree.tree_label, "SAVE TREE AS :");
    EXPECT_EQ(tree.tree_names, (Names{"dir/seqs.dnd"}));
    EXPECT_TRUE(tree.outputs.empty());
    EXPECT_EQ(tree.ok_button, "  OK  ");

    // With the other three formats on, the fields must follow in the order PIR, Phylip, GDE.
    params.output_veralin = params.output_gcg = false;
    params.output_pir = params.output_phylip = params.output_gde = true;
    AlignDialogContents other = align_dialog_contents(AlignCommand::complete, store, params);
    ASSERT_EQ(other.outputs.size(), 3u);
    EXPECT_EQ(other.outputs[0].label, "NBRF/PIR: ");
    EXPECT_EQ(other.outputs[1].label, "Phylip: ");
    EXPECT_EQ(other.outputs[1].name, "dir/seqs.phy");
    EXPECT_EQ(other.outputs[2].label, "GDE: ");
}

TEST(AlignDialogs, PreconditionErrors) {
    // An empty message means that the command is ready, so one field gives both the expected
    // result and the expected text. A range of -1 to -1 stands for no selection.
    struct Case {
        AlignCommand command;
        std::vector<std::string> seqs;
        int profile1;  // -1: plain store
        std::vector<int> rows;
        int range_start, range_end;
        const char* message;
    };
    // With two sequences, a profile 1 count of 0 or 2 leaves one of the profiles empty, and 1
    // fills both. The sequences have two columns, so the range 5 to 6 lies beyond them and is
    // refused like a missing one, while 0 to 1 covers them exactly.
    const Case cases[] = {
        {AlignCommand::complete, {}, -1, {}, -1, -1, "ERROR: No sequences loaded"},
        {AlignCommand::guide_tree_only, {}, -1, {}, -1, -1, "ERROR: No file loaded"},
        {AlignCommand::from_tree, {"AC"}, -1, {}, -1, -1, "ERROR: Alignment has only 1 sequences"},
        {AlignCommand::realign_sequences, {"AC", "DE"}, -1, {}, -1, -1,
         "Select sequences to be realigned\nby clicking on the names.\n"},
        {AlignCommand::realign_range, {"AC", "DE"}, -1, {}, -1, -1,
         "Select range to be realigned\nby clicking in the sequence display area.\n"},
        {AlignCommand::realign_range, {"AC", "DE"}, -1, {}, 5, 6,
         "Select range to be realigned\nby clicking in the sequence display area.\n"},
        {AlignCommand::profile_to_profile, {"AC", "DE"}, 0, {}, -1, -1, "ERROR: Profile 1 not loaded"},
        {AlignCommand::sequences_to_profile, {"AC", "DE"}, 2, {}, -1, -1, "ERROR: Profile 2 not loaded"},
        {AlignCommand::realign_range, {"AC", "DE"}, -1, {}, 0, 1, ""},
        {AlignCommand::profiles_from_trees, {"AC", "DE"}, 1, {}, -1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Alignment store = c.profile1 < 0 ? make_store(c.seqs) : make_profiles(c.seqs, c.profile1);
        DisplayRows multiple = rows_of(store, MULTIPLE, c.rows);
        multiple.range_start = c.range_start;
        multiple.range_end = c.range_end;
        ScopedCapture messages;
        // Readiness and silence go together: a command that is ready must print nothing, and a
        // refused one must print its reason.
        EXPECT_EQ(align_command_ready(c.command, store, multiple), *c.message == 0);
        EXPECT_EQ(messages.text, c.message);
    }
}

TEST(AlignDialogs, ResetGapItemsExcludeEachOther) {
    Parameters p;
    EXPECT_EQ(set_reset_new_gaps(p, true).reset_all_gaps, false);
    // `p` still has new gaps switched on from the line above, so this checks that turning on one
    // item clears the other, both in the returned checks and in the parameters.
    ResetGapChecks all = set_reset_all_gaps(p, true);
    EXPECT_TRUE(all.reset_all_gaps);
    EXPECT_FALSE(all.reset_new_gaps);
    EXPECT_FALSE(p.reset_new_gaps);
    // Turning an item off must not bring the other one back.
    ResetGapChecks off = set_reset_all_gaps(p, false);
    EXPECT_FALSE(off.reset_all_gaps || off.reset_new_gaps);
    set_reset_new_gaps(p, true);
    ResetGapChecks again = set_reset_new_gaps(p, false);
    EXPECT_FALSE(again.reset_new_gaps || again.reset_all_gaps);
}

TEST(WindowOutputs, NoFormatSwitchedOnStopsEveryAlign) {
    TempDir dir;
    write_file(dir.file("seqs.fa"), fasta(FAMILY));
    const AlignCommand commands[] = {AlignCommand::complete,           AlignCommand::from_tree,
                                     AlignCommand::realign_sequences,  AlignCommand::realign_range,
                                     AlignCommand::profile_to_profile, AlignCommand::profiles_from_trees,
                                     AlignCommand::sequences_to_profile, AlignCommand::sequences_to_profile_tree};
    for (AlignCommand command : commands) {
        SCOPED_TRACE(static_cast<int>(command));
        ProcessState state;
        load(state, dir.file("seqs.fa"));
        // Splits the six sequences three and three, with neither profile marked empty, so the
        // profile commands cannot stop for want of a profile.
        state.store.profile1_nseqs = 3;  // read by the profile commands only
        state.store.profile1_empty = state.store.profile2_empty = false;
        // A readable tree is in place for `from_tree`, so a missing tree file cannot be what stops
        // it.
        write_file(dir.file("seqs.dnd"), "(seq1:0.1,seq2:0.1,(seq3:0.1,seq4:0.1,seq5:0.1,seq6:0.1):0.1);\n");
        // This is the one format that is on by default, so switching it off leaves none.
        state.params.output_veralin = false;
        const std::vector<std::string> before = texts(state.store);
        CutBuffer cut;
        // One selected row and a valid range satisfy the two realign commands as well, which
        // leaves the missing format as the reason for stopping.
        DisplayRows multiple = rows_of(state.store, MULTIPLE, {1});
        multiple.range_start = 0;
        multiple.range_end = 3;
        ScopedCapture messages;
        bool started = false;
        AlignOutcome out = run_align_command(command, state, cut, multiple,
                                             defaults(align_dialog_contents(command, state.store, state.params)),
                                             [&] { started = true; });
        EXPECT_FALSE(out.close_dialog);
        // The callback marks the point where the dialog closes and work begins; the format check
        // has to come before it.
        EXPECT_FALSE(started);
        // Comparing the whole text shows that no progress message of an operation was printed
        // either.
        EXPECT_EQ(messages.text, "ERROR: You must select an alignment output format");
        EXPECT_EQ(texts(state.store), before);
        EXPECT_EQ(state.store.sequence_file_name, dir.file("seqs.fa"));
    }
}

TEST(WindowOutputs, OpensEachNamedFileAndNamesTheLast) {
    TempDir dir;
    Alignment store = make_store({"AC", "DE"});
    store.sequence_file_name = dir.file("in.fa");
    Parameters params;
    params.output_gcg = true;
    // The array has a slot for each format, indexed by the format's number: 0 is VERALIN and 2 is
    // GCG/MSF. Slots of formats that are switched off are left empty.
    std::array<std::string, ALIGNMENT_FORMAT_COUNT> names;
    names[0] = " " + dir.file("a.aln") + " ";  // blanks are stripped
    names[2] = dir.file("x.msf");
    {
        // The inner scope ends the life of `out`, which is what removes the files that were opened
        // but not written.
        WindowOutputs out;
        ScopedCapture messages;
        ASSERT_TRUE(open_window_outputs(store, params, names, out));
        EXPECT_EQ(out.last_name, dir.file("x.msf"));
        EXPECT_EQ(out[AlignmentFormat::veralin].name, dir.file("a.aln"));
        EXPECT_TRUE(out[AlignmentFormat::gcg]);
    }
    // Not written: removed when the outputs go away.
    EXPECT_FALSE(file_exists(dir.file("a.aln")));

    // The second file cannot be opened: the first is removed again and the
    // file name is kept.
    store.sequence_file_name = dir.file("in.fa");
    // VERALIN comes before GCG/MSF in the opening order, so `a.aln` has already been created when
    // the missing directory makes the second open fail.
    names[2] = dir.file("no/such/dir/x.msf");
    WindowOutputs out;
    ScopedCapture messages;
    EXPECT_FALSE(open_window_outputs(store, params, names, out));
    EXPECT_EQ(messages.text, "ERROR: Cannot open output file [" + dir.file("no/such/dir/x.msf") + "]");
    // `out` is still alive here, so the first file has to be removed by the failed call itself,
    // not by the destructor.
    EXPECT_FALSE(file_exists(dir.file("a.aln")));
    EXPECT_EQ(store.sequence_file_name, dir.file("in.fa"));

    names[2] = "";
    messages.text.clear();
    // The same `out` is used again after a failure, and an empty name is reported as a bad name
    // instead of being tried as a file.
    EXPECT_FALSE(open_window_outputs(store, params, names, out));
    EXPECT_EQ(messages.text, "ERROR: Bad output file []");
}

TEST(StoreOrder, ReorderFollowsTheOutputOrder) {
    Alignment store = make_store({"AA", "CC", "DD"});
    // Sequences count from 1 and slot 0 is unused, here and in `output_order`.
    store.seq_weights = {0, 10, 20, 30};
    // Slot k names the sequence that goes to place k, so 3, 1, 2 puts s3 first, then s1 and s2.
    store.output_order = {0, 3, 1, 2};
    CutBuffer cut;
    cut.entries.resize(1);
    Parameters params;
    params.outorder = OutputOrder::input;
    // With input order nothing moves, so the cut buffer keeps its entry.
    reorder_store(store, params, cut);
    EXPECT_EQ(names(store), (Names{"s1", "s2", "s3"}));
    EXPECT_EQ(cut.cut_count(), 1);

    params.outorder = OutputOrder::aligned;
    reorder_store(store, params, cut);
    EXPECT_EQ(names(store), (Names{"s3", "s1", "s2"}));
    EXPECT_EQ(texts(store), (Names{"DD", "AA", "CC"}));
    // The weights must travel with their sequences: s3 is now first and brings its 30 along.
    EXPECT_EQ(store.seq_weights, (std::vector<int>{0, 30, 10, 20}));
    // Once applied, the order becomes the identity; otherwise a second call would shuffle the rows
    // again.
    EXPECT_EQ(store.output_order, (std::vector<int>{0, 1, 2, 3}));
    // A real reordering empties the cut buffer, in contrast to the input order case above.
    EXPECT_EQ(cut.cut_count(), 0);

    // An order that is not a permutation is left alone.
    store.output_order = {0, 2, 2, 3};
    // Sequence 2 appears twice and sequence 1 not at all; following this order would duplicate one
    // row and lose another.
    reorder_store(store, params, cut);
    EXPECT_EQ(names(store), (Names{"s3", "s1", "s2"}));
}

// The window's Do Complete Aligment against `veralin seqs.fa /align /batch`.
TEST(WindowAlignment, CompleteAlignmentWritesWhatTheBatchProgramWrites) {
    const std::string input = read_file(testing::source_dir() + "/examples/ferredoxins.fa");
    ASSERT_FALSE(input.empty());
    struct Case {
        const char* what;
        std::vector<std::string> options;
        void (*set)(Parameters&);
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"VERALIN", {}, [](Parameters&) {}, {"seqs.aln", "seqs.dnd"}},
        {"GCG/MSF, input order", {"/output=gcg", "/outorder=input"},
         [](Parameters& p) {
             p.output_veralin = false;
             p.output_gcg = true;
             p.outorder = OutputOrder::input;
         },
         {"seqs.msf", "seqs.dnd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Separate directories let both programs use the same file names without touching each
        // other's output.
        TempDir window, batch;
        write_file(window.file("seqs.fa"), input);
        write_file(batch.file("seqs.fa"), input);
        std::vector<std::string> args = {"seqs.fa", "/align", "/batch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        testing::RunResult run = run_veralin(args, batch.path());
        ASSERT_EQ(run.status, 0) << run.out;

        ProcessState state;
        // The options go in before loading, because `load` copies the alphabet size from the
        // parameters.
        c.set(state.params);
        load(state, window.file("seqs.fa"));
        CutBuffer cut;
        // Two entries make it visible whether the command emptied the cut buffer.
        cut.entries.resize(2);
        ScopedCapture messages;
        bool closed = false;
        AlignOutcome out = run_align_command(
            AlignCommand::complete, state, cut, rows_of(state.store, MULTIPLE, {}),
            defaults(align_dialog_contents(AlignCommand::complete, state.store, state.params)),
            [&] { closed = true; });
        EXPECT_TRUE(closed);
        EXPECT_TRUE(out.close_dialog);
        EXPECT_TRUE(out.completed) << messages.text;
        for (const std::string& f : c.files) {
            SCOPED_TRACE(f);
            // Checked first, so that two empty results cannot pass as equal.
            EXPECT_FALSE(read_file(batch.file(f)).empty());
            EXPECT_EQ(read_file(window.file(f)), read_file(batch.file(f)));
        }
        // The example has 16 sequences, and the display numbers its rows from 0, so the refresh
        // covers 0 to 15.
        EXPECT_EQ(out.edit.actions, (std::vector<DisplayAction>{act(Kind::refresh, MULTIPLE, 0, 15, false)}));
        // The store now follows the written order: its first sequence is the
        // first one of the GCG/MSF or VERALIN file.
        const std::string written = read_file(window.file(c.files[0]));
        const std::string first = state.store.seq_names[1];
        const std::size_t at = written.find(first);
        // The blank after the name keeps a name that is the beginning of a longer one from
        // matching inside it.
        for (int s = 2; s <= state.store.nseqs; ++s) EXPECT_LT(at, written.find(state.store.seq_names[s] + " "));
        // In aligned order the store is reordered after the run, which empties the cut buffer; in
        // input order both entries survive.
        EXPECT_EQ(cut.cut_count(), state.params.outorder == OutputOrder::aligned ? 0 : 2);
        // The store takes over the name of the alignment just written, so a later dialog derives
        // its default names from that file.
        EXPECT_EQ(state.store.sequence_file_name, window.file(c.files[0]));
    }
}

// The profile commands against the batch program's /profile and /sequences.
TEST(WindowAlignment, ProfileCommandsWriteWhatTheBatchProgramWrites) {
    const std::vector<std::string> family = align_test::random_family(21, 7, 70, 0.25, 4, 3);
    // The prefixes a and b keep the names of the two profiles distinct, since both are numbered
    // from 1.
    const std::string p1 = fasta({family[0], family[1], family[2]}, "a");
    const std::string p2 = fasta({family[3], family[4], family[5], family[6]}, "b");
    struct Case {
        AlignCommand command;
        const char* option;
        const char* batch_output;  // the batch program names its output after profile 1 or 2
        std::vector<std::string> trees;
    };
    // The window names the result p2.aln in both cases, while the batch program uses p1.aln for
    // `/profile`; the contents must still agree.
    const Case cases[] = {
        {AlignCommand::profile_to_profile, "/profile", "p1.aln", {"p1.dnd", "p2.dnd"}},
        {AlignCommand::sequences_to_profile, "/sequences", "p2.aln", {"p2.dnd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir window, batch;
        for (const TempDir* d : {&window, &batch}) {
            write_file(d->file("p1.fa"), p1);
            write_file(d->file("p2.fa"), p2);
        }
        testing::RunResult run =
            run_veralin({"/profile1=p1.fa", "/profile2=p2.fa", c.option, "/batch"}, batch.path());
        ASSERT_EQ(run.status, 0) << run.out;

        ProcessState state;
        state.run.interactive = true;
        ScopedCapture messages;
        // `load_profile` reads the file named in `sequence_file_name`, so that field is pointed at
        // each profile in turn. Profile 1 has to come first, as the second call adds its sequences
        // behind it.
        state.store.sequence_file_name = window.file("p1.fa");
        ASSERT_EQ(load_profile(state.store, 1), 3);
        state.store.profile1_file_name = window.file("p1.fa");
        state.store.sequence_file_name = window.file("p2.fa");
        // The count covers the whole store: three sequences of profile 1 plus four of profile 2.
        ASSERT_EQ(load_profile(state.store, 2), 7);
        state.store.profile2_file_name = window.file("p2.fa");
        CutBuffer cut;
        AlignOutcome out = run_default(c.command, state, cut, rows_of(state.store, MULTIPLE, {}));
        EXPECT_TRUE(out.completed) << messages.text;
        EXPECT_EQ(read_file(window.file("p2.aln")), read_file(batch.file(c.batch_output)));
        EXPECT_FALSE(read_file(window.file("p2.aln")).empty());
        for (const std::string& tree : c.trees) EXPECT_EQ(read_file(window.file(tree)), read_file(batch.file(tree)));
        // Rows are numbered through both profiles, so profile 2 starts at row 3, not at 0.
        EXPECT_EQ(out.edit.actions, (std::vector<DisplayAction>{act(Kind::refresh, PROFILE1, 0, 2, false),
                                                                act(Kind::refresh, PROFILE2, 3, 6, false)}));
    }
}

TEST(WindowAlignment, FailedAlignmentFromTreeLeavesNoOutput) {
    TempDir dir;
    write_file(dir.file("seqs.fa"), fasta(FAMILY));
    ProcessState state;
    load(state, dir.file("seqs.fa"));
    CutBuffer cut;
    const std::vector<std::string> before = texts(state.store);
    ScopedCapture messages;

    // No tree file: nothing happens, the dialog stays.
    AlignOutcome missing = run_default(AlignCommand::from_tree, state, cut, rows_of(state.store, MULTIPLE, {}));
    // The tree file is checked before the dialog closes, so the user can still correct its name;
    // no output has been created by then.
    EXPECT_FALSE(missing.close_dialog);
    EXPECT_EQ(messages.text, "ERROR: Cannot open tree file [" + dir.file("seqs.dnd") + "]");
    EXPECT_FALSE(file_exists(dir.file("seqs.aln")));

    // A tree that cannot be read: the operation stops and no alignment file stays.
    write_file(dir.file("seqs.dnd"), "this is no tree\n");
    messages.text.clear();
    AlignOutcome bad = run_default(AlignCommand::from_tree, state, cut, rows_of(state.store, MULTIPLE, {}));
    // Here the tree file exists, so the operation starts and the dialog closes; the failure shows
    // only in `completed`.
    EXPECT_TRUE(bad.close_dialog);
    EXPECT_FALSE(bad.completed);
    EXPECT_NE(messages.text.find("Doing alignments from guide tree..."), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("seqs.aln")));
    EXPECT_EQ(texts(state.store), before);
}

TEST(WindowAlignment, GuideTreeOnlyWritesTheNamedTree) {
    TempDir dir;
    write_file(dir.file("seqs.fa"), fasta(FAMILY));
    ProcessState state;
    load(state, dir.file("seqs.fa"));
    CutBuffer cut;
    AlignRequest r;
    // The leading blank must be stripped, or the tree would end up under another name.
    r.tree_name = " " + dir.file("my.dnd");
    ScopedCapture messages;
    AlignOutcome out = run_align_command(AlignCommand::guide_tree_only, state, cut, rows_of(state.store, MULTIPLE, {}), r);
    EXPECT_TRUE(out.completed);
    // `rfind` with position 0 matches only at the start, so this checks that the pairwise step is
    // the first thing reported.
    EXPECT_EQ(messages.text.rfind("Doing pairwise alignments...\n", 0), 0u);
    EXPECT_NE(messages.text.find("Tree " + dir.file("my.dnd") + " created\n"), std::string::npos);
    EXPECT_NE(read_file(dir.file("my.dnd")).find("seq6"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("seqs.aln")));
}

TEST(Realignment, SelectedSequencesGoToTheEnd) {
    TempDir dir;
    write_file(dir.file("seqs.fa"), fasta(FAMILY));
    ProcessState state;
    load(state, dir.file("seqs.fa"));
    // Input order keeps the later reordering step from moving rows, so the order checked below
    // comes from the realignment alone.
    state.params.outorder = OutputOrder::input;
    CutBuffer cut;
    // Leftover entries show that the command replaces earlier cuts instead of pasting them into
    // the alignment.
    cut.entries.resize(3);
    ScopedCapture messages;
    AlignOutcome out =
        run_default(AlignCommand::realign_sequences, state, cut, rows_of(state.store, MULTIPLE, {1, 4}));
    EXPECT_TRUE(out.completed) << messages.text;
    // The selection counts from 0, so rows 1 and 4 are seq2 and seq5. They move behind the others,
    // and both groups keep their relative order.
    EXPECT_EQ(names(state.store), (Names{"seq1", "seq3", "seq4", "seq6", "seq2", "seq5"}));
    // The four sequences left in place act as the first profile, to which the two selected ones
    // are aligned again.
    EXPECT_EQ(state.store.profile1_nseqs, 4);
    EXPECT_EQ(cut.cut_count(), 0);  // used for the move, left empty
    // The selection follows the moved sequences to their new rows, 4 and 5.
    EXPECT_EQ(out.edit.actions, (std::vector<DisplayAction>{act(Kind::refresh, MULTIPLE, 0, 5, false),
                                                            act(Kind::select_rows, MULTIPLE, 4, 5)}));
    EXPECT_NE(messages.text.find("Selected sequences realigned.\n"), std::string::npos);
    // Each keeps its residues, and the six are one alignment written to the file.
    for (int s = 1; s <= 6; ++s) {
        // The digits in the name lead back to the source: seq5 is compared with `FAMILY[4]`
        // wherever it now stands.
        const int k = std::stoi(state.store.seq_names[s].substr(3));
        EXPECT_EQ(align_test::ungapped(row_text(state.store, s)), FAMILY[k - 1]);
        EXPECT_EQ(state.store.seq_lengths[s], state.store.seq_lengths[1]);
    }
    const std::string aln = read_file(dir.file("seqs.aln"));
    // In the original order seq2 would come before seq6, so this shows that the file follows the
    // new order.
    EXPECT_LT(aln.find("seq6"), aln.find("seq2"));
}

// Five sequences of 100 columns whose columns 11..20 are out of line.
std::vector<std::string> hundred_columns() {
    std::vector<std::string> rows = align_test::random_family(11, 5, 100, 0.2, 0, 1);
    // Shift the segment of two rows so realigning it changes it.
    rows[1] = rows[1].substr(0, 10) + "-" + rows[1].substr(10, 9) + rows[1].substr(20);
    // Each shifted row loses one residue for the gap it gains, this one at index 10 and the other
    // at index 19. That keeps both at 100 columns, with the parts outside the segment in place.
    rows[3] = rows[3].substr(0, 10) + rows[3].substr(11, 9) + "-" + rows[3].substr(20);
    return rows;
}

TEST(Realignment, SelectedRangeKeepsTheColumnsAroundIt) {
    for (bool end_gaps : {true, false}) {
        SCOPED_TRACE(end_gaps);
        TempDir dir;
        const std::vector<std::string> rows = hundred_columns();
        write_file(dir.file("seqs.fa"), fasta(rows));
        ProcessState state;
        load(state, dir.file("seqs.fa"));
        // The checks below count on 10 columns before the range and 80 after it.
        for (int s = 1; s <= 5; ++s) ASSERT_EQ(state.store.seq_lengths[s], 100);
        DisplayRows multiple = rows_of(state.store, MULTIPLE, {});
        multiple.range_start = 10;  // columns 11..20
        multiple.range_end = 19;
        multiple.max_len = 100;
        CutBuffer cut;
        ScopedCapture messages;
        AlignOutcome out = run_default(AlignCommand::realign_range, state, cut, multiple, end_gaps);
        EXPECT_TRUE(out.completed) << messages.text;
        // The 90 columns outside the range are fixed, so any change in length belongs to the
        // segment: a total of 101 would make it 11 columns wide.
        const int w = state.store.seq_lengths[1] - 90;
        // A row with ten residues in the range needs at least ten columns for them.
        EXPECT_GE(w, 10);
        for (int s = 1; s <= 5; ++s) {
            const std::string now = row_text(state.store, s);
            ASSERT_EQ(static_cast<int>(now.size()), 90 + w);
            EXPECT_EQ(now.substr(0, 10), rows[s - 1].substr(0, 10));
            // The tail starts right after the new segment, but is compared with the old column 20
            // onwards; a segment that has grown moves the tail without altering it.
            EXPECT_EQ(now.substr(10 + w), rows[s - 1].substr(20));
            // Gaps may move inside the segment, so only the residues and their order are compared.
            EXPECT_EQ(align_test::ungapped(now.substr(10, w)), align_test::ungapped(rows[s - 1].substr(10, 10)));
        }
        // The selected range is reset to cover the segment at its new width, with both ends
        // inclusive: 10 to 9 + w holds w columns.
        EXPECT_EQ(out.edit.actions, (std::vector<DisplayAction>{act(Kind::refresh, MULTIPLE, 0, 4, false),
                                                                act(Kind::set_range, MULTIPLE, 10, 9 + w)}));
        EXPECT_EQ(state.params.outorder, OutputOrder::aligned);  // restored
        EXPECT_NE(messages.text.find("Selected sequence range realigned.\n"), std::string::npos);
        // The file holds the whole alignment, not the segments.
        ProcessState back;
        back.store.sequence_file_name = dir.file("seqs.aln");
        // This store is filled without `load`, so the alphabet size has to be set by hand before
        // reading.
        back.store.alphabet.size = 1;
        ScopedCapture quiet;
        ASSERT_EQ(load_sequences(back.store, false), 5);
        for (int s = 1; s <= 5; ++s) EXPECT_EQ(row_text(back.store, s).size(), static_cast<std::size_t>(90 + w));
    }
}

TEST(Realignment, RangeBeyondShortSequences) {
    // The last two sequences end inside and before the range.
    TempDir dir;
    std::vector<std::string> rows = align_test::random_family(5, 4, 40, 0.2, 0, 1);
    // With the range at columns 20 to 29, this row has five residues inside it and the next one,
    // eight long, has none.
    rows[2] = rows[2].substr(0, 25);
    rows[3] = rows[3].substr(0, 8);
    write_file(dir.file("seqs.fa"), fasta(rows));
    ProcessState state;
    load(state, dir.file("seqs.fa"));
    DisplayRows multiple = rows_of(state.store, MULTIPLE, {});
    multiple.range_start = 20;
    multiple.range_end = 29;
    CutBuffer cut;
    ScopedCapture messages;
    AlignOutcome out = run_default(AlignCommand::realign_range, state, cut, multiple);
    EXPECT_TRUE(out.close_dialog);
    // The first row has 40 columns and 10 of them are in the range, so 30 lie outside and the
    // remainder is the new segment width.
    const int w = state.store.seq_lengths[1] - 30;
    for (int s = 1; s <= 4; ++s) {
        const std::string now = row_text(state.store, s);
        // Short rows are filled up at least to the end of the segment, so the row of eight also
        // reaches 20 + w.
        EXPECT_GE(static_cast<int>(now.size()), 20 + w);
        EXPECT_EQ(align_test::ungapped(now), rows[s - 1]);  // no residue lost or made up
        EXPECT_EQ(state.store.seq_residues[s].back(), END_MARK);
        // The stored row has two places beyond its length: the unused slot 0 and the end mark at
        // the back.
        EXPECT_EQ(static_cast<int>(state.store.seq_residues[s].size()), state.store.seq_lengths[s] + 2);
    }
}

TEST(Realignment, EndGapPenaltiesAreOnlyForTheSegments) {
    // A complete alignment after a range realignment with end gap penalties
    // ON writes the same file as one run on its own.
    TempDir first, second;
    const std::string text = fasta(FAMILY);
    write_file(first.file("seqs.fa"), text);
    write_file(second.file("seqs.fa"), text);
    ScopedCapture messages;
    CutBuffer cut;

    ProcessState alone;
    load(alone, first.file("seqs.fa"));
    ASSERT_TRUE(run_default(AlignCommand::complete, alone, cut, rows_of(alone.store, MULTIPLE, {})).completed);

    ProcessState after;
    load(after, second.file("seqs.fa"));
    DisplayRows multiple = rows_of(after.store, MULTIPLE, {});
    multiple.range_start = 5;
    multiple.range_end = 30;
    AlignRequest range = defaults(align_dialog_contents(AlignCommand::realign_range, after.store, after.params));
    // Separate names keep the range run away from seqs.aln and seqs.dnd, so the file compared at
    // the end comes from the complete alignment.
    range.output_names[0] = second.file("range.aln");
    range.tree_name = second.file("range.dnd");
    range.end_gap_penalties = true;
    ASSERT_TRUE(run_align_command(AlignCommand::realign_range, after, cut, multiple, range).completed);
    // Back to the sequences as read, then the complete alignment.
    after.store.sequence_file_name = second.file("seqs.fa");
    // Reading the file again undoes the realigned rows, so a difference in the result could come
    // only from settings that the range run left behind in `after`.
    ASSERT_GT(load_sequences(after.store, false), 1);
    ASSERT_TRUE(run_default(AlignCommand::complete, after, cut, rows_of(after.store, MULTIPLE, {})).completed);
    // Were the end gap penalties still on for the second alignment, its gaps could fall elsewhere
    // and the two files would differ.
    EXPECT_EQ(read_file(second.file("seqs.aln")), read_file(first.file("seqs.aln")));
}

}  // namespace
}  // namespace veralin
