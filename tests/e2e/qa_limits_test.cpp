// Option values at and beyond their sensible limits, end to end: the real
// binary must finish cleanly (no sanitizer report, status 0) and the result
// must still follow what the values ask for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using testing::read_file;
using testing::run_veralin;
using testing::TempDir;
using testing::write_file;

// Pearson text of `count` sequences of `length` residues that differ only by
// substitutions, so gaps are never needed to align them.
std::string substitution_family(int count, int length, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += protein[rng() % protein.size()];
    std::string text;
    for (int s = 0; s < count; ++s) {
        std::string seq = ancestor;
        for (char& c : seq)
            if (rng() % 5 == 0) c = protein[rng() % protein.size()];
        text += ">s" + std::to_string(s) + "\n" + seq + "\n";
    }
    return text;
}

// The sequence lines of a VERALIN file: name, blanks, residues.
std::vector<std::string> residue_lines(const std::string& aln) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < aln.size()) {
        std::size_t end = aln.find('\n', pos);
        if (end == std::string::npos) end = aln.size();
        std::string line = aln.substr(pos, end - pos);
        if (!line.empty() && line[0] == 's') lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

TEST(QaLimits, HugeGapPenaltiesKeepGapsOutAndFinishCleanly) {
    struct Case {
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {{"/gapopen=1e30", "/gapext=1e30"}},
        {{"/gapopen=1e8", "/gapext=1e8"}},
        {{"/gapopen=1e6", "/gapext=1e6", "/maxdiv=0"}},
        {{"/negative", "/gapopen=1e8", "/gapext=1e8"}},
        {{"/gapopen=1e300", "/gapext=1e300", "/endgaps"}},
    };
    TempDir dir;
    write_file(dir.file("fam.fa"), substitution_family(6, 120, 7));
    for (const Case& c : cases) {
        std::vector<std::string> args = {"fam.fa", "/align", "/batch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.options.front());
        testing::RunResult r = run_veralin(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        std::vector<std::string> lines = residue_lines(read_file(dir.file("fam.aln")));
        ASSERT_EQ(lines.size(), 6u * 3u);  // 120 columns in blocks of 50
        for (const std::string& line : lines) EXPECT_EQ(line.find('-'), std::string::npos) << line;
    }
}

TEST(QaLimits, LargeExtensionOnALongSequenceFinishesCleanly) {
    // One long sequence among short ones: every gap run is thousands of
    // columns long, each paying the (scaled) extension.
    std::mt19937 rng(3);
    const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
    std::string text = ">long\n";
    for (int i = 0; i < 5000; ++i) text += protein[rng() % protein.size()];
    text += "\n";
    for (int s = 0; s < 4; ++s) text += ">s" + std::to_string(s) + "\n" + text.substr(6 + 100 * s, 30) + "\n";
    TempDir dir;
    write_file(dir.file("long.fa"), text);
    for (const char* gapext : {"/gapext=1e4", "/gapext=1e9"}) {
        SCOPED_TRACE(gapext);
        testing::RunResult r = run_veralin({"long.fa", "/align", "/batch", "/gapopen=1e4", gapext}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("VERALIN-Alignment file created  [long.aln]"), std::string::npos) << r.out;
    }
}

TEST(QaLimits, MatrixScoresTooLargeForTheLengthsAreRefusedCleanly) {
    // Entries at the 16-bit limit: sums over a few thousand columns would
    // pass the 32-bit cells of either alignment; short sequences still align.
    std::string matrix = "  A C D E\n";
    const std::string letters = "ACDE";
    for (char a : letters) {
        matrix += a;
        for (char b : letters) matrix += a == b ? " 32767" : " -32768";
        matrix += "\n";
    }
    auto family = [&](int length) {
        std::mt19937 rng(11);
        std::string base;
        for (int i = 0; i < length; ++i) base += letters[rng() % 4];
        std::string text;
        for (int s = 0; s < 2; ++s) {
            std::string seq = base;
            for (char& c : seq)
                if (rng() % 10 == 0) c = letters[rng() % 4];
            text += ">s" + std::to_string(s) + "\n" + seq + "\n";
        }
        return text;
    };
    struct Case {
        int length;
        std::vector<std::string> options;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {2000, {"/pwmatrix=big.mat"}, 1,
         "ERROR: The pairwise matrix scores are too large for sequences of 2000 positions\n"},
        {7000, {"/quicktree", "/matrix=big.mat"}, 1,
         "ERROR: The alignment matrix scores are too large for profiles of 7000 and 7000 columns\n"},
        {60, {"/pwmatrix=big.mat", "/matrix=big.mat"}, 0, "VERALIN-Alignment file created  [f.aln]"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("big.mat"), matrix);
        write_file(dir.file("f.fa"), family(c.length));
        std::vector<std::string> args = {"f.fa", "/align", "/batch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.length);
        testing::RunResult r = run_veralin(args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(testing::file_exists(dir.file("f.aln")), c.status == 0);
    }
}

}  // namespace
}  // namespace veralin
