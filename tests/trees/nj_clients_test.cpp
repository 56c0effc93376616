// Neighbour-joining trees and distance matrix files read by independent
// programs: PHYLIP's `neighbor` builds its own tree from our distance matrix
// file, and Biopython's Newick parser reads our tree text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "support/test_support.h"
#include "trees/nj_tree.h"

namespace veralin {
namespace {

using testing::TempDir;

// Builds neighbour-joining trees from generated distances and checks that other programs see the
// same trees. Trees are compared as maps from one side of an edge to its length, so the order of
// children and the place of the root in the text do not matter. One such map comes from the NjTree
// arrays and others from Newick text run through a Python script, and they are then matched edge
// by edge within a tolerance. Two sequences are the exception, where the parsed leaves are
// compared as plain text. Tests skip themselves when the outside programs are missing.
const char* const kPython = "/usr/bin/python3";

// Prints every edge of a Newick tree as "leaves on the side without the
// alphabetically first leaf<TAB>length", sorted.
const char* const kSplits = R"(
import sys
from Bio import Phylo
tree = Phylo.read(sys.argv[1], "newick")
names = sorted(t.name for t in tree.get_terminals())
everyone = frozenset(names)
rows = []
for clade in tree.find_clades():
    if clade is tree.root:
        continue
    side = frozenset(t.name for t in clade.get_terminals())
    if names[0] in side:
        side = everyone - side
    rows.append((",".join(sorted(side)), clade.branch_length))
for side, length in sorted(rows):
    print("%s\t%.6f" % (side, length))
)";

using Splits = std::map<std::string, double>;

// A line "Taxon2,Taxon3<TAB>0.125000" becomes the key "Taxon2,Taxon3" with 0.125. Lines without a
// tab are passed over, and a key that comes twice keeps its last length.
Splits parse_splits(const std::string& text) {
    Splits splits;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        splits[line.substr(0, tab)] = std::stod(line.substr(tab + 1));
    }
    return splits;
}

bool have_python() {
    return testing::file_exists(kPython) &&
           testing::run_program(kPython, {"-c", "import Bio.Phylo"}).status == 0;
}

Splits splits_of_file(const TempDir& dir, const std::string& tree_file) {
    testing::write_file(dir.file("splits.py"), kSplits);
    auto r = testing::run_program(kPython, {dir.file("splits.py"), tree_file});
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    // After a failed run the parsing still goes on with whatever was printed.
    EXPECT_EQ(r.status, 0) << r.err;
    return parse_splits(r.out);
}

// The edges of an NjTree with their lengths, read from the join table (before
// the tree text is written, which clears it): cluster c's edge is the branch
// of the cycle that joins it later, or of its final group.
Splits splits_of_tree(const NjTree& tree, const std::vector<std::string>& names) {
    const int n = tree.n;
    // Entry 0 of names only pads the list so that sequences count from 1, and must stay out of the
    // sort. The byte order used here has to pick the same first name as Python's sorted() does in
    // the script, or the keys would describe opposite sides.
    std::vector<std::string> sorted_names(names.begin() + 1, names.end());
    std::sort(sorted_names.begin(), sorted_names.end());
    // Names an edge by the side without the first name, as the script does. With Taxon1 to Taxon8,
    // members {3,4} give "Taxon3,Taxon4", while {1,2} contain the first name and give the other
    // six.
    auto key = [&](std::vector<int> members) {
        std::set<std::string> side;
        bool has_first = false;
        for (int k : members) has_first |= names[static_cast<std::size_t>(k)] == sorted_names[0];
        for (int k = 1; k <= n; ++k) {
            bool in = std::find(members.begin(), members.end(), k) != members.end();
            if (in != has_first) side.insert(names[static_cast<std::size_t>(k)]);
        }
        std::string text;
        for (const auto& s : side) text += (text.empty() ? "" : ",") + s;
        return text;
    };
    // Members come out in ascending order, so front() is the lowest one, which add relies on.
    auto members_of = [&](int row) {
        std::vector<int> m;
        for (int k = 1; k <= n; ++k) {
            if (tree.join_table(row, k) == 1) m.push_back(k);
        }
        return m;
    };
    // The cluster joined at cycle c' that holds a (a sequence or an earlier
    // cluster): the branch is left for the side with the lower first member.
    Splits splits;
    // The search starts after the cycle that formed the cluster, since that row holds the cluster
    // itself. Clusters merge whole, so the first later row containing the lowest member is the
    // join that takes in all of it.
    auto add = [&](std::vector<int> members, int formed) {
        int low = members.front();
        for (int c = formed + 1; c <= n - 3; ++c) {
            if (tree.join_table(c, low) != 1) continue;
            std::vector<int> joined = members_of(c);
            // Lowest member of the partner cluster. If the joined row is {2,5,7} and the cluster
            // is {5}, this is 2, so {5} takes the right branch and {2,7} the left.
            int other_low = 0;
            for (int k : joined) {
                if (std::find(members.begin(), members.end(), k) == members.end()) {
                    other_low = k;
                    break;
                }
            }
            splits[key(members)] = low < other_low ? tree.left_branch[c] : tree.right_branch[c];
            return;
        }
        // Reached by clusters that no cycle joined. Row n-2 holds a group number instead of a 0/1
        // mark, and the final branches follow those of the cycles: for n=8, group 2 reads
        // left_branch[7].
        splits[key(members)] = tree.left_branch[n - 3 + tree.join_table(n - 2, low)];
    };
    for (int k = 1; k <= n; ++k) add({k}, 0);
    for (int c = 1; c <= n - 3; ++c) add(members_of(c), c);
    return splits;
}

