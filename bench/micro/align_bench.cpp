// Micro benchmarks of profile alignment: the profile recursion alone on two
// related profiles of 400 and 1 600 columns, one align_profiles step between
// two profiles of 50 sequences x 400 columns, a whole progressive alignment of
// 100 sequences x ~300 residues from a fixed balanced guide tree, and one of
// 1 000 sequences from an unbalanced tree (one thread and every core), and
// the alignment score's total both ways.
// Data come from a fixed seed, so runs are comparable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "align/profile_align.h"
#include "align/profile_recursion.h"
#include "align/progressive.h"
#include "base/data_files.h"
#include "base/messages.h"
#include "frontend/entry.h"

namespace veralin {
namespace {

const char* const AMINO = "ACDEFGHIKLMNPQRSTVWY";

std::string leaf_name(int s) {
    std::string name = "s";
    name += std::to_string(s);
    return name;
}

// One-letter sequences into a fresh store ('-' = GAP_INPUT).
Alignment make_store(const std::vector<std::string>& texts) {
    Alignment store;
    store.alphabet.size = 1;
    for (const char* c = AMINO; *c; ++c) store.alphabet.append(make_word(std::string(1, *c), 1));
    store.alphabet.fix_gap_codes();
    store_create(store, static_cast<int>(texts.size()));
    for (int s = 1; s <= store.nseqs; ++s) {
        const std::string& t = texts[s - 1];
        store.seq_names[s] = leaf_name(s);
        store.seq_lengths[s] = static_cast<int>(t.size());
        allocate_residues(store, s, static_cast<int>(t.size()));
        for (std::size_t k = 0; k < t.size(); ++k)
            store.seq_residues[s][k + 1] =
                t[k] == '-' ? store.alphabet.GAP_INPUT
                            : static_cast<ResidueCode>(find_word_code(store.alphabet, make_word(std::string(1, t[k]), 1)));
    }
    store.store_empty = false;
    update_store_sizes(store);
    return store;
}

std::string mutate(const std::string& s, double rate, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> letter(0, 19);
    std::string out = s;
    for (char& c : out)
        if (c != '-' && unit(rng) < rate) c = AMINO[letter(rng)];
    return out;
}

// Two aligned profiles of `members` rows x `columns`, related by 30 %
// substitutions, each row with three short gap runs (as earlier steps leave
// them).
std::vector<std::string> profile_pair(int members, int columns) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> letter(0, 19);
    std::uniform_int_distribution<int> column(0, columns - 1);
    std::string ancestor;
    for (int k = 0; k < columns; ++k) ancestor += AMINO[letter(rng)];
    std::vector<std::string> out;
    for (int p = 0; p < 2; ++p) {
        std::string base = mutate(ancestor, 0.3, rng);
        for (int m = 0; m < members; ++m) {
            std::string s = mutate(base, 0.15, rng);
            for (int g = 0; g < 3; ++g) {
                const int at = column(rng);
                for (int k = at; k < at + 4 && k < columns; ++k) s[k] = '-';
            }
            out.push_back(s);
        }
    }
    return out;
}

// A random family with indels (unaligned), `members` x about `length`.
std::vector<std::string> family(int members, int length) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> letter(0, 19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string ancestor;
    for (int k = 0; k < length; ++k) ancestor += AMINO[letter(rng)];
    std::vector<std::string> out;
    for (int m = 0; m < members; ++m) {
        std::string s = mutate(ancestor, 0.3, rng);
        for (int e = 0; e < 6; ++e) {
            const int size = 1 + static_cast<int>(unit(rng) * 6);
            const std::size_t at = static_cast<std::size_t>(unit(rng) * static_cast<double>(s.size() - size));
            if (unit(rng) < 0.5)
                s.erase(at, size);
            else
                s.insert(at, std::string(size, AMINO[letter(rng)]));
        }
        out.push_back(s);
    }
    return out;
}

// Slots with the identity matrix (argument 0) or BLOSUM62 (argument 1) for
// multiple alignment.
MatrixSlots bench_matrices(int which) {
    MatrixSlots slots;
    if (which == 1 && !load_matrix_slot(slots, MatrixSlotId::multiple, find_data_file("matrices/blosum62"),
                                        "blosum62", 1))
        std::fprintf(stderr, "blosum62 not found; using the identity matrix\n");
    return slots;
}

// A balanced rooted tree text over leaves first..last.
void balanced_tree(int first, int last, std::string& out) {
    if (first == last) {
        out += leaf_name(first);
        return;
    }
    const int mid = (first + last) / 2;
    out += '(';
    balanced_tree(first, mid, out);
    out += ":0.1,";
    balanced_tree(mid + 1, last, out);
    out += ":0.12)";
}

// Two related profiles of `columns` rows over 20 residues as a step builds
// them: profile 1 rows dense, peaked at an ancestor's residue; profile 2 rows
// a few codes, most of the weight on the same residue a few rows apart.
std::pair<Profile, Profile> recursion_profiles(int columns) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> letter(0, 19), noise(-100, 100), penalty(100, 300), extension(10, 30);
    std::vector<int> ancestor(static_cast<std::size_t>(columns) + 8);
    for (int& a : ancestor) a = letter(rng);
    Profile p1, p2;
    p1.reset(columns, 22);
    p2.reset(columns, 22);
    for (int r = 1; r <= columns; ++r) {
        for (int x = 0; x < 20; ++x) p1.row(r)[x] = x == ancestor[r] ? 800 : noise(rng);
        p2.row(r)[ancestor[r + (r / 50) % 4]] += 400;
        p2.row(r)[letter(rng)] += 50;
        p2.row(r)[letter(rng)] += 50;
    }
    for (Profile* p : {&p1, &p2})
        for (int r = 0; r <= columns; ++r) {
            p->open[r] = penalty(rng);
            p->ext[r] = extension(rng);
        }
    return {p1, p2};
}

