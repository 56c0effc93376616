// `convert` through the real binary: every output format and its derived
// name, /outfile, round trips through our own formats, the input never
// overwritten, bad input files ending cleanly with status 1, and a hundred
// thousand sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "sequences/readers.h"
#include "sequences/seq_test_util.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using Args = std::vector<std::string>;
using Strings = std::vector<std::string>;

// A small alignment with gaps, a title and a long description line.
const char* const family =
    ">alpha first protein " "of a made-up family with a rather long description line\n"
    "MKV-LAAGHHW--PQRSTVW\n"
    ">beta\n"
    "MKVQLA-GHHWKEPQRSTVW\n"
    ">gamma third\n"
    "MKVQLAAGHHWKEPQRST--\n";

// Only the first word of each title line is expected back as the name; the description after it is
// not part of it.
const Strings family_names = {"alpha", "beta", "gamma"};
// Each row is 20 columns wide with its gaps in place, so a format that moved or dropped a gap
// would fail the comparison.
const Strings family_rows = {"MKV-LAAGHHW--PQRSTVW", "MKVQLA-GHHWKEPQRSTVW", "MKVQLAAGHHWKEPQRST--"};

// The lines printed for the three sequences of `family` as they are loaded. The length counts gap
// columns: beta has 19 residues but is reported with 20. A name is padded to `width`, so "alpha"
// gets five blanks before the three fixed ones.
std::string sequence_lines(int width = 10) {
    std::string s;
    for (int i = 0; i < 3; ++i)
        s += format_text("Sequence %d: %-*s   %6.d\n", i + 1, width, family_names[i].c_str(), 20);
    return s;
}

// What veralin itself reads back from a file: names and rows.
struct Read {
    // What load_sequences returned. At zero or below the load failed, and names and rows stay
    // empty.
    int count = 0;
    Strings names, rows;
    std::string messages;
};

// Loads the file inside the test process instead of through the binary, so names and rows can be
// compared directly. `size` has to match the /alphabet value the file was written with, because it
// sets how many characters make up one position.
Read read_back(const std::string& path, int size = 1) {
    Alignment store;
    store.sequence_file_name = path;
    store.alphabet.size = size;
    // In place before the load, so that the messages of load_sequences end up in `messages`.
    ScopedCapture capture;
    Read r;
    r.count = load_sequences(store, false);
    r.messages = capture.text;
    if (r.count > 0) {
        r.names = seqtest::all_names(store);
        r.rows = seqtest::all_sequences(store);
    }
    return r;
}

// Gives each test its own directory holding seqs.fasta. The binary is started in that directory,
// so the relative names in the arguments and in the expected messages refer to files there.
class Convert : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir.file("seqs.fasta"), family); }
    RunResult run(const Args& args) { return run_veralin(args, dir.path()); }
    TempDir dir;
};

TEST_F(Convert, EveryFormatGetsItsDerivedNameAndReadsBack) {
    struct Case {
        const char* option;
        const char* file;
        const char* created;
        // Null for PHYLIP, whose file is not loaded again here; its exact content is compared in
        // the next test.
        const char* format;
    } cases[] = {
        {nullptr, "seqs.aln", "VERALIN-Alignment file created  [seqs.aln]", "Veralin"},
        {"/output=gcg", "seqs.msf", "GCG-Alignment file created      [seqs.msf]", "Pileup/MSF"},
        {"/output=pir", "seqs.pir", "NBRF/PIR-Alignment file created [seqs.pir]", "PIR"},
        {"/output=gde", "seqs.gde", "GDE-Alignment file created      [seqs.gde]", "GDE"},
        {"/output=phylip", "seqs.phy", "PHYLIP-Alignment file created   [seqs.phy]", nullptr},
    };
    for (const Case& c : cases) {
        Args args = {"seqs.fasta", "/convert", "/batch"};
        // The option goes in right after the input name, giving for example seqs.fasta /output=gcg
        // /convert /batch. The null option of the first case leaves the default format in force.
        if (c.option) args.insert(args.begin() + 1, c.option);
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        // The whole output is compared, so an extra warning or a missing blank line also fails.
        EXPECT_EQ(r.out, "Sequence format is Pearson\n" + sequence_lines() + c.created + "\n\n");
        ASSERT_TRUE(file_exists(dir.file(c.file))) << c.file;
        if (c.format) {
            Read back = read_back(dir.file(c.file));
            EXPECT_EQ(back.messages, std::string("Sequence format is ") + c.format + "\n");
            EXPECT_EQ(back.names, family_names) << c.file;
            EXPECT_EQ(back.rows, family_rows) << c.file;
        }
        std::remove(dir.file(c.file).c_str());
    }
    EXPECT_EQ(read_file(dir.file("seqs.fasta")), family);
}

