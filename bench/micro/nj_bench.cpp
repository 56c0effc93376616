// Neighbour-joining on random distances: the joining alone, and the whole
// guide tree path (write, read back, weights, groups).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "base/messages.h"
#include "trees/guide_tree.h"
#include "trees/nj_tree.h"

namespace {

using namespace veralin;

// Swallows the per-cycle status lines.
class QuietSink : public CaptureSink {
public:
    void info(std::string_view) override {}
};

// Fills only the cells with i < j, numbered from 1: n = 1000 takes 499,500 draws. A fixed seed
// gives the same distances on every call.
void fill_random(DistanceMatrix& d, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    d.reset(n);
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) d(i, j) = u(rng);
    }
}

void BM_NjTree(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QuietSink quiet;
    // The sink is handed over by address, so quiet has to stay alive until the previous sink is
    // put back after the loop.
    MessageSink* previous = set_message_sink(&quiet);
    DistanceMatrix d;
    NjTree tree;
    for (auto _ : state) {
        state.PauseTiming();
        // Drawn again with the timer paused, so each iteration joins the same distances and the
        // drawing is not counted.
        fill_random(d, n, 1);
        state.ResumeTiming();
        build_nj_tree(d, n, tree);
        benchmark::DoNotOptimize(tree.left_branch.data());
    }
    set_message_sink(previous);
}
// One iteration per size, so each reported time is a single run.
BENCHMARK(BM_NjTree)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(3000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GuideTreeRoundTrip(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QuietSink quiet;
    MessageSink* previous = set_message_sink(&quiet);
    Alignment store;
    store.nseqs = n;
    // Entry 0 is a filler that puts the name of sequence i at index i.
    store.seq_names.assign(1, "");
    for (int i = 1; i <= n; ++i) store.seq_names.push_back("seq" + std::to_string(i));
    const std::string file = "/tmp/veralin_nj_bench.dnd";
    for (auto _ : state) {
        state.PauseTiming();
        fill_random(store.distance_matrix, n, 2);
        state.ResumeTiming();
        // The write comes first because read_guide_tree takes the tree from this same path.
        write_guide_tree(std::fopen(file.c_str(), "w"), store, 1, n);
        GuideTree tree;
        read_guide_tree(tree, file, store.seq_names, 0, n);
        auto weights = compute_sequence_weights(tree, 0, n);
        build_groups(tree, 0, n);
        benchmark::DoNotOptimize(weights.data());
        // Clearing happens with the timer running, so its cost is part of the result.
        clear_guide_tree(tree);
    }
    std::remove(file.c_str());
    set_message_sink(previous);
}
BENCHMARK(BM_GuideTreeRoundTrip)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
