// Batch operations end to end: the real binary on generated families and on
// small fixtures, checking output files, standard output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>

#include "base/messages.h"
#include "sequences/readers.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::read_file;
using testing::run_program;
using testing::run_veralin;
using testing::TempDir;
using testing::write_file;

// A family of related sequences evolved from one random ancestor with
// substitutions and indels, reproducible from its seed.  Words are single
// amino acids (word 1) or DNA codons (word 3, indels of whole codons).
struct Family {
    // Parallel to `sequences`: entry i of one belongs to entry i of the other.
    std::vector<std::string> names;
    std::vector<std::string> sequences;  // upper case, no gaps
};

// `length` counts words of the ancestor, so 60 codons make 180 letters; indels then vary the
// length of the members. The draws come from one generator in a fixed order, so adding or moving a
// draw changes the sequences that follow for the same seed.
Family make_family(int count, int length, int word, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
    auto random_word = [&] {
        std::string w;
        if (word == 1) {
            w += protein[rng() % protein.size()];
        } else {
            for (int i = 0; i < word; ++i) w += "ACGT"[rng() % 4];
        }
        return w;
    };
    std::vector<std::string> ancestor;
    for (int i = 0; i < length; ++i) ancestor.push_back(random_word());
    Family f;
    for (int s = 0; s < count; ++s) {
        std::string seq;
        std::uniform_real_distribution<double> u(0, 1);
        for (const auto& w : ancestor) {
            // One draw picks the fate of the word: below 0.03 it is dropped, from 0.03 up to 0.18
            // it is replaced, and otherwise it is copied. A replacement may by chance equal the
            // old word. The second draw, for an insertion, is not made after a deletion because of
            // the `continue`.
            double r = u(rng);
            if (r < 0.03) continue;                        // deletion
            seq += r < 0.18 ? random_word() : w;           // substitution
            if (u(rng) < 0.03) seq += random_word();       // insertion
        }
        char name[16];
        // Numbers start at 1 and are padded to two digits: seq01, seq02 and so on.
        std::snprintf(name, sizeof name, "seq%02d", s + 1);
        f.names.push_back(name);
        f.sequences.push_back(seq);
    }
    return f;
}

void write_fasta(const std::string& path, const Family& f) {
    std::string out;
    for (std::size_t i = 0; i < f.names.size(); ++i) {
        // The words after the name are a description. Later checks look rows up by the bare name,
        // so a reader that kept the description in the name would fail them.
        out += ">" + f.names[i] + " generated family member\n";
        // substr stops at the end of the string, so the last line may be shorter than 60. Lines
        // are cut by letters, not by words.
        for (std::size_t p = 0; p < f.sequences[i].size(); p += 60) out += f.sequences[i].substr(p, 60) + "\n";
    }
    write_file(path, out);
}

