// File names given on the command line keep their case: the sequence file
// (positional and /infile), matrix files, /outfile, and the names derived
// from the input.  The engines behind these runs may still be placeholders;
// a test then skips itself and turns on once they land.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using Args = std::vector<std::string>;

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// function that would leave the test running. The do/while wrapper makes it a single statement
// that takes a semicolon. The argument is evaluated twice when the text is found, so pass a
// variable and not a call.
#define SKIP_WHILE_PLACEHOLDER(result)                                                   \
    do {                                                                                  \
        if ((result).out.find("not available yet") != std::string::npos)                \
            GTEST_SKIP() << "engine still a placeholder: " << (result).out;              \
    } while (0)

// The sequences are 20, 18 and 19 residues long. The lengths in sequence_lines depend on them, so
// change both together.
const char* const globins =
    ">Alpha first made-up globin\n"
    "MVLSPADKTNVKAAWGKVGA\n"
    ">Beta second made-up globin\n"
    "MVHLTPEEKSAVTALWGK\n"
    ">Gamma third made-up globin\n"
    "MGHFTEEDKATITSLWGKV\n";

// Only the first word of each header line appears here as the name, padded to a column of 17
// characters before the length.
const char* const sequence_lines =
    "Sequence 1: Alpha            20\n"
    "Sequence 2: Beta             18\n"
    "Sequence 3: Gamma            19\n";

const char* const editor_missing = "Cannot open the editor window: no display (set DISPLAY, or run with /batch).\n";

// A BLAST-layout matrix over the twenty amino acid letters.
std::string blast_matrix() {
    // The same string gives the order of the columns and of the rows, which puts equal letters on
    // the diagonal.
    const std::string letters = "ARNDCQEGHILKMFPSTWYV";
    std::string m = "# a made-up matrix\n ";
    // Each column is three characters wide, in the header as in the rows: the row for A begins "A
    // 5 -1 -1". The space that starts the header line stands above the row letters.
    for (char c : letters) m += std::string("  ") + c;
    m += "\n";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        m += letters[i];
        for (std::size_t j = 0; j < letters.size(); ++j) m += i == j ? "  5" : " -1";
        m += "\n";
    }
    return m;
}

// GoogleTest builds a new fixture object for each test, so each one starts in its own directory
// with only Globins.fa in it.
class FileNameCase : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir.file("Globins.fa"), globins); }
    RunResult run(const Args& args) { return run_veralin(args, dir.path()); }
    bool exists(const std::string& name) { return file_exists(dir.file(name)); }
    TempDir dir;
};

TEST_F(FileNameCase, MixedCaseInputIsReadPositionallyAndThroughInfile) {
    // Without /batch the program reads the file, lists the sequences and then fails to open the
    // editor, hence status 1 although the reading succeeded.
    for (const Args& args : {Args{"Globins.fa"}, Args{"/infile=Globins.fa"}}) {
        RunResult r = run(args);
        SKIP_WHILE_PLACEHOLDER(r);
        // Searching for the joined text also checks that nothing is printed between the listing
        // and the editor message.
        EXPECT_NE(r.out.find(std::string(sequence_lines) + editor_missing), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1);
    }
    for (const Args& args : {Args{"Globins.fa", "/convert", "/batch"}, Args{"/infile=Globins.fa", "/convert", "/batch"}}) {
        RunResult r = run(args);
        SKIP_WHILE_PLACEHOLDER(r);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(exists("Globins.aln"));
        // Means something only on a file system that tells upper from lower case; elsewhere this
        // name would find Globins.aln and the check would fail.
        EXPECT_FALSE(exists("globins.aln"));
        // Removed so that the second pass cannot succeed on the file left by the first.
        std::filesystem::remove(dir.file("Globins.aln"));
    }
}

TEST_F(FileNameCase, DerivedNamesFollowTheNameAsGiven) {
    // With no action named, a batch run writes both an alignment and a tree file, so both derived
    // names can be checked at once.
    RunResult r = run({"Globins.fa", "/batch"});
    SKIP_WHILE_PLACEHOLDER(r);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(exists("Globins.aln"));
    EXPECT_TRUE(exists("Globins.dnd"));
    EXPECT_FALSE(exists("globins.aln"));
    EXPECT_FALSE(exists("globins.dnd"));
}

TEST_F(FileNameCase, MixedCaseMatrixFileIsFoundAndAWrongCaseIsNot) {
    write_file(dir.file("MyMatrix.txt"), blast_matrix());
    // The file on disk is MyMatrix.txt, so the lower case name must fail, and the message must
    // repeat it as typed.
    RunResult wrong = run({"Globins.fa", "/matrix=mymatrix.txt", "/convert", "/batch"});
    SKIP_WHILE_PLACEHOLDER(wrong);
    EXPECT_NE(wrong.out.find("Cannot find matrix file [mymatrix.txt]"), std::string::npos) << wrong.out;
    EXPECT_EQ(wrong.status, 1);

    // Gives the same file to both matrix options, since each takes a file name of its own.
    RunResult r = run({"Globins.fa", "/matrix=MyMatrix.txt", "/pwmatrix=MyMatrix.txt", "/batch"});
    SKIP_WHILE_PLACEHOLDER(r);
    EXPECT_EQ(r.out.find("Cannot find matrix file"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(exists("Globins.aln"));
}

TEST_F(FileNameCase, IdentityMatrixInAnyCase) {
    // No file named ID or Id exists in the directory, so the run can complete only if the word
    // itself is recognised in either spelling.
    RunResult r = run({"Globins.fa", "/matrix=ID", "/pwmatrix=Id", "/batch"});
    SKIP_WHILE_PLACEHOLDER(r);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(exists("Globins.aln"));
}

TEST_F(FileNameCase, BundledMatrixIsFoundFromACapitalisedName) {
    if (!file_exists(source_dir() + "/data/matrices/blosum62")) GTEST_SKIP() << "no bundled blosum62 yet";
    // The bundled file's name is all lower case, so both spellings must be matched without regard
    // to case, unlike a user's own matrix file in the test above.
    RunResult r = run({"Globins.fa", "/pwmatrix=BLOSUM62", "/matrix=Blosum62", "/batch"});
    SKIP_WHILE_PLACEHOLDER(r);
    EXPECT_EQ(r.out.find("Cannot find matrix file"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(FileNameCase, OutfileKeepsItsCaseInAMixedCaseDirectory) {
    // Created before the run, so the test does not depend on the program making directories.
    std::filesystem::create_directory(dir.file("Results"));
    RunResult r = run({"Globins.fa", "/outfile=Results/Out.pir", "/output=pir", "/convert", "/batch"});
    SKIP_WHILE_PLACEHOLDER(r);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(exists("Results/Out.pir"));
    EXPECT_FALSE(exists("results/out.pir"));
    // /outfile replaces the name derived from the input, so no second file may appear under that
    // name.
    EXPECT_FALSE(exists("Globins.pir"));
    // Returns instead of skipping, so the checks already made still count as a pass where seqret
    // is not installed.
    if (!program_available("seqret")) return;
    // An independent reader sees the three sequences.
    RunResult s = run_program("seqret", {"-sequence", "pir::Results/Out.pir", "-outseq", "fasta::stdout", "-auto"},
                              dir.path());
    EXPECT_EQ(s.status, 0) << s.err;
    for (const char* name : {">Alpha", ">Beta", ">Gamma"}) EXPECT_NE(s.out.find(name), std::string::npos) << s.out;
}

}  // namespace
}  // namespace veralin
