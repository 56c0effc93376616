// The parameter dialogs, tree dialogs and help windows end to end: the real
// binary under a private X server, driven by its test script, checked
// through its event log, the files it writes (against the batch program's)
// and its exit status.  Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/window_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;

// Six aligned proteins with gap columns, so that "Exclude positions with
// gaps" changes the distances.
const char* const ALIGNED =
    ">alpha\nAAQQKAVDAEPLSIDLANINAKPILDQMRAYRHF--SQPEPNSGDV\n"
    ">beta\nAAKAPIVDADLTNDKILDNIGPLKPIADQMRAKVRTSAYSSAMSGQ\n"
    ">gamma\nAAKAVDSHPISNDLN-LIGPKKPILDQRADGRAPSYNSGDVLSRWY\n"
    ">delta\nAAQQKAVDAEPLIIDLININSAKNRVPILDLMRAYRHAASSQQEP-\n"
    ">epsilon\nVAKAVPADLTNDFINIGPAKPIADQMRAKVRTSAVSSYNSGDLKR-\n"
    ">zeta\nFAKAVDSHPQSNRSNPIGPAKPILDQ--VAWDGRARSYNSGAVLSR\n";

// Each test hands run() command-line arguments plus a script with one action per line, then
// compares log(), the exit status and the files left in dir. Settings made in one dialog carry
// over to later commands of the same script, so the order of script lines is part of what is
// tested. Where output files matter, the batch program is run on the same input in a second
// directory and its files serve as the reference.
class ParameterWindowsTest : public wintest::WindowTest {
protected:
    // Puts seqs.fa in the test directory even for the test that loads nothing. A test that needs
    // other sequences overwrites the file in its own body before calling run().
    void prepare() override { write_file(dir.file("seqs.fa"), ALIGNED); }
};

// ---------------------------------------------------------------------------
// Help windows
// ---------------------------------------------------------------------------

TEST_F(ParameterWindowsTest, HelpWindowsOpenTheirSectionsTwoAtATime) {
    // The help file of the current directory comes before the installed one.
    write_file(dir.file("veralin.hlp"),
               ">>HELP G <<\nGeneral help\n>>HELP F <<\nFiles help\n>>HELP C <<\nColours help\n");
    // The help file has sections G, F and C but none for Trees. General opens first, Trees fails
    // without using up a place, and Input & Output Files becomes the second window. Colors is then
    // refused as the third; one OK frees a place and the same command succeeds. The last two OKs
    // close the two windows still open before Quit.
    RunResult r = run({"seqs.fa"},
                      "menu Help/General\n"
                      "menu Help/Trees\n"
                      "menu Help/Input & Output Files\n"
                      "menu Help/Colors\n"
                      "press OK\n"
                      "menu Help/Colors\n"
                      "press OK\n"
                      "press OK\n"
                      "menu File/Quit\n");
    // Neither the missing section nor the refused third window counts as a failure of the program:
    // both are reported as errors and the script runs on to a normal exit.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The whole log is compared, so an extra, missing or reordered event fails the test. The three
    // dialog-open lines are matched by three dialog-close lines, and neither error has a
    // dialog-open after it until a window has been closed.
    EXPECT_EQ(log(), "mode multiple\n"
                     "menu Help/General\n"
                     "dialog-open\n"
                     "menu Help/Trees\n"
                     "error ERROR: No help found in help file\n"
                     "menu Help/Input & Output Files\n"
                     "dialog-open\n"
                     "menu Help/Colors\n"
                     "error ERROR: Too many help windows\n"
                     "dialog-close\n"
                     "menu Help/Colors\n"
                     "dialog-open\n"
                     "dialog-close\n"
                     "dialog-close\n"
                     "menu File/Quit\n"
                     "script-done\n");
}

// ---------------------------------------------------------------------------
// Tree dialogs
// ---------------------------------------------------------------------------

