// The alignment drivers: see progressive.h.
//
// Contents: helpers (output order, group lines, closest identities, weights);
// check_divergence; progressive_alignment; sequences_to_profile;
// initial_profile_alignment; profile_to_profile; alignment_score.
#include "align/progressive.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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

// The unaligned sequence closest to the aligned ones (the first on ties),
// 0 when all are aligned.
int closest_unaligned(const Alignment& store, const Progress& progress) {
    int best = 0, best_value = -1;
    for (int u = 1; u <= store.nseqs; ++u) {
        if (progress.aligned[u]) continue;
        int closest = -1;
        for (int a = 1; a <= store.nseqs; ++a)
            if (progress.aligned[a]) closest = std::max(closest, static_cast<int>(identity(store, u, a)));
        if (closest > best_value) {
            best_value = closest;
            best = u;
        }
    }
    return best;
}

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
    std::vector<int> groups(nseqs + 1, 0);
    for (int g = 1; g <= tree.group_count; ++g) {
        const auto row = tree.group(g);
        int members = 0, set1 = 0, set2 = 0;
        for (int s = 1; s <= nseqs; ++s) {
            groups[s] = row[s];
            if (row[s] == 0 || closest[s] <= params.maxdiv) continue;
            ++members;
            if (row[s] == 1) ++set1;
            if (row[s] == 2) ++set2;
            if (!progress.aligned[s]) progress.join(store, params, s);
        }
        int score = 0;
        if (members > 0) {
            score = align_profiles(store, params, matrices, groups, progress.aligned, settings);
            if (score < 0) return -1;
        }
        if (members == 0 || score == 0) {
            info("Step %d:                     Delayed", g);
            continue;
        }
        info("Step %d: Sequences:%4d      Score:%d", g, members, score);
        const bool to_log = set1 >= params.log_min_sequences && set2 >= params.log_min_sequences;
        for (int s = 1; s <= nseqs; ++s) {
            if (row[s] == 0) continue;
            group_line(params, settings, to_log,
                       format_text(">GROUP%d %s\t%d\n", running, store.seq_names[s].c_str(), progress.last_step[s]));
            progress.last_step[s] = running;
        }
        ++running;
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

    while (int added = closest_unaligned(store, progress)) {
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
        const int score = align_profiles(store, params, matrices, groups, progress.aligned, settings);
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
    for (int pass = 1;; ++pass) {
        const int added = closest_unaligned(store, progress);
        if (added == 0) break;
        std::vector<char> in_group1(nseqs + 1, 0);
        for (int s = 1; s <= nseqs; ++s) in_group1[s] = progress.aligned[s];
        progress.aligned[added] = 1;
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
        const int score = align_profiles(store, params, matrices, groups, progress.aligned, settings);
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

}  // namespace

int alignment_score(const Alignment& store, const Parameters& params, int threads) {
    const int nseqs = store.nseqs;
    const Alphabet& alphabet = store.alphabet;
    const int n = alphabet.count();
    ScoreMatrix matrix;
    matrix.reset(n);
    build_score_matrix(MatrixSlot{}, alphabet, true, 100, matrix);
    const double gapopen = static_cast<double>(static_cast<float>(params.gapopen));

    // Flat rows of codes; anything that is not a residue code is a gap, and
    // so is every position past a sequence's end.
    int longest = 0;
    for (int s = 1; s <= nseqs; ++s) longest = std::max(longest, store.seq_lengths[s]);
    std::vector<int> codes(static_cast<std::size_t>(nseqs + 1) * longest, n);
    for (int s = 1; s <= nseqs; ++s) {
        int* row = codes.data() + static_cast<std::size_t>(s) * longest;
        for (int k = 1; k <= store.seq_lengths[s]; ++k) {
            const int c = store.seq_residues[s][k];
            row[k - 1] = alphabet.is_residue(c) ? c : n;
        }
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
    const std::int64_t divisor = static_cast<std::int64_t>(nseqs) * 100 * (nseqs >= 1 ? store.seq_lengths[1] : 0);
    const std::int64_t quotient = divisor != 0 ? total / divisor : 0;
    const int score = static_cast<int>(
        std::clamp<std::int64_t>(quotient, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    info("Alignment Score %d", score);
    return score;
}

}  // namespace veralin
