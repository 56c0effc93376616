// Output file naming and opening: derived names, the switched-on formats,
// and never opening a file that was read.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "operations/output_files.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The base name ends in a dot, added when there is none, so an extension can be appended directly.
// Only a dot after the last '/' or '\' counts: "dir.v2/seqs.fa" gives "dir.v2/seqs.", while
// "old.data/seqs" keeps its directory whole and gains a dot at the end.
TEST(OutputFileNames, BaseNameKeepsEverythingUpToTheLastDotOfTheFileName) {
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {
        {"seqs.fasta", "seqs."},
        {"seqs", "seqs."},
        {"a.b.c", "a.b."},
        {"old.data\\seqs", "old.data\\seqs."},
        {"old.data/seqs", "old.data/seqs."},
        {"dir.v2/seqs.fa", "dir.v2/seqs."},
        {"seqs.", "seqs."},
        {"", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(base_name(c.name), c.base) << c.name;
    EXPECT_EQ(derived_name("seqs.fasta", "aln"), "seqs.aln");
    EXPECT_EQ(derived_name("seqs", "dnd"), "seqs.dnd");
}

// Sets up a store whose input file is x.aln, so that outputs based on "x." with the extension
// "aln" collide with it, while those based on "y." do not.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir.file("x.aln"), "original input\n");
        store.sequence_file_name = dir.file("x.aln");
    }
    TempDir dir;
    Alignment store;
    Parameters params;
    // Lives as long as the test and collects messages from all calls, so tests with several
    // failures clear its text between them.
    ScopedCapture capture;
};

TEST_F(OutputFiles, EverySwitchedOnFormatGetsItsDerivedName) {
    // The default format has to be switched off explicitly; the other tests that open outputs rely
    // on it being on.
    params.output_veralin = false;
    params.output_gcg = params.output_phylip = params.output_gde = true;
    AlignmentOutputs outputs;
    ASSERT_TRUE(open_outputs(store, params, dir.file("y."), outputs)) << capture.text;
    // A format that is not switched on leaves its entry empty, which tests as false.
    EXPECT_FALSE(outputs[AlignmentFormat::veralin]);
    EXPECT_FALSE(outputs[AlignmentFormat::pir]);
    EXPECT_EQ(outputs[AlignmentFormat::gcg].name, dir.file("y.msf"));
    EXPECT_EQ(outputs[AlignmentFormat::phylip].name, dir.file("y.phy"));
    EXPECT_EQ(outputs[AlignmentFormat::gde].name, dir.file("y.gde"));
    // Nothing appears under the name until the file is complete.
    EXPECT_FALSE(file_exists(dir.file("y.msf")));
    // The file takes its final name at the commit, which is why the check before it finds nothing
    // and the one after it does.
    ASSERT_TRUE(outputs[AlignmentFormat::gcg].file.commit());
    EXPECT_TRUE(file_exists(dir.file("y.msf")));
    EXPECT_EQ(capture.text, "");
}

TEST_F(OutputFiles, OutfileReplacesTheDerivedName) {
    params.outfile = dir.file("chosen.txt");
    AlignmentOutputs outputs;
    ASSERT_TRUE(open_outputs(store, params, dir.file("y."), outputs));
    EXPECT_EQ(outputs[AlignmentFormat::veralin].name, dir.file("chosen.txt"));
    EXPECT_FALSE(file_exists(dir.file("y.aln")));
}

TEST_F(OutputFiles, NoFormatSwitchedOn) {
    params.output_veralin = false;
    AlignmentOutputs outputs;
    EXPECT_FALSE(open_outputs(store, params, dir.file("y."), outputs));
    EXPECT_EQ(capture.text, "ERROR: You must select an alignment output format");
}

// Input files are recognised by identity, not by spelling: "/./x.aln" and "//x.aln" lead to the
// same file as x.aln. The second profile is protected just like the sequence file.
TEST_F(OutputFiles, AFileThatWasReadIsNeverOpenedForWriting) {
    // The same name, the same file under another spelling, a profile file,
    // and /outfile naming the input.
    write_file(dir.file("p2.fa"), "profile two\n");
    store.profile2_file_name = dir.file("p2.fa");
    struct Case {
        std::string base;
        std::string outfile;
    } cases[] = {
        {dir.file("x."), ""},
        {dir.path() + "/./x.", ""},
        {dir.path() + "//x.", ""},
        {dir.file("z."), dir.file("x.aln")},
        {dir.file("z."), dir.file("p2.fa")},
    };
    for (const Case& c : cases) {
        // Without this the warning of the previous case would still be in the text and the exact
        // comparison would fail.
        capture.text.clear();
        params.outfile = c.outfile;
        AlignmentOutputs outputs;
        EXPECT_FALSE(open_outputs(store, params, c.base, outputs)) << c.base << c.outfile;
        EXPECT_EQ(capture.text, "WARNING: Output file name is the same as input file.") << c.base << c.outfile;
    }
    EXPECT_EQ(read_file(dir.file("x.aln")), "original input\n");
    EXPECT_EQ(read_file(dir.file("p2.fa")), "profile two\n");

    // The functions that open a single file must refuse the input as well, whether its name is
    // derived or given.
    capture.text.clear();
    EXPECT_FALSE(open_derived(store, dir.file("x."), "aln"));
    EXPECT_FALSE(open_named(store, dir.file("x.aln")));
    EXPECT_EQ(read_file(dir.file("x.aln")), "original input\n");
}

TEST_F(OutputFiles, OpenNamedAndOpenDerivedFailures) {
    // An empty name gets its own message instead of a failed attempt to open it.
    EXPECT_FALSE(open_named(store, ""));
    EXPECT_EQ(capture.text, "ERROR: Bad output file []");
    capture.text.clear();
    std::string impossible = dir.file("no/such/dir/tree.dnd");
    EXPECT_FALSE(open_named(store, impossible));
    EXPECT_EQ(capture.text, "ERROR: Cannot open output file [" + impossible + "]");
    capture.text.clear();
    EXPECT_FALSE(open_derived(store, dir.file("no/such/dir/x."), "dnd"));
    EXPECT_EQ(capture.text, "ERROR: Cannot open output file [" + dir.file("no/such/dir/x.dnd") + "]");
    capture.text.clear();
    // Sharing the base "x." with the input is allowed, because x.dnd is a different file from
    // x.aln.
    OutputFile tree = open_derived(store, dir.file("x."), "dnd");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree.name, dir.file("x.dnd"));
    EXPECT_EQ(capture.text, "");
}

}  // namespace
}  // namespace veralin
