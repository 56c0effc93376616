// The alignment drivers: see progressive.h.
//
// Contents: helpers (output order, group lines, the queue of sequences added
// one at a time, weights); check_divergence; the guide tree steps (plan, runs
// at the same time, undo); progressive_alignment; sequences_to_profile;
// initial_profile_alignment; profile_to_profile; score_total_by_pairs;
// score_total_by_columns; alignment_score.
#include "align/progressive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <span>

#include "base/messages.h"
#include "base/parallel.h"

namespace veralin {

namespace {

// Per-sequence bookkeeping of one driver run.
struct Progress {
    std::vector<char> aligned;   // [s]: has joined the alignment
    std::vector<int> last_step;  // [s]: running group number of its last step
    int next_row = 1;            // next output row with `outorder` aligned

    explicit Progress(int nseqs) : aligned(nseqs + 1, 0), last_step(nseqs + 1, 0) {}

    // Marks s aligned and gives it its output row.
    void join(Alignment& store, const Parameters& params, int s) {
        aligned[s] = 1;
        enter_output(store, params, s);
    }
    void enter_output(Alignment& store, const Parameters& params, int s) {
        if (params.outorder == OutputOrder::aligned)
            store.output_order[next_row++] = s;
        else
            store.output_order[s] = s;
    }
    bool all_aligned(int nseqs) const {
        for (int s = 1; s <= nseqs; ++s)
            if (!aligned[s]) return false;
        return true;
    }
};

// A group line: standard output in batch mode, and the log when it is open
// (and `to_log`).
void group_line(const Parameters& params, const AlignSettings& settings, bool to_log, const std::string& text) {
    if (!settings.interactive) print("%s", text.c_str());
    if (to_log && params.save_log && settings.log) std::fputs(text.c_str(), settings.log);
}

// Percent identities are read from the distance matrix after the divergence
// check; closest identities are truncated.
inline double identity(const Alignment& store, int s, int t) { return store.distance_matrix(s, t); }

// The sequences still to add one at a time, each with its closest identity
// to the aligned ones, kept up to date as sequences join: next() is the one
// closest to the aligned ones (the first on ties), 0 when all are aligned.
class UnalignedQueue {
public:
    UnalignedQueue(const Alignment& store, const Progress& progress) : closest_(store.nseqs + 1, -1) {
        for (int u = 1; u <= store.nseqs; ++u) {
            if (progress.aligned[u]) continue;
            for (int a = 1; a <= store.nseqs; ++a)
                if (progress.aligned[a]) closest_[u] = std::max(closest_[u], static_cast<int>(identity(store, u, a)));
        }
    }
    int next(const Progress& progress) const {
        int best = 0, best_value = -1;
        for (int u = 1; u < static_cast<int>(closest_.size()); ++u)
            if (!progress.aligned[u] && closest_[u] > best_value) {
                best_value = closest_[u];
                best = u;
            }
        return best;
    }
    /// Sequence a has joined the aligned ones (progress already says so).
    void joined(const Alignment& store, const Progress& progress, int a) {
        for (int u = 1; u < static_cast<int>(closest_.size()); ++u)
            if (!progress.aligned[u]) closest_[u] = std::max(closest_[u], static_cast<int>(identity(store, u, a)));
    }

private:
    std::vector<int> closest_;  // [u]: closest identity of unaligned u to the aligned ones, -1 for none
};

// weight x 100 / divisor, at least 1, for the sequences in `which` (every
// sequence with `all`).  The divisor is the sum over `summed`; when that is 0
// the weights become 1 and the divisor nseqs.
void normalise_weights(std::vector<int>& weights, const std::vector<char>& summed, int nseqs, bool all) {
    std::int64_t sum = 0;
    for (int s = 1; s <= nseqs; ++s)
        if (summed[s]) sum += weights[s];
    if (sum == 0) {
        for (int s = 1; s <= nseqs; ++s)
            if (all || summed[s]) weights[s] = 1;
        sum = nseqs;
    }
    for (int s = 1; s <= nseqs; ++s)
        if (all || summed[s])
            weights[s] = static_cast<int>(std::max<std::int64_t>(1, static_cast<std::int64_t>(weights[s]) * 100 / sum));
}

// The residue counts of every sequence's row, [s]: the steps that add one
// sequence at a time read them, and adding gaps keeps them as they are.
std::vector<int> residue_counts(const Alignment& store) {
    std::vector<int> residues(store.nseqs + 1, 0);
    for (int s = 1; s <= store.nseqs; ++s)
        if (store.seq_lengths[s] > 0)
            residues[s] = row_residues(ProfileRow(store.seq_residues[s].data() + 1, store.seq_lengths[s]),
                                       store.alphabet);
    return residues;
}

// Tree weights from compute_sequence_weights (entry k is sequence k+1) into
// entries start+1..end of `weights`.
void take_tree_weights(const GuideTree& tree, int start, int end, std::vector<int>& weights) {
    std::vector<int> w = compute_sequence_weights(tree, start, end);
    for (int k = start; k < end && k < static_cast<int>(w.size()); ++k) weights[k + 1] = w[k];
}

}  // namespace

bool check_divergence(Alignment& store, const GuideTree& tree, int count, bool interactive) {
    struct Divergent {
        int r, i;
        float distance;
    };
    std::vector<Divergent> listed;
    std::vector<float> capped(static_cast<std::size_t>(count + 1) * (count + 1), 0.0f);

    if (count >= 2 && !tree.nodes.empty()) {
        const int nodes = static_cast<int>(tree.nodes.size());
        std::vector<float> to_node(nodes, 0.0f);  // r's leaf to the node
        std::vector<int> stamp(nodes, 0);         // r marks its path
        for (int r = 2; r <= count; ++r) {
            int node = tree.leaf_of(r - 1);
            if (node < 0) continue;
            float length = 0.0f;
            to_node[node] = 0.0f;
            stamp[node] = r;
            for (int steps = 0; tree.nodes[node].parent >= 0 && steps <= nodes; ++steps) {
                length += tree.nodes[node].dist;
                node = tree.nodes[node].parent;
                to_node[node] = length;
                stamp[node] = r;
            }
            for (int i = 1; i < r; ++i) {
                int cur = tree.leaf_of(i - 1);
                if (cur < 0) continue;
                float sum = 0.0f;
                float distance = 0.0f;
                for (int steps = 0; steps <= nodes; ++steps) {
                    sum += tree.nodes[cur].dist;
                    const int parent = tree.nodes[cur].parent;
                    if (parent < 0) {
                        distance = sum;
                        break;
                    }
                    if (stamp[parent] == r) {
                        distance = sum + to_node[parent];
                        break;
                    }
                    cur = parent;
                }
                float value = distance;
                if (value < 0.01f) value = 0.01f;
                if (value > 1.0f) {
                    if (value > 1.1f) listed.push_back({r, i, distance});
                    value = 1.0f;
                }
                capped[static_cast<std::size_t>(r) * (count + 1) + i] = value;
            }
        }
    }

    if (!listed.empty() && interactive) {
        std::string text = "The following sequences are too divergent to be aligned:\n";
        for (std::size_t k = 0; k < listed.size() && k < 5; ++k)
            text += format_text("           %s and %s (distance %1.3f)\n", store.seq_names[listed[k].r].c_str(),
                                store.seq_names[listed[k].i].c_str(), listed[k].distance);
        text += "(All distances should be between 0.0 and 1.0)\n";
        text += "This may not be fatal but you have been warned!\n";
        text += "SUGGESTION: Remove one or more problem sequences and try again";
        if (question(text.c_str(), "Continue ") == 'n') return false;
    }

    for (int r = 1; r <= count; ++r) {
        for (int i = 1; i < r; ++i) {
            const double value = 100.0 - 100.0 * capped[static_cast<std::size_t>(r) * (count + 1) + i];
            store.distance_matrix(r, i) = value;
            store.distance_matrix(i, r) = value;
        }
        store.distance_matrix(r, r) = 0.0;
    }
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// The steps of the guide tree.  Step g may run once every earlier step that
// aligns any of its sequences has finished (in a guide tree: its two
// children); steps that share no sequence may run at the same time.  What a
// step shows (its messages, the "Step" line, the group lines) is reported in
// step order either way.

// One step of the guide tree: the sequences taking part (those of its group
// row whose closest identity is above `maxdiv`) and the steps it waits for.
struct TreeStep {
    std::vector<int> members;   // ascending
    int set1 = 0, set2 = 0;     // members in the first and in the second set
    std::vector<int> after;     // later steps waiting for this one
    int waits_for = 0;          // earlier steps this one waits for
    long long priority = 0;     // the estimated work from here to the last step
};

// The steps 1..tree.group_count (entry 0 unused) with their order.
std::vector<TreeStep> plan_tree_steps(const GuideTree& tree, const std::vector<int>& closest, int maxdiv,
                                      int nseqs) {
    std::vector<TreeStep> steps(static_cast<std::size_t>(tree.group_count) + 1);
    std::vector<int> last_step(nseqs + 1, 0);  // [s]: the latest step aligning s so far
    for (int g = 1; g <= tree.group_count; ++g) {
        TreeStep& step = steps[g];
        const auto row = tree.group(g);
        for (int s = 1; s <= nseqs; ++s) {
            if (row[s] == 0 || closest[s] <= maxdiv) continue;
            step.members.push_back(s);
            if (row[s] == 1) ++step.set1;
            if (row[s] == 2) ++step.set2;
        }
        std::vector<int> before;
        for (int s : step.members) {
            if (last_step[s] != 0) before.push_back(last_step[s]);
            last_step[s] = g;
        }
        std::sort(before.begin(), before.end());
        before.erase(std::unique(before.begin(), before.end()), before.end());
        for (int b : before) steps[b].after.push_back(g);
        step.waits_for = static_cast<int>(before.size());
    }
    // A step's work is counted as its sequences (the profiles) plus 16 (the
    // recursion, which depends on the lengths alone); the priority sums it
    // along the chain of steps waiting for each other up to the last step.
    for (int g = tree.group_count; g >= 1; --g) {
        long long next = 0;
        for (int a : steps[g].after) next = std::max(next, steps[a].priority);
        steps[g].priority = next + static_cast<long long>(steps[g].members.size()) + 16;
    }
    return steps;
}

// True when two steps with sequences to align could run at the same time:
// more than one of them waits for no other.
bool steps_can_overlap(const std::vector<TreeStep>& steps) {
    int first_steps = 0;
    for (std::size_t g = 1; g < steps.size(); ++g)
        if (!steps[g].members.empty() && steps[g].waits_for == 0) ++first_steps;
    return first_steps >= 2;
}

// Steps running at the same time share what the engine only reads (the
// alphabet, the distances, the weights, the parameters, the matrices); each
// works in a store of its own sequences (see StepStore), whose
// max_seq_length the run's store takes in step order.  User-defined
// penalties (switched off by the first step when their file fails) and gap
// penalty masks (realigned by every step) change what later steps see, so
// with them the steps run in order.
bool steps_may_run_concurrently(const Alignment& store, const Parameters& params, const AlignSettings& settings,
                                const std::vector<TreeStep>& steps) {
    return settings.threads >= 2 && !params.user_penalties && store.gap_mask1_kind == 0 &&
           store.gap_mask2_kind == 0 && steps_can_overlap(steps);
}

// The "Step" line of step g and, when it ran, its group lines; `running`
// numbers the steps that ran.
void report_tree_step(const Alignment& store, const Parameters& params, const AlignSettings& settings,
                      std::span<const std::uint8_t> row, int g, const TreeStep& step, int score, Progress& progress,
                      int& running) {
    if (step.members.empty() || score == 0) {
        info("Step %d:                     Delayed", g);
        return;
    }
    info("Step %d: Sequences:%4d      Score:%d", g, static_cast<int>(step.members.size()), score);
    const bool to_log = step.set1 >= params.log_min_sequences && step.set2 >= params.log_min_sequences;
    for (int s = 1; s <= store.nseqs; ++s) {
        if (row[s] == 0) continue;
        group_line(params, settings, to_log,
                   format_text(">GROUP%d %s\t%d\n", running, store.seq_names[s].c_str(), progress.last_step[s]));
        progress.last_step[s] = running;
    }
    ++running;
}

// Aligns step g in the store itself: returns align_profiles' score.
int align_tree_step(Alignment& store, Parameters& params, const MatrixSlots& matrices, const AlignSettings& settings,
                    std::span<const std::uint8_t> row, const TreeStep& step, std::vector<int>& groups,
                    const std::vector<char>& everyone, AlignStepWork& work) {
    for (int s : step.members) groups[s] = row[s];
    const int score = align_profiles(store, params, matrices, groups, everyone, settings, work);
    for (int s : step.members) groups[s] = 0;
    return score;
}

// The outcome of a step run on a worker, kept until its turn comes.
struct StepRun {
    bool ran = false;
    int score = 0;
    bool set_max_length = false;  // the engine set max_seq_length ...
    int max_seq_length = 0;       // ... to this
    DeferredMessages messages;
    // The members' rows and lengths before the step, kept while an earlier
    // step may still fail (a failed run leaves the later steps undone).
    std::vector<std::vector<ResidueCode>> saved_rows;
    std::vector<int> saved_lengths;
};

// A worker's store for one step at a time: the step's sequences numbered
// 1..k in sequence order, their rows moved in from the run's store and back
// again, their weights, names and the distances between the two sets.
struct StepStore {
    Alignment store;
    std::vector<int> groups;
    std::vector<char> everyone;
    AlignStepWork work;
    bool has_alphabet = false;

    void run(Alignment& main, Parameters& params, const MatrixSlots& matrices, const AlignSettings& settings,
             std::span<const std::uint8_t> row, const TreeStep& step, StepRun& out) {
        const int k = static_cast<int>(step.members.size());
        if (!has_alphabet) {
            store.alphabet = main.alphabet;
            has_alphabet = true;
        }
        store.nseqs = k;
        store.seq_lengths.assign(k + 1, 0);
        store.seq_residues.resize(k + 1);
        store.seq_names.resize(k + 1);
        store.seq_weights.assign(k + 1, 0);
        groups.assign(k + 1, 0);
        everyone.assign(k + 1, 1);
        for (int i = 1; i <= k; ++i) {
            const int s = step.members[i - 1];
            store.seq_lengths[i] = main.seq_lengths[s];
            store.seq_residues[i].swap(main.seq_residues[s]);
            store.seq_names[i] = main.seq_names[s];
            store.seq_weights[i] = main.seq_weights[s];
            groups[i] = row[s];
        }
        // The step reads the distances between its two groups only for the
        // closest pair that debug output shows: without it they are not
        // copied (a step near the root would copy most of the matrix).
        // Read-only view: steps at the same time read the run's distances.
        const DistanceMatrix& distances = main.distance_matrix;
        store.distance_matrix.reset(k);
        if (params.debug >= 1)
            for (int i = 1; i <= k; ++i)
                for (int j = 1; j <= k; ++j)
                    if (groups[i] != groups[j])
                        store.distance_matrix(i, j) = distances(step.members[i - 1], step.members[j - 1]);
        constexpr int UNSET = std::numeric_limits<int>::min();
        store.max_seq_length = UNSET;
        DeferredMessages* previous = defer_messages(&out.messages);
        out.score = align_profiles(store, params, matrices, groups, everyone, settings, work);
        defer_messages(previous);
        out.set_max_length = store.max_seq_length != UNSET;
        out.max_seq_length = store.max_seq_length;
        for (int i = 1; i <= k; ++i) {
            const int s = step.members[i - 1];
            main.seq_lengths[s] = store.seq_lengths[i];
            main.seq_residues[s].swap(store.seq_residues[i]);
        }
    }
};

// Runs the steps on up to settings.threads workers, each step as soon as the
// steps it waits for have finished, the most urgent first (the longest
// estimated work ahead of it).  A worker that finds no step ready stops:
// only a finishing step makes another ready, and its worker goes on with
// it, so in a tree (each step waited for by one other at most) the workers
// left always suffice, and the threads of those that stopped serve the
// splitting inside the steps.  A step gets an even share of the threads
// among the steps running or ready: all of them when it runs alone.  After
// a failed step no further step starts.  Messages are kept in `runs`,
// nothing is reported.
void run_tree_steps(Alignment& store, Parameters& params, const MatrixSlots& matrices, const AlignSettings& settings,
                    const GuideTree& tree, std::vector<TreeStep>& steps, std::vector<StepRun>& runs) {
    const int count = static_cast<int>(steps.size()) - 1;
    const int threads = std::max(1, settings.threads);
    std::mutex lock;
    std::vector<int> waits(steps.size(), 0);
    std::vector<char> finished(steps.size(), 0);
    auto later = [&](int a, int b) {  // heap order: b before a
        return steps[a].priority != steps[b].priority ? steps[a].priority < steps[b].priority : a > b;
    };
    std::vector<int> ready;
    int running = 0, confirmed = 0;  // steps 1..confirmed have finished and none failed
    bool failed = false;
    for (int g = 1; g <= count; ++g) {
        waits[g] = steps[g].waits_for;
        if (steps[g].members.empty())
            finished[g] = 1;
        else if (waits[g] == 0)
            ready.push_back(g);
    }
    std::make_heap(ready.begin(), ready.end(), later);
    auto confirm = [&] {
        while (confirmed < count && finished[confirmed + 1] && runs[confirmed + 1].score >= 0) {
            ++confirmed;
            std::vector<std::vector<ResidueCode>>().swap(runs[confirmed].saved_rows);
        }
    };
    confirm();

    const int workers = std::min(threads, static_cast<int>(ready.size()));
    parallel_for(workers, workers, [&](int, int) {
        StepStore local;
        std::unique_lock<std::mutex> held(lock);
        while (!failed && !ready.empty()) {
            std::pop_heap(ready.begin(), ready.end(), later);
            const int g = ready.back();
            ready.pop_back();
            ++running;
            const bool keep_rows = confirmed < g - 1;
            AlignSettings share = settings;
            share.threads = std::max(1, threads / (running + static_cast<int>(ready.size())));
            held.unlock();

            StepRun& run = runs[g];
            const TreeStep& step = steps[g];
            if (keep_rows) {
                for (int s : step.members) {
                    run.saved_rows.push_back(store.seq_residues[s]);
                    run.saved_lengths.push_back(store.seq_lengths[s]);
                }
            }
            local.run(store, params, matrices, share, tree.group(g), step, run);
            run.ran = true;

            held.lock();
            --running;
            finished[g] = 1;
            if (run.score < 0) {
                failed = true;
            } else {
                for (int a : step.after)
                    if (--waits[a] == 0) {
                        ready.push_back(a);
                        std::push_heap(ready.begin(), ready.end(), later);
                    }
            }
            confirm();
        }
    });
}

// Puts back the rows of the steps after `failed` that ran ahead of it, the
// latest first, so that the store is as the steps before it left it.
void undo_steps_after(Alignment& store, const std::vector<TreeStep>& steps, std::vector<StepRun>& runs, int failed) {
    for (int h = static_cast<int>(steps.size()) - 1; h > failed; --h) {
        StepRun& run = runs[h];
        if (!run.ran) continue;
        for (std::size_t i = 0; i < run.saved_rows.size(); ++i) {
            const int s = steps[h].members[i];
            store.seq_residues[s] = std::move(run.saved_rows[i]);
            store.seq_lengths[s] = run.saved_lengths[i];
        }
    }
}

}  // namespace

int progressive_alignment(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                          const std::string& tree_file, const AlignSettings& settings) {
    const int nseqs = store.nseqs;
    info("Start of Multiple Alignment");
    GuideTree tree;
    if (nseqs >= 2 && !read_guide_tree(tree, tree_file, store.seq_names, 0, nseqs)) return 0;
    take_tree_weights(tree, 0, nseqs, store.seq_weights);
    if (!check_divergence(store, tree, nseqs, settings.interactive)) return 0;

    std::vector<int> closest(nseqs + 1, -1);
    for (int s = 1; s <= nseqs; ++s)
        for (int t = 1; t <= nseqs; ++t)
            if (t != s) closest[s] = std::max(closest[s], static_cast<int>(identity(store, s, t)));

    build_groups(tree, 0, nseqs);
    info("There are %d groups", tree.group_count);
    if (nseqs >= 2) clear_guide_tree(tree);
    info("Aligning...");

    Progress progress(nseqs);
    int running = 1;
    std::vector<TreeStep> steps = plan_tree_steps(tree, closest, params.maxdiv, nseqs);
    std::vector<int> groups(nseqs + 1, 0);
    const std::vector<char> everyone(nseqs + 1, 1);
    AlignStepWork work;  // buffers of the steps run on this thread
    auto join_members = [&](const TreeStep& step) {
        for (int s : step.members)
            if (!progress.aligned[s]) progress.join(store, params, s);
    };
    if (steps_may_run_concurrently(store, params, settings, steps)) {
        std::vector<StepRun> runs(steps.size());
        run_tree_steps(store, params, matrices, settings, tree, steps, runs);
        for (int g = 1; g <= tree.group_count; ++g) {
            StepRun& run = runs[g];
            join_members(steps[g]);
            run.messages.emit();
            if (run.set_max_length) store.max_seq_length = run.max_seq_length;
            if (run.score < 0) {
                undo_steps_after(store, steps, runs, g);
                return -1;
            }
            report_tree_step(store, params, settings, tree.group(g), g, steps[g], run.score, progress, running);
        }
    } else {
        for (int g = 1; g <= tree.group_count; ++g) {
            const TreeStep& step = steps[g];
            join_members(step);
            const int score = step.members.empty() ? 0
                                                   : align_tree_step(store, params, matrices, settings, tree.group(g),
                                                                     step, groups, everyone, work);
            if (score < 0) return -1;
            report_tree_step(store, params, settings, tree.group(g), g, step, score, progress, running);
        }
    }

    const std::vector<int> tree_weights = store.seq_weights;

    bool any_aligned = false;
    for (int s = 1; s <= nseqs; ++s) any_aligned = any_aligned || progress.aligned[s];
    if (!any_aligned && nseqs >= 1) {
        int first = 1;
        double best = 0.0;
        for (int i = 1; i <= nseqs; ++i)
            for (int j = i + 1; j <= nseqs; ++j)
                if (identity(store, i, j) > static_cast<int>(best)) {
                    best = identity(store, i, j);
                    first = i;
                }
        progress.join(store, params, first);
    }

    const std::vector<int> residues = residue_counts(store);
    UnalignedQueue unaligned(store, progress);
    while (int added = unaligned.next(progress)) {
        std::vector<char> in_group1(nseqs + 1, 0);
        int set1 = 0;
        for (int s = 1; s <= nseqs; ++s) {
            if (!progress.aligned[s]) continue;
            in_group1[s] = 1;
            ++set1;
            store.seq_weights[s] = static_cast<int>(tree_weights[s] * identity(store, s, added));
        }
        normalise_weights(store.seq_weights, in_group1, nseqs, false);
        for (int s = 1; s <= nseqs; ++s) groups[s] = in_group1[s] ? 1 : (s == added ? 2 : 0);
        progress.aligned[added] = 1;
        unaligned.joined(store, progress, added);
        const int score =
            align_profiles(store, params, matrices, groups, progress.aligned, settings, work, &residues);
        info("Sequence:%d     Score:%d", added, score);
        if (score < 0) return -1;
        const bool to_log = set1 >= params.log_min_sequences && 1 >= params.log_min_sequences;
        group_line(params, settings, to_log,
                   format_text(">GROUP%d %s\t%d\n", running, store.seq_names[added].c_str(),
                               progress.last_step[added]));
        for (int s = 1; s <= nseqs; ++s)
            if (groups[s] != 0) progress.last_step[s] = running;
        progress.enter_output(store, params, added);
        ++running;
    }

    alignment_score(store, params, settings.threads);
    return nseqs;
}

int sequences_to_profile(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                         const std::string& tree_file, const AlignSettings& settings) {
    const int nseqs = store.nseqs;
    const int profile_count = std::clamp(store.profile1_nseqs, 0, nseqs);
    info("Start of Multiple Alignment");
    GuideTree tree;
    if (nseqs >= 2 && !read_guide_tree(tree, tree_file, store.seq_names, 0, nseqs)) return 0;
    take_tree_weights(tree, 0, nseqs, store.seq_weights);
    const std::vector<int> tree_weights = store.seq_weights;
    if (!check_divergence(store, tree, nseqs, settings.interactive)) return 0;
    if (nseqs >= 2) clear_guide_tree(tree);

    Progress progress(nseqs);
    for (int s = 1; s <= profile_count; ++s) progress.join(store, params, s);
    if (profile_count == 0 && nseqs >= 1) progress.join(store, params, 1);

    std::vector<int> groups(nseqs + 1, 0);
    const std::vector<int> residues = residue_counts(store);
    AlignStepWork work;
    UnalignedQueue unaligned(store, progress);
    for (int pass = 1;; ++pass) {
        const int added = unaligned.next(progress);
        if (added == 0) break;
        std::vector<char> in_group1(nseqs + 1, 0);
        for (int s = 1; s <= nseqs; ++s) in_group1[s] = progress.aligned[s];
        progress.aligned[added] = 1;
        unaligned.joined(store, progress, added);
        for (int s = 1; s <= nseqs; ++s) {
            groups[s] = in_group1[s] ? 1 : (s == added ? 2 : 0);
            store.seq_weights[s] = static_cast<int>(tree_weights[s] * identity(store, s, added));
        }
        if (params.debug >= 2)
            for (int s = 1; s <= nseqs; ++s)
                if (in_group1[s]) print("sequence %d: %d\n", s, tree_weights[s]);
        normalise_weights(store.seq_weights, in_group1, nseqs, true);
        if (params.debug >= 2) {
            print("new weights\n");
            for (int s = 1; s <= nseqs; ++s)
                if (in_group1[s]) print("sequence %d: %d\n", s, store.seq_weights[s]);
        }
        const int score =
            align_profiles(store, params, matrices, groups, progress.aligned, settings, work, &residues);
        info("Sequence:%d     Score:%d", added, score);
        if (score < 0) return -1;
        int set1 = 0;
        for (int s = 1; s <= nseqs; ++s) set1 += in_group1[s];
        const bool to_log = set1 >= params.log_min_sequences && 1 >= params.log_min_sequences;
        group_line(params, settings, to_log,
                   format_text(">GROUP%d %s\t%d\n", pass, store.seq_names[added].c_str(), progress.last_step[added]));
        for (int s = 1; s <= nseqs; ++s)
            if (groups[s] != 0) progress.last_step[s] = pass;
        progress.enter_output(store, params, added);
    }

    alignment_score(store, params, settings.threads);
    return nseqs;
}

int initial_profile_alignment(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                              const AlignSettings& settings) {
    const int nseqs = store.nseqs;
    info("Start of Initial Alignment");
    // Equal weights; at least 1 so that profiles of more than 100 sequences
    // keep their scores.
    const int weight = nseqs > 0 ? std::max(1, 100 / nseqs) : 100;
    std::vector<int> groups(nseqs + 1, 0);
    std::vector<char> aligned(nseqs + 1, 0);
    for (int s = 1; s <= nseqs; ++s) {
        store.seq_weights[s] = weight;
        groups[s] = s <= store.profile1_nseqs ? 1 : 2;
        aligned[s] = 1;
    }
    const int score = align_profiles(store, params, matrices, groups, aligned, settings);
    info("Sequences:%d      Score:%d", nseqs, score);
    if (score < 0) return -1;
    for (int i = 1; i <= nseqs; ++i)
        for (int j = i + 1; j <= nseqs; ++j) {
            const double distance = (100.0 - percent_identity(store, i, j)) / 100.0;
            store.distance_matrix(i, j) = distance;
            store.distance_matrix(j, i) = distance;
        }
    return nseqs;
}

int profile_to_profile(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                       const std::string& tree_file1, const std::string& tree_file2,
                       const AlignSettings& settings) {
    const int nseqs = store.nseqs;
    const int p = std::clamp(store.profile1_nseqs, 0, nseqs);
    info("Start of Multiple Alignment");

    std::vector<int> tree_weights(nseqs + 1, 0);
    {
        GuideTree tree;
        if (p >= 2 && !read_guide_tree(tree, tree_file1, store.seq_names, 0, p)) return 0;
        take_tree_weights(tree, 0, p, tree_weights);
        if (p > 1) clear_guide_tree(tree);
    }
    {
        GuideTree tree;
        if (nseqs - p >= 2 && !read_guide_tree(tree, tree_file2, store.seq_names, p, nseqs)) return 0;
        take_tree_weights(tree, p, nseqs, tree_weights);
        if (nseqs - p > 1) clear_guide_tree(tree);
    }

    for (int i = 1; i <= nseqs; ++i)
        for (int j = i + 1; j <= nseqs; ++j) {
            const double value = 100.0 - 100.0 * store.distance_matrix(i, j);
            store.distance_matrix(i, j) = value;
            store.distance_matrix(j, i) = value;
        }

    std::vector<char> everyone(nseqs + 1, 1);
    for (int s = 1; s <= nseqs; ++s) {
        const bool first = s <= p;
        int closest = 0;
        for (int t = 1; t <= nseqs; ++t)
            if ((t <= p) != first) closest = std::max(closest, static_cast<int>(identity(store, s, t)));
        store.seq_weights[s] = closest * tree_weights[s];
    }
    normalise_weights(store.seq_weights, everyone, nseqs, true);
    if (params.debug >= 2) {
        print("new weights\n");
        for (int s = 1; s <= nseqs; ++s) print("sequence %d: %d\n", s, store.seq_weights[s]);
    }

    info("Aligning...");
    std::vector<int> groups(nseqs + 1, 0);
    std::vector<char> aligned(nseqs + 1, 1);
    for (int s = 1; s <= nseqs; ++s) groups[s] = s <= p ? 1 : 2;
    const int score = align_profiles(store, params, matrices, groups, aligned, settings);
    info("Sequences:%d      Score:%d", nseqs, score);
    if (score < 0) return -1;
    for (int s = 1; s <= nseqs; ++s) {
        group_line(params, settings, true, format_text(">GROUP%d %s\n", 1, store.seq_names[s].c_str()));
        store.output_order[s] = s;
    }
    return nseqs;
}

namespace {

// The running total truncated toward zero, held where later sums cannot
// overflow: a huge `gapopen` drives it far below any real score.
std::int64_t held_total(double value) {
    constexpr double limit = 1e18;
    if (!(value > -limit)) return static_cast<std::int64_t>(-limit);
    if (!(value < limit)) return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(value);
}

// The code of sequence s at column k (from 0) as the score sees it: a
// residue code below n, or n for a gap, anything else, and every position
// past the sequence's end.
int score_code(const Alignment& store, int s, int k, int n) {
    if (k >= store.seq_lengths[s]) return n;
    const int c = store.seq_residues[s][k + 1];
    return store.alphabet.is_residue(c) ? c : n;
}

int longest_sequence(const Alignment& store) {
    int longest = 0;
    for (int s = 1; s <= store.nseqs; ++s) longest = std::max(longest, store.seq_lengths[s]);
    return longest;
}

}  // namespace

std::int64_t score_total_by_pairs(const Alignment& store, const ScoreMatrix& matrix, double gapopen, int threads) {
    const int nseqs = store.nseqs;
    const int n = store.alphabet.count();

    // Flat rows of codes.
    const int longest = longest_sequence(store);
    std::vector<int> codes(static_cast<std::size_t>(nseqs + 1) * longest, n);
    for (int s = 1; s <= nseqs; ++s) {
        int* row = codes.data() + static_cast<std::size_t>(s) * longest;
        for (int k = 0; k < store.seq_lengths[s]; ++k) row[k] = score_code(store, s, k, n);
    }

    // The terms of pair (i, j): the summed scores of the columns where both
    // have residues, and the gap openings between them.
    struct PairTerms {
        std::int64_t score = 0;
        std::int64_t openings = 0;
    };
    auto pair_terms = [&](int i, int j) {
        const int* ci = codes.data() + static_cast<std::size_t>(i) * longest;
        const int* cj = codes.data() + static_cast<std::size_t>(j) * longest;
        const int length_i = store.seq_lengths[i];
        const int common = std::min(length_i, store.seq_lengths[j]);
        PairTerms t;
        for (int k = 0; k < common; ++k)
            if (ci[k] < n && cj[k] < n) t.score += matrix.row(ci[k])[cj[k]];
        // Gap openings: a gap in one sequence facing a residue in the other,
        // unless the other's gap run ending just before is shorter.
        int gi = 0, gj = 0;
        for (int k = 0; k < length_i; ++k) {
            const bool gap_i = ci[k] >= n;
            const bool gap_j = cj[k] >= n;
            if ((gap_i && !gap_j && gi <= gj) || (gap_j && !gap_i && gi >= gj)) ++t.openings;
            gi = gap_i ? gi + 1 : 0;
            gj = gap_j ? gj + 1 : 0;
        }
        return t;
    };

    // Pairs are scored on all threads a block of rows at a time; the total is
    // then formed in pair order, since every pair's truncation depends on the
    // running total.
    threads = std::max(1, threads);
    const int block = std::max(1, 8 * threads);
    std::vector<PairTerms> terms;
    std::vector<std::size_t> offsets;
    std::int64_t total = 0;
    for (int first = 2; first <= nseqs; first += block) {
        const int last = std::min(nseqs, first + block - 1);
        offsets.assign(static_cast<std::size_t>(last - first + 2), 0);
        for (int i = first; i <= last; ++i) offsets[i - first + 1] = offsets[i - first] + (i - 1);
        terms.assign(offsets.back(), PairTerms{});
        parallel_for(last - first + 1, threads, [&](int item, int) {
            const int i = first + item;
            for (int j = 1; j < i; ++j) terms[offsets[item] + j - 1] = pair_terms(i, j);
        });
        for (const PairTerms& t : terms) {
            total += t.score;
            total = held_total(static_cast<double>(total) - 100.0 * gapopen * t.openings);
        }
    }
    return total;
}

// Why the columns give the pairs' total.
//
// Exactness.  With c = 100 x gapopen (as the pair loop forms it) a whole
// number, a pair's score at most m x longest in magnitude (m the largest
// matrix entry) and its openings at most longest, every value the pair loop
// forms (a total, a total plus a score, c x openings, their difference) is a
// whole number below (m + |c|) x pairs x longest < 2^52 in magnitude.  A
// double holds such numbers exactly, so no step rounds, held_total's limits
// (1e18) are never reached and its truncation changes nothing: the total is
// the sum of all scores less c x the sum of all openings, in any order, and
// may be summed by columns.
//
// Scores.  With a symmetric matrix the order within a pair does not matter,
// and a column holding count[a] residues of code a contributes
// sum over a of C(count[a], 2) x M[a][a] + sum over a < b of
// count[a] x count[b] x M[a][b].  A pair's loop stops at the shorter length,
// but past a sequence's end every position is a gap, which scores nothing.
//
// Openings.  Pair (i, j), j < i, opens at column k when k is below i's
// length and one of them, G, has a gap at k, the other, R, a residue, and
// G's gap run ending at k - 1 is no longer than R's: the condition is the
// same whichever of i and j is G.  R's residue means R's length exceeds k.
// So if G's length exceeds k as well the pair counts in either order, and
// the column counts, for every gapped G, the residue sequences whose run is
// at least G's (a histogram of the residues' runs summed from the top).  A
// G already past its end at k only counts with an R after it, so the R
// before it are taken back off.  Runs continue past a sequence's end, as in
// the pair loop.
std::optional<std::int64_t> score_total_by_columns(const Alignment& store, const ScoreMatrix& matrix,
                                                   double gapopen, int threads) {
    const int nseqs = store.nseqs;
    const int n = store.alphabet.count();
    const int longest = longest_sequence(store);

    const double charge = 100.0 * gapopen;
    if (!std::isfinite(charge) || charge != std::floor(charge)) return std::nullopt;
    std::int64_t largest = 0;
    bool diagonal = true;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            if (matrix(a, b) != matrix(b, a)) return std::nullopt;
            largest = std::max<std::int64_t>(largest, std::abs(static_cast<std::int64_t>(matrix(a, b))));
            if (a != b && matrix(a, b) != 0) diagonal = false;
        }
    const double pairs = 0.5 * nseqs * (nseqs - 1.0);
    if ((static_cast<double>(largest) + std::fabs(charge)) * pairs * longest >= 0x1p52) return std::nullopt;
    if (nseqs < 2 || longest == 0) return 0;

