// The batch `tree` and `bootstrap` operations end to end: the real binary on
// aligned files, checking the files written, standard output and the exit
// status.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::run_veralin;
using testing::TempDir;
using testing::write_file;

// An aligned protein family in Pearson format: a tree of three levels of
// ancestors, substitutions on every branch and a few gaps per row.
std::string aligned_fasta(int count, int length, unsigned seed) {
    // One generator feeds every draw below, so the same arguments give the same text under one
    // standard library. A draw that is added or moved changes what follows it.
    std::mt19937 rng(seed);
    const std::string amino = "ACDEFGHIKLMNPQRSTVWY";
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The string comes in by value, so the parent stays unchanged for its other descendants. A
    // draw picks the letter already there about one time in twenty, so a rate of 0.35 changes
    // roughly 33% of the positions.
    auto mutate = [&](std::string s, double rate) {
        for (char& c : s)
            if (u(rng) < rate) c = amino[rng() % amino.size()];
        return s;
    };
    std::string root;
    for (int c = 0; c < length; ++c) root += amino[rng() % amino.size()];
    std::string out;
    std::string clade, family;
    for (int s = 0; s < count; ++s) {
        // A new clade starts every four rows and a new family every two, so eight rows give two
        // clades and four families. The clade has to be renewed first: s = 4 starts both, and its
        // family must descend from the new clade.
        if (s % 4 == 0) clade = mutate(root, 0.35);
        if (s % 2 == 0) family = mutate(clade, 0.15);
        std::string row = mutate(family, 0.08);
        // Gaps replace residues instead of being inserted, so the row keeps `length` columns and
        // the family stays aligned.
        for (char& c : row)
            if (u(rng) < 0.03) c = '-';
        char name[16];
        std::snprintf(name, sizeof name, "taxon%02d", s + 1);
        out += std::string(">") + name + " aligned member\n";
        // substr stops at the end of the row, so a length of 150 gives lines of 60, 60 and 30.
        for (int p = 0; p < length; p += 60) out += row.substr(static_cast<std::size_t>(p), 60) + "\n";
    }
    return out;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    // Directory iteration has no fixed order; the set sorts the names, so a test can compare the
    // whole content and also notice an unexpected extra file.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

TEST(TreesCli, EachOutputChoiceWritesItsFilesAndStatusLines) {
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> written;  // besides the input
        std::vector<std::string> lines;  // in this order on standard output
    };
    // The values `nj` and `dist` add a file beside the Newick tree, while `phylip` leaves the same
    // single file as no choice at all.
    const std::vector<Case> cases = {
        {{"/tree"}, {"fam.ph"}, {"Phylogenetic tree file created:   [fam.ph]"}},
        {{"/tree", "/outputtree=nj"},
         {"fam.nj", "fam.ph"},
         {"Phylogenetic tree file created:   [fam.nj]", "Phylogenetic tree file created:   [fam.ph]"}},
        {{"/tree", "/outputtree=dist"},
         {"fam.ph", "fam.dst"},
         {"Phylogenetic tree file created:   [fam.ph]", "Distance matrix  file  created:   [fam.dst]"}},
        {{"/tree", "/outputtree=phylip"}, {"fam.ph"}, {"Phylogenetic tree file created:   [fam.ph]"}},
        {{"/bootstrap=20"}, {"fam.phb"}, {"Bootstrap output file completed       [fam.phb]"}},
        {{"/bootstrap=20", "/outputtree=nj"},
         {"fam.njb", "fam.phb"},
         {"Bootstrap output file completed       [fam.njb]", "Bootstrap output file completed       [fam.phb]"}},
    };
    const std::string input = aligned_fasta(8, 120, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        TempDir dir;
        write_file(dir.file("fam.fasta"), input);
        std::vector<std::string> args = {"fam.fasta", "/batch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_veralin(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        // The input stays in the directory, so it belongs to the expected content as well.
        std::set<std::string> expected = c.written;
        expected.insert("fam.fasta");
        EXPECT_EQ(files_in(dir.path()), expected);
        // Each search starts where the previous line ended, so a line that is present but printed
        // too early counts as missing.
        std::size_t at = 0;
        for (const auto& line : c.lines) {
            const std::size_t found = r.out.find(line + "\n", at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
            at = found + line.size();
        }
        // The loop has already found a whole status line in the output, so `size() - 3` cannot
        // wrap below zero.
        EXPECT_EQ(r.out.substr(r.out.size() - 3), "]\n\n");  // the last status line, then the final line end
        for (const auto& name : c.written) EXPECT_FALSE(read_file(dir.file(name)).empty()) << name;
    }
}

TEST(TreesCli, RefusedRunsEndWithStatusOneAndWriteNothing) {
    struct Case {
        const char* what;
        std::string input;
        std::string action;
        std::string message;
    };
    // The unaligned bootstrap case has four rows because three would already draw the message of
    // the last case. That last case has rows of equal length, so the count alone is what gets it
    // refused.
    const std::vector<Case> cases = {
        {"unaligned sequences", ">a\nACDEFGHIKL\n>b\nACDEFGHIKL\n>c\nACDEFG\n", "/tree",
         "ERROR: Sequence 3 [c] has 6 positions, sequence 1 has 10: the sequences are not aligned"},
        {"unaligned sequences for a bootstrap", ">a\nACDEFGHIKL\n>b\nACDEFGHIKL\n>c\nACDEFGHIKL\n>d\nACDEFG\n",
         "/bootstrap=10", "ERROR: Sequence 4 [d] has 6 positions, sequence 1 has 10: the sequences are not aligned"},
        {"three sequences for a bootstrap", ">a\nACDEFGHIKL\n>b\nACDEFGHIKL\n>c\nACDEFGHIKA\n", "/bootstrap",
         "ERROR: Alignment has only 3 sequences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.file("in.fa"), c.input);
        auto r = run_veralin({"in.fa", "/batch", c.action}, dir.path());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Comparing the whole directory also catches an output that was created empty before the
        // run was refused.
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"in.fa"});
    }
}

TEST(TreesCli, AnInputNamedLikeTheTreeFileIsNeverWrittenOver) {
    TempDir dir;
    const std::string input = aligned_fasta(5, 60, 9);
    // The tree file of an input with the base name `fam` is `fam.ph`, so this input, though it
    // holds sequences, has the very name the run would write to.
    write_file(dir.file("fam.ph"), input);
    auto r = run_veralin({"fam.ph", "/batch", "/tree"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("WARNING: Output file name is the same as input file."), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("fam.ph")), input);
}

TEST(TreesCli, TwoSequencesGiveTheOneLineTreeAndOneCycle) {
    TempDir dir;
    write_file(dir.file("two.fa"), ">first\nACDEFGHIKL\n>second\nACDEFGHIKM\n");
    auto r = run_veralin({"two.fa", "/batch", "/tree", "/outputtree=nj"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // The sequences differ in the last of ten positions, L against M, so the distance is 0.1. Both
    // branches carry that full distance, not half of it, and no newline follows the semicolon.
    EXPECT_EQ(read_file(dir.file("two.ph")), "(first:0.10000,second:0.10000);");
    const std::string nj = read_file(dir.file("two.nj"));
    EXPECT_NE(nj.find("   1 vs.   2  DIST = 0.1000;  length =     10\n"), std::string::npos) << nj;
    const std::string cycle = "\n\nCycle   1     =  SEQ:   1 (  0.10000) joins  SEQ:   2 (  0.10000)";
    // Guards the subtraction below, which would wrap for a shorter report.
    ASSERT_GT(nj.size(), cycle.size());
    EXPECT_EQ(nj.substr(nj.size() - cycle.size()), cycle);
    // The first `Cycle` in the report lies two newlines into the closing text, so no other cycle
    // comes before it.
    EXPECT_EQ(nj.find("Cycle"), nj.size() - cycle.size() + 2);
}

TEST(TreesCli, TossgapsLeavesOutColumnsGappedInAnyRow) {
    // Column 2 holds a gap in row c only; rows a and b differ there.
    const std::string input = ">a\nAKAAA\n>b\nAMAAA\n>c\nA-AAC\n";
    struct Case {
        std::vector<std::string> extra;
        std::string row_a;
    };
    // Without the option, a and b differ in 1 of 5 columns (0.200), while a and c skip the gapped
    // column and differ in 1 of 4 (0.250). With it, column 2 is dropped for all pairs, so a and b
    // become identical and a against c stays at 0.250.
    for (const auto& c : std::vector<Case>{{{}, "a           0.000  0.200  0.250 "},
                                           {{"/tossgaps"}, "a           0.000  0.000  0.250 "}}) {
        TempDir dir;
        write_file(dir.file("g.fa"), input);
        std::vector<std::string> args = {"g.fa", "/batch", "/tree", "/outputtree=dist"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run_veralin(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string dst = read_file(dir.file("g.dst"));
        // The newlines on both sides make this match a complete row, including its trailing blank.
        EXPECT_NE(dst.find("\n" + c.row_a + "\n"), std::string::npos) << dst;
    }
}

TEST(TreesCli, SpellingsOfOneWordCountAsIdentical) {
    TempDir dir;
    write_file(dir.file("w.fa"), ">one\nAbCdEf\n>two\nABcDeF\n>three\nabcdGh\n");
    auto r = run_veralin({"w.fa", "/batch", "/alphabet=2", "/tree", "/outputtree=dist"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // Read as two-letter words, `one` and `two` both spell ab cd ef in different case, so their
    // distance is 0. `three` differs from them in the last of three words, which gives 0.333.
    EXPECT_EQ(read_file(dir.file("w.dst")),
              "     3"
              "\none         0.000  0.000  0.333 "
              "\ntwo         0.000  0.000  0.333 "
              "\nthree       0.333  0.333  0.000 ");
}

TEST(TreesCli, BootstrapIsRepeatableAndTheSameOnAnyNumberOfThreads) {
    const std::string input = aligned_fasta(12, 150, 77);
    struct Run {
        std::string out, njb, phb;
    };
    // Each run gets its own directory, so it cannot pick up files of an earlier one, and the
    // relative file names keep standard output comparable between runs.
    auto run = [&](const std::vector<std::string>& extra, const std::string& threads) {
        TempDir dir;
        write_file(dir.file("fam.fasta"), input);
        std::vector<std::string> args = {"fam.fasta", "/batch", "/bootstrap=200", "/outputtree=nj"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = run_veralin(args, dir.path(), {"VERALIN_THREADS=" + threads});
        // An ASSERT cannot be used here, because it returns without a value and this lambda
        // returns a Run.
        EXPECT_EQ(r.status, 0) << r.out;
        return Run{r.out, read_file(dir.file("fam.njb")), read_file(dir.file("fam.phb"))};
    };
    const Run serial = run({}, "1");
    EXPECT_NE(serial.phb.find('['), std::string::npos) << serial.phb;
    // The seed used when none is given is 111; the number is right-aligned in eight columns, as
    // 12345 is further down.
    EXPECT_NE(serial.njb.find("\n Random number generator seed =     111\n"), std::string::npos);
    EXPECT_NE(serial.njb.find("\n Number of bootstrap trials   =     200\n"), std::string::npos);
    // One thread is run again on purpose: it shows that a run repeats itself before the other
    // counts show that threads make no difference.
    for (const char* threads : {"1", "4", "16"}) {
        const Run again = run({}, threads);
        EXPECT_EQ(again.out, serial.out) << threads;
        EXPECT_EQ(again.njb, serial.njb) << threads;
        EXPECT_EQ(again.phb, serial.phb) << threads;
    }
    const Run seeded = run({"/seed=12345"}, "4");
    EXPECT_NE(seeded.njb.find("\n Random number generator seed =   12345\n"), std::string::npos);
    EXPECT_NE(seeded.njb, serial.njb);
}

TEST(TreesCli, NodeLabelsEndTheTreeWithTrichotomy) {
    TempDir dir;
    write_file(dir.file("fam.fasta"), aligned_fasta(8, 100, 3));
    auto r = run_veralin({"fam.fasta", "/batch", "/bootstrap=50", "/bootlabels=node"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string phb = read_file(dir.file("fam.phb"));
    // The expected ending is 13 characters long, so a shorter file would make the subtraction
    // below wrap.
    ASSERT_GT(phb.size(), 13u);
    EXPECT_EQ(phb.substr(phb.size() - 13), ")TRICHOTOMY;\n");
    // Square brackets hold the labels in the default style, as the repeatability test checks;
    // labels placed on nodes must not use them.
    EXPECT_EQ(phb.find('['), std::string::npos);
    EXPECT_NE(phb.find(")\n50:"), std::string::npos) << phb;  // a group found in every trial
}

}  // namespace
}  // namespace veralin