// Distances of a random tree with uneven branches plus noise, on the three
// decimals the distance matrix file keeps, all different.
std::vector<std::vector<double>> tree_like_distances(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> place(0.0, 1.0);
    std::vector<std::vector<double>> d(static_cast<std::size_t>(n + 1), std::vector<double>(static_cast<std::size_t>(n + 1), 0.0));
    std::vector<double> x(static_cast<std::size_t>(n + 1)), y(static_cast<std::size_t>(n + 1));
    for (int i = 1; i <= n; ++i) {
        x[i] = place(rng);
        y[i] = place(rng);
    }
    std::set<int> used;
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            // Half the city-block distance of two points in the unit square, scaled to 100..700
            // thousandths. Differences of 0.5 and 0.3 give 240 + 100 = 340 before noise.
            int thousandths = static_cast<int>(std::round(600.0 * (std::fabs(x[i] - x[j]) + std::fabs(y[i] - y[j])) / 2.0)) + 100;
            // Noise adds up over the retries, so the value wanders until it is free and within
            // 1..999. There must be fewer pairs than values: n=45 needs 990, but n=46 needs 1035
            // and would never finish.
            do thousandths += noise(rng); while (used.count(thousandths) || thousandths < 1 || thousandths > 999);
            used.insert(thousandths);
            d[i][j] = d[j][i] = thousandths / 1000.0;
        }
    }
    return d;
}

// Expects names with an unused entry 0, hence the size minus one. The name width is at least 10
// and grows to the longest name.
Alignment store_with(const std::vector<std::string>& names) {
    Alignment store;
    store.nseqs = static_cast<int>(names.size()) - 1;
    store.seq_names = names;
    store.name_width = 10;
    for (const auto& s : names) store.name_width = std::max(store.name_width, static_cast<int>(s.size()));
    store.distance_matrix.reset(store.nseqs);
    return store;
}

// Equal sizes plus every key of ours being found means that both maps hold the same edges. A
// failed ASSERT leaves only this function, so the calling test carries on.
void expect_same_tree(const Splits& ours, const Splits& theirs, double tolerance, const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (const auto& [side, length] : ours) {
        auto it = theirs.find(side);
        ASSERT_NE(it, theirs.end()) << what << ": split {" << side << "} missing";
        EXPECT_NEAR(length, it->second, tolerance) << what << ": split {" << side << "}";
    }
}

