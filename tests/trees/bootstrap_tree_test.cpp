// The bootstrap: counts against a plain serial bootstrap, labels in both
// modes, the report, repeatability, threads and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "trees/bootstrap.h"
#include "trees/phylo_fixtures.h"
#include "trees/phylogeny.h"
#include "trees/random.h"

namespace veralin {
namespace {

using phylotest::aligned_family;
using phylotest::aligned_store;

// The three texts are kept apart so that a test can check one output while another is expected to
// stay empty. The flag starts false and takes the return value of bootstrap_tree.
struct BootOutput {
    std::string report, tree, messages;
    bool ok = false;
};

// A false flag turns into a null sink, which is how a caller asks for one output alone; with both
// flags false the run is refused, as RefusalsWriteNothing checks. The rows become a fresh store on
// each call, so runs that are compared share no state.
BootOutput run_bootstrap(const std::vector<std::string>& rows, BootstrapOptions options, bool report = true,
                         bool tree = true) {
    Alignment store = aligned_store(rows);
    BootOutput out;
    TreeSink a(out.report), b(out.tree);
    // The capture has to be in place before bootstrap_tree runs and its text is copied while it
    // still lives, as the messages would otherwise not reach the result.
    ScopedCapture capture;
    out.ok = bootstrap_tree(store, options, report ? &a : nullptr, tree ? &b : nullptr);
    out.messages = capture.text;
    return out;
}

// The bootstrap done the plain way, one trial after another: each column
// map drawn, the distances counted site by site, a tree built and its rows
// compared cell by cell with the standard tree's.  Gives the labelled tree.
std::string plain_bootstrap(const std::vector<std::string>& rows, const BootstrapOptions& options) {
    // Sequences and columns are both counted from 1 here, and the length of sequence 1 stands for
    // all rows because they are aligned.
    Alignment store = aligned_store(rows);
    const int n = store.nseqs;
    const int length = store.seq_lengths[1];
    const auto gaps = gap_columns(store, length);
    auto is_gap = [&](int i, int c) {
        const ResidueCode code = store.seq_residues[i][c];
        return code == store.alphabet.GAP_ALIGN || code == store.alphabet.GAP_INPUT;
    };
    // Gives each pair its share of differing sites over the drawn columns. A column drawn twice
    // counts twice, and a site with a gap in either sequence is left out for that pair only: 10
    // drawn sites, 2 of them with a gap and 2 differing, give 2 / 8 = 0.25.
    auto distances = [&](const std::vector<int>& map, DistanceMatrix& d) {
        d.reset(n);
        for (int i = 1; i < n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                int sites = 0, differences = 0;
                for (int k = 1; k <= length; ++k) {
                    const int c = map[k];
                    // The gap flag belongs to the drawn column c, not to the position k in the
                    // sample, since the map may put any column at any position.
                    if (options.tossgaps && gaps[c]) continue;
                    if (is_gap(i, c) || is_gap(j, c)) continue;
                    ++sites;
                    if (store.seq_residues[i][c] != store.seq_residues[j][c]) ++differences;
                }
                // Without differences the result is 0.0 with no division, which also covers a pair
                // whose sites were all skipped and would otherwise divide by zero.
                d(i, j) = d(j, i) = differences > 0 ? static_cast<double>(differences) / sites : 0.0;
            }
        }
    };
    ScopedCapture quiet;
    DistanceMatrix d;
    distances(column_map(length), d);
    NjTree standard, sample;
    build_nj_tree(d, n, standard);
    std::vector<int> totals(n + 1, 0);
    LaggedRandom random;
    // The generator is seeded once and all trials draw from the one stream, the second trial going
    // on where the first stopped. Seeding inside the loop would make every trial the same sample.
    random.seed_random(options.seed);
    std::vector<int> map(length + 1, 0);
    for (int trial = 0; trial < options.trials; ++trial) {
        // The + 1 moves the draws to columns counted from 1: for a length of 40, draws of 0..39
        // become 1..40. Slot 0 of the map stays unused.
        for (int k = 1; k <= length; ++k) map[k] = static_cast<int>(random.random_below(length)) + 1;
        // The matrix is reset and filled again before each build, so nothing a build leaves in it
        // can reach the next trial.
        distances(map, d);
        build_nj_tree(d, n, sample);
        // Only rows 1..n-3 are splits to be compared; row n-2 holds the final groups and takes no
        // count.
        for (int i = 1; i <= n - 3; ++i) {
            for (int j = 1; j <= n - 3; ++j) {
                int equal = 0;
                for (int k = 1; k <= n; ++k) equal += standard.join_table(i, k) == sample.join_table(j, k);
                // All n cells equal means the same side is marked, none equal means the opposite
                // side is, and both describe one split. With n = 4, row 1100 matches 1100 with 4
                // equal cells and 0011 with 0, while 1000 gives 3 and is no match. The loop goes
                // on after a match, so a row found twice counts twice.
                if (equal == n || equal == 0) ++totals[i];
            }
        }
    }
    std::string text;
    TreeSink out(text);
    write_tree_text(standard, out, store, 1, options.labels, totals);
    return text;
}

TEST(Bootstrap, TrialWorkersStayWithinTheCoresAndTheMemory) {
    // A worker holds (n+1)^2 doubles and (n+1)^2 bytes: about 9 MB for a
    // thousand sequences.
    constexpr std::uint64_t GB = std::uint64_t{1} << 30;
    struct Case { const char* name; int requested, trials, nseqs; unsigned cores; std::uint64_t memory; int workers; };
    // A worker takes 9 bytes per cell. For 5000 sequences that is 5001 * 5001 * 9, about 225
    // million bytes: a quarter of 1 GB (268 million) holds one worker and a quarter of 2 GB (537
    // million) holds two. Zero cores or zero memory stand for unknown and set no limit, and the
    // result never falls below one, even for zero requested workers.
    const std::vector<Case> cases = {
        {"as asked", 8, 1000, 1000, 15, 24 * GB, 8},
        {"no more than the cores", 256, 1000, 1000, 15, 24 * GB, 15},
        {"no more than the trials", 8, 3, 1000, 15, 24 * GB, 3},
        {"a quarter of the memory", 15, 1000, 5000, 15, 1 * GB, 1},
        {"two fit", 15, 1000, 5000, 15, 2 * GB, 2},
        {"unknown cores and memory", 40, 1000, 1000, 0, 0, 40},
        {"at least one", 0, 0, 100, 15, 24 * GB, 1},
        {"no memory for even one", 4, 10, 100000, 15, 1 * GB, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trial_workers(c.requested, c.trials, c.nseqs, c.cores, c.memory), c.workers) << c.name;
}

TEST(Bootstrap, CountsAreThoseOfAPlainSerialBootstrap) {
    struct Case {
        const char* what;
        int count, length, trials;
        unsigned seed;
        bool tossgaps;
        TreeLabels labels;
    };
    const std::vector<Case> cases = {
        {"more trials than one batch", 7, 40, 1030, 111, false, TreeLabels::branch},
        {"gap columns tossed", 9, 60, 200, 5, true, TreeLabels::branch},
        {"node labels", 12, 90, 150, 999, false, TreeLabels::node},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = aligned_family(c.count, c.length, c.seed, 0.1);
        BootstrapOptions options;
        options.trials = c.trials;
        options.seed = c.seed;
        options.tossgaps = c.tossgaps;
        options.labels = c.labels;
        // The plain bootstrap takes no notice of the thread count, so equal trees also show that
        // sharing the trials among three workers changes no count.
        options.threads = 3;
        const BootOutput out = run_bootstrap(rows, options, false, true);
        ASSERT_TRUE(out.ok);
        // Comparing the whole text checks the joins, the branch lengths and the counts at once,
        // because the counts stand in the tree as labels.
        EXPECT_EQ(out.tree, plain_bootstrap(rows, options));
    }
}

// Two identical pairs that share no residue: every resample joins them.
const std::vector<std::string> kTwoPairs = {"ACACACACAC", "ACACACACAC", "GTGTGTGTGT", "GTGTGTGTGT"};

// Four sequences leave n - 3 = 1 split. The pairs differ at all ten sites, so whichever columns
// are drawn the distance between pairs is 10 / 10 = 1 and within a pair 0. The split is therefore
// found in all 25 trials and its branch is 1.00000 long.
TEST(Bootstrap, FourSequencesGiveOneRowAndASplitSeenInEveryTrialCarriesTheTrials) {
    BootstrapOptions options;
    options.trials = 25;
    const BootOutput out = run_bootstrap(kTwoPairs, options);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.tree,
              "((A:0.00000,\n"
              "B:0.00000)\n"
              ":1.00000[25],\n"
              "C:0.00000,\n"
              "D:0.00000);\n");
    const std::string diagram_tail = "\n Numbers show occurences in bootstrap samples.\n"
                                     " \n..**     25 \n1123\n";
    // The size is checked first because the subtraction below is unsigned: a report shorter than
    // the tail would give a huge start position and substr would throw.
    ASSERT_GE(out.report.size(), diagram_tail.size());
    EXPECT_EQ(out.report.substr(out.report.size() - diagram_tail.size()), diagram_tail);
}

// In this mode the count comes between the parenthesis and the colon, 25:1.00000, where branch
// labels give :1.00000[25]. The outermost group has no count and carries the word TRICHOTOMY in
// that place.
TEST(Bootstrap, NodeLabelsFollowTheParenthesisAndTheTreeEndsWithTrichotomy) {
    BootstrapOptions options;
    options.trials = 25;
    options.labels = TreeLabels::node;
    const BootOutput out = run_bootstrap(kTwoPairs, options, false, true);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.tree,
              "((A:0.00000,\n"
              "B:0.00000)\n"
              "25:1.00000,\n"
              "C:0.00000,\n"
              "D:0.00000)TRICHOTOMY;\n");
}

