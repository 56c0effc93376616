// Bootstrap of a neighbour-joining tree: see bootstrap.h.
//
// Contents: check_bootstrap; SplitKeys, count_split_matches; the diagram;
// the trials (status lines kept per trial, TrialWork, trial_workers,
// run_trials);
// bootstrap_tree.
#include "trees/bootstrap.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "base/messages.h"
#include "base/parallel.h"
#include "trees/phylogeny.h"
#include "trees/random.h"

namespace veralin {

// Counts, for each internal split of a tree, how many trees built from resampled columns contain
// it. bootstrap_tree builds the standard tree, turns its join table into SplitKeys, and hands
// these to run_trials, where each worker thread draws column maps, builds trees and counts matches
// in its own TrialWork. The per-thread counts are summed into boot_totals, indexed by join table
// row from 1, which then feeds the diagram and the tree labels. The standard keys must exist
// before the trials start, and the diagram must be written before the tree text.
bool check_bootstrap(const Alignment& store, bool report_chosen, bool phylip_chosen) {
    // Only rows 1..n-3 are compared, so with three sequences there would be no split to count.
    if (!check_tree_alignment(store, 4)) return false;
    if (!report_chosen && !phylip_chosen) {
        error("You must select either veralin or phylip tree output format");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Splits

void SplitKeys::assign(const JoinTable& table) {
    const int n = table.items();
    rows_ = n >= 4 ? n - 3 : 0;
    // Item k sits at bit k, so n = 64 needs bit 64 and hence a second word.
    words_ = static_cast<std::size_t>(n) / 64 + 1;  // bits 0..n, bit 0 unused
    bits_.assign(static_cast<std::size_t>(rows_) * words_, 0);
    for (int r = 1; r <= rows_; ++r) {
        std::uint64_t* key = bits_.data() + static_cast<std::size_t>(r - 1) * words_;
        auto cells = table.row(r);
        for (int k = 1; k <= n; ++k) {
            if (cells[static_cast<std::size_t>(k)]) key[k / 64] |= std::uint64_t{1} << (k % 64);
        }
        // Both sides of a split must give one key. With n = 5, cells 1 1 0 0 0 set bits 1 and 2;
        // turned over they become bits 3, 4 and 5, the same key as cells 0 0 1 1 1.
        if (key[0] & 2u) {
            // Item 1 is inside: take the other side, over the bits 1..n only.
            for (std::size_t w = 0; w < words_; ++w) key[w] = ~key[w];
            key[0] &= ~std::uint64_t{1};
            const int top = n % 64;  // bits above n in the last word
            // The complement also set the bits above n, which would make equal splits compare
            // unequal. For n = 5 the mask is 63, keeping bits 0..5; at top 63 the whole word is in
            // use.
            if (top != 63) key[words_ - 1] &= (std::uint64_t{2} << top) - 1;
        }
    }
}

// Adds to boot_totals rather than setting it, so calls for successive trials accumulate. Both key
// sets must cover the same number of items, since the comparison reads as many words from the
// sample key as the standard key has.
void count_split_matches(const SplitKeys& standard, const SplitKeys& sample, std::span<int> boot_totals) {
    for (int i = 1; i <= standard.rows(); ++i) {
        const auto a = standard.key(i);
        int matches = 0;
        for (int j = 1; j <= sample.rows(); ++j) {
            if (std::equal(a.begin(), a.end(), sample.key(j).begin())) ++matches;
        }
        if (static_cast<std::size_t>(i) < boot_totals.size()) boot_totals[static_cast<std::size_t>(i)] += matches;
    }
}

// Converts both tables on every call; the trial loop uses the other overload so that the standard
// keys are computed just once.
void count_split_matches(const JoinTable& standard, const JoinTable& sample, std::span<int> boot_totals) {
    SplitKeys a, b;
    a.assign(standard);
    b.assign(sample);
    count_split_matches(a, b, boot_totals);
}

// ---------------------------------------------------------------------------
// The diagram

void write_bootstrap_diagram(const JoinTable& standard, std::span<const int> boot_totals, TreeSink& report) {
    const int n = standard.items();
    // With n = 3 the loop below runs zero times and only the final groups line is written.
    if (n < 3) return;
    std::string line;
    report.write("\n");
    for (int i = 1; i <= n - 3; ++i) {
        report.write(" \n");
        auto cells = standard.row(i);
        line.clear();
        for (int k = 1; k <= n; ++k) line += cells[static_cast<std::size_t>(k)] == 0 ? '*' : '.';
        report.write(line);
        const int total = static_cast<std::size_t>(i) < boot_totals.size() ? boot_totals[static_cast<std::size_t>(i)] : 0;
        // A split found in no trial gets no number, so its line ends after the symbols.
        if (total > 0) report.format("%7d", total);
    }
    report.write(" \n");
    auto groups = standard.row(n - 2);
    for (int k = 1; k <= n; ++k) report.format("%1d", groups[static_cast<std::size_t>(k)]);
    report.write("\n");
}

// ---------------------------------------------------------------------------
// The trials

namespace {

// The work area of one thread.
struct TrialWork {
    std::vector<int> map;      // column map [1..L]
    std::vector<int> weights;  // column weights [1..L]
    DistanceMatrix distances;
    NjTree tree;
    SplitKeys keys;
    // Private to the thread, so counting needs no lock.
    std::vector<int> totals;   // this thread's share of boot_totals
};

// Trials are drawn and run in batches so that the saved generator states
// stay small whatever the number of trials.
constexpr int TRIAL_BATCH = 1024;

}  // namespace

int trial_workers(int requested, int trials, int nseqs, unsigned cores, std::uint64_t memory) {
    int workers = std::max(1, std::min(requested, trials));
    // Threads beyond the cores only hold more work areas.
    if (cores > 0) workers = std::min<std::int64_t>(workers, cores);
    // Each worker holds a distance matrix and a join table of its own: all
    // of them together stay within a quarter of the memory.
    const std::uint64_t side = static_cast<std::uint64_t>(std::max(nseqs, 0)) + 1;
    // Eight bytes per distance and one per join table cell: 9999 sequences give 10000 * 10000 * 9
    // + 1, about 900 MB. With 8 GiB of memory the quarter is 2 GiB, so two workers fit.
    const std::uint64_t per_worker = side * side * (sizeof(double) + 1) + 1;
    if (memory > 0) {
        const std::uint64_t fit = memory / 4 / per_worker;
        // A fit of 0 still leaves one worker, so a large alignment runs serially instead of not at
        // all.
        workers = static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(workers, fit)));
    }
    return workers;
}

namespace {

// sysconf gives -1 for a value it cannot tell; the result is then 0, which trial_workers takes as
// unknown and applies no memory limit.
std::uint64_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

void run_trials(const Alignment& store, const TreeSites& sites, const SplitKeys& standard,
                const BootstrapOptions& options, LaggedRandom& random, std::vector<int>& boot_totals) {
    const int n = store.nseqs;
    const int length = sites.length();
    const int threads =
        trial_workers(options.threads, options.trials, n, std::thread::hardware_concurrency(), physical_memory());
    std::vector<TrialWork> work(static_cast<std::size_t>(threads));
    for (TrialWork& w : work) {
        w.map.assign(static_cast<std::size_t>(length) + 1, 0);
        w.distances.reset(n);
        w.totals.assign(boot_totals.size(), 0);
    }
    std::vector<LaggedRandom> starts;
    for (int first = 0; first < options.trials; first += TRIAL_BATCH) {
        // 2500 trials run as batches of 1024, 1024 and 452.
        const int count = std::min(TRIAL_BATCH, options.trials - first);
        // The generator as it stands at the start of each trial: the maps
        // come out exactly as if they were drawn one trial after another.
        starts.assign(static_cast<std::size_t>(count), random);
        // Saves the state, then discards one trial's draws to reach the next trial's start. The
        // number of draws and their bound must match those in the worker below, or the trials
        // would no longer follow the serial sequence.
        for (int t = 0; t < count; ++t) {
            starts[static_cast<std::size_t>(t)] = random;
            for (int k = 1; k <= length; ++k) random.random_below(static_cast<std::uint32_t>(length));
        }
        // The batch must be finished before the loop goes on, because starts is refilled for the
        // next one.
        parallel_for(count, threads, [&](int t, int worker) {
            TrialWork& w = work[static_cast<std::size_t>(worker)];
            // Works on a copy, so the result depends on the trial number and not on which worker
            // takes it.
            LaggedRandom draw = starts[static_cast<std::size_t>(t)];
            for (int k = 1; k <= length; ++k)
                w.map[static_cast<std::size_t>(k)] = static_cast<int>(draw.random_below(static_cast<std::uint32_t>(length))) + 1;
            sites.weigh(w.map, w.weights);
            sites.distances(w.weights, w.distances, nullptr);
            build_nj_tree(w.distances, n, w.tree, nullptr, store.nseqs);
            w.keys.assign(w.tree.join_table);
            count_split_matches(standard, w.keys, w.totals);
        });
    }
    // Integer sums do not depend on order, so the totals are the same for any thread count.
    for (const TrialWork& w : work) {
        for (std::size_t i = 0; i < boot_totals.size(); ++i) boot_totals[i] += w.totals[i];
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The bootstrap

bool bootstrap_tree(Alignment& store, const BootstrapOptions& options, TreeSink* report, TreeSink* phylip) {
    if (!check_bootstrap(store, report != nullptr, phylip != nullptr)) return false;
    const int n = store.nseqs;
    // One slot more than n, so that row i is counted at index i; slot 0 stays unused.
    std::vector<int> boot_totals(static_cast<std::size_t>(n) + 1, 0);

    const TreeSites sites(store, options.tossgaps);
    std::vector<int> weights;
    sites.weigh(column_map(sites.length()), weights);
    // The store's own matrix is overwritten with the standard tree's distances; the trials use the
    // matrices in their work areas.
    DistanceMatrix& d = store.distance_matrix;
    sites.distances(weights, d, report, options.threads);

    NjTree standard;
    build_nj_tree(d, n, standard, report, store.nseqs);
    // A negative count becomes 0, in the report as well as in the run; the totals then all stay 0.
    const int trials = std::max(0, options.trials);
    if (report) {
        report->write("\n\n\t\t\tBootstrap Confidence Limits\n\n");
        report->format("\n Random number generator seed = %7u\n", static_cast<unsigned>(options.seed));
        report->format("\n Number of bootstrap trials   = %7d\n", trials);
        report->write("\n\n Diagrammatic representation of the above tree: \n");
        report->write("\n Each row represents 1 tree cycle;");
        report->write(" defining 2 groups.\n");
        report->write("\n Each column is 1 sequence; ");
        report->write("the stars in each line show 1 group; ");
        report->write("\n the dots show the other\n");
        report->write("\n Numbers show occurences in bootstrap samples.");
    }

    LaggedRandom random;
    random.seed_random(options.seed);
    SplitKeys standard_keys;
    standard_keys.assign(standard.join_table);
    BootstrapOptions run = options;
    run.trials = trials;
    run_trials(store, sites, standard_keys, run, random, boot_totals);

    // Comes first because writing the tree text clears the join table the diagram reads.
    if (report) write_bootstrap_diagram(standard.join_table, boot_totals, *report);
    if (phylip) write_tree_text(standard, *phylip, store, 1, options.labels, boot_totals);
    return true;
}

}  // namespace veralin