TEST(NjClients, PhylipNeighborBuildsTheSameTreeFromOurDistanceMatrixFile) {
    if (!testing::program_available("phylip") || !have_python()) GTEST_SKIP() << "phylip or Biopython missing";
    std::mt19937 rng(31);
    for (int n : {8, 10, 12}) {
        std::vector<std::string> names{""};
        for (int i = 1; i <= n; ++i) names.push_back("Taxon" + std::to_string(i));
        Alignment store = store_with(names);
        auto d = tree_like_distances(rng, n);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) store.distance_matrix(i, j) = d[i][j];
        }
        TempDir dir;
        std::string matrix_text;
        TreeSink matrix_out(matrix_text);
        write_distance_matrix(store.distance_matrix, n, matrix_out, store, 1);
        // PHYLIP looks for its input under the name "infile" in the working directory.
        testing::write_file(dir.file("infile"), matrix_text + "\n");

        NjTree tree;
        {
            ScopedCapture quiet;
            build_nj_tree(store.distance_matrix, n, tree);
        }
        Splits expected = splits_of_tree(tree, names);
        std::string text;
        TreeSink out(text);
        write_tree_text(tree, out, store, 1);
        testing::write_file(dir.file("ours.ph"), text);

        // "Y" accepts the default settings in the menu of neighbor, which include
        // neighbour-joining. The directory is new for each n, so no output of an earlier pass is
        // there to raise a further question.
        auto run = testing::run_program("phylip", {"neighbor"}, dir.path(), {}, "Y\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_TRUE(testing::file_exists(dir.file("outtree"))) << run.out;

        Splits ours = splits_of_file(dir, dir.file("ours.ph"));
        Splits theirs = splits_of_file(dir, dir.file("outtree"));
        // Rounding to five decimals moves a length by at most 0.000005, and the tolerance adds a
        // little for floating point. The script prints six decimals, so it loses nothing more.
        expect_same_tree(expected, ours, 5.1e-6, "our tree text, n=" + std::to_string(n));
        // Both write five decimals; ours writes lengths below 0.0001 as 0.
        expect_same_tree(ours, theirs, 1.1e-4, "neighbor against ours, n=" + std::to_string(n));
        // An unrooted tree with three branches at each inner node has 2n-3 edges, 13 for n=8.
        // Edges with equal keys would merge in the map and show up here, even if both programs
        // agreed.
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(2 * n - 3));
    }
}

TEST(NjClients, BiopythonReadsNamesAndLengthsOfOurTreeText) {
    if (!have_python()) GTEST_SKIP() << "Biopython missing";
    std::mt19937 rng(8);
    // Mixes lengths from 1 to 30 characters with case, dots, a hyphen and underscores. Capitals
    // sort first, so the edge of "Homo_sapiens_sequence_number1" is keyed by the seven other
    // names.
    const std::vector<std::string> names{"",
                                         "Homo_sapiens_sequence_number1",
                                         "x",
                                         "MixedCase_07",
                                         "a_name_of_exactly_thirty_chars",
                                         "seq.with.dots",
                                         "s-6",
                                         "UPPER",
                                         "last"};
    const int n = static_cast<int>(names.size()) - 1;
    Alignment store = store_with(names);
    auto d = tree_like_distances(rng, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) store.distance_matrix(i, j) = d[i][j];
    }
    NjTree tree;
    {
        ScopedCapture quiet;
        build_nj_tree(store.distance_matrix, n, tree);
    }
    Splits expected = splits_of_tree(tree, names);
    TempDir dir;
    std::string text;
    TreeSink out(text);
    write_tree_text(tree, out, store, 1);
    testing::write_file(dir.file("t.ph"), text);
    Splits read = splits_of_file(dir, dir.file("t.ph"));
    // Every name and every length as the tree holds them.
    expect_same_tree(expected, read, 5.1e-6, "Biopython");
}

// Split maps do not suit two sequences: both leaves would get the key "second" and merge into one
// entry. The leaves are therefore printed and compared directly, including their order.
TEST(NjClients, BiopythonReadsTheTwoSequenceForm) {
    if (!have_python()) GTEST_SKIP() << "Biopython missing";
    Alignment store = store_with({"", "first", "second"});
    store.distance_matrix(1, 2) = 0.375;
    NjTree tree;
    build_nj_tree(store.distance_matrix, 2, tree);
    TempDir dir;
    std::string text;
    TreeSink out(text);
    write_tree_text(tree, out, store, 1);
    testing::write_file(dir.file("t.ph"), text);
    testing::write_file(dir.file("read.py"),
                        "import sys\nfrom Bio import Phylo\n"
                        "t = Phylo.read(sys.argv[1], 'newick')\n"
                        "print(' '.join('%s:%.5f' % (c.name, c.branch_length) for c in t.get_terminals()))\n");
    auto r = testing::run_program(kPython, {dir.file("read.py"), dir.file("t.ph")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both leaves carry the whole distance of 0.375, not half of it each.
    EXPECT_EQ(r.out, "first:0.37500 second:0.37500\n");
}

}  // namespace
}  // namespace veralin