// range(0): columns; range(1): threads; range(2): 1 with the pscore table,
// 0 forming pscores row by row.
void BM_ProfileRecursion(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const auto [p1, p2] = recursion_profiles(columns);
    for (auto _ : state) {
        RecursionWork work(p1, p2, false, 0);
        work.threads = static_cast<int>(state.range(1));
        if (state.range(2) == 0) work.table_limit = 0;
        benchmark::DoNotOptimize(profile_recursion(work, 0, 0, columns, columns, true, true));
    }
    state.counters["cells"] =
        benchmark::Counter(static_cast<double>(columns) * columns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProfileRecursion)
    ->Args({400, 1, 0})
    ->Args({400, 1, 1})
    ->Args({400, 4, 1})
    ->Args({1600, 1, 0})
    ->Args({1600, 1, 1})
    ->Args({1600, 4, 0})
    ->Args({1600, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AlignProfiles50x400(benchmark::State& state) {
    const auto rows = profile_pair(50, 400);
    const Alignment base = make_store(rows);
    std::vector<int> groups(101, 0);
    for (int s = 1; s <= 100; ++s) groups[s] = s <= 50 ? 1 : 2;
    const std::vector<char> aligned(101, 1);
    Parameters params;
    const MatrixSlots matrices = bench_matrices(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Alignment store = base;
        state.ResumeTiming();
        benchmark::DoNotOptimize(align_profiles(store, params, matrices, groups, aligned));
    }
    state.counters["cells"] = benchmark::Counter(400.0 * 400.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AlignProfiles50x400)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProgressiveAlignment100x300(benchmark::State& state) {
    const Alignment base = make_store(family(100, 300));
    const std::string tree_file = "/tmp/veralin_align_bench.dnd";
    {
        std::FILE* f = std::fopen(tree_file.c_str(), "w");
        if (!f) {
            state.SkipWithError("cannot write the guide tree file");
            return;
        }
        std::string text;
        balanced_tree(1, 100, text);
        std::fprintf(f, "%s;\n", text.c_str());
        std::fclose(f);
    }
    Parameters params;
    const MatrixSlots matrices = bench_matrices(static_cast<int>(state.range(0)));
    CaptureSink quiet;
    MessageSink* previous = set_message_sink(&quiet);
    for (auto _ : state) {
        state.PauseTiming();
        Alignment store = base;
        for (int i = 1; i <= 100; ++i)
            for (int j = 1; j <= 100; ++j) store.distance_matrix(i, j) = i == j ? 0.0 : 0.4;
        quiet.text.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(progressive_alignment(store, params, matrices, tree_file));
    }
    set_message_sink(previous);
    std::remove(tree_file.c_str());
}
BENCHMARK(BM_ProgressiveAlignment100x300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An unbalanced rooted tree over leaves first..last, as guide trees of real
// families often are: each node splits off a quarter of its leaves.
void unbalanced_tree(int first, int last, std::string& out) {
    if (first == last) {
        out += leaf_name(first);
        return;
    }
    const int cut = first + std::max(0, (last - first + 1) / 4 - 1);
    out += '(';
    unbalanced_tree(first, cut, out);
    out += ":0.02,";
    unbalanced_tree(cut + 1, last, out);
    out += ":0.005)";
}

// range(0): threads (0 = every core, as the front end counts them).
void BM_ProgressiveAlignment1000x300(benchmark::State& state) {
    const Alignment base = make_store(family(1000, 300));
    const std::string tree_file = "/tmp/veralin_align_bench_1000.dnd";
    {
        std::FILE* f = std::fopen(tree_file.c_str(), "w");
        if (!f) {
            state.SkipWithError("cannot write the guide tree file");
            return;
        }
        std::string text;
        unbalanced_tree(1, 1000, text);
        std::fprintf(f, "%s;\n", text.c_str());
        std::fclose(f);
    }
    Parameters params;
    const MatrixSlots matrices;
    AlignSettings settings;
    settings.threads = state.range(0) == 0 ? thread_count_from_environment() : static_cast<int>(state.range(0));
    CaptureSink quiet;
    MessageSink* previous = set_message_sink(&quiet);
    for (auto _ : state) {
        state.PauseTiming();
        Alignment store = base;
        for (int i = 1; i <= 1000; ++i)
            for (int j = 1; j <= 1000; ++j) store.distance_matrix(i, j) = i == j ? 0.0 : 0.4;
        quiet.text.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(progressive_alignment(store, params, matrices, tree_file, settings));
    }
    set_message_sink(previous);
    state.counters["threads"] = settings.threads;
    std::remove(tree_file.c_str());
}
BENCHMARK(BM_ProgressiveAlignment1000x300)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The alignment score's total over 1 000 aligned rows x 2 900 columns with
// short gap runs, pair by pair (range(0) = 0) or column by column (1), on
// range(1) threads (0 = every core).
void BM_ScoreTotal1000x2900(benchmark::State& state) {
    const Alignment store = make_store(profile_pair(500, 2900));
    ScoreMatrix matrix;
    build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, matrix);
    const int threads = state.range(1) == 0 ? thread_count_from_environment() : static_cast<int>(state.range(1));
    for (auto _ : state) {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(score_total_by_pairs(store, matrix, 1.0, threads));
        else
            benchmark::DoNotOptimize(score_total_by_columns(store, matrix, 1.0, threads));
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_ScoreTotal1000x2900)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace veralin

BENCHMARK_MAIN();