// Compares the written text itself, since a round trip would not notice a layout error that reader
// and writer share. In PHYLIP the counts 3 and 20 come first, names fill ten columns plus a blank,
// and residues stand in groups of ten.
TEST_F(Convert, PhylipAndGcgContentAsWritten) {
    RunResult r = run({"seqs.fasta", "/output=phylip", "/convert", "/batch"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("seqs.phy")),
              "     3     20\n"
              "alpha      MKV-LAAGHH W--PQRSTVW \n"
              "beta       MKVQLA-GHH WKEPQRSTVW \n"
              "gamma      MKVQLAAGHH WKEPQRST-- \n");
    r = run({"seqs.fasta", "/output=gcg", "/outfile=chosen.msf", "/convert", "/batch"});
    ASSERT_EQ(r.status, 0) << r.out;
    // /outfile replaces the derived name, so nothing may appear under seqs.msf.
    EXPECT_FALSE(file_exists(dir.file("seqs.msf")));
    // Checks computed apart from veralin with the published GCG formula.
    std::string msf = read_file(dir.file("chosen.msf"));
    // Only the header before "//" is compared. Its total is the sum of the sequence checks modulo
    // 10000: 5852 + 6528 + 5049 = 17429, which gives 7429.
    EXPECT_EQ(msf.substr(0, msf.find("//")),
              "PileUp\n\n\n\n   MSF:   20  Type: P    Check:  7429   .. \n\n"
              " Name: alpha oo  Len:   20  Check:  5852  Weight:  100.0\n"
              " Name: beta oo  Len:   20  Check:  6528  Weight:  100.0\n"
              " Name: gamma oo  Len:   20  Check:  5049  Weight:  100.0\n\n");
}

// With three characters to a position, each row of 18 characters holds six positions and a gap is
// written as "---". All steps must keep the words and the case of their letters.
TEST_F(Convert, RoundTripThroughEveryFormatAtAlphabetSizeThree) {
    write_file(dir.file("words.fa"),
               ">one\nAlaGlyCys---TrpLys\n>two\nAlaGly---HisTrpLys\n>three\nAla---CysHisTrp---\n");
    // Through each format in turn, each file made from the previous one.
    std::string previous = "words.fa";
    // Pairs of /output value and file extension.
    const char* chain[][2] = {{"gcg", "msf"}, {"gde", "gde"}, {"pir", "pir"}, {"veralin", "aln"}};
    for (auto& step : chain) {
        std::string out = std::string("step_") + step[1] + "." + step[1];
        Args args = {previous, "/alphabet=3", "/convert", "/outfile=" + out, "/batch"};
        // Veralin is the default format, so the last step passes no /output option.
        if (std::string(step[0]) != "veralin") args.insert(args.begin() + 1, std::string("/output=") + step[0]);
        RunResult r = run(args);
        // Stops the test on failure, because the next step reads the file this one made.
        ASSERT_EQ(r.status, 0) << step[0] << r.out;
        Read back = read_back(dir.file(out), 3);
        EXPECT_EQ(back.names, (Strings{"one", "two", "three"})) << out;
        EXPECT_EQ(back.rows, (Strings{"AlaGlyCys---TrpLys", "AlaGly---HisTrpLys", "Ala---CysHisTrp---"})) << out;
        previous = out;
    }
}

