// Micro benchmarks of building the profiles of one alignment step: the
// scores of both profiles, the base and per-column gap penalties, and a
// whole step that adds one sequence to a profile of 999, on one thread and
// on several (the argument).  The group is 1 000 aligned rows of 300
// columns with BLOSUM62, from a fixed seed, so runs are comparable; the wide
// group is 1 000 rows of 2 900 columns, mostly gaps, as a delayed sequence
// meets them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "align/profile_align.h"
#include "base/data_files.h"
#include "base/messages.h"

namespace veralin {
namespace {

const char* const AMINO = "ACDEFGHIKLMNPQRSTVWY";
constexpr int ROWS = 1000;
constexpr int COLUMNS = 300;

// An aligned group: a common ancestor with 40 % substitutions per row, gap
// runs here and there and ragged ends, as earlier steps leave them.
struct Group {
    Alphabet alphabet;
    std::vector<std::vector<ResidueCode>> codes;
    std::vector<ProfileRow> rows;
    std::vector<int> weights;
    ScoreMatrix matrix;
    int mismatch_penalty = 0;

    Group() {
        alphabet.size = 1;
        for (const char* c = AMINO; *c; ++c) alphabet.append(make_word(std::string(1, *c), 1));
        alphabet.fix_gap_codes();
        std::mt19937 rng(2026);
        std::uniform_int_distribution<int> letter(0, 19), column(0, COLUMNS - 1), end(0, 12), weight(20, 180);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<ResidueCode> ancestor(COLUMNS);
        for (auto& c : ancestor) c = static_cast<ResidueCode>(letter(rng));
        for (int r = 0; r < ROWS; ++r) {
            std::vector<ResidueCode> row = ancestor;
            for (auto& c : row)
                if (unit(rng) < 0.4) c = static_cast<ResidueCode>(letter(rng));
            for (int g = 0; g < 4; ++g)
                for (int k = column(rng), last = k + 1 + end(rng) / 3; k < last && k < COLUMNS; ++k)
                    row[k] = alphabet.GAP_ALIGN;
            for (int k = 0, e = end(rng); k < e; ++k) row[k] = alphabet.GAP_INPUT;
            for (int k = 0, e = end(rng); k < e; ++k) row[COLUMNS - 1 - k] = alphabet.GAP_ALIGN;
            codes.push_back(row);
            weights.push_back(weight(rng));
        }
        for (const auto& row : codes) rows.emplace_back(row.data(), row.size());
        MatrixSlots slots;
        if (!load_matrix_slot(slots, MatrixSlotId::multiple, find_data_file("matrices/blosum62"), "blosum62", 1))
            std::fprintf(stderr, "blosum62 not found; using the identity matrix\n");
        matrix.reset(alphabet.count());
        mismatch_penalty =
            build_score_matrix(slots[MatrixSlotId::multiple], alphabet, false, 10, matrix).mismatch_penalty;
    }
};

const Group& group() {
    static const Group g;
    return g;
}

// The alignment a delayed sequence meets late in a large run: 1 000 rows of
// 2 900 columns, most of them gaps.  Each row holds about 300 residues: most
// of the 300 columns all rows share, and a few dozen of its own in
// columns the others leave empty.
constexpr int WIDE_COLUMNS = 2900;
constexpr int SHARED_COLUMNS = 300;

struct WideGroup {
    std::vector<std::vector<ResidueCode>> codes;
    std::vector<ProfileRow> rows;
    std::vector<ResidueCode> delayed;  // the sequence to add: 300 residues

