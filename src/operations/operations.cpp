// Batch operations: see batch.h.
#include "operations/operations.h"

#include <algorithm>

#include "align/progressive.h"
#include "base/messages.h"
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
// while `save_log` is on; information lines are copied to it while it lives.
class StageLog {
public:
    StageLog(const ProcessState& state, const char* extension) {
        if (!state.params.save_log) return;
        name_ = derived_name(state.store.sequence_file_name, extension);
        if (is_input_file(state.store, name_) || !(file_ = std::fopen(name_.c_str(), "w"))) {
            error("Cannot open log file %s", name_.c_str());
            file_ = nullptr;
            return;
        }
        set_info_log(file_);
    }
    ~StageLog() { close(); }
    StageLog(const StageLog&) = delete;
    StageLog& operator=(const StageLog&) = delete;
    void close() {
        if (!file_) return;
        set_info_log(nullptr);
        std::fclose(file_);
        file_ = nullptr;
    }
    std::FILE* file() const { return file_; }
private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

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

// The guide tree file of an operation: the given name, or base + "dnd".
OutputFile open_tree_file(const Alignment& store, const std::string& tree_name, const std::string& base_of) {
    return tree_name.empty() ? open_derived(store, base_name(base_of), "dnd") : open_named(store, tree_name);
}

// Writes the guide tree of sequences first..first+count-1 (distances at
// matrix positions 1..count), closes the file and reports it.  False after
// an error when the file could not be written in full.
bool write_tree_file(OutputFile& tree, Alignment& store, int first, int count) {
    TreeSink sink(tree.file.get());
    write_guide_tree(sink, store, first, count);
    return close_output(tree, "Guide tree        file created:   [%s]");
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

// Writes the alignment into the outputs the operation works with.
bool write_alignment(ProcessState& state, const OperationFiles& files, AlignmentOutputs& own) {
    AlignmentOutputs& outputs = files.outputs ? *files.outputs : own;
    return write_selected(state.store, state.params, outputs, 1, state.store.nseqs);
}

}  // namespace

bool complete_alignment(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    StageLog log1(state, "lg1");
    clear_gap_masks(store);
    PendingOutputs outputs;
    if (!open_alignment_outputs(state, store.sequence_file_name, files, outputs)) return false;

    // With `usetree` the named tree is the guide tree: it is read, never
    // written over.
    const bool given_tree = trees.use_tree && !trees.tree_name.empty();
    std::string tree_file = trees.tree_name;
    PendingOutput tree;
    if (store.nseqs > 1 && !given_tree) {
        tree = open_tree_file(store, trees.tree_name, store.sequence_file_name);
        if (!tree) return false;
        tree_file = tree.name;
    }
    write_parameter_file(store, state.params);
    reset_gaps(store, state.params, GapRange::all);
    if (given_tree) {
        info("Using the guide tree in [%s]", tree_file.c_str());
    } else {
        if (!pairwise_distances(state, 0)) return false;
        if (store.nseqs > 1 && !write_tree_file(tree, store, 1, store.nseqs)) return false;
    }
    log1.close();
    StageLog log2(state, "lg2");
    if (progressive_alignment(store, state.params, state.matrices, tree_file, settings_for(state, log2, files)) <= 0)
        return false;
    log2.close();
    bool written = write_alignment(state, files, outputs);
    trees.tree_name.clear();
    return written;
}

bool guide_tree_only(ProcessState& state, TreeRequests& trees) {
    Alignment& store = state.store;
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
    write_parameter_file(store, state.params);
    if (!pairwise_distances(state, 0)) return false;
    PendingOutput tree;
    tree = open_tree_file(store, trees.tree_name, store.sequence_file_name);
    if (!tree || !write_tree_file(tree, store, 1, store.nseqs)) return false;
    reset_gaps(store, state.params, GapRange::all);
    trees.tree_name.clear();
    return true;
}

bool align_from_tree(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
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
        std::FILE* f = std::fopen(trees.tree_name.c_str(), "r");
        if (!f) {
            error("Cannot open tree file [%s]", trees.tree_name.c_str());
            return false;
        }
        std::fclose(f);
    }
    write_parameter_file(store, state.params);
    if (progressive_alignment(store, state.params, state.matrices, trees.tree_name, settings_for(state, log2, files)) <= 0)
        return false;
    log2.close();
    bool written = write_alignment(state, files, outputs);
    trees.tree_name.clear();
    return written;
}