// Output Tree Format Options, Exclude positions with gaps, DRAW TREE and
// BOOTSTRAP TREE write what the batch program writes with the same settings;
// 0 trials is out of range and leaves the default 1000.
TEST_F(ParameterWindowsTest, TreeDialogsWriteTheBatchProgramsFiles) {
    // The format options and the gap exclusion are set once, before both tree commands, and must
    // hold for each of them. Only the seed and the trial count are entered in the bootstrap dialog
    // itself.
    RunResult r = run({"seqs.fa"},
                      "menu Trees/Output Format Options\n"
                      "choose Phylip distance matrix=on\n"
                      "choose Bootstrap labels on:=BRANCH\n"
                      "press CLOSE\n"
                      "menu Trees/Exclude positions with gaps\n"
                      "menu Trees/Draw N-J Tree\n"
                      "press OK\n"
                      "menu Trees/Bootstrap N-J Tree\n"
                      "field Random number generator seed [1-1000] :=7\n"
                      "field Number of bootstrap trials [1-10000] :=0\n"
                      "press OK\n"
                      "menu File/Quit\n");
    // Stops here on failure, because the file comparisons below mean nothing if the window program
    // did not finish.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string events = log();
    // The lines are searched as one block, so nothing may be logged between them: the dialog has
    // to be closed before the calculation is announced.
    EXPECT_NE(events.find("menu Trees/Draw N-J Tree\n"
                          "dialog-open DRAW TREE\n"
                          "dialog-close DRAW TREE\n"
                          "status Calculating tree...\n"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find("status Tree seqs.dst created\n"), std::string::npos) << events;
    EXPECT_NE(events.find("status Bootstrapping tree...\n"), std::string::npos) << events;
    EXPECT_NE(events.find("status Bootstrap tree seqs.phb created\n"), std::string::npos) << events;

    // The batch program derives the same output names from seqs.fa, so it needs its own directory;
    // run in dir, it would overwrite the window's files and the comparison would test nothing.
    TempDir batch;
    write_file(batch.file("seqs.fa"), ALIGNED);
    RunResult t = run_veralin({"/infile=seqs.fa", "/tree", "/outputtree=dist", "/tossgaps", "/batch"}, batch.path());
    ASSERT_EQ(t.status, 0) << t.out << t.err;
    // The trial count is spelled out as 1000 to match what the window must use after refusing 0,
    // and the seed repeats the 7 typed there. With another seed or count the resampling would
    // differ, and seqs.phb with it.
    RunResult b = run_veralin(
        {"/infile=seqs.fa", "/bootstrap=1000", "/seed=7", "/bootlabels=branch", "/tossgaps", "/batch"}, batch.path());
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    for (const char* name : {"seqs.ph", "seqs.dst", "seqs.phb"}) {
        const std::string expected = read_file(batch.file(name));
        // Without this check an empty reference would match an equally empty window file and the
        // comparison would pass with no tree written.
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(read_file(dir.file(name)), expected) << name;
    }
}

// The names typed into DRAW TREE are used with their blanks removed; CANCEL
// writes nothing.
TEST_F(ParameterWindowsTest, DrawTreeTakesTheTypedNamesAndCancelWritesNothing) {
    // The first dialog is cancelled and the second is given another file name, so a seqs.ph found
    // afterwards can only have come from the cancelled one. The typed name has blanks in front,
    // inside and behind, which covers all three positions.
    RunResult r = run({"seqs.fa"},
                      "menu Trees/Draw N-J Tree\n"
                      "press CANCEL\n"
                      "menu Trees/Draw N-J Tree\n"
                      "field SAVE PHYLIP TREE AS := my tree.ph \n"
                      "press OK\n"
                      "menu File/Quit\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(log().find("status Tree mytree.ph created\n"), std::string::npos) << log();
    EXPECT_FALSE(read_file(dir.file("mytree.ph")).empty());
    // This relies on read_file() giving an empty string for a file that does not exist, so it
    // would also accept a seqs.ph that was created but left empty.
    EXPECT_TRUE(read_file(dir.file("seqs.ph")).empty()) << "CANCEL wrote the proposed file";
}

TEST_F(ParameterWindowsTest, TreeCommandsWithoutSequencesSaySo) {
    // seqs.fa is in the directory but is not passed as an argument, so the window starts with no
    // sequences.
    RunResult r = run({},
                      "menu Trees/Draw N-J Tree\n"
                      "menu Trees/Bootstrap N-J Tree\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // No dialog-open line is expected: both commands report the error in place of showing their
    // dialog, which is why the script has no press lines.
    EXPECT_EQ(log(), "mode multiple\n"
                     "menu Trees/Draw N-J Tree\n"
                     "error ERROR: No file loaded\n"
                     "menu Trees/Bootstrap N-J Tree\n"
                     "error ERROR: No file loaded\n"
                     "menu File/Quit\n"
                     "script-done\n");
}

// ---------------------------------------------------------------------------
// Parameter dialogs
// ---------------------------------------------------------------------------

// "Pairwise Alignments :" shows one group of controls at a time: a control of
// the hidden group cannot be reached, so the script stops there.
TEST_F(ParameterWindowsTest, PairwiseSwitchShowsOneGroupOfControls) {
    // reachable and hidden are complete script lines. The first names a control of the group that
    // choice shows, the second a control of the other group.
    struct Case {
        const char* name;
        const char* choice;
        const char* reachable;
        const char* hidden;
    };
    // The rows mirror each other: the fast case must lose a slow control and the slow case a fast
    // one. The values in the reachable lines lie within the ranges in their labels, for instance 2
    // for [1-2].
    const Case cases[] = {
        {"fast", "Fast-Approximate", "field K-Tuple Size [1-2]:=2", "field Gap Opening [0-100] :=5"},
        {"slow", "Slow-Accurate", "choose Weight Matrix=Identity matrix", "field Window Size [1-50]:=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed before each of the two runs so that entries from an earlier run or
        // case cannot satisfy the search below.
        std::remove(dir.file("events.log").c_str());
        // Fast-Approximate is chosen first whatever the dialog starts with, so the slow case
        // really switches from one group to the other. The fast case chooses the same entry twice,
        // which must leave its group showing.
        const std::string open =
            std::string("menu Alignment/Alignment Parameters/Pairwise Alignment Parameters\n") +
            "choose Pairwise Alignments :=Fast-Approximate\nchoose Pairwise Alignments :=" + c.choice + "\n" +
            c.reachable + "\n";
        RunResult r = run({"seqs.fa"}, open + "press CLOSE\nmenu File/Quit\n");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::remove(dir.file("events.log").c_str());
        // The hidden control needs a run of its own because the script ends at the line it cannot
        // carry out. The run repeats the reachable line first, so the dialog is known to be open
        // and usable at that point.
        r = run({"seqs.fa"}, open + c.hidden + "\nmenu File/Quit\n");
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        // Status 3 alone would not tell which line stopped the script. The logged line must be the
        // hidden one, which rules out a failure at the menu, the switch or the reachable control.
        EXPECT_NE(log().find(std::string("script-error ") + c.hidden + "\n"), std::string::npos) << log();
    }
}

// The file requests of the matrix and penalty controls, cancelled or given a
// file that does not exist: each says so and changes nothing, so the next
// "User defined" asks again.
TEST_F(ParameterWindowsTest, MatrixAndPenaltyFileRequests) {
    // Each file line comes before the control that opens the request and supplies its answer in
    // advance. The matrix dialog gets three answers for three requests: cancel, a missing file
    // through the Load matrix button, and cancel again. The penalty control gets two cancels for
    // its two requests.
    RunResult r = run({"seqs.fa"},
                      "menu Alignment/Alignment Parameters/Multiple Alignment Parameters\n"
                      "file cancel\n"
                      "choose Weight Matrix=User defined\n"
                      "file nosuch.mat\n"
                      "press Load matrix:\n"
                      "file cancel\n"
                      "choose Weight Matrix=User defined\n"
                      "press CLOSE\n"
                      "menu Alignment/Alignment Parameters/Gap Parameters\n"
                      "file cancel\n"
                      "choose User-defined Penalties=ON\n"
                      "file cancel\n"
                      "choose User-defined Penalties=ON\n"
                      "press CLOSE\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The repeated file-dialog lines are the evidence that nothing was changed: had the first
    // cancel left "User defined" or ON in force, the second choice would not be expected to ask
    // for a file again. Only the missing file produces an error; cancelling is silent.
    EXPECT_EQ(log(), "mode multiple\n"
                     "menu Alignment/Alignment Parameters/Multiple Alignment Parameters\n"
                     "dialog-open Alignment Parameters\n"
                     "file-dialog -> cancel\n"
                     "file-dialog -> nosuch.mat\n"
                     "error ERROR: Cannot find matrix file [nosuch.mat]\n"
                     "file-dialog -> cancel\n"
                     "dialog-close Alignment Parameters\n"
                     "menu Alignment/Alignment Parameters/Gap Parameters\n"
                     "dialog-open Gap Parameters\n"
                     "file-dialog -> cancel\n"
                     "file-dialog -> cancel\n"
                     "dialog-close Gap Parameters\n"
                     "menu File/Quit\n"
                     "script-done\n");
}

// One control changed in each alignment dialog shows in the next alignment
// run from the window: in the parameter file it writes and in an alignment
// identical to the batch program's with the same options (the loaded matrix
// included).  Runs once the window's alignment commands are there.
TEST_F(ParameterWindowsTest, DialogSettingsReachTheNextAlignment) {
    // These sequences replace the ones from the fixture and contain no gap characters, so gaps in
    // the output come from the alignment run itself.
    write_file(dir.file("seqs.fa"),
               ">alpha\nAAQQKAVDAEPLSIDLANINAKPILDQMRAYRHFSSQPEPNSGDV\n"
               ">beta\nAAKAPIVDADLTNDKILDNIGPLKPIADQMRAKVRTSAYSSAMSG\n"
               ">gamma\nAAKAVDSHPISNDLNLIGPKKPILDQRADGRAPSYNSGDVLSRWY\n"
               ">delta\nAAQQKAVDAEPLIIDLININSAKNRVPILDLMRAYRHAASSQQEP\n"
               ">epsilon\nVAKAVPADLTNDFINIGPAKPIADQMRAKVRTSAVSSYNSGDLKR\n");
    // A copy under a plain local name lets the script, the expected parameter file and the batch
    // command all refer to the matrix as blosum.mat.
    write_file(dir.file("blosum.mat"), read_file(source_dir() + "/data/matrices/blosum62"));
    // Parameter output is switched on first, since the test reads seqs.par afterwards. The file
    // line again precedes the button that asks for it. All the dialogs are closed before the
    // alignment command, so the values have to outlive the windows they were typed in.
    RunResult r = run({"seqs.fa"},
            "menu Alignment/Output Format Options\n"
            "choose Parameter output=ON\n"
            "press CLOSE\n"
            "menu Alignment/Alignment Parameters/Pairwise Alignment Parameters\n"
            "choose Pairwise Alignments :=Fast-Approximate\n"
            "field K-Tuple Size [1-2]:=3\n"
            "field Top Diagonals [1-50]:=4\n"
            "press CLOSE\n"
            "menu Alignment/Alignment Parameters/Multiple Alignment Parameters\n"
            "file blosum.mat\n"
            "press Load matrix:\n"
            "field Gap Opening [0-100] :=7.5\n"
            "press CLOSE\n"
            "menu Alignment/Alignment Parameters/Gap Parameters\n"
            "field Gap Separation Distance [0-100] :=4\n"
            "press CLOSE\n"
            "menu Alignment/Do Complete Aligment\n"
            "press ALIGN\n"
            "answer yes\n"
            "menu File/Quit\n");
    // Every dialog line ran, the matrix loaded without a message.
    const std::string events = log();
    // The leading newline restricts the match to lines that begin with "error ", so the word
    // inside another event does not count.
    EXPECT_EQ(events.find("\nerror "), std::string::npos) << events;
    EXPECT_NE(events.find("file-dialog -> blosum.mat\n"), std::string::npos) << events;
    // Placed after the dialog checks and before the status check, so the dialogs are still tested
    // when the alignment command is absent, and the exit status is judged only when it is present.
    if (events.find("Do Complete Aligment: not built yet") != std::string::npos)
        GTEST_SKIP() << "the window's alignment commands are not built yet";
    ASSERT_EQ(r.status, 0) << r.out << r.err << events;
    // K-Tuple 3 was refused: the size stays 1.
    EXPECT_EQ(read_file(dir.file("seqs.par")), "veralin \\\n"
                                                 "/infile=seqs.fa \\\n"
                                                 "/quicktree \\\n"
                                                 "/ktuple=1 \\\n"
                                                 "/window=5 \\\n"
                                                 "/pairgap=3 \\\n"
                                                 "/topdiags=4 \\\n"
                                                 "/score=percent \\\n"
                                                 "/matrix=blosum.mat \\\n"
                                                 "/gapopen=7.50 \\\n"
                                                 "/gapext=0.05 \\\n"
                                                 "/maxdiv=40 \\\n"
                                                 "/endgaps \\\n"
                                                 "/gapdist=4 \\\n"
                                                 "/outorder=aligned \\\n"
                                                 "/interactive\n");
    TempDir batch;
    write_file(batch.file("seqs.fa"), read_file(dir.file("seqs.fa")));
    write_file(batch.file("blosum.mat"), read_file(dir.file("blosum.mat")));
    // Only the settings changed in the dialogs are passed. The rest, including the K-tuple size
    // after the refused 3, depends on the window and the batch program starting from the same
    // defaults, so a default changed in just one of them can break the comparison.
    RunResult b = run_veralin({"/infile=seqs.fa", "/align", "/quicktree", "/topdiags=4", "/matrix=blosum.mat",
                               "/gapopen=7.5", "/gapdist=4", "/batch"},
                              batch.path());
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    for (const char* name : {"seqs.aln", "seqs.dnd"}) {
        const std::string expected = read_file(batch.file(name));
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(read_file(dir.file(name)), expected) << name;
    }
}

}  // namespace
}  // namespace veralin
