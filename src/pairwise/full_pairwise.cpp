// Full dynamic-programming pairwise distances: the driver around the DP
// kernel of pair_dp.h (see pairwise.h).
//
// Contents: pairwise_gap_open, pairwise_gap_extend; percent identity of a
// path; full_pairwise_distances.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/messages.h"
#include "base/parallel.h"
#include "pairwise/pair_dp.h"
#include "pairwise/pair_jobs.h"
#include "pairwise/pairwise.h"

namespace veralin {

int pairwise_gap_open(int shorter, double pwgapopen, int mismatch_penalty) {
    double sum = std::log(static_cast<double>(shorter)) + pwgapopen;
    double factor = mismatch_penalty > 0 ? mismatch_penalty : 100;
    double go = std::trunc(sum * 2.0 * factor);
    // Held where the cell arithmetic cannot overflow; no alignment can pay
    // a gap this dear anyway.
    if (!(go < MAX_PAIRWISE_GAP_OPEN)) return MAX_PAIRWISE_GAP_OPEN;
    return go > 0 ? static_cast<int>(go) : 0;
}

int pairwise_gap_extend(double pwgapext) {
    float product = std::trunc(static_cast<float>(pwgapext) * 100.0f);
    if (!(product < MAX_PAIRWISE_GAP_EXTEND)) return MAX_PAIRWISE_GAP_EXTEND;
    return product > 0 ? static_cast<int>(product) : 0;
}

namespace {

// The longest sequence for which the pairs find their local ends in batches.
constexpr int BATCH_LENGTH = 80;

// Residues of sequence s: positions that are not gaps.
int residue_count(const ResidueCode* s, int length, const Alphabet& alphabet) {
    int r = 0;
    for (int p = 1; p <= length; ++p)
        if (s[p] != alphabet.GAP_ALIGN && s[p] != alphabet.GAP_INPUT) ++r;
    return r;
}

// Identical aligned residues along the path, less one per gap block, at least 1.
int identity_count(const PairPath& pp, const ResidueCode* s1, const ResidueCode* s2, const Alphabet& alphabet,
                   bool debug_text) {
    int i = pp.start1, j = pp.start2, count = 0;
    std::string text;
    for (int entry : pp.path) {
        if (debug_text) text += format_text("%d ", entry);
        if (entry == 0) {
            // Identical or not is as good as random: counted without a branch.
            const ResidueCode a = s1[i];
            count += (a != alphabet.GAP_ALIGN) & (a != alphabet.GAP_INPUT) & (a == s2[j]);
            ++i;
            ++j;
        } else if (entry > 0) {
            j += entry;
            --count;
        } else {
            i -= entry;
            --count;
        }
    }
    if (debug_text && !text.empty()) print("%s", text.c_str());
    return count <= 0 ? 1 : count;
}

// Every code must index the working score matrix (residues and the two gaps).
bool codes_in_range(const Alignment& store, int seq) {
    const int highest = store.alphabet.GAP_INPUT;
    const auto& s = store.seq_residues[seq];
    int length = store.seq_lengths[seq];
    if (static_cast<int>(s.size()) < length + 1) return false;
    for (int p = 1; p <= length; ++p)
        if (s[p] < 0 || s[p] > highest) return false;
    return true;
}

// True when no cell of an alignment of sequences up to `longest` positions
// can leave the 32-bit range.  A cell lies between the best path's score
// (at most the largest entry per position) and the cost of a path of gaps
// only (two openings, an extension per position of both sequences); a step
// adds at most a few openings, extensions and entries to that.
bool sums_fit(const ScoreMatrix& matrix, int n, int longest, int go, int ge) {
    std::int64_t largest = 0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) largest = std::max<std::int64_t>(largest, std::abs(matrix.row(a)[b]));
    const std::int64_t L = longest;
    const std::int64_t reach = std::max(largest * (L + 1), 2 * std::int64_t{go} + ge * (2 * L + 2));
    const std::int64_t step = 4 * (std::int64_t{go} + ge + largest);
    return reach + step <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

int full_pairwise_distances(Alignment& store, const Parameters& params, const MatrixSlots& matrices, int first,
                            int last, int start, int count, int threads) {
    const MatrixSlot& slot = matrices[MatrixSlotId::pairwise];
    ScoreMatrix matrix;
    ScoreMatrixBuild build = build_score_matrix(slot, store.alphabet, true, 100, matrix, params.debug);
    if (build.size < 1) return -1;
    const int P = build.mismatch_penalty;

    const PairList jobs = make_pair_jobs(store, first, last, start, count);
    int longest = 0;
    // Residues of every sequence of the pairs, counted once.
    std::vector<int> residues(static_cast<std::size_t>(store.nseqs) + 1, 0);
    for (int s : jobs.sequences()) {
        if (!codes_in_range(store, s)) {
            error("Sequence %d holds a residue code outside the alphabet\n", s);
            return -1;
        }
        longest = std::max(longest, store.seq_lengths[s]);
        residues[s] = residue_count(store.seq_residues[s].data(), store.seq_lengths[s], store.alphabet);
    }
    const int ge = pairwise_gap_extend(params.pwgapext);
    if (!sums_fit(matrix, store.alphabet.count(), longest, pairwise_gap_open(longest, params.pwgapopen, P), ge)) {
        error("The pairwise matrix scores are too large for sequences of %d positions\n", longest);
        return -1;
    }
    store.distance_matrix.grow(store.nseqs);  // its cells made here, before the workers write them
    if (params.debug >= 2) print("matrix %s\n", slot.name.c_str());

    threads = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(threads, jobs.size())));
    std::vector<PairAligner> aligners(threads);
    for (PairAligner& a : aligners) a.reserve(longest);
    const Alphabet& alphabet = store.alphabet;

