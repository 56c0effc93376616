// Distances of a phylogenetic tree: sites without gaps, tossed gap columns,
// column maps, the report section, threads; the refusals of a store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "trees/phylo_fixtures.h"
#include "trees/phylogeny.h"

namespace veralin {
namespace {

using phylotest::aligned_family;
using phylotest::aligned_store;

// One pair with its expected distance, the share of differing sites, and the number of sites it
// was taken over.
struct PairExpectation {
    int i, j;
    double distance;
    int sites;
};

// One set of rows with the pairs to check in it. The text in what labels a failure.
struct DistanceCase {
    const char* what;
    std::vector<std::string> rows;
    bool tossgaps;
    std::vector<PairExpectation> pairs;
};

// The report line of a pair, as the report writes it.
std::string pair_line(const PairExpectation& p) {
    // Distances are rounded to four places, so 1/3 appears as 0.3333. The site count is formatted
    // as a double without decimals, hence the cast.
    return format_text("%4d vs.%4d  DIST = %6.4f;  length = %6.0f\n", p.i, p.j, p.distance,
                       static_cast<double>(p.sites));
}

// A site counts for a pair when neither row has a gap there. "AC-T" and "ACGA" share columns 1, 2
// and 4 and differ in the last, which gives 1/3 over 3 sites.
TEST(TreeDistances, CountDifferingSitesWhereNeitherHasAGap) {
    const std::vector<DistanceCase> cases = {
        {"identical rows", {"ACGT", "ACGT"}, false, {{1, 2, 0.0, 4}}},
        {"one difference in four", {"ACGT", "ACGA"}, false, {{1, 2, 0.25, 4}}},
        {"a gap in one row leaves the column out", {"AC-T", "ACGA"}, false, {{1, 2, 1.0 / 3, 3}}},
        {"both gap codes count as gaps", {"A_GT", "AC-T"}, false, {{1, 2, 0.0, 2}}},
        {"no shared site gives 0 over 0 sites", {"AA--", "--AA"}, false, {{1, 2, 0.0, 0}}},
        {"every site differs", {"AAAA", "CCCC"}, false, {{1, 2, 1.0, 4}}},
        {"a gap elsewhere stays in without tossgaps",
         {"ACGT", "ACGA", "AC-T"},
         false,
         {{1, 2, 0.25, 4}, {1, 3, 0.0, 3}, {2, 3, 1.0 / 3, 3}}},
        {"tossgaps drops a column gapped in one row from every pair",
         {"ACGT", "ACGA", "AC-T"},
         true,
         {{1, 2, 1.0 / 3, 3}, {1, 3, 0.0, 3}, {2, 3, 1.0 / 3, 3}}},
        {"positions after the length of row 1 are not sites", {"ACG", "ACGTTT"}, false, {{1, 2, 0.0, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Alignment store = aligned_store(c.rows);
        DistanceMatrix d;
        std::string report;
        TreeSink sink(report);
        // The column map is built from the length of row 1, so the extra "TTT" of a longer second
        // row is not compared.
        compute_tree_distances(store, column_map(store.seq_lengths[1]), c.tossgaps, d, &sink);
        for (const auto& p : c.pairs) {
            EXPECT_DOUBLE_EQ(d(p.i, p.j), p.distance) << p.i << "," << p.j;
            // The matrix is filled on both sides of the diagonal, so either order of the pair must
            // give the same value.
            EXPECT_DOUBLE_EQ(d(p.j, p.i), p.distance) << p.j << "," << p.i;
            EXPECT_NE(report.find(pair_line(p)), std::string::npos) << report;
        }
    }
}

TEST(TreeDistances, ReportSectionHeadingAndPairOrder) {
    Alignment store = aligned_store({"ACGT", "ACGA", "AC-T"});
    const std::string pairs = "   1 vs.   2  DIST = 0.2500;  length =      4\n"
                              "   1 vs.   3  DIST = 0.0000;  length =      3\n"
                              "   2 vs.   3  DIST = 0.3333;  length =      3\n";
    const std::string heading = "\n\n DIST   = percentage divergence (/100)"
                                "\n Length = number of sites used in comparison\n\n";
    for (bool toss : {false, true}) {
        DistanceMatrix d;
        std::string report;
        TreeSink sink(report);
        compute_tree_distances(store, column_map(4), toss, d, &sink);
        if (toss) {
            // Column 3 has a gap in row 3 only, yet it is dropped for the pair (1,2) too: one
            // difference in four sites becomes one in three. The extra line about deleted sites
            // appears in this mode alone.
            EXPECT_EQ(report, heading + "\n All sites with gaps (in any sequence) deleted\n" +
                                  "   1 vs.   2  DIST = 0.3333;  length =      3\n"
                                  "   1 vs.   3  DIST = 0.0000;  length =      3\n"
                                  "   2 vs.   3  DIST = 0.3333;  length =      3\n");
        } else {
            EXPECT_EQ(report, heading + pairs);
        }
    }
}

// The map names the column to read at each position, and repeats count again. Drawing columns 4,
// 4, 4, 1 gives rows 1 and 2 three differences in four sites, 0.75. For {1, 1, 4, 2} with tossing,
// columns 4 and 2 remain, which gives 1/2.
TEST(TreeDistances, ColumnMapCountsAColumnAsOftenAsItIsDrawn) {
    Alignment store = aligned_store({"ACGT", "ACGA", "-CGT"});
    struct MapCase {
        std::vector<int> map;  // entries 1..4
        bool tossgaps;
        double d12, d13;
    };
    const std::vector<MapCase> cases = {
        {{4, 4, 4, 1}, false, 0.75, 0.0},  // column 4 three times, column 1 once
        {{1, 1, 1, 1}, false, 0.0, 0.0},   // only a column that row 3 gaps: no site for (1, 3)
        {{1, 1, 4, 2}, true, 0.5, 0.0},    // tossed column 1 drawn twice: both draws leave
        {{2, 3, 2, 3}, false, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // Entry 0 of a map is a placeholder, because positions are counted from 1.
        std::vector<int> map = {0};
        map.insert(map.end(), c.map.begin(), c.map.end());
        DistanceMatrix d;
        // Without a sink the distances are computed and no report is collected.
        compute_tree_distances(store, map, c.tossgaps, d, nullptr);
        EXPECT_DOUBLE_EQ(d(1, 2), c.d12) << c.map[0] << c.map[1] << c.map[2] << c.map[3];
        EXPECT_DOUBLE_EQ(d(1, 3), c.d13) << c.map[0] << c.map[1] << c.map[2] << c.map[3];
    }
}

TEST(TreeDistances, LongRowsCountEverySite) {
    // Row 2 has a gap at every 11th position and a difference at every other
    // 7th: 2500 - 227 sites, 357 - 32 differences.
    std::string second;
    // The gap test comes first, so a position divisible by both 11 and 7 is a gap and not a
    // difference. There are 32 such positions up to 2500, the number taken off the 357.
    for (int p = 1; p <= 2500; ++p) second += p % 11 == 0 ? '-' : p % 7 == 0 ? 'C' : 'A';
    Alignment store = aligned_store({std::string(2500, 'A'), second});
    for (int threads : {1, 3}) {
        DistanceMatrix d;
        std::string report;
        TreeSink sink(report);
        compute_tree_distances(store, column_map(2500), false, d, &sink, threads);
        EXPECT_DOUBLE_EQ(d(1, 2), 325.0 / 2273.0);
        EXPECT_NE(report.find("length =   2273\n"), std::string::npos) << report;
    }
}

TEST(TreeDistances, GapColumnsFlagEitherGapCodeInAnyRow) {
    Alignment store = aligned_store({"AC_TA", "ACGT-", "ACGTA"});
    // Entry 0 is unused. Column 3 is flagged for the "_" in row 1 and column 5 for the "-" in row
    // 2; one gapped row is enough.
    EXPECT_EQ(gap_columns(store, 5), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1}));
}

// The serial run is the yardstick. Reports are compared as whole strings, so pair lines must come
// in the same order however the work is divided, and distances must be equal to the last bit.
TEST(TreeDistances, ThreadsGiveTheSameMatrixAndReport) {
    Alignment store = aligned_store(aligned_family(23, 301, 7, 0.1));
    for (bool toss : {false, true}) {
        DistanceMatrix serial, threaded;
        std::string serial_report, threaded_report;
        TreeSink a(serial_report), b(threaded_report);
        compute_tree_distances(store, column_map(301), toss, serial, &a, 1);
        compute_tree_distances(store, column_map(301), toss, threaded, &b, 5);
        EXPECT_EQ(serial_report, threaded_report);
        for (int i = 1; i <= 23; ++i)
            for (int j = 1; j <= 23; ++j) ASSERT_EQ(serial(i, j), threaded(i, j)) << i << "," << j;
    }
}

TEST(TreeDistances, StoreChecksRefuseWithTheirMessages) {
    struct CheckCase {
        const char* what;
        std::vector<std::string> rows;
        bool empty;
        // The smallest number of sequences that the caller accepts. Three rows are refused when it
        // is 4.
        int fewest;
        bool ok;
        std::string message;
    };
    const std::vector<CheckCase> cases = {
        {"empty store", {"ACGT", "ACGT"}, true, 2, false, "ERROR: You must load an alignment first"},
        {"one sequence", {"ACGT"}, false, 2, false, "ERROR: Alignment has only 1 sequences"},
        {"three for a bootstrap", {"ACGT", "ACGT", "ACGT"}, false, 4, false,
         "ERROR: Alignment has only 3 sequences"},
        {"a shorter sequence is named", {"ACGT", "ACGT", "AC"}, false, 2, false,
         "ERROR: Sequence 3 [C] has 2 positions, sequence 1 has 4: the sequences are not aligned"},
        {"a longer sequence is accepted", {"ACG", "ACGT"}, false, 2, true, ""},
        {"an aligned set is accepted", {"AC-T", "A-GT", "ACGT", "ACGA"}, false, 4, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Alignment store = aligned_store(c.rows);
        // Set after the rows are in place, so the first case shows that the flag alone causes the
        // refusal, even with two good sequences present.
        store.store_empty = c.empty;
        ScopedCapture capture;
        // Lengths are measured against sequence 1, and a shorter one is refused by number and
        // name. An accepted store must leave the captured text empty.
        EXPECT_EQ(check_tree_alignment(store, c.fewest), c.ok);
        EXPECT_EQ(capture.text, c.message);
    }
}

}  // namespace
}  // namespace veralin
