// The benchmark's alignment scorer (bench/score/score.py): its own unit tests
// on hand-made alignments, run here so that CTest sees them, and the scorer
// reading what the real binary writes, the way the benchmark converts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "support/test_support.h"

namespace veralin::testing {
namespace {

const std::string kPython = "/usr/bin/python3";

std::string scorer() { return source_dir() + "/bench/score/score.py"; }

// name -> residues, gaps removed and upper case.
std::map<std::string, std::string> ungapped_fasta(const std::string& text) {
    std::map<std::string, std::string> rows;
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '>') {
            name = line.substr(1, line.find_first_of(" \t") - 1);
            rows[name];
            continue;
        }
        for (char c : line)
            if (c != '-' && !std::isspace(static_cast<unsigned char>(c)))
                rows[name] += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return rows;
}

TEST(BenchScorer, OwnTestsPass) {
    if (!file_exists(kPython)) GTEST_SKIP() << "no " << kPython;
    RunResult run = run_program(kPython, {source_dir() + "/bench/score/test_score.py"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("OK"), std::string::npos) << run.err;
}

// veralin aligns, the scorer turns its VERALIN-format file into FASTA: the
// residues must come back unchanged, and the file scores perfectly against
// its own conversion.
TEST(BenchScorer, ReadsTheProgramsAlignments) {
    if (!file_exists(kPython)) GTEST_SKIP() << "no " << kPython;
    struct Case {
        const char* label;
        std::string input;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"protein", read_file(source_dir() + "/examples/ferredoxins.fa"), {}},
        {"codons",
         ">c1\nATGAAACCCGGGTTTTAA\n>c2\nATGAAAGGGTTTTAA\n>c3\nATGCCCAAACCCGGGTTTTAA\n"
         ">c4\nATGAAGCCCGGATTCTAA\n",
         {"/alphabet=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.input.empty());
        TempDir dir;
        write_file(dir.file("in.fa"), c.input);
        std::vector<std::string> args = {"in.fa", "/align", "/batch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult aligned = run_veralin(args, dir.path());
        ASSERT_EQ(aligned.status, 0) << aligned.out;
        ASSERT_TRUE(file_exists(dir.file("in.aln"))) << aligned.out;

        RunResult converted = run_program(kPython, {scorer(), "--to-fasta", "in.aln", "out.fa"},
                                          dir.path());
        ASSERT_EQ(converted.status, 0) << converted.err;
        EXPECT_EQ(ungapped_fasta(read_file(dir.file("out.fa"))), ungapped_fasta(c.input));

        RunResult scored = run_program(kPython, {scorer(), "out.fa", "in.aln"}, dir.path());
        EXPECT_EQ(scored.status, 0) << scored.err;
        EXPECT_EQ(scored.out, "SP 1.0000 TC 1.0000\n");
    }
}

}  // namespace
}  // namespace veralin::testing