    auto align_pair = [&](const PairJob& job, int worker, const LocalEnds* ends) {
        const auto [i, j] = job;
        const int n = store.seq_lengths[i], m = store.seq_lengths[j];
        if (n == 0 || m == 0) {
            store.distance_matrix(i, j) = store.distance_matrix(j, i) = 1.0;
            return;
        }
        const ResidueCode* s1 = store.seq_residues[i].data();
        const ResidueCode* s2 = store.seq_residues[j].data();
        const int r1 = residues[i], r2 = residues[j];
        const int go = pairwise_gap_open(std::min(n, m), params.pwgapopen, P);
        if (params.debug >= 2) print("go %d ge %d\n", go, ge);

        PairPath pp = aligners[worker].align(s1, n, s2, m, matrix, go, ge, ends);
        int identical = identity_count(pp, s1, s2, alphabet, params.debug >= 2);
        float percent = 0.0f;
        if (r1 > 0 && r2 > 0) percent = static_cast<float>(identical * 100.0 / std::min(r1, r2));
        double distance = (100.0 - percent) / 100.0;
        store.distance_matrix(i, j) = store.distance_matrix(j, i) = distance;
        info("Sequences (%4d:%4d) %%id:  %3d   Score:  %6d   Len:  %6d", i, j, static_cast<int>(percent),
             pp.score / 100, pp.path_pointer());
    };
    // Up to LOCAL_BATCH consecutive pairs sharing their first sequence find
    // their local ends at once (PairAligner::local_ends) where every
    // sequence is short; longer pairs gain nothing from it (their own passes
    // run in vectors along the rows, and hand rows on to the recursion).
    const auto batch_ends = [&](PairJob job, int count, int worker, LocalEnds* ends, bool* found) {
        const int first = job.i, n = store.seq_lengths[first];
        const ResidueCode* s2[LOCAL_BATCH];
        int m[LOCAL_BATCH], go[LOCAL_BATCH], lane[LOCAL_BATCH], lanes = 0;
        for (int k = 0; k < count; ++k, job = jobs.next(job)) {
            lane[k] = -1;
            const int len = store.seq_lengths[job.j];
            if (n == 0 || len == 0) continue;
            s2[lanes] = store.seq_residues[job.j].data();
            m[lanes] = len;
            go[lanes] = pairwise_gap_open(std::min(n, len), params.pwgapopen, P);
            lane[k] = lanes++;
        }
        LocalEnds found_ends[LOCAL_BATCH];
        const bool batch = lanes > 1 && aligners[worker].local_ends(store.seq_residues[first].data(), n, s2, m,
                                                                     matrix, go, ge, lanes, found_ends);
        for (int k = 0; k < count; ++k) {
            found[k] = batch && lane[k] >= 0;
            if (found[k]) ends[k] = found_ends[lane[k]];
        }
    };
    const bool batches = longest <= BATCH_LENGTH;
    // Pairs go to the workers a few at a time, which keeps the hand-over of
    // finished items (and their messages) off the critical path.
    constexpr std::size_t PAIRS_PER_ITEM = 8;
    const std::size_t pairs = jobs.size();
    const std::size_t per_item = batches ? pairs_per_item(pairs, LOCAL_BATCH)
                                 : threads > 1 ? pairs_per_item(pairs, PAIRS_PER_ITEM)
                                               : 1;
    const int items = static_cast<int>((pairs + per_item - 1) / per_item);
    parallel_for(items, threads, [&](int item, int worker) {
        const std::size_t from = static_cast<std::size_t>(item) * per_item;
        const std::size_t to = std::min(pairs, from + per_item);
        PairJob job = jobs[from];
        if (!batches) {
            for (std::size_t pair = from; pair < to; ++pair, job = jobs.next(job)) align_pair(job, worker, nullptr);
            return;
        }
        LocalEnds ends[LOCAL_BATCH];
        bool found[LOCAL_BATCH];
        for (std::size_t pair = from; pair < to;) {
            // The run of pairs from here sharing the first sequence.
            int count = 1;
            for (PairJob next = job; pair + count < to && count < LOCAL_BATCH; ++count) {
                next = jobs.next(next);
                if (next.i != job.i) break;
            }
            batch_ends(job, count, worker, ends, found);
            for (int k = 0; k < count; ++k, ++pair, job = jobs.next(job))
                align_pair(job, worker, found[k] ? &ends[k] : nullptr);
        }
    });
    return 1;
}

}  // namespace veralin
