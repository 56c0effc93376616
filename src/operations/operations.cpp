// Batch operations: see batch.h.
#include "operations/operations.h"

#include <algorithm>

#include "align/progressive.h"
#include "base/help.h"
#include "base/messages.h"
#include "base/text_input.h"
#include "operations/output_files.h"
#include "operations/parameter_file.h"
#include "pairwise/pairwise.h"
#include "sequences/writers.h"
#include "trees/nj_tree.h"

namespace veralin {

namespace {

// Removes from positions 1..length of sequence i every code for which
// `drop` holds; END_MARK follows the last position kept.
template <class Drop>
void squeeze_sequence(Alignment& store, int i, Drop drop) {
    auto& r = store.seq_residues[i];
    int kept = 0;
    for (int p = 1; p <= store.seq_lengths[i]; ++p)
        if (!drop(r[p])) r[++kept] = r[p];
    store.seq_lengths[i] = kept;
    r.resize(static_cast<std::size_t>(kept) + 2);
    r[kept + 1] = END_MARK;
}

template <class Drop>
void squeeze_mask(GapMask& mask, int length, Drop drop) {
    int kept = 0;
    int n = std::min<int>(length, static_cast<int>(mask.size()));
    for (int c = 0; c < n; ++c)
        if (!drop(mask[c])) mask[kept++] = mask[c];
    for (int c = kept; c < n; ++c) mask[c] = 0;
}

}  // namespace

void reset_gaps(Alignment& store, const Parameters& params, GapRange range) {
    if (!params.reset_new_gaps && !params.reset_all_gaps) return;
    const ResidueCode ga = store.alphabet.GAP_ALIGN, gi = store.alphabet.GAP_INPUT;
    const bool all = params.reset_all_gaps;
    auto drop = [&](ResidueCode c) { return c == ga || (all && c == gi); };
    int first = 1, last = store.nseqs;
    if (range == GapRange::profile1) last = store.profile1_nseqs;
    if (range == GapRange::profile2) first = store.profile1_nseqs + 1;
    if (first > last) return;
    // A profile's mask spans the columns of its first sequence.
    int mask_length = store.seq_lengths[first];
    auto drop_cell = [&](ResidueCode c) {
        return c == mask_gap_cell(ga) || (all && c == mask_gap_cell(gi));
    };
    if (range == GapRange::profile1 && store.gap_mask1_kind) squeeze_mask(store.gap_mask1, mask_length, drop_cell);
    if (range == GapRange::profile2 && store.gap_mask2_kind) squeeze_mask(store.gap_mask2, mask_length, drop_cell);
    for (int i = first; i <= last; ++i) squeeze_sequence(store, i, drop);
}

void convert_alignment_gaps(Alignment& store) {
    const ResidueCode ga = store.alphabet.GAP_ALIGN, gi = store.alphabet.GAP_INPUT;
    for (int i = 1; i <= store.nseqs; ++i)
        for (int p = 1; p <= store.seq_lengths[i]; ++p)
            if (store.seq_residues[i][p] == ga) store.seq_residues[i][p] = gi;
    for (GapMask* mask : {&store.gap_mask1, &store.gap_mask2})
        for (auto& c : *mask)
            if (c == mask_gap_cell(ga)) c = mask_gap_cell(gi);
}

namespace {

// The log of one stage: base(sequence_file_name) + "lg1" or "lg2", open only
// while `save_log` is on; information lines are copied to it until close().
// It replaces the earlier log when the operation commits it.
class StageLog {
public:
    StageLog(const ProcessState& state, const char* extension) {
        if (!state.params.save_log) return;
        out_.name = derived_name(state.store.sequence_file_name, extension);
        if (is_input_file(state.store, out_.name) || !out_.file.open(out_.name)) {
            error("Cannot open log file %s", out_.name.c_str());
            return;
        }
        set_info_log(out_.file.get());
        logging_ = true;
    }
    ~StageLog() { close(); }
    StageLog(const StageLog&) = delete;
    StageLog& operator=(const StageLog&) = delete;
    /// Stops copying information lines; the log stays pending.
    void close() {
        if (!logging_) return;
        logging_ = false;
        set_info_log(nullptr);
        if (!out_.file.flush()) {
            error("Cannot write output file [%s]", out_.name.c_str());
            out_.file.discard();
        }
    }
    std::FILE* file() const { return logging_ ? out_.file.get() : nullptr; }
    OutputFile& output() { return out_; }
private:
    OutputFile out_;
    bool logging_ = false;
};

// The log names an operation will write, for check_run_files.
void add_log_names(const ProcessState& state, std::initializer_list<const char*> extensions,
                   std::vector<std::string>& names) {
    if (!state.params.save_log) return;
    for (const char* e : extensions) names.push_back(derived_name(state.store.sequence_file_name, e));
}

// The alignment outputs of one operation, discarded when it stops early.
struct PendingOutputs : AlignmentOutputs {
    PendingOutputs() = default;
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;
    ~PendingOutputs() {
        for (auto& f : files) discard_output(f);
    }
};

void clear_gap_masks(Alignment& store) {
    store.gap_mask1_kind = store.gap_mask2_kind = 0;
    store.gap_mask1.clear();
    store.gap_mask2.clear();
    store.gap_mask1_name.clear();
    store.gap_mask2_name.clear();
}

// The guide tree file name of an operation: the given name, or base + "dnd".
std::string tree_file_name(const std::string& tree_name, const std::string& base_of) {
    return tree_name.empty() ? derived_name(base_of, "dnd") : tree_name;
}

// The guide tree file of an operation, opened for writing.
OutputFile open_tree_file(const Alignment& store, const std::string& tree_name, const std::string& base_of) {
    return tree_name.empty() ? open_derived(store, base_name(base_of), "dnd") : open_named(store, tree_name);
}

// Writes the guide tree of sequences first..first+count-1 (distances at
// matrix positions 1..count) and reports it.  The tree stays pending (the
// alignment reads it back from tree.file.written_path()) until the
// operation commits it.  False after an error when it could not be written.
bool write_tree_file(OutputFile& tree, Alignment& store, int first, int count) {
    TreeSink sink(tree.file.get());
    write_guide_tree(sink, store, first, count);
    return finish_output(tree, "Guide tree        file created:   [%s]");
}

// Every file an operation reads: the sequence and profile files, matrix and
// penalty files, the guide trees it uses and the help file.  No output may
// be one of them.
std::vector<std::string> run_inputs(const ProcessState& state, const TreeRequests& trees) {
    const Alignment& s = state.store;
    const Parameters& p = state.params;
    std::vector<std::string> inputs = {s.sequence_file_name, s.profile1_file_name, s.profile2_file_name,
                                       p.chargapfile, find_help_file()};
    if (p.matrix.kind == MatrixKind::file) inputs.push_back(p.matrix.name);
    if (p.pwmatrix.kind == MatrixKind::file) inputs.push_back(p.pwmatrix.name);
    if (trees.use_tree) inputs.push_back(trees.tree_name);
    if (trees.use_tree1) inputs.push_back(trees.tree1_name);
    if (trees.use_tree2) inputs.push_back(trees.tree2_name);
    return inputs;
}

// The output names an operation will write: its alignment outputs (those
// the editor opened, or in batch mode those of the switched-on formats),
// the parameter file and the logs; the caller adds its guide trees.
std::vector<std::string> planned_outputs(const ProcessState& state, const OperationFiles& files,
                                         const std::string& input, bool alignments,
                                         std::initializer_list<const char*> logs) {
    std::vector<std::string> names;
    if (alignments && files.outputs) {
        for (const OutputFile& f : files.outputs->files)
            if (f) names.push_back(f.name);
    } else if (alignments && !state.run.interactive) {
        names = alignment_output_names(state.params, base_name(input));
    }
    names.push_back(parameter_file_name(state.store, state.params));
    add_log_names(state, logs, names);
    return names;
}

// Commits the outputs of an operation that completed, in order; false when
// one could not be written (the others are still committed).
bool commit_outputs(std::initializer_list<OutputFile*> outputs) {
    bool all = true;
    for (OutputFile* out : outputs) all = commit_output(*out) && all;
    return all;
}

// Pairwise distances for the pairs (i, j), i in first+1..last, j from
// max(start+2, i+1) to count: k-tuple with `quicktree`, else full alignments.
bool pairwise_distances(ProcessState& state, int start) {
    info("Start of Pairwise alignments");
    info("Aligning...");
    Alignment& store = state.store;
    int result = state.params.quicktree
                     ? fast_pairwise_distances(store, state.params, 0, store.nseqs, start, store.nseqs, state.threads)
                     : full_pairwise_distances(store, state.params, state.matrices, 0, store.nseqs, start,
                                               store.nseqs, state.threads);
    return result > 0;
}

// Percent-identity distances of the pairs among sequences first..last, at
// matrix positions counted from `first` (the profile's k-th sequence at k).
void identity_distances(Alignment& store, int first, int last) {
    for (int i = first; i <= last; ++i)
        for (int j = i + 1; j <= last; ++j) {
            double d = (100.0 - percent_identity(store, i, j)) / 100.0;
            int a = i - first + 1, b = j - first + 1;
            store.distance_matrix(a, b) = store.distance_matrix(b, a) = d;
        }
}

AlignSettings settings_for(const ProcessState& state, const StageLog& log, const OperationFiles& files) {
    AlignSettings s;
    s.interactive = state.run.interactive;
    s.end_gap_penalties = files.end_gap_penalties;
    s.log = log.file();
    s.threads = state.threads;
    return s;
}

// The alignment outputs of an operation: those the editor opened, or in
// batch mode the files of the switched-on formats under derived names.
bool open_alignment_outputs(ProcessState& state, const std::string& input, const OperationFiles& files,
                            AlignmentOutputs& outputs) {
    if (files.outputs || state.run.interactive) return true;
    return open_outputs(state.store, state.params, base_name(input), outputs);
}

// Writes the alignment into the outputs the operation works with; once
// every format is written in full, the operation's other outputs and then
// the alignment files replace the earlier files.  When a format cannot be
// written, nothing is replaced.
bool write_alignment(ProcessState& state, const OperationFiles& files, AlignmentOutputs& own,
                     std::initializer_list<OutputFile*> others) {
    AlignmentOutputs& outputs = files.outputs ? *files.outputs : own;
    if (!write_formats(state.store, state.params, outputs, 1, state.store.nseqs)) return false;
    bool committed = commit_outputs(others);
    return commit_formats(state.params, outputs) && committed;
}

}  // namespace

bool complete_alignment(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    // With `usetree` the named tree is the guide tree: it is read, never
    // written over.
    const bool given_tree = trees.use_tree && !trees.tree_name.empty();
    std::vector<std::string> outputs_planned =
        planned_outputs(state, files, store.sequence_file_name, true, {"lg1", "lg2"});
    if (store.nseqs > 1 && !given_tree)
        outputs_planned.push_back(tree_file_name(trees.tree_name, store.sequence_file_name));
    if (!check_run_files(run_inputs(state, trees), outputs_planned)) return false;

    StageLog log1(state, "lg1");
    clear_gap_masks(store);
    PendingOutputs outputs;
    if (!open_alignment_outputs(state, store.sequence_file_name, files, outputs)) return false;

    std::string tree_file = trees.tree_name;
    PendingOutput tree;
    if (store.nseqs > 1 && !given_tree) {
        tree = open_tree_file(store, trees.tree_name, store.sequence_file_name);
        if (!tree) return false;
    }
    PendingOutput parameters;
    write_parameter_file(store, state.params, parameters);
    reset_gaps(store, state.params, GapRange::all);
    if (given_tree) {
        info("Using the guide tree in [%s]", tree_file.c_str());
    } else {
        if (!pairwise_distances(state, 0)) return false;
        if (store.nseqs > 1) {
            if (!write_tree_file(tree, store, 1, store.nseqs)) return false;
            tree_file = tree.file.written_path();
        }
    }
    log1.close();
    StageLog log2(state, "lg2");
    if (progressive_alignment(store, state.params, state.matrices, tree_file, settings_for(state, log2, files)) <= 0)
        return false;
    log2.close();
    bool written = write_alignment(state, files, outputs, {&tree, &parameters, &log1.output(), &log2.output()});
    trees.tree_name.clear();
    return written;
}

bool guide_tree_only(ProcessState& state, TreeRequests& trees) {
    Alignment& store = state.store;
    std::vector<std::string> outputs_planned = planned_outputs(state, {}, store.sequence_file_name, false, {"lg1"});
    outputs_planned.push_back(tree_file_name(trees.tree_name, store.sequence_file_name));
    if (!check_run_files(run_inputs(state, trees), outputs_planned)) return false;

    StageLog log1(state, "lg1");
    if (store.store_empty) {
        error("No sequences in memory. Load sequences first.");
        return false;
    }
    clear_gap_masks(store);
    reset_gaps(store, state.params, GapRange::all);
    if (store.nseqs <= 1) {
        error("Less than 2 sequences in memory. Phylogenetic tree cannot be built.");
        return false;
    }
    PendingOutput parameters;
    write_parameter_file(store, state.params, parameters);
    if (!pairwise_distances(state, 0)) return false;
    PendingOutput tree;
    tree = open_tree_file(store, trees.tree_name, store.sequence_file_name);
    if (!tree || !write_tree_file(tree, store, 1, store.nseqs)) return false;
    reset_gaps(store, state.params, GapRange::all);
    trees.tree_name.clear();
    log1.close();
    return commit_outputs({&tree, &parameters, &log1.output()});
}

bool align_from_tree(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    if (!check_run_files(run_inputs(state, trees),
                         planned_outputs(state, files, store.sequence_file_name, true, {"lg2"})))
        return false;
    StageLog log2(state, "lg2");
    if (store.store_empty) {
        error("No sequences in memory. Load sequences first.");
        return false;
    }
    clear_gap_masks(store);
    PendingOutputs outputs;
    if (!open_alignment_outputs(state, store.sequence_file_name, files, outputs)) return false;
    reset_gaps(store, state.params, GapRange::all);
    if (store.nseqs < 2) {
        if (!pairwise_distances(state, 0)) return false;
    } else if (!state.run.interactive) {
        std::FILE* f = open_input_file(trees.tree_name);
        if (!f) {
            error("Cannot open tree file [%s]", trees.tree_name.c_str());
            return false;
        }
        std::fclose(f);
    }
    PendingOutput parameters;
    write_parameter_file(store, state.params, parameters);
    if (progressive_alignment(store, state.params, state.matrices, trees.tree_name, settings_for(state, log2, files)) <= 0)
        return false;
    log2.close();
    bool written = write_alignment(state, files, outputs, {&parameters, &log2.output()});
    trees.tree_name.clear();
    return written;
}

bool sequences_to_profile(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    Parameters& params = state.params;
    // A guide-tree-only run writes no alignment.
    const bool alignment = !trees.new_tree_only;
    const bool existing_tree = trees.use_tree && store.nseqs > 1;
    std::vector<std::string> outputs_planned =
        planned_outputs(state, files, store.profile2_file_name, alignment, {"lg1", "lg2"});
    if (!existing_tree && store.nseqs > 1)
        outputs_planned.push_back(tree_file_name(trees.tree_name, store.profile2_file_name));
    if (!check_run_files(run_inputs(state, trees), outputs_planned)) return false;

    StageLog log1(state, "lg1");
    PendingOutputs outputs;
    if (alignment && !open_alignment_outputs(state, store.profile2_file_name, files, outputs)) return false;
    const bool saved_mask2 = params.use_mask2;
    if (store.gap_mask2_kind && params.use_mask2 && store.nseqs - store.profile1_nseqs > 1) {
        warning("Warning: ignoring gap penalty mask for a list of sequences");
        params.use_mask2 = false;
    }
    struct RestoreMask {
        Parameters& p;
        bool v;
        ~RestoreMask() { p.use_mask2 = v; }
    } restore{params, saved_mask2};

    identity_distances(store, 1, std::min(store.profile1_nseqs + 1, store.nseqs));
    PendingOutput parameters;
    write_parameter_file(store, params, parameters);
    if (params.reset_new_gaps || params.reset_all_gaps)
        reset_gaps(store, params, GapRange::profile2);
    else
        convert_alignment_gaps(store);
    std::string tree_file = trees.tree_name;
    PendingOutput tree;
    if (!existing_tree && store.nseqs > 1) {
        tree = open_tree_file(store, trees.tree_name, store.profile2_file_name);
        if (!tree) return false;
        if (!pairwise_distances(state, store.profile1_nseqs - 1)) return false;
        if (!write_tree_file(tree, store, 1, store.nseqs)) return false;
        tree_file = tree.file.written_path();
    }
    log1.close();
    if (!alignment) return commit_outputs({&tree, &parameters, &log1.output()});
    StageLog log2(state, "lg2");
    int result = veralin::sequences_to_profile(store, params, state.matrices, tree_file, settings_for(state, log2, files));
    params.use_mask2 = saved_mask2;
    if (result <= 0) return false;
    log2.close();
    bool written = write_alignment(state, files, outputs, {&tree, &parameters, &log1.output(), &log2.output()});
    trees.tree_name.clear();
    return written;
}

bool profile_to_profile(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    Parameters& params = state.params;
    const int p1 = store.profile1_nseqs, p2 = store.nseqs - store.profile1_nseqs;
    const bool existing1 = p1 > 1 && trees.use_tree1;
    const bool existing2 = p2 > 1 && trees.use_tree2;
    // A guide-tree-only run writes no alignment.
    const bool alignment = !trees.new_tree1 && !trees.new_tree2;
    std::vector<std::string> outputs_planned =
        planned_outputs(state, files, store.profile1_file_name, alignment, {"lg1", "lg2"});
    if (p1 > 1 && !existing1) outputs_planned.push_back(tree_file_name(trees.tree1_name, store.profile1_file_name));
    if (p2 > 1 && !existing2) outputs_planned.push_back(tree_file_name(trees.tree2_name, store.profile2_file_name));
    if (!check_run_files(run_inputs(state, trees), outputs_planned)) return false;

    StageLog log1(state, "lg1");
    if (store.profile1_empty || store.profile2_empty) {
        error("No sequences in memory. Load sequences first.");
        return false;
    }
    PendingOutputs outputs;
    if (alignment && !open_alignment_outputs(state, store.profile1_file_name, files, outputs)) return false;
    auto reset_or_convert = [&] {
        if (params.reset_new_gaps || params.reset_all_gaps) {
            reset_gaps(store, params, GapRange::profile1);
            reset_gaps(store, params, GapRange::profile2);
        } else {
            convert_alignment_gaps(store);
        }
    };
    reset_or_convert();
    PendingOutput parameters;
    write_parameter_file(store, params, parameters);
    std::string tree1 = trees.tree1_name, tree2 = trees.tree2_name;
    PendingOutput tree1_out, tree2_out;
    if (p1 > 1 && !existing1) {
        identity_distances(store, 1, p1);
        tree1_out = open_tree_file(store, trees.tree1_name, store.profile1_file_name);
        if (!tree1_out || !write_tree_file(tree1_out, store, 1, p1)) return false;
        tree1 = tree1_out.file.written_path();
    }
    if (p2 > 1 && !existing2) {
        identity_distances(store, p1 + 1, store.nseqs);
        tree2_out = open_tree_file(store, trees.tree2_name, store.profile2_file_name);
        if (!tree2_out || !write_tree_file(tree2_out, store, p1 + 1, p2)) return false;
        tree2 = tree2_out.file.written_path();
    }
    if (!alignment) {
        log1.close();
        return commit_outputs({&tree1_out, &tree2_out, &parameters, &log1.output()});
    }
    if (initial_profile_alignment(store, params, state.matrices, settings_for(state, log1, files)) <= 0) return false;
    if (params.reset_new_gaps || params.reset_all_gaps) {
        reset_gaps(store, params, GapRange::profile1);
        reset_gaps(store, params, GapRange::profile2);
    }
    log1.close();
    StageLog log2(state, "lg2");
    if (veralin::profile_to_profile(store, params, state.matrices, tree1, tree2, settings_for(state, log2, files)) <= 0)
        return false;
    log2.close();
    bool written =
        write_alignment(state, files, outputs, {&tree1_out, &tree2_out, &parameters, &log1.output(), &log2.output()});
    trees.tree1_name.clear();
    trees.tree2_name.clear();
    return written;
}

}  // namespace veralin
