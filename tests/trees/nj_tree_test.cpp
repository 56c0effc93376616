// Neighbour-joining, the NJ report, the tree text and the distance matrix text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "support/test_support.h"
#include "trees/nj_tree.h"

namespace veralin {
namespace {

// A store holding only names (items 1..n are sequences 1..n).
Alignment named_store(const std::vector<std::string>& names) {
    // Slot 0 of seq_names is filled with an empty string so that names[0] becomes sequence 1. The
    // width starts at 10 and grows to the longest name, so "a_rather_long_name" gives 18.
    Alignment store;
    store.nseqs = static_cast<int>(names.size());
    store.seq_names.assign(1, "");
    store.seq_names.insert(store.seq_names.end(), names.begin(), names.end());
    store.name_width = 10;
    for (const auto& name : names) store.name_width = std::max(store.name_width, static_cast<int>(name.size()));
    return store;
}

// Fills the upper triangle of a fresh matrix from rows of the upper triangle
// given as a full symmetric table (1-based rows of n values).
DistanceMatrix matrix_of(const std::vector<std::vector<double>>& rows) {
    DistanceMatrix d;
    int n = static_cast<int>(rows.size());
    d.reset(n);
    for (int i = 1; i <= n; ++i) {
        // The table is 0-based and the matrix 1-based, hence the -1 on both indices. Entries of
        // the table on or below its diagonal are not read; they are there to keep the literals
        // readable.
        for (int j = i + 1; j <= n; ++j) d(i, j) = rows[i - 1][j - 1];
    }
    return d;
}

// Starts the names at sequence 1 and returns the text as one string, so that a test can compare
// line breaks too. The tree is taken by non-const reference.
std::string tree_text(NjTree& tree, const Alignment& store, TreeLabels labels = TreeLabels::none,
                      std::vector<int> totals = {}) {
    std::string text;
    TreeSink out(text);
    write_tree_text(tree, out, store, 1, labels, totals);
    return text;
}

// Compared byte for byte. It ends in a blank line, which is why the two-item report continues with
// "Cycle" directly, while reports of three or more items add "\n Cycle" after it.
const std::string kHeading =
    "\n\n\t\t\tNeighbor-joining Method\n"
    "\n Saitou, N. and Nei, M. (1987) The Neighbor-joining Method:"
    "\n A New Method for Reconstructing Phylogenetic Trees."
    "\n Mol. Biol. Evol., 4(4), 406-425\n"
    "\n\n This is an UNROOTED tree\n"
    "\n Numbers in parentheses are branch lengths\n\n";

// With two items both branches show the whole distance of 0.25, not half of it each. The tree text
// has no line break after the comma or the semicolon, unlike that of larger trees.
TEST(NjTree, TwoItemsGiveTheHeadingOneCycleLineAndTheOneLineTree) {
    Alignment store = named_store({"alpha", "beta"});
    DistanceMatrix d = matrix_of({{0, 0.25}, {0.25, 0}});
    std::string report;
    TreeSink sink(report);
    NjTree tree;
    ScopedCapture cap;
    build_nj_tree(d, 2, tree, &sink);
    EXPECT_EQ(report, kHeading + "Cycle   1     =  SEQ:   1 (  0.25000) joins  SEQ:   2 (  0.25000)");
    EXPECT_EQ(tree_text(tree, store), "(alpha:0.25000,beta:0.25000);");
    EXPECT_EQ(cap.text, "");  // no cycle runs, no status line
}

// The first branch is (0.3 + 0.5 - 0.6) / 2 = 0.1, and the others follow as 0.3 - 0.1 = 0.2 and
// 0.5 - 0.1 = 0.4.
TEST(NjTree, ThreeItemsUseTheThreePointFormulaInCycleOne) {
    Alignment store = named_store({"A", "B", "C"});
    DistanceMatrix d = matrix_of({{0, 0.3, 0.5}, {0.3, 0, 0.6}, {0.5, 0.6, 0}});
    std::string report;
    TreeSink sink(report);
    NjTree tree;
    ScopedCapture cap;
    // The last argument, 7, is the count that the status line of the final cycle shows here, in
    // place of the 3 items joined.
    build_nj_tree(d, 3, tree, &sink, 7);
    EXPECT_EQ(report, kHeading +
                          "\n Cycle   1 (Last cycle, trichotomy):\n"
                          "\n\t\t  SEQ:   1 (  0.10000) joins"
                          "\n\t\t  SEQ:   2 (  0.20000) joins"
                          "\n\t\t  SEQ:   3 (  0.40000) \n");
    EXPECT_EQ(cap.text, "Building tree, cycle 1 joined 7 sequences...\n");
    EXPECT_EQ(tree_text(tree, store), "(A:0.10000,\nB:0.20000,\nC:0.40000);\n");
}

TEST(NjTree, FourSequencesAreWrittenAsFiveLines) {
    // Additive tree ((A:0.0625,B:0.0625):0.25,C:0.375,D:0.5); the pairs (A,B)
    // and (C,D) tie exactly and (A,B) is met first.
    Alignment store = named_store({"A", "B", "C", "D"});
    DistanceMatrix d = matrix_of({{0, 0.125, 0.6875, 0.8125},
                                  {0.125, 0, 0.6875, 0.8125},
                                  {0.6875, 0.6875, 0, 0.875},
                                  {0.8125, 0.8125, 0.875, 0}});
    std::string report;
    TreeSink sink(report);
    NjTree tree;
    ScopedCapture cap;
    // After A and B join at 0.0625 each, the node lies 0.6875 from C and 0.8125 from D. The
    // three-point formula gives it (0.6875 + 0.8125 - 0.875) / 2 = 0.3125, less the 0.0625 already
    // drawn below the node, which is the 0.25 in the report.
    build_nj_tree(d, 4, tree, &sink);
    EXPECT_EQ(report, kHeading +
                          "\n Cycle   1     =  SEQ:   1 (  0.06250) joins  SEQ:   2 (  0.06250)\n"
                          "\n Cycle   2 (Last cycle, trichotomy):\n"
                          "\n\t\t Node:   1 (  0.25000) joins"
                          "\n\t\t  SEQ:   3 (  0.37500) joins"
                          "\n\t\t  SEQ:   4 (  0.50000) \n");
    EXPECT_EQ(cap.text,
              "Building tree, cycle 1 joined 2 sequences...\n"
              "Building tree, cycle 2 joined 4 sequences...\n");
    EXPECT_EQ(tree_text(tree, store), "((A:0.06250,\nB:0.06250)\n:0.25000,\nC:0.37500,\nD:0.50000);\n");
}

TEST(NjTree, TiedPairsJoinTheOneWithTheSmallerHigherMember) {
    // Cherries (1,4) and (2,3) have the same criterion; the scan meets (2,3)
    // (higher member 3) before (1,4).  Values are binary fractions so the
    // tie is exact.
    const double a = 0.125, b = 0.25, c = 0.5;
    // With these values both cherries reach a criterion of exactly 1.25 by the formula in
    // reference_nj, while a mixed pair such as (1,2) reaches 1.5. The order of the scan alone
    // decides.
    DistanceMatrix d = matrix_of({{0, a + c + b, a + c + b, a + a},
                                  {a + c + b, 0, b + b, a + c + b},
                                  {a + c + b, b + b, 0, a + c + b},
                                  {a + a, a + c + b, a + c + b, 0}});
    NjTree tree;
    ScopedCapture cap;
    build_nj_tree(d, 4, tree);
    std::vector<int> row1(tree.join_table.row(1).begin() + 1, tree.join_table.row(1).end());
    // Column 0 of a row is unused, so the copies start at begin() + 1. In a cycle row, 1 marks the
    // members of the new cluster, here sequences 2 and 3.
    EXPECT_EQ(row1, (std::vector<int>{0, 1, 1, 0}));
    std::vector<int> last(tree.join_table.row(2).begin() + 1, tree.join_table.row(2).end());
    // The last row holds group numbers instead of marks. The groups are numbered by their lowest
    // sequence: 1 alone is group 1, the cluster of 2 and 3 is group 2, and 4 is group 3.
    EXPECT_EQ(last, (std::vector<int>{1, 2, 2, 3}));
}

// A pair replaces the best one found so far only if its criterion is strictly smaller, so with all
// distances equal the first pair met, (1,2), stays.
TEST(NjTree, EqualCriteriaEverywhereJoinTheFirstPair) {
    DistanceMatrix d = matrix_of({{0, 0.5, 0.5, 0.5, 0.5},
                                  {0.5, 0, 0.5, 0.5, 0.5},
                                  {0.5, 0.5, 0, 0.5, 0.5},
                                  {0.5, 0.5, 0.5, 0, 0.5},
                                  {0.5, 0.5, 0.5, 0.5, 0}});
    NjTree tree;
    ScopedCapture cap;
    build_nj_tree(d, 5, tree);
    std::vector<int> row1(tree.join_table.row(1).begin() + 1, tree.join_table.row(1).end());
    EXPECT_EQ(row1, (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST(NjTree, TinyBranchesBecomeZeroAndLargerNegativeOnesStay) {
    // With the other two distances at 0.1, the first branch is (0.1 + 0.1 - d23) / 2. The two
    // cases lie on either side of the limit: a magnitude below 0.0001 is set to zero, anything
    // larger keeps its sign.
    struct Case {
        double d23;
        const char* first_branch_text;
        const char* report_text;
    };
    const Case cases[] = {
        {0.2001, "A:0.00000,\n", "(  0.00000)"},   // computed as -0.00005
        {0.6, "A:-0.20000,\n", "( -0.20000)"},     // computed as -0.2
    };
    for (const Case& c : cases) {
        Alignment store = named_store({"A", "B", "C"});
        DistanceMatrix d = matrix_of({{0, 0.1, 0.1}, {0.1, 0, c.d23}, {0.1, c.d23, 0}});
        std::string report;
        TreeSink sink(report);
        NjTree tree;
        ScopedCapture cap;
        build_nj_tree(d, 3, tree, &sink);
        // The extra character in the prefix length is the opening bracket of the tree.
        EXPECT_EQ(tree_text(tree, store).substr(0, std::string(c.first_branch_text).size() + 1),
                  std::string("(") + c.first_branch_text)
            << c.d23;
        // The search includes the item number, because a bare "(  0.00000)" could also match the
        // branch of another sequence.
        EXPECT_NE(report.find(std::string(" SEQ:   1 ") + c.report_text), std::string::npos) << report;
    }
}

TEST(NjTree, IdenticalSequencesJoinWithZeroBranchesAndBecomeANode) {
    Alignment store = named_store({"A", "A2", "C", "D"});
    // (1,2) and (3,4) tie exactly; (1,2) is met first.
    DistanceMatrix d = matrix_of({{0, 0, 0.375, 0.5}, {0, 0, 0.375, 0.5}, {0.375, 0.375, 0, 0.25}, {0.5, 0.5, 0.25, 0}});
    std::string report;
    TreeSink sink(report);
    NjTree tree;
    ScopedCapture cap;
    build_nj_tree(d, 4, tree, &sink);
    EXPECT_NE(report.find("Cycle   1     =  SEQ:   1 (  0.00000) joins  SEQ:   2 (  0.00000)"), std::string::npos)
        << report;
    // av of the new node is 0.0000005 > 0, so it is reported as a node and its
    // branch is reduced by that amount.
    EXPECT_NE(report.find("\n\t\t Node:   1 ("), std::string::npos) << report;
    EXPECT_EQ(tree.left_branch[1], 0.0);
    EXPECT_EQ(tree.right_branch[1], 0.0);
    // The 35 characters end after the node's branch, so C and D are not compared. The node's
    // length is (0.375 + 0.5 - 0.25) / 2 = 0.3125 less 0.0000005, which still prints as 0.31250.
    EXPECT_EQ(tree_text(tree, store).substr(0, 35), "((A:0.00000,\nA2:0.00000)\n:0.31250,\n");
}

// Five items joined as ((1,2),3) against (4,5): cycles 1 (1,2), 2 ((1,2),3).
struct FiveItems {
    Alignment store = named_store({"s1", "s2", "s3", "s4", "s5"});
    NjTree tree;
    FiveItems() {
        // Additive tree: ((s1:0.1,s2:0.1):0.1,s3:0.2):0.1 to the centre,
        // s4:0.3, s5:0.4 at the centre.
        std::vector<std::vector<double>> rows = {
            {0, 0.2, 0.4, 0.6, 0.7}, {0.2, 0, 0.4, 0.6, 0.7}, {0.4, 0.4, 0, 0.6, 0.7},
            {0.6, 0.6, 0.6, 0, 0.7}, {0.7, 0.7, 0.7, 0.7, 0}};
        DistanceMatrix d = matrix_of(rows);
        ScopedCapture cap;
        // The first join puts the node 0.1 above s1 and s2. In the second, the node and s3 are 0.4
        // apart with equal sums to the rest, so each side gets 0.2, and the node's side loses the
        // 0.1 already drawn. The last cycle gives 0.3 - 0.2 = 0.1, then 0.3 and 0.4.
        build_nj_tree(d, 5, tree);
    }
};

// Rows 1 and 2 grow by the members of the joined cluster, marked with 1. Row 3 is the trichotomy,
// where the values 1 to 3 name the group of each sequence.
TEST(NjTree, JoinTableRowsHoldClustersAndTheFinalGroups) {
    FiveItems five;
    auto row = [&](int r) {
        return std::vector<int>(five.tree.join_table.row(r).begin() + 1, five.tree.join_table.row(r).end());
    };
    EXPECT_EQ(row(1), (std::vector<int>{1, 1, 0, 0, 0}));
    EXPECT_EQ(row(2), (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(row(3), (std::vector<int>{1, 1, 1, 2, 3}));
}

// In the branch mode a count follows the length in square brackets. In the node mode it stands
// before the colon, and "TRICHOTOMY" is written before the final semicolon.
TEST(NjTree, LabelModesPlaceBootstrapCounts) {
    struct Case {
        TreeLabels labels;
        std::string expected;
    };
    const Case cases[] = {
        {TreeLabels::none,
         "(((s1:0.10000,\ns2:0.10000)\n:0.10000,\ns3:0.20000)\n:0.10000,\ns4:0.30000,\ns5:0.40000);\n"},
        {TreeLabels::branch,
         "(((s1:0.10000,\ns2:0.10000)\n:0.10000[41],\ns3:0.20000)\n:0.10000[7],\ns4:0.30000,\ns5:0.40000);\n"},
        {TreeLabels::node,
         "(((s1:0.10000,\ns2:0.10000)\n41:0.10000,\ns3:0.20000)\n7:0.10000,\ns4:0.30000,\ns5:0.40000)"
         "TRICHOTOMY;\n"},
    };
    for (const Case& c : cases) {
        // Each case builds its own tree, because tree_text takes it by non-const reference and a
        // change made for one label mode would otherwise reach the next.
        FiveItems five;
        // boot_totals[c] counts the split of cycle c.
        EXPECT_EQ(tree_text(five.tree, five.store, c.labels, {0, 41, 7, 0, 0, 0}), c.expected)
            << static_cast<int>(c.labels);
    }
}

TEST(NjTree, ZeroCountsWriteNoLabels) {
    FiveItems five;
    // A count of zero leaves the label out instead of writing "[0]", so the text equals that of
    // TreeLabels::none.
    EXPECT_EQ(tree_text(five.tree, five.store, TreeLabels::branch, {0, 0, 0, 0, 0, 0}),
              "(((s1:0.10000,\ns2:0.10000)\n:0.10000,\ns3:0.20000)\n:0.10000,\ns4:0.30000,\ns5:0.40000);\n");
}

TEST(NjTree, DistanceMatrixOfNineItemsWrapsAfterEightValues) {
    std::vector<std::string> names;
    for (int i = 1; i <= 9; ++i) names.push_back("seq" + std::to_string(i));
    Alignment store = named_store(names);
    DistanceMatrix d;
    d.reset(9);
    for (int i = 1; i <= 9; ++i) {
        // Both triangles are filled, since the writer prints full rows and reads d(i, j) on either
        // side of the diagonal.
        for (int j = 1; j <= 9; ++j) d(i, j) = i == j ? 0.0 : (i + j) / 100.0;
    }
    std::string text;
    TreeSink out(text);
    write_distance_matrix(d, 9, out, store, 1);
    std::string expected = "     9";
    for (int i = 1; i <= 9; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "\n%-10s ", names[static_cast<std::size_t>(i - 1)].c_str());
        expected += buf;
        for (int j = 1; j <= 9; ++j) {
            std::snprintf(buf, sizeof buf, "%6.3f ", d(i, j));
            expected += buf;
            // The line breaks after the eighth value, which leaves the ninth alone on an indented
            // line of its own.
            if (j == 8) expected += "\n          ";
        }
    }
    EXPECT_EQ(text, expected);
    // The expected text is built with loops and format strings, so this literal pins the actual
    // characters of the first line, for instance d(1,2) = (1 + 2) / 100 as " 0.030".
    EXPECT_EQ(text.substr(0, 32), "     9\nseq1        0.000  0.030 ");
    // Line breaks are written in front of each row, not behind it, so the text ends in the blank
    // after the last value.
    EXPECT_NE(text.back(), '\n');
}

TEST(NjTree, DistanceMatrixNamesArePaddedToTheNameWidth) {
    Alignment store = named_store({"a_rather_long_name", "b"});
    DistanceMatrix d;
    d.reset(2);
    d(1, 2) = d(2, 1) = 0.5;
    std::string text;
    TreeSink out(text);
    write_distance_matrix(d, 2, out, store, 1);
    EXPECT_EQ(text, "     2\na_rather_long_name  0.000  0.500 \nb                   0.500  0.000 ");
}

TEST(NjTree, GuideTreeUsesTheRangeNamesAndClosesTheFile) {
    // Sequences 3..5 of the store, their distances at positions 1..3.
    Alignment store = named_store({"x1", "x2", "P", "Q", "R"});
    // The matrix has room for all five sequences, but the tree reads positions 1 to 3, which stand
    // for sequences 3 to 5. The distances are those of the three-item test, so the branches are
    // again 0.1, 0.2 and 0.4.
    store.distance_matrix.reset(5);
    store.distance_matrix(1, 2) = 0.3;
    store.distance_matrix(1, 3) = 0.5;
    store.distance_matrix(2, 3) = 0.6;
    testing::TempDir dir;
    std::FILE* file = std::fopen(dir.file("g.dnd").c_str(), "w");
    ASSERT_NE(file, nullptr);
    ScopedCapture cap;
    write_guide_tree(file, store, 3, 3);  // closes `file`
    // The status line counts up to the last sequence of the range, 5, although three sequences are
    // joined.
    EXPECT_EQ(cap.text, "Building tree, cycle 1 joined 5 sequences...\n");
    // The stream must be closed before this read, or text still in its buffer would be missing
    // from the file.
    EXPECT_EQ(testing::read_file(dir.file("g.dnd")), "(P:0.10000,\nQ:0.20000,\nR:0.40000);\n");
}

// ---------------------------------------------------------------------------
// The joining against a direct transcription of the method: column sums
// over all rows at every cycle, every pair's criterion, the lower triangle
// copied at every cycle.

struct Reference {
    // Row c belongs to cycle c. Rows 1 to n-3 mark cluster members with 1; row n-2 holds the group
    // numbers 1 to 3.
    std::vector<std::vector<int>> join;  // [row][col]
    // Entry c belongs to cycle c up to n-3. The three branches of the last cycle go to left[n-2],
    // left[n-1] and left[n]; right has no values there.
    std::vector<double> left, right;
    std::string report;
};

// Takes its own copy of the distances, because joining overwrites them. It reads the upper
// triangle, 1-based, and needs n of at least 3. The report it returns starts after the heading.
Reference reference_nj(std::vector<std::vector<double>> d, int n) {
    Reference ref;
    ref.join.assign(static_cast<std::size_t>(n - 1), std::vector<int>(static_cast<std::size_t>(n + 1), 0));
    ref.left.assign(static_cast<std::size_t>(n + 1), 0.0);
    ref.right.assign(static_cast<std::size_t>(n + 1), 0.0);
    // Half the distance at which the cluster kept under this index was last joined. Zero means
    // that the item is still a single sequence, so the value serves as the test for sequence or
    // node as well.
    std::vector<double> av(static_cast<std::size_t>(n + 1), 0.0);
    // A joined pair lives on under its lower index a; b is marked here and skipped from then on.
    std::vector<bool> killed(static_cast<std::size_t>(n + 1), false);
    char buf[128];
    auto put = [&](const char* fmt, int item, double v) {
        std::snprintf(buf, sizeof buf, fmt, item, v);
        ref.report += buf;
    };
    for (int i = 1; i <= n; ++i) d[i][i] = 0.0;
    double r = n;
    // Each pass removes one item, so n-3 passes leave the three that the trichotomy needs. With n
    // = 3 the loop does not run.
    for (int c = 1; c <= n - 3; ++c) {
        double total = 0.0;
        for (int i = 1; i <= n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                // The update at the end of a cycle writes the upper triangle only, so the lower
                // one is stale until this copy. The column sums below read both.
                d[j][i] = d[i][j];
                total += d[i][j];
            }
        }
        // Column sums over rows 1..n; the same for every pair of the cycle.
        std::vector<double> column(static_cast<std::size_t>(n + 1), 0.0);
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= n; ++k) column[i] += d[k][i];
        // No criterion below the start value (huge distances): the least
        // one is taken.
        int a = 0, b = 0;
        // The variable best is a copy of the list entry, so lowering it during the first scan does
        // not affect the second. The second scan starts from infinity and runs only if the first
        // chose nothing.
        for (double best : {99999.0, std::numeric_limits<double>::infinity()}) {
        if (a != 0) break;
        // The higher member is the outer loop, so pairs are met as (1,2), (1,3), (2,3), (1,4).
        // Together with the strict comparison this order settles ties.
        for (int j = 2; j <= n; ++j) {
            if (killed[j]) continue;
            for (int i = 1; i < j; ++i) {
                if (killed[i]) continue;
                const double ri = column[i], rj = column[j];
                double dij = d[i][j];
                double m = r - 2.0;
                // A is the sum of the distances from i and j to the other items, B the sum among
                // those others. For the pair (1,2) of the four-sequence test, A = 3.25 - 0.25 = 3,
                // B = 4 - 0.125 - 3 = 0.875 and q = (3 + 0.25 + 1.75) / 4 = 1.25, the total branch
                // length of that tree.
                double A = ri + rj - 2.0 * dij;
                double B = total - dij - A;
                double q = (A + m * dij + 2.0 * B) / (2.0 * m);
                if (q < best) {
                    best = q;
                    a = i;
                    b = j;
                }
            }
        }
        }
        double D = d[a][b];
        double sa = 0.0, sb = 0.0;
        for (int k = 1; k <= n; ++k) {
            sa += d[k][a];
            sb += d[k][b];
        }
        double m = r - 2.0;
        // Mean distance from each member to the other live items. Joined-away items add nothing to
        // the sums, because their rows and columns are zero.
        double ra = (sa - D) / m, rb = (sb - D) / m;
        // The results are compared with exact equality, so the order of these operations matters.
        // Regrouping them can change the last bit of a branch or decide a near tie differently.
        double la = (D + ra - rb) / 2.0;
        double lb = D - la;
        // The length found reaches down to the leaves of a cluster; taking off av leaves the part
        // above its node. The cut to zero has to come after this subtraction.
        la -= av[a];
        lb -= av[b];
        // Read before av[a] is overwritten further down, since from then on a counts as a node.
        bool aseq = av[a] <= 0.0, bseq = av[b] <= 0.0;
        if (std::fabs(la) < 0.0001) la = 0.0;
        if (std::fabs(lb) < 0.0001) lb = 0.0;
        ref.left[c] = la;
        ref.right[c] = lb;
        std::snprintf(buf, sizeof buf, "\n Cycle%4d     = ", c);
        ref.report += buf;
        put(aseq ? " SEQ:%4d (%9.5f) joins " : "Node:%4d (%9.5f) joins ", a, la);
        put(bseq ? " SEQ:%4d (%9.5f)" : "Node:%4d (%9.5f)", b, lb);
        ref.report += "\n";
        for (int item : {a, b}) {
            bool seq = item == a ? aseq : bseq;
            if (seq) {
                ref.join[c][item] = 1;
                continue;
            }
            // Going back from the latest cycle finds the largest cluster that holds the item, and
            // its members are copied. In the five-item tree, cycle 2 copies {1,2} from row 1 and
            // then adds 3.
            for (int u = c - 1; u >= 1; --u) {
                if (ref.join[u][item] == 1) {
                    for (int k = 1; k <= n; ++k) {
                        if (ref.join[u][k] == 1) ref.join[c][k] = 1;
                    }
                    break;
                }
            }
        }
        // Identical sequences have a distance of 0, which would leave av at 0 and make the new
        // node look like a sequence. The small value keeps av positive.
        if (D <= 0.0) D = 0.000001;
        av[a] = D / 2.0;
        r -= 1.0;
        killed[b] = true;
        for (int k = 1; k <= n; ++k) {
            if (killed[k] || k == a) continue;
            // Rows a and b can be read at any k because the matrix was made symmetric at the start
            // of the cycle. The mean goes to the upper triangle, whichever of a and k is smaller.
            double v = (d[a][k] + d[b][k]) / 2.0;
            if (a < k) d[a][k] = v;
            else d[k][a] = v;
        }
        // Must follow the averaging above, which still needs row b. The zeros keep b out of the
        // total and the column sums of later cycles.
        for (int k = 1; k <= n; ++k) d[b][k] = d[k][b] = 0.0;
    }
    // Collected in ascending order, so the pairs used below all lie in the upper triangle. The
    // lower one has not been refreshed since the last join.
    std::vector<int> l;
    for (int k = 1; k <= n; ++k) {
        if (!killed[k]) l.push_back(k);
    }
    double b1 = (d[l[0]][l[1]] + d[l[0]][l[2]] - d[l[1]][l[2]]) / 2.0;
    double b2 = d[l[0]][l[1]] - b1;
    double b3 = d[l[0]][l[2]] - b1;
    // The cluster heights come off after b2 and b3 have been derived, because both need the full
    // length b1.
    double bs[3] = {b1 - av[l[0]], b2 - av[l[1]], b3 - av[l[2]]};
    for (int g = 0; g < 3; ++g) {
        if (std::fabs(bs[g]) < 0.0001) bs[g] = 0.0;
        ref.left[n - 2 + g] = bs[g];
    }
    std::snprintf(buf, sizeof buf, "\n Cycle%4d (Last cycle, trichotomy):\n", n - 2);
    ref.report += buf;
    for (int g = 1; g <= 3; ++g) {
        int item = l[g - 1];
        if (av[item] > 0.0) {
            put("\n\t\t Node:%4d (%9.5f) ", item, bs[g - 1]);
            // A node passes its group number to all members of its latest cluster, while a single
            // sequence marks just itself.
            for (int u = n - 3; u >= 1; --u) {
                if (ref.join[u][item] == 1) {
                    for (int k = 1; k <= n; ++k) {
                        if (ref.join[u][k] == 1) ref.join[n - 2][k] = g;
                    }
                    break;
                }
            }
        } else {
            put("\n\t\t  SEQ:%4d (%9.5f) ", item, bs[g - 1]);
            ref.join[n - 2][item] = g;
        }
        if (g < 3) ref.report += "joins";
    }
    ref.report += "\n";
    return ref;
}

TEST(NjTree, JoiningMatchesTheDirectMethodExactly) {
    std::mt19937 rng(20240607);
    for (int trial = 0; trial < 60; ++trial) {
        // Sizes run from 3, where no pair is searched, up to 30.
        const int n = 3 + trial % 28;
        // Every third matrix draws from a few values, so that ties abound.
        const bool coarse = trial % 3 == 0;
        std::uniform_real_distribution<double> fine(0.0, 1.0);
        std::uniform_int_distribution<int> few(0, 4);
        std::vector<std::vector<double>> full(static_cast<std::size_t>(n + 1),
                                              std::vector<double>(static_cast<std::size_t>(n + 1), 0.0));
        DistanceMatrix d;
        d.reset(n);
        for (int i = 1; i <= n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                double v = coarse ? few(rng) * 0.125 : fine(rng);
                full[i][j] = v;
                d(i, j) = v;
                // Junk in the lower triangle must not matter.
                d(j, i) = 5.0;
                full[j][i] = 5.0;
            }
        }
        Reference ref = reference_nj(full, n);
        std::string report;
        TreeSink sink(report);
        NjTree tree;
        ScopedCapture cap;
        build_nj_tree(d, n, tree, &sink);
        ASSERT_EQ(report, kHeading + ref.report) << "trial " << trial;
        for (int c = 1; c <= n - 2; ++c) {
            for (int k = 1; k <= n; ++k) {
                ASSERT_EQ(tree.join_table(c, k), ref.join[c][k]) << "trial " << trial << " row " << c;
            }
        }
        // The left branches are checked up to n because the last three belong to the trichotomy.
        // The right ones end with cycle n-3.
        for (int c = 1; c <= n; ++c) ASSERT_EQ(tree.left_branch[c], ref.left[c]) << "trial " << trial;
        for (int c = 1; c <= n - 3; ++c) ASSERT_EQ(tree.right_branch[c], ref.right[c]) << "trial " << trial;
    }
}

TEST(NjTree, LargerJoiningsMatchTheDirectMethodExactly) {
    // Sizes over several blocks of the pair search, on distances of every
    // kind it meets: uniform noise, a tree with noise (pairs close to each
    // other), whole groups of identical sequences (exact ties in every
    // cycle), a few values only, negative distances, and distances so large
    // that no criterion is below the start value.
    enum class Kind { uniform, tree, duplicates, few, negative, huge };
    struct Case { const char* name; Kind kind; int n; };
    const std::vector<Case> cases = {
        {"uniform", Kind::uniform, 97},   {"tree", Kind::tree, 120},         {"duplicates", Kind::duplicates, 70},
        {"few values", Kind::few, 66},    {"negative", Kind::negative, 65}, {"huge", Kind::huge, 40},
        {"tree small", Kind::tree, 33},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const int n = tc.n;
        std::mt19937 rng(static_cast<unsigned>(n) * 7919u);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Leaves of a random tree: each item hangs below an earlier one.
        std::vector<int> parent(static_cast<std::size_t>(n + 1), 0);
        std::vector<double> depth(static_cast<std::size_t>(n + 1), 0.0);
        // A parent has a smaller index than its child, so its depth is already known here, and
        // each walk upwards ends at item 1.
        for (int i = 2; i <= n; ++i) {
            parent[i] = 1 + static_cast<int>(rng() % static_cast<unsigned>(i - 1));
            depth[i] = depth[parent[i]] + 0.05 + 0.2 * unit(rng);
        }
        // Lifts whichever item has the larger index until both meet at their common ancestor,
        // adding up the edges passed.
        auto tree_distance = [&](int i, int j) {
            double total = 0.0;
            while (i != j) {
                if (i > j) { total += depth[i] - depth[parent[i]]; i = parent[i]; }
                else { total += depth[j] - depth[parent[j]]; j = parent[j]; }
            }
            return total;
        };
        std::vector<int> group(static_cast<std::size_t>(n + 1));
        // At most nine groups for 70 items, so many pairs are at distance 0. Different groups are
        // 0.35 to 0.7 apart.
        for (int i = 1; i <= n; ++i) group[i] = static_cast<int>(rng() % 9);
        std::vector<std::vector<double>> full(static_cast<std::size_t>(n + 1),
                                              std::vector<double>(static_cast<std::size_t>(n + 1), 0.0));
        DistanceMatrix d;
        d.reset(n);
        for (int i = 1; i <= n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                double v = 0.0;
                switch (tc.kind) {
                case Kind::uniform: v = unit(rng); break;
                case Kind::tree: v = tree_distance(i, j) + 0.01 * unit(rng); break;
                case Kind::duplicates: v = group[i] == group[j] ? 0.0 : 0.3 + 0.05 * std::abs(group[i] - group[j]); break;
                case Kind::few: v = static_cast<double>(rng() % 3) * 0.25; break;
                case Kind::negative: v = unit(rng) - 0.3; break;
                case Kind::huge: v = 1e6 * (1.0 + unit(rng)); break;
                }
                full[i][j] = d(i, j) = v;
            }
        }
        Reference ref = reference_nj(full, n);
        std::string report;
        TreeSink sink(report);
        NjTree tree;
        ScopedCapture cap;
        build_nj_tree(d, n, tree, &sink);
        ASSERT_EQ(report, kHeading + ref.report);
        for (int c = 1; c <= n - 2; ++c)
            for (int k = 1; k <= n; ++k) ASSERT_EQ(tree.join_table(c, k), ref.join[c][k]) << "row " << c;
        for (int c = 1; c <= n; ++c) ASSERT_EQ(tree.left_branch[c], ref.left[c]) << c;
        for (int c = 1; c <= n - 3; ++c) ASSERT_EQ(tree.right_branch[c], ref.right[c]) << c;
    }
}

TEST(NjTree, JoiningTouchesOnlyPositionsOneToN) {
    // A tree over positions 1..12 of a matrix that reaches 30 (the guide tree
    // of a second profile): every other cell keeps its value.
    const int n = 12, last = 30;
    DistanceMatrix d;
    d.reset(last);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i <= last; ++i) {
        // Each cell gets a value of its own, so a value moved from one cell to another shows up as
        // well as an overwritten one.
        for (int j = 0; j <= last; ++j) d(i, j) = 1000.0 + i * 100 + j;
    }
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) d(i, j) = u(rng);
    }
    NjTree tree;
    ScopedCapture cap;
    build_nj_tree(d, n, tree);
    for (int i = 0; i <= last; ++i) {
        for (int j = 0; j <= last; ++j) {
            // Cells inside the block may change, since joining can use them as working space.
            if (i >= 1 && i <= n && j >= 1 && j <= n) continue;
            ASSERT_EQ(d(i, j), 1000.0 + i * 100 + j) << i << "," << j;
        }
    }
}

TEST(NjTree, HugeDistancesStillJoinAPair) {
    // Every criterion is above the start value; a pair must still be chosen.
    DistanceMatrix d;
    d.reset(5);
    // These are the distances of a star whose branch to item i is i million, so every pair ties at
    // 15 million. The scan takes (1,2) and then adds 3 to that cluster, which gives the 2 and 3
    // members checked below.
    for (int i = 1; i <= 5; ++i) {
        for (int j = i + 1; j <= 5; ++j) d(i, j) = 1.0e6 * (i + j);
    }
    NjTree tree;
    ScopedCapture cap;
    build_nj_tree(d, 5, tree);
    for (int c = 1; c <= 2; ++c) {
        int members = 0;
        for (int k = 1; k <= 5; ++k) members += tree.join_table(c, k);
        EXPECT_EQ(members, c + 1);
    }
    Alignment store = named_store({"a", "b", "c", "d", "e"});
    std::string text = tree_text(tree, store);
    for (const char* name : {"a", "b", "c", "d", "e"}) EXPECT_NE(text.find(name), std::string::npos) << text;
}

}  // namespace
}  // namespace veralin