TEST(Bootstrap, ZeroTrialsGiveNoCountsAndNoLabels) {
    BootstrapOptions options;
    options.trials = 0;
    const BootOutput out = run_bootstrap(kTwoPairs, options);
    ASSERT_TRUE(out.ok);
    // The names A to D hold no bracket, so a bracket in the text could only come from a label. A
    // count of zero is left out rather than written as [0], and the diagram row below likewise
    // ends without a number.
    EXPECT_EQ(out.tree.find('['), std::string::npos) << out.tree;
    EXPECT_NE(out.report.find("\n Number of bootstrap trials   =       0\n"), std::string::npos);
    const std::string diagram_tail = "samples.\n \n..** \n1123\n";
    ASSERT_GE(out.report.size(), diagram_tail.size());
    EXPECT_EQ(out.report.substr(out.report.size() - diagram_tail.size()), diagram_tail);
}

TEST(Bootstrap, ReportHoldsItsSectionsInOrder) {
    BootstrapOptions options;
    options.trials = 10;
    options.seed = 4242;
    const BootOutput out = run_bootstrap(aligned_family(6, 30, 3), options, true, false);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.tree, "");
    // With six sequences the pair 5 and 6 is the last one, so finding it shows that the list of
    // distances went through to its end.
    const std::vector<std::string> sections = {
        "\n\n DIST   = percentage divergence (/100)",
        "   5 vs.   6  DIST = ",
        "\t\t\tNeighbor-joining Method\n",
        " (Last cycle, trichotomy):\n",
        "\n\n\t\t\tBootstrap Confidence Limits\n\n",
        "\n Random number generator seed =    4242\n",
        "\n Number of bootstrap trials   =      10\n",
        "\n\n Diagrammatic representation of the above tree: \n"
        "\n Each row represents 1 tree cycle; defining 2 groups.\n"
        "\n Each column is 1 sequence; the stars in each line show 1 group; "
        "\n the dots show the other\n"
        "\n Numbers show occurences in bootstrap samples.\n \n",
    };
    std::size_t at = 0;
    for (const auto& s : sections) {
        const std::size_t found = out.report.find(s, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s;
        // The next search starts behind this match, so a section that stands too early in the
        // report is not found and the order is tested along with the presence.
        at = found + s.size();
    }
}