    int shortest = longest;
    for (int s = 1; s <= nseqs; ++s) shortest = std::min(shortest, store.seq_lengths[s]);

    // Columns in blocks of `width`; runs[b x nseqs + s - 1] is sequence s's
    // gap run ending just before block b.
    const int width = std::min(64, longest);
    const int blocks = (longest + width - 1) / width;
    threads = std::max(1, threads);
    std::vector<int> runs(static_cast<std::size_t>(blocks) * nseqs, 0);
    constexpr int rows_per_item = 64;
    parallel_for((nseqs + rows_per_item - 1) / rows_per_item, threads, [&](int item, int) {
        const int last = std::min(nseqs, (item + 1) * rows_per_item);
        for (int s = item * rows_per_item + 1; s <= last; ++s) {
            int run = 0;
            for (int k = 0; k < longest; ++k) {
                if (k % width == 0) runs[static_cast<std::size_t>(k / width) * nseqs + s - 1] = run;
                run = score_code(store, s, k, n) == n ? run + 1 : 0;
            }
        }
    });

    // One work area per worker: the block's codes column by column, the
    // runs, the code counts and the residues' run histogram.
    struct WorkArea {
        std::vector<int> codes, run, count, present, at_least;
    };
    std::vector<WorkArea> areas(threads);
    struct BlockTerms {
        std::int64_t score = 0;
        std::int64_t openings = 0;
    };
    std::vector<BlockTerms> terms(blocks);
    parallel_for(blocks, threads, [&](int b, int worker) {
        WorkArea& w = areas[worker];
        if (w.count.empty()) {
            w.codes.resize(static_cast<std::size_t>(width) * nseqs);
            w.run.resize(nseqs);
            w.count.assign(n, 0);
            w.present.reserve(n);
            w.at_least.assign(longest + 1, 0);
        }
        const int first = b * width;
        const int columns = std::min(longest, first + width) - first;
        for (int s = 1; s <= nseqs; ++s)
            for (int k = 0; k < columns; ++k)
                w.codes[static_cast<std::size_t>(k) * nseqs + s - 1] = score_code(store, s, first + k, n);
        std::copy_n(runs.begin() + static_cast<std::ptrdiff_t>(b) * nseqs, nseqs, w.run.begin());
        int* const run = w.run.data();
        int* const count = w.count.data();
        BlockTerms t;
        for (int k = 0; k < columns; ++k) {
            const int* const col = w.codes.data() + static_cast<std::size_t>(k) * nseqs;
            int top = -1;  // the longest run among the residues
            for (int s = 0; s < nseqs; ++s) {
                const int c = col[s];
                if (c == n) continue;
                if (count[c]++ == 0) w.present.push_back(c);
                ++w.at_least[run[s]];
                top = std::max(top, run[s]);
            }
            for (std::size_t x = 0; x < w.present.size(); ++x) {
                const int a = w.present[x];
                const std::int64_t ca = count[a];
                t.score += ca * (ca - 1) / 2 * matrix(a, a);
                if (!diagonal)
                    for (std::size_t y = x + 1; y < w.present.size(); ++y)
                        t.score += ca * count[w.present[y]] * matrix(a, w.present[y]);
            }
            for (int a : w.present) count[a] = 0;
            w.present.clear();
            for (int g = top - 1; g >= 0; --g) w.at_least[g] += w.at_least[g + 1];
            if (first + k >= shortest) {
                for (int s = 0; s < nseqs; ++s) {
                    if (first + k < store.seq_lengths[s + 1]) continue;
                    for (int r = 0; r < s; ++r)
                        if (col[r] != n && run[r] >= run[s]) --t.openings;
                }
            }
            for (int s = 0; s < nseqs; ++s) {
                if (col[s] == n) {
                    if (run[s] <= top) t.openings += w.at_least[run[s]];
                    ++run[s];
                } else {
                    run[s] = 0;
                }
            }
            std::fill_n(w.at_least.begin(), top + 1, 0);
        }
        terms[b] = t;
    });
    std::int64_t score = 0, openings = 0;
    for (const BlockTerms& t : terms) {
        score += t.score;
        openings += t.openings;
    }
    return score - static_cast<std::int64_t>(charge) * openings;
}

int alignment_score(const Alignment& store, const Parameters& params, int threads) {
    const int nseqs = store.nseqs;
    ScoreMatrix matrix;
    matrix.reset(store.alphabet.count());
    build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, matrix);
    const double gapopen = static_cast<double>(static_cast<float>(params.gapopen));
    const std::optional<std::int64_t> by_columns = score_total_by_columns(store, matrix, gapopen, threads);
    const std::int64_t total = by_columns ? *by_columns : score_total_by_pairs(store, matrix, gapopen, threads);
    const std::int64_t divisor = static_cast<std::int64_t>(nseqs) * 100 * (nseqs >= 1 ? store.seq_lengths[1] : 0);
    const std::int64_t quotient = divisor != 0 ? total / divisor : 0;
    const int score = static_cast<int>(
        std::clamp<std::int64_t>(quotient, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    info("Alignment Score %d", score);
    return score;
}

}  // namespace veralin
