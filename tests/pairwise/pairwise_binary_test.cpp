// The pairwise stage through the real binary: a guide tree run gives the same
// standard output and tree file with one worker thread as with many, for the
// full and the k-tuple method, with the default and a bundled matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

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

// The "Score:" of every pair is the best local alignment score with affine
// gaps (in hundredths); Biopython's aligner, given the same scores and
// penalties, must find the same best score.
TEST(PairwiseBinary, LocalScoresAgreeWithBiopython) {
    const std::string python = "/usr/bin/python3";
    if (!file_exists(python) || run_program(python, {"-c", "import Bio.Align"}).status != 0)
        GTEST_SKIP() << "Biopython is not installed";
    TempDir dir;
    auto family = random_family(8, 70, 21, 0.45);
    family[3] = family[3].substr(10, 40);
    std::string fasta;
    for (std::size_t s = 0; s < family.size(); ++s) fasta += ">s" + std::to_string(s + 1) + "\n" + family[s] + "\n";
    write_file(dir.file("fam.fa"), fasta);
    RunResult r = run_veralin({"fam.fa", "/newtree=fam.dnd", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;

    // Identity matrix: 1000 for identical residues, 0 otherwise; a gap of k
    // costs go + k*ge with go = trunc((ln m + 1) x 200) for the shorter length
    // m and ge = 10 (the default pairwise penalties).
    write_file(dir.file("score.py"),
               "import math, re, sys\n"
               "from Bio import Align, SeqIO\n"
               "seqs = [str(r.seq) for r in SeqIO.parse(sys.argv[1], 'fasta')]\n"
               "for i in range(len(seqs)):\n"
               "    for j in range(i + 1, len(seqs)):\n"
               "        a = Align.PairwiseAligner()\n"
               "        a.mode = 'local'\n"
               "        a.match_score, a.mismatch_score = 1000, 0\n"
               "        go = int((math.log(min(len(seqs[i]), len(seqs[j]))) + 1.0) * 2 * 100)\n"
               "        a.open_gap_score, a.extend_gap_score = -(go + 10), -10\n"
               "        print('%d:%d %d' % (i + 1, j + 1, int(a.score(seqs[i], seqs[j])) // 100))\n");
    RunResult py = run_program(python, {dir.file("score.py"), dir.file("fam.fa")});
    ASSERT_EQ(py.status, 0) << py.err;

    std::string ours;
    std::istringstream lines(r.out);
    for (std::string text; std::getline(lines, text);) {
        int i = 0, j = 0, id = 0, score = 0;
        if (std::sscanf(text.c_str(), "Sequences (%d:%d) %%id: %d Score: %d", &i, &j, &id, &score) == 4)
            ours += std::to_string(i) + ":" + std::to_string(j) + " " + std::to_string(score) + "\n";
    }
    EXPECT_EQ(ours, py.out);
}

}  // namespace
}  // namespace veralin