bool sequences_to_profile(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    Parameters& params = state.params;
    StageLog log1(state, "lg1");
    PendingOutputs outputs;
    if (!open_alignment_outputs(state, store.profile2_file_name, files, outputs)) return false;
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
    const bool existing_tree = trees.use_tree && store.nseqs > 1;
    write_parameter_file(store, params);
    if (params.reset_new_gaps || params.reset_all_gaps)
        reset_gaps(store, params, GapRange::profile2);
    else
        convert_alignment_gaps(store);
    std::string tree_file = trees.tree_name;
    if (!existing_tree && store.nseqs > 1) {
        PendingOutput tree;
        tree = open_tree_file(store, trees.tree_name, store.profile2_file_name);
        if (!tree) return false;
        tree_file = tree.name;
        if (!pairwise_distances(state, store.profile1_nseqs - 1)) return false;
        if (!write_tree_file(tree, store, 1, store.nseqs)) return false;
    }
    if (trees.new_tree_only) return true;
    log1.close();
    StageLog log2(state, "lg2");
    int result = veralin::sequences_to_profile(store, params, state.matrices, tree_file, settings_for(state, log2, files));
    params.use_mask2 = saved_mask2;
    if (result <= 0) return false;
    log2.close();
    bool written = write_alignment(state, files, outputs);
    trees.tree_name.clear();
    return written;
}

bool profile_to_profile(ProcessState& state, TreeRequests& trees, const OperationFiles& files) {
    Alignment& store = state.store;
    Parameters& params = state.params;
    StageLog log1(state, "lg1");
    if (store.profile1_empty || store.profile2_empty) {
        error("No sequences in memory. Load sequences first.");
        return false;
    }
    PendingOutputs outputs;
    if (!open_alignment_outputs(state, store.profile1_file_name, files, outputs)) return false;
    auto reset_or_convert = [&] {
        if (params.reset_new_gaps || params.reset_all_gaps) {
            reset_gaps(store, params, GapRange::profile1);
            reset_gaps(store, params, GapRange::profile2);
        } else {
            convert_alignment_gaps(store);
        }
    };
    reset_or_convert();
    const int p1 = store.profile1_nseqs, p2 = store.nseqs - store.profile1_nseqs;
    const bool existing1 = p1 > 1 && trees.use_tree1;
    const bool existing2 = p2 > 1 && trees.use_tree2;
    write_parameter_file(store, params);
    std::string tree1 = trees.tree1_name, tree2 = trees.tree2_name;
    if (p1 > 1 && !existing1) {
        identity_distances(store, 1, p1);
        PendingOutput tree;
        tree = open_tree_file(store, trees.tree1_name, store.profile1_file_name);
        if (!tree) return false;
        tree1 = tree.name;
        if (!write_tree_file(tree, store, 1, p1)) return false;
    }
    if (p2 > 1 && !existing2) {
        identity_distances(store, p1 + 1, store.nseqs);
        PendingOutput tree;
        tree = open_tree_file(store, trees.tree2_name, store.profile2_file_name);
        if (!tree) return false;
        tree2 = tree.name;
        if (!write_tree_file(tree, store, p1 + 1, p2)) return false;
    }
    if (trees.new_tree1 || trees.new_tree2) return true;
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
    bool written = write_alignment(state, files, outputs);
    trees.tree1_name.clear();
    trees.tree2_name.clear();
    return written;
}

}  // namespace veralin