std::string upper_without_gaps(const std::string& s) {
    std::string out;
    // Keeping letters only drops whatever gap sign a format uses. The cast to unsigned char is
    // needed because isalpha is undefined for negative values.
    for (char c : s)
        if (std::isalpha(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(c));
    return out;
}

// Reads an alignment file with our own reader: name -> gapped row text.
std::map<std::string, std::string> read_alignment(const std::string& path, int word) {
    // The word length has to be in the store before loading, since it tells the reader how many
    // letters make one residue.
    Alignment store;
    store.sequence_file_name = path;
    store.alphabet.size = word;
    ScopedCapture quiet;
    int n = load_sequences(store, false);
    std::map<std::string, std::string> rows;
    // A file that fails to load gives an empty map, which expect_alignment_of then reports as a
    // wrong number of rows.
    if (n <= 0) return rows;
    // Sequences and residues are counted from 1 in the store.
    for (int i = 1; i <= store.nseqs; ++i) {
        std::string text;
        for (int p = 1; p <= store.seq_lengths[i]; ++p) {
            ResidueCode c = store.seq_residues[i][p];
            // A gap code becomes as many dashes as a word has letters, "---" for codons, so row
            // widths compare in letters.
            text += store.alphabet.is_residue(c) ? word_text(store.alphabet.table[c], word) : std::string(word, '-');
        }
        // Rows sharing a name would overwrite one another, leaving the map smaller than the
        // family, which the size check catches.
        rows[store.seq_names[i]] = text;
    }
    return rows;
}

// Every row has the same length, and without gaps gives back the input.
void expect_alignment_of(const std::map<std::string, std::string>& rows, const Family& f, const std::string& what) {
    // A failed ASSERT leaves this function only, and the calling test goes on. The check also
    // comes before rows.begin() is read, which needs a map that is not empty.
    ASSERT_EQ(rows.size(), f.names.size()) << what;
    std::size_t width = rows.begin()->second.size();
    for (std::size_t i = 0; i < f.names.size(); ++i) {
        auto it = rows.find(f.names[i]);
        ASSERT_NE(it, rows.end()) << what << ": " << f.names[i];
        EXPECT_EQ(it->second.size(), width) << what << ": " << f.names[i];
        EXPECT_EQ(upper_without_gaps(it->second), f.sequences[i]) << what << ": " << f.names[i];
    }
}

struct PipelineCase {
    const char* label;
    // `count` is the number of sequences, `length` the words in the ancestor and `word` the
    // letters in one word.
    int count, length, word;
    unsigned seed;
    std::vector<std::string> options;
};

// GoogleTest finds this by argument lookup and prints the label in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.label; }

class Pipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(Pipeline, EveryFormatParsesBackToTheInput) {
    const auto& c = GetParam();
    TempDir dir;
    Family fam = make_family(c.count, c.length, c.word, c.seed);
    write_fasta(dir.file("fam.fa"), fam);
    // Options shared by the runs of one case. The alphabet option is added only for words longer
    // than one letter, so the protein cases also test the default.
    std::vector<std::string> base = {"fam.fa", "/align", "/batch"};
    if (c.word != 1) base.push_back("/alphabet=" + std::to_string(c.word));
    base.insert(base.end(), c.options.begin(), c.options.end());

    // PHYLIP is written but not read by veralin: only seqret reads it back.
    struct Format { const char* option; const char* ext; bool own_reader; const char* seqret_format; };
    // An empty option leaves the output format at its default, which writes the .aln file. A null
    // seqret name means that the format is not handed to seqret.
    const Format formats[] = {{"", "aln", true, nullptr},
                              {"/output=gcg", "msf", true, "msf"},
                              {"/output=pir", "pir", true, "pir"},
                              {"/output=phylip", "phy", false, "phylip"},
                              {"/output=gde", "gde", true, nullptr}};
    for (const auto& fmt : formats) {
        // A fresh copy for each format keeps the /output option of one run out of the next.
        auto args = base;
        if (*fmt.option) args.push_back(fmt.option);
        auto r = run_veralin(args, dir.path());
        ASSERT_EQ(r.status, 0) << c.label << " " << fmt.ext << "\n" << r.out;
        std::string out = dir.file(std::string("fam.") + fmt.ext);
        ASSERT_TRUE(testing::file_exists(out)) << r.out;
        EXPECT_NE(r.out.find(std::string("[fam.") + fmt.ext + "]"), std::string::npos) << r.out;
        if (fmt.own_reader)
            expect_alignment_of(read_alignment(out, c.word), fam, std::string(c.label) + " " + fmt.ext);
        // The second reading, by an independent program, takes place only where seqret is
        // installed; the test does not fail without it.
        if (fmt.seqret_format && testing::program_available("seqret")) {
            auto s = run_program("seqret", {"-sequence", std::string(fmt.seqret_format) + "::" + out, "-outseq",
                                            "fasta::" + dir.file("back.fa"), "-auto"});
            ASSERT_EQ(s.status, 0) << s.err;
            // Read with word length 1 even for codons: seqret writes plain FASTA, and letter by
            // letter the rows give the same text, with three dashes for a codon gap.
            expect_alignment_of(read_alignment(dir.file("back.fa"), 1), fam,
                                std::string("seqret ") + fmt.seqret_format);
        }
    }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Families, Pipeline,
    ::testing::Values(PipelineCase{"identity", 5, 80, 1, 11, {}},
                      PipelineCase{"blosum62", 20, 120, 1, 12, {"/matrix=blosum62", "/pwmatrix=blosum62"}},
                      PipelineCase{"quicktree", 60, 100, 1, 13, {"/quicktree"}},
                      PipelineCase{"codons", 12, 60, 3, 14, {"/matrix=codon", "/pwmatrix=codon"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BatchAlign, DeterministicAndIndependentOfThreads) {
    TempDir dir;
    write_fasta(dir.file("fam.fa"), make_family(24, 90, 1, 21));
    auto serial = run_veralin({"fam.fa", "/align", "/batch"}, dir.path(), {"VERALIN_THREADS=1"});
    ASSERT_EQ(serial.status, 0) << serial.out;
    // Read before the next run, which writes to the same two names.
    std::string aln1 = read_file(dir.file("fam.aln")), dnd1 = read_file(dir.file("fam.dnd"));
    auto threaded = run_veralin({"fam.fa", "/align", "/batch"}, dir.path(), {"VERALIN_THREADS=4"});
    ASSERT_EQ(threaded.status, 0);
    EXPECT_EQ(threaded.out, serial.out);
    EXPECT_EQ(read_file(dir.file("fam.aln")), aln1);
    EXPECT_EQ(read_file(dir.file("fam.dnd")), dnd1);
    // No thread setting is passed here, so this run also compares the default thread count with
    // the serial result.
    auto again = run_veralin({"fam.fa", "/align", "/batch"}, dir.path());
    EXPECT_EQ(again.out, serial.out);
    EXPECT_EQ(read_file(dir.file("fam.aln")), aln1);
}

class BatchFiles : public ::testing::Test {
protected:
    // Runs before each test of the fixture, which gets a new object and so a directory of its own;
    // files made by one test are not seen by another.
    void SetUp() override {
        fam = make_family(6, 60, 1, 31);
        write_fasta(dir.file("seqs.fasta"), fam);
    }
    TempDir dir;
    Family fam;
};

TEST_F(BatchFiles, DerivedNamesFollowTheInputName) {
    struct Case { const char* input; const char* aln; const char* dnd; };
    // Only what follows the last dot is replaced, so "Mixed.Case.fa" keeps "Mixed.Case". In
    // "old.data\\seqs" the backslash counts as a path separator: the dot before it is not taken
    // for an extension, and the new ending is appended to the whole name.
    const Case cases[] = {{"seqs.fasta", "seqs.aln", "seqs.dnd"},
                          {"seqs", "seqs.aln", "seqs.dnd"},
                          {"old.data\\seqs", "old.data\\seqs.aln", "old.data\\seqs.dnd"},
                          {"Mixed.Case.fa", "Mixed.Case.aln", "Mixed.Case.dnd"}};
    for (const auto& c : cases) {
        // The first input is the source itself, and copy_file reports an error when both names are
        // the same file, even with overwriting allowed.
        if (std::string(c.input) != "seqs.fasta")
            std::filesystem::copy_file(dir.file("seqs.fasta"), dir.file(c.input),
                                       std::filesystem::copy_options::overwrite_existing);
        auto r = run_veralin({c.input, "/align", "/batch"}, dir.path());
        EXPECT_EQ(r.status, 0) << c.input << "\n" << r.out;
        EXPECT_TRUE(testing::file_exists(dir.file(c.aln))) << c.input;
        EXPECT_TRUE(testing::file_exists(dir.file(c.dnd))) << c.input;
        EXPECT_NE(r.out.find(std::string("Guide tree        file created:   [") + c.dnd + "]"), std::string::npos)
            << r.out;
    }
}

TEST_F(BatchFiles, OutfileMovesOnlyTheAlignment) {
    auto r = run_veralin({"seqs.fasta", "/align", "/outfile=result.txt", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(testing::file_exists(dir.file("result.txt")));
    EXPECT_FALSE(testing::file_exists(dir.file("seqs.aln")));
    EXPECT_TRUE(testing::file_exists(dir.file("seqs.dnd")));
    expect_alignment_of(read_alignment(dir.file("result.txt"), 1), fam, "outfile");
}

TEST_F(BatchFiles, OutputGcgWritesOnlyTheMsfFile) {
    // /align is not given: choosing an output format is enough to start an alignment in batch
    // mode.
    auto r = run_veralin({"seqs.fasta", "/output=gcg", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(testing::file_exists(dir.file("seqs.msf")));
    EXPECT_FALSE(testing::file_exists(dir.file("seqs.aln")));
}

TEST_F(BatchFiles, NewtreeWritesOnlyTheTreeThenUsetreeAlignsFromIt) {
    auto r = run_veralin({"seqs.fasta", "/newtree=t.dnd", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(testing::file_exists(dir.file("t.dnd")));
    EXPECT_FALSE(testing::file_exists(dir.file("seqs.aln")));
    EXPECT_FALSE(testing::file_exists(dir.file("seqs.dnd")));
    // Kept to show further down that a run with both /align and /usetree leaves the tree file byte
    // for byte as it was.
    std::string tree = read_file(dir.file("t.dnd"));

    auto u = run_veralin({"seqs.fasta", "/usetree=t.dnd", "/batch"}, dir.path());
    ASSERT_EQ(u.status, 0) << u.out;
    // Pairwise alignments serve to build a guide tree, so with a tree given that stage must not
    // show up in the output.
    EXPECT_EQ(u.out.find("Start of Pairwise alignments"), std::string::npos) << u.out;
    expect_alignment_of(read_alignment(dir.file("seqs.aln"), 1), fam, "usetree");

    // With /align as well the given tree is used, never written over.
    auto a = run_veralin({"seqs.fasta", "/align", "/usetree=t.dnd", "/batch"}, dir.path());
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(read_file(dir.file("t.dnd")), tree);
    EXPECT_NE(a.out.find("[t.dnd]"), std::string::npos) << a.out;
}

TEST_F(BatchFiles, FailuresEndWithStatusOne) {
    // A well-formed tree whose names a to d do not occur in the family, whose names are seq01 to
    // seq06. It can be read, so the failure must come from comparing the names.
    write_file(dir.file("other.dnd"), "(a:0.1,b:0.2,(c:0.1,d:0.3):0.05);\n");
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{"seqs.fasta", "/usetree=missing.dnd", "/batch"}, "Cannot open tree file [missing.dnd]"},
        {{"seqs.fasta", "/usetree=other.dnd", "/batch"}, "tree not compatible with alignment"},
        {{"seqs.fasta", "/align", "/outfile=nodir/out.aln", "/batch"}, "Cannot open output file [nodir/out.aln]"},
    };
    for (const auto& c : cases) {
        auto r = run_veralin(c.args, dir.path());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("file created"), std::string::npos) << r.out;
        // Outputs opened before the failure are not left behind empty.
        EXPECT_FALSE(testing::file_exists(dir.file("seqs.aln"))) << r.out;
    }
}

TEST_F(BatchFiles, UnwritableDirectoryFailsWithoutClaimingFiles) {
    // Permission bits do not stop root, so the run would succeed and the checks would fail.
    if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
    std::filesystem::create_directory(dir.file("ro"));
    std::filesystem::copy_file(dir.file("seqs.fasta"), dir.file("ro/seqs.fasta"));
    // 0555 still lets the program enter the directory and read its input, but not create files
    // there. Write permission returns before the checks, so the directory can be cleared whatever
    // they find.
    chmod(dir.file("ro").c_str(), 0555);
    auto r = run_veralin({"seqs.fasta", "/align", "/batch"}, dir.file("ro"));
    chmod(dir.file("ro").c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Cannot open output file [seqs.aln]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("file created"), std::string::npos) << r.out;
}

TEST_F(BatchFiles, SameNameAsInputIsNeverOverwritten) {
    // The content is FASTA although the name ends in .aln. The output name derived from x.aln is
    // x.aln again, which is the clash wanted here.
    std::filesystem::copy_file(dir.file("seqs.fasta"), dir.file("x.aln"));
    std::string before = read_file(dir.file("x.aln"));
    auto r = run_veralin({"x.aln", "/align", "/batch"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Output file name is the same as input file."), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("x.aln")), before);
}

TEST_F(BatchFiles, ProfilesOfOneSequenceEachAlignWithoutGuideTrees) {
    write_fasta(dir.file("p1.fa"), Family{{fam.names[0]}, {fam.sequences[0]}});
    write_fasta(dir.file("p2.fa"), Family{{fam.names[1]}, {fam.sequences[1]}});
    auto r = run_veralin({"/profile1=p1.fa", "/profile2=p2.fa", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // With one sequence on each side there is nothing to join within a profile, so no tree may be
    // reported or written. The alignment takes its name from profile 1.
    EXPECT_EQ(r.out.find("Guide tree"), std::string::npos) << r.out;
    EXPECT_FALSE(testing::file_exists(dir.file("p1.dnd")));
    expect_alignment_of(read_alignment(dir.file("p1.aln"), 1),
                        Family{{fam.names[0], fam.names[1]}, {fam.sequences[0], fam.sequences[1]}}, "profiles");
}

TEST_F(BatchFiles, ProfileToProfileAndSequencesToProfile) {
    // Profile 1: an alignment of the first three sequences made by veralin.
    Family first{{fam.names[0], fam.names[1], fam.names[2]}, {fam.sequences[0], fam.sequences[1], fam.sequences[2]}};
    // Together the two parts hold the whole family, so the results can be checked against `fam`.
    Family rest{{fam.names[3], fam.names[4], fam.names[5]}, {fam.sequences[3], fam.sequences[4], fam.sequences[5]}};
    write_fasta(dir.file("a.fa"), first);
    write_fasta(dir.file("b.fa"), rest);
    // Profile 1 in GCG/MSF form, so the alignment can go to a.aln.
    ASSERT_EQ(run_veralin({"a.fa", "/align", "/output=gcg", "/batch"}, dir.path()).status, 0);
    auto p = run_veralin({"/profile1=a.msf", "/profile2=b.fa", "/batch"}, dir.path());
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_TRUE(testing::file_exists(dir.file("a.dnd")));
    EXPECT_TRUE(testing::file_exists(dir.file("b.dnd")));
    expect_alignment_of(read_alignment(dir.file("a.aln"), 1), fam, "profile to profile");

    // With /sequences the second file is a list of sequences added one after another to profile 1,
    // and the alignment is named after that second file: b.aln, not a.aln.
    auto s = run_veralin({"/profile1=a.msf", "/profile2=b.fa", "/sequences", "/batch"}, dir.path());
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_TRUE(testing::file_exists(dir.file("b.dnd")));
    expect_alignment_of(read_alignment(dir.file("b.aln"), 1), fam, "sequences to profile");
}

TEST_F(BatchFiles, SequencesToProfileIgnoresTheMaskOfSeveralSequences) {
    Family first{{fam.names[0], fam.names[1]}, {fam.sequences[0], fam.sequences[1]}};
    write_fasta(dir.file("a.fa"), first);
    ASSERT_EQ(run_veralin({"a.fa", "/align", "/batch"}, dir.path()).status, 0);
    // Profile 2: three sequences in GDE format with a gap penalty mask.
    std::string gde;
    // The longest of the three sequences sets the width. The others are padded with dashes so that
    // the rows and the mask line have the same length.
    std::size_t width = 0;
    for (int i = 2; i < 5; ++i) width = std::max(width, fam.sequences[i].size());
    for (int i = 2; i < 5; ++i) gde += "%" + fam.names[i] + "\n" + fam.sequences[i] + std::string(width - fam.sequences[i].size(), '-') + "\n";
    gde += "\"GM_mask\n" + std::string(width, '5') + "\n";
    write_file(dir.file("b.gde"), gde);
    // Here a.aln can serve as profile 1 without a name clash, because with /sequences the result
    // goes to b.aln.
    auto r = run_veralin({"/profile1=a.aln", "/profile2=b.gde", "/sequences", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Warning: ignoring gap penalty mask for a list of sequences"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace veralin
