// The pairwise stage through the real binary: a guide tree run gives the same
// standard output and tree file with one worker thread as with many, for the
// full and the k-tuple method, with the default and a bundled matrix.
#include <gtest/gtest.h>

#include <cstdio>

#include "pairwise_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;

TEST(PairwiseBinary, ThreadCountChangesNothing) {
    TempDir dir;
    // 30 sequences: 435 pairs, uneven lengths so they finish out of order.
    auto family = random_family(30, 120, 5, 0.3);
    std::string fasta;
    for (std::size_t s = 0; s < family.size(); ++s) {
        std::string seq = s % 5 == 0 ? family[s].substr(0, family[s].size() / 2) : family[s];
        fasta += ">member" + std::to_string(s + 1) + "\n" + seq + "\n";
    }
    write_file(dir.file("Family.fa"), fasta);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* line;  // a line the run must show
    };
    const std::vector<Case> cases = {
        {"full_identity", {}, "Sequences (   1:   2) %id:  "},
        {"full_blosum62", {"/pwmatrix=BLOSUM62"}, "Sequences (  29:  30) %id:  "},
        {"ktuple", {"/quicktree"}, "Sequences (29:30) "},
        {"ktuple2", {"/quicktree", "/ktuple=2"}, "Sequences (1:2) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult runs[2];
        std::string trees[2];
        const char* threads[2] = {"VERALIN_THREADS=1", "VERALIN_THREADS=9"};
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> args = {"Family.fa", "/newtree=Family.dnd"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back("/batch");
            runs[k] = run_veralin(args, dir.path(), {threads[k]});
            trees[k] = read_file(dir.file("Family.dnd"));
            std::remove(dir.file("Family.dnd").c_str());
        }
        ASSERT_EQ(runs[0].status, 0) << runs[0].out;
        EXPECT_NE(runs[0].out.find(c.line), std::string::npos) << runs[0].out;
        EXPECT_FALSE(trees[0].empty());
        EXPECT_EQ(runs[1].status, 0);
        EXPECT_EQ(runs[1].out, runs[0].out);
        EXPECT_EQ(trees[1], trees[0]);
    }
}

}  // namespace
}  // namespace veralin