TEST(Bootstrap, SameSeedSameResultsOnAnyNumberOfThreads) {
    const auto rows = aligned_family(14, 120, 21, 0.08);
    BootstrapOptions options;
    options.trials = 120;
    options.seed = 31;
    options.threads = 1;
    const BootOutput serial = run_bootstrap(rows, options);
    // The loop takes one thread again before the larger numbers, so plain repeatability is tested
    // apart from the effect of threads.
    for (int threads : {1, 2, 7}) {
        options.threads = threads;
        const BootOutput again = run_bootstrap(rows, options);
        EXPECT_EQ(again.report, serial.report) << threads;
        EXPECT_EQ(again.tree, serial.tree) << threads;
        EXPECT_EQ(again.messages, serial.messages) << threads;  // status lines in trial order
    }
    // At least one label must be present, or the trees compared above could agree without holding
    // any count.
    EXPECT_NE(serial.tree.find('['), std::string::npos);
    options.seed = 32;
    EXPECT_NE(run_bootstrap(rows, options).report, serial.report);
}

TEST(Bootstrap, ColumnsBeyond429496AreDrawnInLongAlignments) {
    // Only the last columns tell the groups (A, C) and (B, D) apart.  Were
    // they never drawn, every sample would hold equal distances and join
    // (A, B) first, so the group would never be found again.
    const int length = 500000, telling = 429497;
    std::vector<std::string> rows(4, std::string(length, 'A'));
    // The string index is counted from 0, so it starts one below the column number. Columns
    // 429497..500000 make 70504 of the 500000, about 14 percent, so each sample is expected to
    // draw tens of thousands of them.
    for (int c = telling - 1; c < length; ++c) {
        rows[0][c] = rows[2][c] = 'C';
        rows[1][c] = rows[3][c] = 'G';
    }
    BootstrapOptions options;
    options.trials = 3;
    options.threads = 2;
    const BootOutput out = run_bootstrap(rows, options, false, true);
    ASSERT_TRUE(out.ok);
    // The tree must open with A joined to C, both at length zero, and the label 3 must show that
    // each of the three trials found the same group.
    EXPECT_EQ(out.tree.substr(0, 3), "((A") << out.tree;
    EXPECT_NE(out.tree.find("C:0.00000)\n:"), std::string::npos) << out.tree;
    EXPECT_NE(out.tree.find("[3]"), std::string::npos) << out.tree;
}

TEST(Bootstrap, RefusalsWriteNothing) {
    struct Case {
        std::vector<std::string> rows;
        bool report, tree;
        std::string message;
    };
    // Each case breaks one condition only. The rows of the second are good, so the missing outputs
    // are the sole reason to refuse, and in the third only D differs in length.
    const std::vector<Case> cases = {
        {{"ACGT", "ACGT", "ACGA"}, true, true, "ERROR: Alignment has only 3 sequences"},
        {kTwoPairs, false, false, "ERROR: You must select either veralin or phylip tree output format"},
        {{"ACGT", "ACGT", "ACGA", "AC"}, true, true,
         "ERROR: Sequence 4 [D] has 2 positions, sequence 1 has 4: the sequences are not aligned"},
    };
    for (const auto& c : cases) {
        const BootOutput out = run_bootstrap(c.rows, BootstrapOptions{}, c.report, c.tree);
        EXPECT_FALSE(out.ok);
        // The match is exact, so a refusal gives its one message and no status line before or
        // after it.
        EXPECT_EQ(out.messages, c.message);
        EXPECT_EQ(out.report + out.tree, "");
    }
}

}  // namespace
}  // namespace veralin
