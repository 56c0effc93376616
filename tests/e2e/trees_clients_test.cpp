// Tree outputs of the real binary read by independent programs: PHYLIP's
// `neighbor` builds a tree from our distance matrix file and `consense`
// reads our tree file; Biopython reads our trees and the bootstrap labels,
// which must agree with the diagram of the bootstrap report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::run_program;
using testing::run_veralin;
using testing::TempDir;
using testing::write_file;

const char* const kPython = "/usr/bin/python3";

// Prints every inner edge of a Newick tree as "leaves on the side without
// the alphabetically first leaf<TAB>label<TAB>length", one per line; the
// label is the bracketed comment or the node's number, "-" when there is none.
const char* const kEdges = R"(
import sys
from Bio import Phylo
tree = Phylo.read(sys.argv[1], "newick")
names = sorted(t.name for t in tree.get_terminals())
everyone = frozenset(names)
for clade in tree.find_clades():
    if clade is tree.root or clade.is_terminal():
        continue
    side = frozenset(t.name for t in clade.get_terminals())
    if names[0] in side:
        side = everyone - side
    label = "-"
    if clade.comment:
        label = clade.comment.strip("[]")
    elif clade.confidence is not None:
        label = "%d" % clade.confidence
    print("%s\t%s\t%.5f" % (",".join(sorted(side)), label, clade.branch_length or 0.0))
)";

struct Edge {
    std::string label;
    double length = 0.0;
};
using Edges = std::map<std::string, Edge>;  // by split

bool have_python() {
    return file_exists(kPython) && run_program(kPython, {"-c", "import Bio.Phylo"}).status == 0;
}

Edges edges_of(const TempDir& dir, const std::string& tree_file) {
    write_file(dir.file("edges.py"), kEdges);
    auto r = run_program(kPython, {dir.file("edges.py"), dir.file(tree_file)});
    EXPECT_EQ(r.status, 0) << r.err;
    Edges edges;
    std::istringstream in(r.out);
    std::string side, label, length;
    while (std::getline(in, side, '\t') && std::getline(in, label, '\t') && std::getline(in, length))
        edges[side] = Edge{label, std::stod(length)};
    return edges;
}

std::set<std::string> splits_of(const Edges& edges) {
    std::set<std::string> splits;
    for (const auto& [side, edge] : edges) splits.insert(side);
    return splits;
}

// An aligned family of `count` members named taxon01.. in Pearson format,
// grown along a balanced tree so that its groups are clear.
std::vector<std::string> write_family(const std::string& path, int count, int length, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string amino = "ACDEFGHIKLMNPQRSTVWY";
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto mutate = [&](std::string s, double rate) {
        for (char& c : s)
            if (u(rng) < rate) c = amino[rng() % amino.size()];
        return s;
    };
    std::vector<std::string> rows = {std::string()};
    for (int c = 0; c < length; ++c) rows[0] += amino[rng() % amino.size()];
    while (static_cast<int>(rows.size()) < count) {
        std::vector<std::string> next;
        for (const auto& r : rows) {
            next.push_back(mutate(r, 0.12));
            next.push_back(mutate(r, 0.12));
        }
        rows = next;
    }
    rows.resize(static_cast<std::size_t>(count));
    std::vector<std::string> names;
    std::string text;
    for (int s = 0; s < count; ++s) {
        std::string row = mutate(rows[static_cast<std::size_t>(s)], 0.05);
        for (char& c : row)
            if (u(rng) < 0.02) c = '-';
        char name[16];
        std::snprintf(name, sizeof name, "taxon%02d", s + 1);
        names.push_back(name);
        text += std::string(">") + name + "\n" + row + "\n";
    }
    write_file(path, text);
    return names;
}

// The counts of the bootstrap report's diagram, by split: each row shows
// the group of the cycle as dots over the sequences in input order.
std::map<std::string, std::string> diagram_counts(const std::string& report, const std::vector<std::string>& names) {
    std::map<std::string, std::string> counts;
    const std::string heading = "Numbers show occurences in bootstrap samples.";
    const std::size_t start = report.find(heading);
    if (start == std::string::npos) return counts;
    std::istringstream in(report.substr(start + heading.size()));
    std::string line;
    std::set<std::string> sorted(names.begin(), names.end());
    while (std::getline(in, line)) {
        if (line.size() < names.size() || line.find_first_not_of("*.") < names.size()) continue;
        std::set<std::string> side;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (line[k] == '.') side.insert(names[k]);
        if (side.count(*sorted.begin())) {
            std::set<std::string> other;
            for (const auto& n : names)
                if (!side.count(n)) other.insert(n);
            side = other;
        }
        std::string key;
        for (const auto& n : side) key += (key.empty() ? "" : ",") + n;
        std::istringstream rest(line.substr(names.size()));
        std::string count;
        if (rest >> count) counts[key] = count;
    }
    return counts;
}