TEST_F(Convert, AHundredThousandOneResidueSequences) {
    // Converting needs no distances: a matrix over every pair of 100 000
    // sequences would take 80 GB.
    constexpr int count = 100000;
    std::string text;
    // The residue follows from the number: 100000 % 10 is 0, which picks 'A', the value expected
    // for the last row below.
    for (int s = 1; s <= count; ++s) text += ">s" + std::to_string(s) + "\n" + "ACDEFGHIKL"[s % 10] + "\n";
    write_file(dir.file("many.fa"), text);
    RunResult r = run({"many.fa", "/convert", "/output=pir", "/batch"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("NBRF/PIR-Alignment file created [many.pir]"), std::string::npos);
    Read back = read_back(dir.file("many.pir"));
    // Has to hold before the last elements are indexed.
    ASSERT_EQ(back.count, count);
    EXPECT_EQ(back.names[count - 1], "s100000");
    EXPECT_EQ(back.rows[count - 1], "A");
}

TEST_F(Convert, TheInputIsNeverWrittenOver) {
    write_file(dir.file("x.aln"), family);
    // An empty file already in place: the last run must replace it, since an existing file is
    // refused only when it was the input.
    write_file(dir.file("x.msf"), "");
    struct Case {
        Args args;
    } cases[] = {
        {{"x.aln", "/convert", "/batch"}},                      // derived name = input
        {{"x.aln", "/convert", "/outfile=x.aln", "/batch"}},    // outfile = input
        {{"x.aln", "/convert", "/outfile=./x.aln", "/batch"}},  // the same file by another path
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("WARNING: Output file name is the same as input file."), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("file created"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir.file("x.aln")), family);
    }
    // Another format from the same input is fine.
    RunResult r = run({"x.aln", "/output=gcg", "/convert", "/batch"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(read_file(dir.file("x.msf")), "");
}

// Covers two different moments of failure: a missing directory stops the opening, while a full
// device lets the file open and fails when data is written.
TEST_F(Convert, OutputThatCannotBeOpenedOrWrittenFails) {
    RunResult r = run({"seqs.fasta", "/convert", "/outfile=no/such/dir/out.aln", "/batch"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR: Cannot open output file [no/such/dir/out.aln]"), std::string::npos) << r.out;
    // /dev/full reports "no space left" on writing. Where the system lacks it, this half is left
    // out.
    if (file_exists("/dev/full")) {
        std::string big = ">a\n" + std::string(100000, 'A') + "\n>b\n" + std::string(100000, 'C') + "\n";
        write_file(dir.file("big.fa"), big);
        r = run({"big.fa", "/convert", "/outfile=/dev/full", "/batch"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: Cannot write output file [/dev/full]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("file created"), std::string::npos) << r.out;
    }
}

TEST_F(Convert, LongLinesAndLongTitlesLoadWhole) {
    std::string residues;
    // A mixed pattern makes lost or shifted characters visible. For i = 3 the index is (21 + 1) %
    // 20 = 2, which is 'D'.
    for (int i = 0; i < 100000; ++i) residues += "ACDEFGHIKLMNPQRSTVWY"[(i * 7 + i / 3) % 20];
    write_file(dir.file("long.fa"), ">first " + std::string(2000, 'd') + "\n" + residues + "\n>second\n" +
                                        residues.substr(0, 99990) + "\n");
    RunResult r = run({"long.fa", "/output=pir", "/convert", "/batch"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(format_text("Sequence 1: %-*s   %6.d\n", 10, "first", 100000)), std::string::npos) << r.out;
    Read back = read_back(dir.file("long.pir"));
    ASSERT_EQ(back.count, 2) << back.messages;
    EXPECT_EQ(back.rows[0], residues);
    // The second sequence is ten residues shorter and must come back at its own length, without
    // padding.
    EXPECT_EQ(back.rows[1], residues.substr(0, 99990));
}

TEST_F(Convert, BadInputFilesEndWithStatusOne) {
    struct Case {
        const char* label;
        // The binary case passes its length, 19, because the bytes include zeros and a plain
        // literal would end after seven. Its "\x7f" is a separate literal since the 'E' after it
        // would otherwise be read as another hex digit.
        std::string text;
        Args extra;
        // The full expected output. A count of 0 means nothing was found, -1 that reading was
        // broken off; a single sequence loads correctly but is still refused.
        std::string out;
    } cases[] = {
        {"empty", "", {}, "ERROR: No sequences in file!  Bad format?\nNo. of seqs. read = 0. No alignment!\n"},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\xff\xfe\n\x00\x01>", 19), {},
         "ERROR: No sequences in file!  Bad format?\nNo. of seqs. read = 0. No alignment!\n"},
        {"truncated_pir", ">P1;a\ntitle\nACDE\nFGH\n", {},
         "ERROR: PIR format sequence end marker '*'\nmissing for one or more sequences."
         "ERROR: No sequences in file!  Bad format?\nNo. of seqs. read = 0. No alignment!\n"},
        {"word_too_short", ">a\nALAGLY\n>b\nAL1GLY\n", {"/alphabet=3"},
         "ERROR: Wrong format in line number: 4\nSequences are not compatible with alphabet size\n"
         "\nNo. of seqs. read = -1. No alignment!\n"},
        {"one_sequence", ">a\nACDE\n", {}, "Sequence format is Pearson\n\nNo. of seqs. read = 1. No alignment!\n"},
    };
    for (const Case& c : cases) {
        write_file(dir.file("bad.seq"), c.text);
        Args args = {"bad.seq"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"/convert", "/batch"});
        RunResult r = run(args);
        EXPECT_EQ(r.status, 1) << c.label << r.out;
        EXPECT_EQ(r.out, c.out) << c.label;
        // The error messages belong on standard output, so standard error must stay empty.
        EXPECT_EQ(r.err, "") << c.label;
    }
    RunResult r = run({"missing.fasta", "/convert", "/batch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: Could not open sequence file missing.fasta\nNo. of seqs. read = -1. No alignment!\n");
}

}  // namespace
}  // namespace veralin
