// Guide trees through the real binary: trees written by `newtree` and the
// complete alignment, read by Biopython and by `usetree`; trees refused by
// `usetree` with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::run_veralin;
using testing::write_file;

// Beta is written with a capital so that the trees below can spell the names in other cases and
// still have to match.
const char* const kFour =
    ">alpha\nMKVLAAGIVGLLLAQQ\n"
    ">Beta\nMKVLSAGIVGLLLSQQ\n"
    ">gamma\nMRVLAEGLIGLMLAHQ\n"
    ">delta\nMRILAEGLIGVMLAHE\n";

// Checks the written tree first by its text and then through an independent reader. The ferredoxin
// file holds 16 sequences, and the joining reports n - 2 = 14 cycles for them, the last one
// directly before the line that names the created file.
TEST(GuideTreeE2e, NewTreeIsAnUnrootedTreeOfEverySequence) {
    TempDir dir;
    write_file(dir.file("f.fa"), read_file(testing::source_dir() + "/examples/ferredoxins.fa"));
    auto run = run_veralin({"/infile=f.fa", "/newtree=f.dnd", "/batch"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Building tree, cycle 1 joined 2 sequences...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Building tree, cycle 14 joined 16 sequences...\n"
                           "Guide tree        file created:   [f.dnd]\n"),
              std::string::npos)
        << run.out;
    const std::string tree = read_file(dir.file("f.dnd"));
    // An empty file has to stop the test here, since back() and the substr below need at least
    // three characters.
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree.back(), '\n');
    EXPECT_EQ(tree.substr(tree.size() - 3), ");\n");

    const std::string python = "/usr/bin/python3";
    // The checks that need no other program have already run at this point, so a machine without
    // Biopython skips just the reading by it.
    if (!testing::file_exists(python) || testing::run_program(python, {"-c", "import Bio.Phylo"}).status != 0) {
        GTEST_SKIP() << "Biopython missing";
    }
    // The script prints the number of subtrees at the top, the sorted leaf names and whether every
    // branch but the root's has a length. Three subtrees at the top are the mark of an unrooted
    // tree.
    write_file(dir.file("read.py"),
               "import sys\nfrom Bio import Phylo\n"
               "t = Phylo.read(sys.argv[1], 'newick')\n"
               "print(len(t.root.clades))\n"
               "print(' '.join(sorted(c.name for c in t.get_terminals())))\n"
               "print(all(c.branch_length is not None for c in t.find_clades() if c is not t.root))\n");
    auto py = testing::run_program(python, {dir.file("read.py"), dir.file("f.dnd")});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out,
              "3\n"
              "FDX1_HUMSP FDX1_MUSSP FDX2_HUMSP FDXA_BOVSP FDXB_GALSP FDXL_CAESP FDXL_DROSP FDX_ARASP "
              "FDX_DANSP FDX_ECOSP FDX_ORYSP FDX_XENSP FDX_YEASP FER_ALPHA FER_BETA FER_GAMMA\n"
              "True\n");
}

TEST(GuideTreeE2e, AlignmentFromTheWrittenTreeEqualsTheCompleteAlignment) {
    TempDir dir;
    write_file(dir.file("f.fa"), read_file(testing::source_dir() + "/examples/ferredoxins.fa"));
    auto full = run_veralin({"/infile=f.fa", "/batch"}, dir.path());
    ASSERT_EQ(full.status, 0) << full.out;
    const std::string complete = read_file(dir.file("f.aln"));
    ASSERT_FALSE(complete.empty());
    // The tree gets a name of its own, so the second run reads the given file and not one that
    // carries the default output name.
    write_file(dir.file("given.dnd"), read_file(dir.file("f.dnd")));
    // The first alignment is removed, or a second run that wrote nothing would pass the comparison
    // with the old file.
    std::remove(dir.file("f.aln").c_str());
    auto from_tree = run_veralin({"/infile=f.fa", "/usetree=given.dnd", "/batch"}, dir.path());
    ASSERT_EQ(from_tree.status, 0) << from_tree.out;
    // Joining 16 sequences two groups at a time takes 15 steps, one for each group.
    EXPECT_NE(from_tree.out.find("There are 15 groups\n"), std::string::npos) << from_tree.out;
    EXPECT_EQ(read_file(dir.file("f.aln")), complete);
}

TEST(GuideTreeE2e, UseTreeReadsOrRefusesGivenTrees) {
    struct Case {
        const char* tree;
        int status;
        const char* expected;  // in standard output
    };
    // An accepted tree gives 4 - 1 = 3 groups. In the labelled tree the bracket after 0.05 is not
    // the comma that would lead on to gamma, so the reader has counted 2 leaves when it compares
    // them with the 4 sequences.
    const Case cases[] = {
        {"(alpha:0.1,Beta:0.1,(gamma:0.2,delta:0.2):0.05);\n", 0, "There are 3 groups\n"},
        {" \n\n((ALPHA,beta),(Gamma,Delta))", 0, "There are 3 groups\n"},
        {"(alpha,Beta,(gamma,delta));\n", 1,
         "ERROR: input tree is unrooted and has no distances.\nCannot align sequences"},
        {"((alpha:0.1,Beta:0.1):0.05[87],gamma:0.2,delta:0.2);\n", 1,
         "ERROR: tree not compatible with alignment\n(4 sequences in alignment and 2 in tree"},
        {"(alpha:0.1,Beta:0.1,(gamma:0.2,epsilon:0.2):0.05);\n", 1,
         "ERROR: tree not compatible with alignment:\ndelta not found"},
        {"[alpha:0.1,Beta:0.1,(gamma:0.2,delta:0.2):0.05);\n", 1, "ERROR: Wrong format in tree file t.dnd"},
        {"((alpha:1,Beta:1,gamma:1):1,delta:1);\n", 1,
         "ERROR: Wrong format in tree file t.dnd\n(only the outermost group may hold three subtrees)"},
    };
    // A new directory for each case makes sure that an alignment found below was written by this
    // run and not by an earlier case.
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("four.fa"), kFour);
        write_file(dir.file("t.dnd"), c.tree);
        auto run = run_veralin({"/infile=four.fa", "/usetree=t.dnd", "/batch"}, dir.path());
        EXPECT_EQ(run.status, c.status) << c.tree << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.tree << run.out;
        if (c.status == 0) {
            const std::string aln = read_file(dir.file("four.aln"));
            for (const char* name : {"alpha", "Beta", "gamma", "delta"}) {
                EXPECT_NE(aln.find(name), std::string::npos) << c.tree << aln;
            }
        }
    }
}

}  // namespace
}  // namespace veralin