bool have_phylip() { return testing::program_available("phylip"); }

TEST(TreesClients, PhylipNeighborBuildsOurTreeFromOurDistanceMatrix) {
    if (!have_phylip() || !have_python()) GTEST_SKIP() << "phylip or Biopython missing";
    for (int count : {6, 11, 16}) {
        SCOPED_TRACE(count);
        TempDir dir;
        write_family(dir.file("fam.fasta"), count, 240, static_cast<unsigned>(count));
        auto r = run_veralin({"fam.fasta", "/batch", "/tree", "/outputtree=dist"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        write_file(dir.file("infile"), read_file(dir.file("fam.dst")) + "\n");
        auto nb = run_program("phylip", {"neighbor"}, dir.path(), {}, "Y\n");
        ASSERT_EQ(nb.status, 0) << nb.out << nb.err;
        const Edges ours = edges_of(dir, "fam.ph");
        const Edges theirs = edges_of(dir, "outtree");
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(count - 3));
        ASSERT_EQ(splits_of(ours), splits_of(theirs));
        // The matrix file keeps three decimals of each distance.
        for (const auto& [side, edge] : ours) EXPECT_NEAR(edge.length, theirs.at(side).length, 2e-3) << side;
    }
}

TEST(TreesClients, PhylipConsenseReadsOurTree) {
    if (!have_phylip() || !have_python()) GTEST_SKIP() << "phylip or Biopython missing";
    TempDir dir;
    write_family(dir.file("fam.fasta"), 9, 200, 4);
    auto r = run_veralin({"fam.fasta", "/batch", "/tree"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    write_file(dir.file("intree"), read_file(dir.file("fam.ph")));
    auto cs = run_program("phylip", {"consense"}, dir.path(), {}, "Y\n");
    ASSERT_EQ(cs.status, 0) << cs.out << cs.err;
    ASSERT_TRUE(file_exists(dir.file("outtree"))) << cs.out;
    // The consensus of one tree is that tree; consense roots it, which adds
    // one edge.
    std::set<std::string> ours = splits_of(edges_of(dir, "fam.ph"));
    std::set<std::string> theirs = splits_of(edges_of(dir, "outtree"));
    for (const auto& s : ours) EXPECT_TRUE(theirs.count(s)) << s;
    EXPECT_LE(theirs.size(), ours.size() + 1);
}

TEST(TreesClients, BiopythonFindsTheBootstrapLabelsOfTheReport) {
    if (!have_python()) GTEST_SKIP() << "Biopython missing";
    for (const char* labels : {"branch", "node"}) {
        SCOPED_TRACE(labels);
        TempDir dir;
        const auto names = write_family(dir.file("fam.fasta"), 12, 160, 21);
        auto r = run_veralin({"fam.fasta", "/batch", "/bootstrap=100", "/outputtree=nj",
                              std::string("/bootlabels=") + labels},
                             dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        const auto expected = diagram_counts(read_file(dir.file("fam.njb")), names);
        ASSERT_FALSE(expected.empty());
        std::map<std::string, std::string> found;
        for (const auto& [side, edge] : edges_of(dir, "fam.phb"))
            if (edge.label != "-") found[side] = edge.label;
        EXPECT_EQ(found, expected);
        EXPECT_NE(std::find_if(found.begin(), found.end(), [](const auto& e) { return e.second == "100"; }),
                  found.end());
        // The same tree as the plain one, labels aside.
        auto plain = run_veralin({"fam.fasta", "/batch", "/tree"}, dir.path());
        ASSERT_EQ(plain.status, 0) << plain.out;
        EXPECT_EQ(splits_of(edges_of(dir, "fam.ph")), splits_of(edges_of(dir, "fam.phb")));
    }
}

}  // namespace
}  // namespace veralin
