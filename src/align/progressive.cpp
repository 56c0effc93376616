// The alignment drivers: see progressive.h.
//
// Contents: helpers (output order, group lines, closest identities, weights);
// check_divergence; progressive_alignment; sequences_to_profile;
// initial_profile_alignment; profile_to_profile; score_total_by_pairs;
// score_total_by_columns; alignment_score.
#include "align/progressive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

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
