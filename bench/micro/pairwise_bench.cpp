// Pairwise distance stages on 100 related protein sequences of about 300
// residues, serial and on every core.  The counter "cells/s" is the number
// of dynamic-programming cells (n x m summed over all pairs) per second of
// the full stage; the k-tuple stage reports pairs per second.
//
//   VERALIN_BENCH=ON build:  ./pairwise_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/data_files.h"
#include "base/messages.h"
#include "base/parallel.h"
#include "frontend/entry.h"
#include "pairwise/ktuple.h"
#include "pairwise/pair_dp.h"
#include "pairwise/pairwise.h"

namespace {

using namespace veralin;

// `count` descendants of one random ancestor of `length` residues over
// `letters`, with substitutions and short insertions and deletions (fixed
// seed).
Alignment letters_family_store(const std::string& letters, int count, int length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(letters.size()) - 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string ancestor;
    for (int p = 0; p < length; ++p) ancestor += letters[pick(rng)];
    Alignment store;
    store.alphabet.size = 1;
    for (char c : letters) store.alphabet.append(make_word(std::string(1, c), 1));
    store.alphabet.fix_gap_codes();
    store_create(store, count);
    for (int s = 1; s <= count; ++s) {
        std::string seq;
        for (char c : ancestor) {
            double r = u(rng);
            if (r < 0.02) continue;
            if (r < 0.30) c = letters[pick(rng)];
            seq += c;
            if (u(rng) < 0.01) seq += letters[pick(rng)];
        }
        int len = static_cast<int>(seq.size());
        allocate_residues(store, s, len);
        for (int p = 1; p <= len; ++p) store.seq_residues[s][p] = static_cast<ResidueCode>(letters.find(seq[p - 1]));
        store.seq_lengths[s] = len;
        char name[16];
        std::snprintf(name, sizeof name, "s%d", s);
        store.seq_names[s] = name;
    }
    update_store_sizes(store);
    return store;
}

// The protein family of the benchmarks.
Alignment family_store(int count, int length, unsigned seed) {
    return letters_family_store("ARNDCQEGHILKMFPSTWYV", count, length, seed);
}

double total_cells(const Alignment& store) {
    double cells = 0;
    for (int i = 1; i <= store.nseqs; ++i)
        for (int j = i + 1; j <= store.nseqs; ++j)
            cells += static_cast<double>(store.seq_lengths[i]) * store.seq_lengths[j];
    return cells;
}

int threads_of(const benchmark::State& state) {
    return state.range(0) == 0 ? thread_count_from_environment() : static_cast<int>(state.range(0));
}

// The full stage over every pair of `store`: range(0) threads (0 = every
// core), range(1) 1 for BLOSUM62, 0 for the default pairwise matrix
// (identity).
void run_full_stage(benchmark::State& state, Alignment& store) {
    MatrixSlots slots;
    if (state.range(1)) load_matrix_slot(slots, MatrixSlotId::pairwise, find_data_file("matrices/blosum62"),
                                         "blosum62", 1);
    SilentSink sink;  // the stages' lines would swamp the report
    MessageSink* previous = set_message_sink(&sink);
    const int threads = threads_of(state);
    for (auto _ : state)
        full_pairwise_distances(store, Parameters{}, slots, 0, store.nseqs, 0, store.nseqs, threads);
    set_message_sink(previous);
    state.counters["threads"] = threads;
    state.counters["cells/s"] =
        benchmark::Counter(total_cells(store), benchmark::Counter::kIsIterationInvariantRate);
}

// run_full_stage's arguments: one thread and every core, identity and
// BLOSUM62.
void full_stage_args(benchmark::internal::Benchmark* b) {
    b->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_FullPairwise(benchmark::State& state) {
    Alignment store = family_store(100, 300, 42);
    run_full_stage(state, store);
}
// range(0): threads (0 = every core); range(1): 1 for BLOSUM62, 0 identity.
BENCHMARK(BM_FullPairwise)->Apply(full_stage_args);

// The full stage on 400 short sequences of about 40 residues (peptides,
// fragments), where the per-pair set-up weighs more than the cells.
// range(0): threads (0 = every core); range(1): 1 for BLOSUM62, 0 identity.
void BM_FullPairwiseShort(benchmark::State& state) {
    Alignment store = family_store(400, 40, 7);
    run_full_stage(state, store);
}
BENCHMARK(BM_FullPairwiseShort)->Apply(full_stage_args);

// The DP kernel alone over the pairs of 200 sequences of about `length`
// residues (range(0)), serial: how the per-pair cost goes with the length.
// range(1): 0 the default choices pair by pair, 1 the scalar kernel, 2 the
// local ends of up to LOCAL_BATCH pairs sharing their first sequence found
// at once (PairAligner::local_ends), as the full stage does.
void BM_FullKernelLength(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    Alignment store = family_store(200, length, 11);
    ScoreMatrix matrix;
    build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, matrix);
    PairAligner aligner;
    if (state.range(1) == 1) aligner.use_kernel(PairKernel::scalar);
    const bool batch = state.range(1) == 2;
    long long checksum = 0;
    for (auto _ : state)
        for (int i = 1; i <= store.nseqs; ++i)
            for (int j0 = i + 1; j0 <= store.nseqs; j0 += LOCAL_BATCH) {
                const int count = std::min(LOCAL_BATCH, store.nseqs - j0 + 1);
                const ResidueCode* s2[LOCAL_BATCH];
                int m[LOCAL_BATCH], go[LOCAL_BATCH];
                LocalEnds ends[LOCAL_BATCH];
                for (int k = 0; k < count; ++k) {
                    s2[k] = store.seq_residues[j0 + k].data();
                    m[k] = store.seq_lengths[j0 + k];
                    go[k] = pairwise_gap_open(std::min(store.seq_lengths[i], m[k]), 1.0, 0);
                }
                const bool found = batch && aligner.local_ends(store.seq_residues[i].data(), store.seq_lengths[i],
                                                               s2, m, matrix, go, 10, count, ends);
                for (int k = 0; k < count; ++k) {
                    PairPath pp = aligner.align(store.seq_residues[i].data(), store.seq_lengths[i], s2[k], m[k],
                                                matrix, go[k], 10, found ? &ends[k] : nullptr);
                    checksum += pp.score + pp.path_pointer();
                }
            }
    benchmark::DoNotOptimize(checksum);
    state.counters["cells/s"] =
        benchmark::Counter(total_cells(store), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pairs/s"] = benchmark::Counter(store.nseqs * (store.nseqs - 1) / 2.0,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullKernelLength)
    ->ArgsProduct({{20, 30, 40, 60, 80, 100, 150, 300}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The DP kernel alone over every pair, serial: range(0) 0 looks score rows
// up by code, 1 takes them from a per-pair profile of the second sequence, 2
// adds the 8-lane vector passes, 3 the 16-lane ones (where the processor has
// them); 4 is 3 with every recursion step computing both its halves (no rows
// kept from the step above), 5 is 3 with the reverse pass keeping no rows
// for the recursion, 6 is 3 with the small steps run the general way, 7 is 2
// with the reverse pass keeping no rows.
void BM_FullKernel(benchmark::State& state) {
    Alignment store = family_store(100, 300, 42);
    ScoreMatrix matrix;
    build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, matrix);
    PairAligner aligner;
    aligner.use_profiles(state.range(0) >= 1);
    aligner.use_kernel(state.range(0) == 2 || state.range(0) == 7 ? PairKernel::avx2
                       : state.range(0) >= 3                       ? PairKernel::avx512
                                                                   : PairKernel::scalar);
    if (state.range(0) == 4) aligner.keep_rows(0);
    if (state.range(0) == 5 || state.range(0) == 7) aligner.reuse_reverse_pass(false);
    if (state.range(0) == 6) aligner.use_small_steps(false);
    long long checksum = 0;
    for (auto _ : state)
        for (int i = 1; i <= store.nseqs; ++i)
            for (int j = i + 1; j <= store.nseqs; ++j) {
                int go = pairwise_gap_open(std::min(store.seq_lengths[i], store.seq_lengths[j]), 1.0, 0);
                PairPath pp = aligner.align(store.seq_residues[i].data(), store.seq_lengths[i],
                                            store.seq_residues[j].data(), store.seq_lengths[j], matrix, go, 10);
                checksum += pp.score + pp.path_pointer();
            }
    benchmark::DoNotOptimize(checksum);
    state.counters["cells/s"] =
        benchmark::Counter(total_cells(store), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullKernel)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(2): 0 the proteins of family_store, 1 a DNA family made the same way.
Alignment ktuple_family(const benchmark::State& state) {
    return state.range(2) ? letters_family_store("ACGT", 100, 300, 42) : family_store(100, 300, 42);
}

void BM_FastPairwise(benchmark::State& state) {
    Alignment store = ktuple_family(state);
    SilentSink sink;  // the stages' lines would swamp the report
    MessageSink* previous = set_message_sink(&sink);
    const int threads = threads_of(state);
    Parameters params;
    params.ktuple = static_cast<int>(state.range(1));
    for (auto _ : state) fast_pairwise_distances(store, params, 0, store.nseqs, 0, store.nseqs, threads);
    set_message_sink(previous);
    state.counters["threads"] = threads;
    state.counters["pairs/s"] = benchmark::Counter(store.nseqs * (store.nseqs - 1) / 2.0,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
// range(0): threads (0 = every core); range(1): ktuple; range(2): proteins
// or DNA.
BENCHMARK(BM_FastPairwise)
    ->ArgsProduct({{1, 0}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The k-tuple kernel alone over every pair, serial, with one way to the
// matches forced: range(0) 0 the tuple index, 1 the scalar byte pass, 2 the
// AVX2 one, 3 the AVX-512 one (skipped where the processor lacks it);
// range(1): ktuple; range(2): proteins or DNA; range(3): the tuple lists
// taken by choice (0), never (1) or for every pair (2); range(4): byte-pass
// pairs chained by rows where they can be (1) or through the match list (0).
void BM_KtupleKernel(benchmark::State& state) {
    Alignment store = ktuple_family(state);
    const KtupleKernel kernel = state.range(0) == 0   ? KtupleKernel::index
                                : state.range(0) == 1 ? KtupleKernel::scalar
                                : state.range(0) == 2 ? KtupleKernel::avx2
                                                      : KtupleKernel::avx512;
    if (!ktuple_kernel_available(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    KtupleSettings settings;
    settings.ktuple = static_cast<int>(state.range(1));
    settings.pairgap = settings.ktuple + 2;
    settings.alphabet_count = store.alphabet.count();
    settings.entry_limit = 2 * store.max_seq_length;
    TupleCodes codes;
    codes.build(store.seq_residues, store.seq_lengths, store.nseqs, settings.ktuple, settings.alphabet_count);
    KtupleAligner aligner;
    aligner.prepare(settings, store.max_seq_length, codes, kernel);
    aligner.use_tuple_lists(state.range(3) == 0 ? TupleLists::choose
                            : state.range(3) == 1 ? TupleLists::never
                                                  : TupleLists::always);
    aligner.use_row_chain(state.range(4) != 0);
    long long checksum = 0;
    int listed = 0, rows = 0;
    for (auto _ : state) {
        listed = rows = 0;
        for (int i = 1; i <= store.nseqs; ++i)
            for (int j = i + 1; j <= store.nseqs; ++j) {
                bool partial = false;
                checksum += aligner.align(codes, i, store.seq_lengths[i], j, store.seq_lengths[j], partial);
                listed += aligner.used_lists();
                rows += aligner.used_row_chain();
            }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["pairs/s"] = benchmark::Counter(store.nseqs * (store.nseqs - 1) / 2.0,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["listed"] = listed;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_KtupleKernel)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}, {0, 1}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