    WideGroup() {
        const Group& g = group();
        std::mt19937 rng(77);
        std::uniform_int_distribution<int> letter(0, 19), column(0, WIDE_COLUMNS - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<int> shared;
        while (static_cast<int>(shared.size()) < SHARED_COLUMNS) {
            const int c = column(rng);
            if (std::find(shared.begin(), shared.end(), c) == shared.end()) shared.push_back(c);
        }
        for (int r = 0; r < ROWS; ++r) {
            std::vector<ResidueCode> row(WIDE_COLUMNS, g.alphabet.GAP_ALIGN);
            for (int c : shared)
                if (unit(rng) < 0.85) row[c] = static_cast<ResidueCode>(letter(rng));
            for (int k = 0; k < 45; ++k) row[column(rng)] = static_cast<ResidueCode>(letter(rng));
            codes.push_back(row);
        }
        for (const auto& row : codes) rows.emplace_back(row.data(), row.size());
        for (int k = 0; k < SHARED_COLUMNS; ++k) delayed.push_back(static_cast<ResidueCode>(letter(rng)));
    }
};

const WideGroup& wide_group() {
    static const WideGroup g;
    return g;
}

void BM_Profile1Scores(benchmark::State& state) {
    const Group& g = group();
    const int n = g.alphabet.count();
    Parameters params;
    ProfilePenalties pen;
    profile_gap_penalties(g.rows, COLUMNS, g.alphabet, nullptr, 70, 2, params, false, pen);
    Profile p;
    p.reset(COLUMNS, n + 2);
    for (auto _ : state) {
        profile1_scores(g.rows, g.weights, pen.gap_counts, g.matrix, n, p, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(p.scores.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS * COLUMNS);
}
BENCHMARK(BM_Profile1Scores)->Arg(1)->Arg(4)->Arg(15)->UseRealTime();

void BM_Profile1ScoresWide(benchmark::State& state) {
    const Group& g = group();
    const WideGroup& w = wide_group();
    const int n = g.alphabet.count();
    Parameters params;
    ProfilePenalties pen;
    profile_gap_penalties(w.rows, WIDE_COLUMNS, g.alphabet, nullptr, 70, 2, params, false, pen);
    Profile p;
    p.reset(WIDE_COLUMNS, n + 2);
    for (auto _ : state) {
        profile1_scores(w.rows, g.weights, pen.gap_counts, g.matrix, n, p, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(p.scores.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS * WIDE_COLUMNS);
}
BENCHMARK(BM_Profile1ScoresWide)->Arg(1)->Arg(15)->UseRealTime();

void BM_Profile2Scores(benchmark::State& state) {
    const Group& g = group();
    const int n = g.alphabet.count();
    Profile p;
    p.reset(COLUMNS, n + 2);
    for (auto _ : state) {
        profile2_scores(g.rows, g.weights, n, p, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(p.scores.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS * COLUMNS);
}
BENCHMARK(BM_Profile2Scores)->Arg(1)->Arg(4)->UseRealTime();

void BM_GapPenalties(benchmark::State& state) {
    const Group& g = group();
    Parameters params;
    ProfilePenalties pen;
    const std::vector<ProfileRow> one(g.rows.begin(), g.rows.begin() + 1);
    for (auto _ : state) {
        const BaseGapPenalties base =
            base_gap_penalties(g.rows, one, g.alphabet, params, g.mismatch_penalty, static_cast<int>(state.range(0)));
        profile_gap_penalties(g.rows, COLUMNS, g.alphabet, nullptr, base.go1, base.ge1, params, false, pen,
                              static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(pen.open.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS * COLUMNS);
}
BENCHMARK(BM_GapPenalties)->Arg(1)->Arg(4)->UseRealTime();

// Times align_profiles (BLOSUM62, range(0) threads) on the store that
// `fill` sets up again before every iteration.
template <class Fill>
void time_align_step(benchmark::State& state, Alignment& store, const std::vector<int>& groups,
                     const std::vector<char>& aligned, Fill fill) {
    MatrixSlots slots;
    load_matrix_slot(slots, MatrixSlotId::multiple, find_data_file("matrices/blosum62"), "blosum62", 1);
    Parameters params;
    AlignSettings settings;
    settings.threads = static_cast<int>(state.range(0));
    AlignStepWork work;
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        benchmark::DoNotOptimize(align_profiles(store, params, slots, groups, aligned, settings, work));
    }
}

// One step: a new sequence (row 0 without its gaps) against the other 999.
void BM_AlignStep(benchmark::State& state) {
    const Group& g = group();
    Alignment store;
    store.alphabet = g.alphabet;
    store_create(store, ROWS);
    std::vector<int> groups(ROWS + 1, 1);
    groups[ROWS] = 2;
    std::vector<char> aligned(ROWS + 1, 1);
    auto fill = [&] {
        for (int s = 1; s <= ROWS; ++s) {
            std::vector<ResidueCode> row = g.codes[s - 1];
            if (s == ROWS) std::erase_if(row, [&](ResidueCode c) { return !g.alphabet.is_residue(c); });
            store.seq_weights[s] = g.weights[s - 1];
            store.seq_lengths[s] = static_cast<int>(row.size());
            allocate_residues(store, s, static_cast<int>(row.size()));
            std::copy(row.begin(), row.end(), store.seq_residues[s].begin() + 1);
        }
    };
    time_align_step(state, store, groups, aligned, fill);
}
BENCHMARK(BM_AlignStep)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A delayed sequence added to the wide alignment of 1 000.
void BM_AddDelayedSequence(benchmark::State& state) {
    const Group& g = group();
    const WideGroup& w = wide_group();
    Alignment store;
    store.alphabet = g.alphabet;
    store_create(store, ROWS + 1);
    std::vector<int> groups(ROWS + 2, 1);
    groups[ROWS + 1] = 2;
    std::vector<char> aligned(ROWS + 2, 1);
    auto fill = [&] {
        for (int s = 1; s <= ROWS + 1; ++s) {
            const std::vector<ResidueCode>& row = s <= ROWS ? w.codes[s - 1] : w.delayed;
            store.seq_weights[s] = g.weights[(s - 1) % ROWS];
            store.seq_lengths[s] = static_cast<int>(row.size());
            allocate_residues(store, s, static_cast<int>(row.size()));
            std::copy(row.begin(), row.end(), store.seq_residues[s].begin() + 1);
        }
    };
    time_align_step(state, store, groups, aligned, fill);
}
BENCHMARK(BM_AddDelayedSequence)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veralin

BENCHMARK_MAIN();
