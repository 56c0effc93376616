// The phylogenetic tree of an alignment: which outputs are written, their
// order and contents, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "trees/phylo_fixtures.h"
#include "trees/phylogeny.h"

namespace veralin {
namespace {

using phylotest::aligned_store;

// Compared by exact equality in the two-sequence test, so the blank lines and leading spaces count
// as much as the words.
const std::string kDistanceSection = "\n\n DIST   = percentage divergence (/100)"
                                     "\n Length = number of sites used in comparison\n\n";
const std::string kNjHeading =
    "\n\n\t\t\tNeighbor-joining Method\n"
    "\n Saitou, N. and Nei, M. (1987) The Neighbor-joining Method:"
    "\n A New Method for Reconstructing Phylogenetic Trees."
    "\n Mol. Biol. Evol., 4(4), 406-425\n"
    "\n\n This is an UNROOTED tree\n"
    "\n Numbers in parentheses are branch lengths\n\n";

// Holds the text of one run, a string per output; a string stays empty when its output was not
// requested.
struct Written {
    std::string nj, phylip, dist;
};

// Runs the tree builder once, with a sink over each string of the result, and hands over only the
// sinks asked for. A failed EXPECT_TRUE does not stop the function, so callers still get whatever
// text was written.
Written run_tree(Alignment& store, bool nj, bool phylip, bool dist, bool tossgaps = false) {
    Written w;
    TreeSink a(w.nj), b(w.phylip), c(w.dist);
    TreeOutputs outputs;
    if (nj) outputs.nj_report = &a;
    if (phylip) outputs.phylip = &b;
    if (dist) outputs.distances = &c;
    ScopedCapture quiet;
    EXPECT_TRUE(make_phylogenetic_tree(store, tossgaps, outputs));
    return w;
}

// One of four columns differs, so the distance is 1/4 = 0.25. With a single pair, both branches
// are expected to carry the full 0.25000 rather than half each, and the tree text ends without a
// newline.
TEST(PhylogeneticTree, TwoSequencesGiveTheDistanceSectionOneCycleAndTheOneLineTree) {
    Alignment store = aligned_store({"ACGT", "ACGA"});
    Written w = run_tree(store, true, true, true);
    EXPECT_EQ(w.nj, kDistanceSection + "   1 vs.   2  DIST = 0.2500;  length =      4\n" + kNjHeading +
                        "Cycle   1     =  SEQ:   1 (  0.25000) joins  SEQ:   2 (  0.25000)");
    EXPECT_EQ(w.phylip, "(A:0.25000,B:0.25000);");
    EXPECT_EQ(w.dist, "     2\nA           0.000  0.250 \nB           0.250  0.000 ");
}

TEST(PhylogeneticTree, DistanceMatrixHoldsTheDistancesNotTheJoiningsWork) {
    // Neighbour-joining overwrites the matrix it works on; the distance
    // matrix file must show the distances as computed.
    Alignment store = aligned_store({"AAAAAAAAAA", "AAAAAAAAAC", "CCCCCAAAAA", "CCCCCAAACC"});
    // Distances are differing columns over ten: A and B differ in one (0.100), A and C in five
    // (0.500), A and D in seven (0.700).
    Written w = run_tree(store, true, true, true);
    EXPECT_EQ(w.dist,
              "     4"
              "\nA           0.000  0.100  0.500  0.700 "
              "\nB           0.100  0.000  0.600  0.600 "
              "\nC           0.500  0.600  0.000  0.200 "
              "\nD           0.700  0.600  0.200  0.000 ");
    // From four sequences the tree ends in a newline, unlike the two-sequence tree.
    EXPECT_EQ(w.phylip.substr(w.phylip.size() - 3), ");\n");
    // The report: distances first, then the joining.
    const std::size_t section = w.nj.find(" DIST   = percentage divergence");
    const std::size_t joining = w.nj.find("Neighbor-joining Method");
    ASSERT_NE(section, std::string::npos);
    // Both searches must succeed before the comparison: npos is the largest size_t, so a missing
    // joining heading would otherwise pass as coming later.
    ASSERT_NE(joining, std::string::npos);
    EXPECT_LT(section, joining);
    // Four sequences need one ordinary cycle to get down to three groups, which the last cycle
    // joins at a single node.
    EXPECT_NE(w.nj.find("(Last cycle, trichotomy)"), std::string::npos);
}

TEST(PhylogeneticTree, OnlyTheChosenOutputsAreWritten) {
    const std::vector<std::string> rows = {"ACGTAC", "ACGTAA", "TCGAAC", "TCGGAC", "ACTTAC"};
    struct Choice {
        bool nj, phylip, dist;
    };
    Alignment reference_store = aligned_store(rows);
    const Written all = run_tree(reference_store, true, true, true);
    for (const Choice c : std::vector<Choice>{{true, false, false}, {false, true, false}, {false, false, true},
                                              {false, true, true}, {true, false, true}}) {
        // A fresh store per choice keeps one run from influencing the next.
        Alignment store = aligned_store(rows);
        Written w = run_tree(store, c.nj, c.phylip, c.dist);
        EXPECT_EQ(w.nj, c.nj ? all.nj : "");
        EXPECT_EQ(w.phylip, c.phylip ? all.phylip : "");
        EXPECT_EQ(w.dist, c.dist ? all.dist : "");
    }
}

// Only C has a gap, in column 3. A and B differ in one of five columns (0.200); tossing column 3
// for every pair leaves one of four (0.250). A and C stay at 0.000, as their gap is not counted as
// a difference.
TEST(PhylogeneticTree, TossgapsChangesTheDistancesOfPairsWithoutGaps) {
    const std::vector<std::string> rows = {"ACGTA", "ACGTC", "AC-TA"};
    Alignment kept = aligned_store(rows), tossed = aligned_store(rows);
    Written a = run_tree(kept, false, false, true, false);
    Written b = run_tree(tossed, false, false, true, true);
    EXPECT_NE(a.dist.find("A           0.000  0.200  0.000 "), std::string::npos) << a.dist;
    EXPECT_NE(b.dist.find("A           0.000  0.250  0.000 "), std::string::npos) << b.dist;
}

TEST(PhylogeneticTree, RefusedStoresWriteNothing) {
    struct RefusalCase {
        std::vector<std::string> rows;
        bool empty;
        std::string message;
    };
    for (const auto& c : std::vector<RefusalCase>{
             {{"ACGT", "ACGT"}, true, "ERROR: You must load an alignment first"},
             {{"ACGT"}, false, "ERROR: Alignment has only 1 sequences"},
             {{"ACGT", "ACG"}, false,
              "ERROR: Sequence 2 [B] has 3 positions, sequence 1 has 4: the sequences are not aligned"}}) {
        Alignment store = aligned_store(c.rows);
        // Overrides the false set by the fixture, so the first case is refused for this flag alone
        // although its rows are aligned.
        store.store_empty = c.empty;
        std::string nj, phylip, dist;
        TreeSink a(nj), b(phylip), d(dist);
        ScopedCapture capture;
        EXPECT_FALSE(make_phylogenetic_tree(store, false, TreeOutputs{&a, &b, &d}));
        EXPECT_EQ(capture.text, c.message);
        // The joined string is empty only if all three outputs are.
        EXPECT_EQ(nj + phylip + dist, "");
    }
}

}  // namespace
}  // namespace veralin
