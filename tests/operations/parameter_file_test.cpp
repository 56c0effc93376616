// The parameter file written before alignment operations.
#include <gtest/gtest.h>

#include "operations/parameter_file.h"
#include "support/test_support.h"

namespace veralin {
namespace {

// Runs the writer on a temporary file and hands back everything it wrote as one string, so a test
// compares the whole text, line order and continuation backslashes included.
std::string lines_for(const Alignment& store, const Parameters& params) {
    std::FILE* f = std::tmpfile();
    write_parameter_lines(f, store, params);
    // The stream stands at its end after the writing; C also requires a reposition between writing
    // and reading the same stream.
    std::rewind(f);
    std::string out;
    // A line longer than 255 characters arrives in pieces, which the appending joins again.
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    std::fclose(f);
    return out;
}

TEST(ParameterFile, DefaultsWithOneSequenceFile) {
    Alignment store;
    store.store_empty = false;
    store.sequence_file_name = "seqs.fasta";
    EXPECT_EQ(lines_for(store, Parameters{}),
              "veralin \\\n"
              "/infile=seqs.fasta \\\n"
              "/pwmatrix=id \\\n"
              "/pwgapopen=1.00 \\\n"
              "/pwgapext=0.10 \\\n"
              "/matrix=id \\\n"
              "/gapopen=1.00 \\\n"
              "/gapext=0.05 \\\n"
              "/maxdiv=40 \\\n"
              "/endgaps \\\n"
              "/gapdist=8 \\\n"
              "/outorder=aligned \\\n"
              "/interactive\n");
}

TEST(ParameterFile, ProfilesQuicktreeAndOutputs) {
    Alignment store;
    // With both profiles present the two profile lines stand in place of /infile, although
    // store_empty is false here too.
    store.store_empty = store.profile1_empty = store.profile2_empty = false;
    store.profile1_file_name = "p1.aln";
    store.profile2_file_name = "p2.aln";
    Parameters p;
    // Swaps the /pw lines for the k-tuple group; window and topdiags keep their default of 5.
    p.quicktree = true;
    p.ktuple = 2;
    p.pairgap = 5;
    p.score = PairwiseScore::absolute;
    p.user_penalties = true;
    p.chargapfile = "pen.txt";
    // Setting this removes the /endgaps line that the defaults produce.
    p.endgaps = true;
    p.negative = true;
    p.output_veralin = false;
    p.output_gde = true;
    p.output_upper = true;
    p.outfile = "Out.gde";
    p.outorder = OutputOrder::input;
    // The profile1 line has no space before its backslash, and the comparison is exact.
    EXPECT_EQ(lines_for(store, p),
              "veralin \\\n"
              "/profile1=p1.aln\\\n"
              "/profile2=p2.aln \\\n"
              "/quicktree \\\n/ktuple=2 \\\n/window=5 \\\n/pairgap=5 \\\n/topdiags=5 \\\n/score=absolute \\\n"
              "/matrix=id \\\n/gapopen=1.00 \\\n/gapext=0.05 \\\n"
              "/chargapfile=pen.txt \\\n"
              "/maxdiv=40 \\\n/negative \\\n/gapdist=8 \\\n"
              "/output=gde \\\n/outfile=Out.gde \\\n/outorder=input \\\n/case=upper \\\n"
              "/interactive\n");
}

}  // namespace
}  // namespace veralin
