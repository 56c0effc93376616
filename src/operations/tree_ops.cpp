// The tree operations: `tree` (phylogenetic tree of the alignment) and
// `bootstrap`.  They check the store, open the chosen output
// files under names derived from the input file, run the tree engines and
// close the files with their status lines.
#include <cstdio>

#include <string>
#include <vector>

#include "base/help.h"
#include "base/messages.h"
#include "operations/operations.h"
#include "operations/output_files.h"
#include "trees/bootstrap.h"
#include "trees/phylogeny.h"

namespace veralin {

namespace {

// The name of a tree output: `name`, or base + extension when it is empty.
std::string output_name(const std::string& name, const std::string& base, const char* extension) {
    return name.empty() ? base + extension : name;
}

// Outputs named like an input or like each other stop the operation before
// any work (the message is given).
bool check_tree_outputs(const ProcessState& state, const std::vector<std::string>& outputs) {
    const Alignment& s = state.store;
    return check_run_files({s.sequence_file_name, s.profile1_file_name, s.profile2_file_name, find_help_file()},
                           outputs);
}

// Opens `name`, or base + extension when `name` is empty; false after the
// opener's message.
bool open_tree_file(const Alignment& store, const std::string& name, const std::string& base,
                    const char* extension, PendingOutput& out) {
    static_cast<OutputFile&>(out) = name.empty() ? open_derived(store, base, extension) : open_named(store, name);
    return static_cast<bool>(out);
}

/// The phylogenetic tree: files in the order NJ report ("nj"), tree ("ph"),
/// distance matrix ("dst"), each when its output is chosen.
bool phylogenetic_tree_files(ProcessState& state, const std::string& phylip_name, const std::string& nj_name,
                             const std::string& dist_name) {
    Alignment& store = state.store;
    const Parameters& p = state.params;
    if (!check_tree_alignment(store, 2)) return false;
    const std::string base = base_name(store.sequence_file_name);
    std::vector<std::string> planned;
    if (p.output_tree_nj) planned.push_back(output_name(nj_name, base, "nj"));
    if (p.output_tree_phylip) planned.push_back(output_name(phylip_name, base, "ph"));
    if (p.output_tree_dist) planned.push_back(output_name(dist_name, base, "dst"));
    if (!check_tree_outputs(state, planned)) return false;
    PendingOutput nj, phylip, dist;
    if (p.output_tree_nj && !open_tree_file(store, nj_name, base, "nj", nj)) return false;
    if (p.output_tree_phylip && !open_tree_file(store, phylip_name, base, "ph", phylip)) return false;
    if (p.output_tree_dist && !open_tree_file(store, dist_name, base, "dst", dist)) return false;

    TreeSink nj_sink(nj.file.get()), phylip_sink(phylip.file.get()), dist_sink(dist.file.get());
    TreeOutputs outputs;
    if (nj) outputs.nj_report = &nj_sink;
    if (phylip) outputs.phylip = &phylip_sink;
    if (dist) outputs.distances = &dist_sink;
    if (!make_phylogenetic_tree(store, p.tossgaps, outputs, state.threads)) return false;

    // Every file written in full, then all of them replace the earlier ones.
    if (!finish_output(nj, "Phylogenetic tree file created:   [%s]") ||
        !finish_output(phylip, "Phylogenetic tree file created:   [%s]") ||
        !finish_output(dist, "Distance matrix  file  created:   [%s]"))
        return false;
    bool committed = commit_output(nj);
    committed = commit_output(phylip) && committed;
    return commit_output(dist) && committed;
}

/// The bootstrap: the report ("njb") when the NJ report is chosen, the
/// labelled tree ("phb") when the PHYLIP tree is.
bool bootstrap_tree_files(ProcessState& state, const std::string& phylip_name, const std::string& report_name) {
    Alignment& store = state.store;
    const Parameters& p = state.params;
    if (!check_bootstrap(store, p.output_tree_nj, p.output_tree_phylip)) return false;
    const std::string base = base_name(store.sequence_file_name);
    std::vector<std::string> planned;
    if (p.output_tree_nj) planned.push_back(output_name(report_name, base, "njb"));
    if (p.output_tree_phylip) planned.push_back(output_name(phylip_name, base, "phb"));
    if (!check_tree_outputs(state, planned)) return false;
    PendingOutput report, phylip;
    if (p.output_tree_nj && !open_tree_file(store, report_name, base, "njb", report)) return false;
    if (p.output_tree_phylip && !open_tree_file(store, phylip_name, base, "phb", phylip)) return false;

    TreeSink report_sink(report.file.get()), phylip_sink(phylip.file.get());
    BootstrapOptions options;
    options.trials = p.bootstrap;
    options.seed = static_cast<std::uint32_t>(p.seed);
    options.labels = p.bootlabels == 2 ? TreeLabels::node : TreeLabels::branch;
    options.tossgaps = p.tossgaps;
    options.threads = state.threads;
    if (!bootstrap_tree(store, options, report ? &report_sink : nullptr, phylip ? &phylip_sink : nullptr))
        return false;

    if (!finish_output(report, "Bootstrap output file completed       [%s]") ||
        !finish_output(phylip, "Bootstrap output file completed       [%s]"))
        return false;
    bool committed = commit_output(report);
    return commit_output(phylip) && committed;
}

}  // namespace

bool phylogenetic_tree(ProcessState& state, const TreeFileNames& names) {
    return phylogenetic_tree_files(state, names.phylip, names.nj, names.dist);
}

bool bootstrap(ProcessState& state, const BootstrapFileNames& names) {
    return bootstrap_tree_files(state, names.phylip, names.report);
}

}  // namespace veralin
