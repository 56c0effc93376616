// The File, Colors and Quality menus through the real window: the binary
// under a private X server, driven by its test script, checked through its
// event log, the files it writes (read back with the program's own readers,
// PostScript rendered by Ghostscript) and screenshots kept next to the
// binary.  Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "sequences/readers.h"
#include "editor/window_fixtures.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using wintest::RunningWindow;
using wintest::wait_for;

// Three sequences of 12 residues here, then one of 10 and one of 12 in MORE. The tests cut columns
// 3 to 10, and "four" ends exactly at column 10, so the cut needs no padding in any sequence.
constexpr const char* FIRST = ">one\nACDEFGHIKLMN\n>two\nACDEFGHIKLMN\n>three\nACDQFGHIKLMP\n";
constexpr const char* MORE = ">four\nMNPQRSTVWY\n>five\nMNPQRSTVWYAC\n";

// Extends the window fixture with the input files and two ways to check what the program wrote:
// reading a file back through the program's own reader, and running PostScript through
// Ghostscript.
class MenuWindowTest : public wintest::WindowTest {
protected:
    // The files go into the test directory, and the scripts name them without a path. This is also
    // why the names in the event log are short.
    void prepare() override {
        write_file(dir.file("first.fa"), FIRST);
        write_file(dir.file("more.fa"), MORE);
    }
    // The sequences of a file as the program reads them: name and residues.
    std::vector<std::pair<std::string, std::string>> read_back(const std::string& name) const {
        // A store of its own keeps this reading apart from the program under test, which runs as a
        // separate process. The reader takes the file name from the store, relative names being
        // resolved against the test directory.
        Alignment store;
        store.sequence_file_name = dir.file(name);
        ScopedCapture quiet;
        std::vector<std::pair<std::string, std::string>> out;
        // Zero or less means that nothing was loaded. The empty list then fails the caller's
        // comparison with the expected sequences, so a failed read cannot pass as a match.
        if (load_sequences(store, false) <= 0) return out;
        for (int s = 1; s <= store.nseqs; ++s) {
            std::string residues;
            for (int j = 1; j <= store.seq_lengths[s]; ++j) {
                // Sequences and positions count from 1. A residue code is turned back into its one
                // letter, and other codes become a dash, so gaps stay visible to the caller.
                const ResidueCode c = store.seq_residues[s][j];
                residues += store.alphabet.is_residue(c) ? word_text(store.alphabet.table[c], 1) : "-";
            }
            out.emplace_back(store.seq_names[s], residues);
        }
        return out;
    }
    // Renders a PostScript file with Ghostscript: "" when it is accepted.
    std::string ghostscript_errors(const std::string& name) const {
        // The nullpage device interprets the whole file without producing an image, while the
        // batch and no-pause options keep Ghostscript from waiting for input. It runs in the test
        // directory, so a bare file name is enough.
        RunResult r = run_program("gs", {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=nullpage", name},
                                  dir.path());
        // Success needs both a zero status and no "Error" in the standard output. Otherwise the
        // text returned holds the status and both outputs, so a comparison with "" prints the
        // reason for the failure.
        if (r.status == 0 && r.out.find("Error") == std::string::npos) return "";
        return "status " + std::to_string(r.status) + "\n" + r.out + r.err;
    }
};

using Sequences = std::vector<std::pair<std::string, std::string>>;

TEST_F(MenuWindowTest, LoadAppendSaveARangeInEveryFormatAndPrint) {
    // A "file" or "answer" line comes before the menu line that will ask for it. The range 3 to 10
    // is entered once, in the first save dialog, and the later saves rely on the dialog keeping
    // it. The name "range.aln" is typed for the first save alone; the others take the proposed
    // name with the extension of the chosen format.
    RunResult r = run({},
                      "file first.fa\n"
                      "menu File/Load Sequences\n"
                      "file more.fa\n"
                      "menu File/Append Sequences\n"
                      "answer no\n"
                      "menu File/Load Sequences\n"
                      "menu File/Save Sequences as...\n"
                      "field Save from :=3\n"
                      "field to :=10\n"
                      "field SAVE SEQUENCES AS:=range.aln\n"
                      "press OK\n"
                      "menu File/Save Sequences as...\n"
                      "choose Format=NBRF/PIR\n"
                      "press OK\n"
                      "menu File/Save Sequences as...\n"
                      "choose Format=GCG/MSF\n"
                      "press OK\n"
                      "menu File/Save Sequences as...\n"
                      "choose Format=GDE\n"
                      "choose GDE output case :=Upper\n"
                      "press OK\n"
                      "menu File/Save Sequences as...\n"
                      "choose Format=PHYLIP\n"
                      "press OK\n"
                      "menu File/Write Alignment as PostScript\n"
                      "choose Page Size=A3\n"
                      "choose Orientation=PORTRAIT\n"
                      "press OK\n"
                      "field Print from position :=50\n"
                      "field to :=10\n"
                      "press OK\n"
                      "press CLOSE\n"
                      "menu File/Quit\n");
    // The program's output is attached to the check, because a window that fails to start would
    // otherwise leave just a wrong number to go by.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string d = dir.path() + "/";
    const std::string l = log();
    // The whole log is compared, so a missing, extra or reordered event fails. After the No there
    // is a question but no file dialog. The proposals are built from "more", the file appended
    // last, and do not reuse the typed "range.aln". A save closes its dialog by itself, whereas
    // the PostScript dialog stays open after OK, which allows the second, refused print before
    // CLOSE.
    EXPECT_EQ(l, "mode multiple\n"
                 "menu File/Load Sequences\n"
                 "file-dialog -> first.fa\n"
                 "status Sequence format is Pearson\n"
                 "status File first.fa loaded.\n"
                 "menu File/Append Sequences\n"
                 "file-dialog -> more.fa\n"
                 "status Sequence format is Pearson\n"
                 "status File more.fa appended.\n"
                 "menu File/Load Sequences\n"
                 "question Replace existing sequences ? -> no\n"
                 "menu File/Save Sequences as...\n"
                 "dialog-open SAVE SEQUENCES\n"
                 "status VERALIN format file created  [range.aln]\n"
                 "status File range.aln saved\n"
                 "dialog-close SAVE SEQUENCES\n"
                 "menu File/Save Sequences as...\n"
                 "dialog-open SAVE SEQUENCES\n"
                 "status NBRF/PIR format file created  [more.pir]\n"
                 "status File more.pir saved\n"
                 "dialog-close SAVE SEQUENCES\n"
                 "menu File/Save Sequences as...\n"
                 "dialog-open SAVE SEQUENCES\n"
                 "status GCG/MSF format file created  [more.msf]\n"
                 "status File more.msf saved\n"
                 "dialog-close SAVE SEQUENCES\n"
                 "menu File/Save Sequences as...\n"
                 "dialog-open SAVE SEQUENCES\n"
                 "status GDE format file created  [more.gde]\n"
                 "status File more.gde saved\n"
                 "dialog-close SAVE SEQUENCES\n"
                 "menu File/Save Sequences as...\n"
                 "dialog-open SAVE SEQUENCES\n"
                 "status PHYLIP format file created  [more.phy]\n"
                 "status File more.phy saved\n"
                 "dialog-close SAVE SEQUENCES\n"
                 "menu File/Write Alignment as PostScript\n"
                 "dialog-open WRITE POSTSCRIPT FILE\n"
                 "status Postscript file more.ps written\n"
                 "error ERROR: Bad range - cannot write postscript\n"
                 "dialog-close WRITE POSTSCRIPT FILE\n"
                 "menu File/Quit\n"
                 "script-done\n")
        << l;

    // Columns 3..10 of every sequence (the append made five), read back by
    // the program's own readers in the four formats it reads.
    const Sequences expected = {{"one", "DEFGHIKL"},
                                {"two", "DEFGHIKL"},
                                {"three", "DQFGHIKL"},
                                {"four", "PQRSTVWY"},
                                {"five", "PQRSTVWY"}};
    for (const char* name : {"range.aln", "more.pir", "more.msf", "more.gde"}) {
        SCOPED_TRACE(name);
        Sequences back = read_back(name);
        // Letters are made upper case before comparing, so that this check is about which residues
        // were saved and not about how a format writes them. The case of the GDE output is checked
        // on the raw file below.
        for (auto& [n, residues] : back)
            for (char& c : residues) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Names, their order and the residues must all agree. For "one", columns 3 to 10 of
        // ACDEFGHIKLMN are DEFGHIKL; for "four", the same columns of MNPQRSTVWY are PQRSTVWY, its
        // last eight residues.
        EXPECT_EQ(back, expected);
    }
    EXPECT_NE(read_file(d + "more.gde").find("PQRSTVWY"), std::string::npos) << "GDE in upper case";
    // PHYLIP, which the program writes but does not read: the header gives
    // five sequences of eight columns.
    std::istringstream phy(read_file(d + "more.phy"));
    // Both numbers start at 0, so a header that cannot be read fails the checks instead of leaving
    // them on unset values.
    int n = 0, columns = 0;
    phy >> n >> columns;
    EXPECT_EQ(n, 5);
    EXPECT_EQ(columns, 8);

    // The PostScript file: A3 portrait, which Ghostscript renders; the
    // reversed range was refused without touching it.
    const std::string ps = read_file(d + "more.ps");
    // Looks for the page size command in the text itself, since Ghostscript would accept a file
    // written for another size just as well.
    EXPECT_NE(ps.find("statusdict begin a3 end"), std::string::npos);
    EXPECT_EQ(ps.find("rotate"), std::string::npos) << "portrait pages are not turned";
    // Ghostscript is optional: without it the text checks above still run and the rendering is
    // left out.
    if (program_available("gs")) {
        EXPECT_EQ(ghostscript_errors("more.ps"), "");
    }
}

TEST_F(MenuWindowTest, BothProfilesLoadAndProfileTwoOutlivesANewProfileOne) {
    // The new profile 1 has one sequence where the old one had two, so profile 2's sequences move
    // from numbers 3 and 4 to 2 and 3. Its letters M, A, C and D also share none with profile 2's
    // W, Y, K and R, which makes the kept profile depend on its words being carried into the new
    // table.
    write_file(dir.file("p1.fa"), ">a\nACDEFGH\n>b\nACDEFGH\n");
    write_file(dir.file("p2.fa"), ">c\nWWYYKK\n>d\nWWYYKR\n");
    write_file(dir.file("p1b.fa"), ">x\nMMMACD\n");
    // The first two menu commands come before anything is loaded and must be refused. One "answer
    // yes" precedes the second profile 1, the one load that has sequences to replace. The last
    // dialog names a colour file that does not exist.
    RunResult r = run({},
                      "control Mode=Profile Alignment Mode\n"
                      "menu File/Load Profile 2\n"
                      "menu File/Save Profile 1 as...\n"
                      "file p1.fa\n"
                      "menu File/Load Profile 1\n"
                      "file p2.fa\n"
                      "menu File/Load Profile 2\n"
                      "answer yes\n"
                      "file p1b.fa\n"
                      "menu File/Load Profile 1\n"
                      "menu File/Save Profile 2 as...\n"
                      "choose Format=GCG/MSF\n"
                      "press OK\n"
                      "menu File/Save Profile 1 as...\n"
                      "press CANCEL\n"
                      "menu File/Write Profile 2 as PostScript\n"
                      "field PS Colors File :=nowhere.par\n"
                      "press OK\n"
                      "press CLOSE\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string l = log();
    // The two early commands log an error and open no dialog. Sequences of profile 2 are numbered
    // on from profile 1, so "c" is number 3. After the new profile 1 the log lists just "x", which
    // shows that profile 2 was not read a second time. The missing colour file gives an error and
    // a warning, yet the PostScript file is still written with default colours.
    EXPECT_EQ(l, "mode multiple\n"
                 "mode profile\n"
                 "menu File/Load Profile 2\n"
                 "error ERROR: You must load profile 1 first.\n"
                 "menu File/Save Profile 1 as...\n"
                 "error ERROR: No file loaded\n"
                 "menu File/Load Profile 1\n"
                 "file-dialog -> p1.fa\n"
                 "status Sequence format is Pearson\n"
                 "status No. of seqs=2\n"
                 "status Sequence 1: a                 7\n"
                 "status Sequence 2: b                 7\n"
                 "status File p1.fa loaded.\n"
                 "menu File/Load Profile 2\n"
                 "file-dialog -> p2.fa\n"
                 "status Sequence format is Pearson\n"
                 "status No. of seqs in profile=2\n"
                 "status Total no. of seqs     =4\n"
                 "status Sequence 3: c                 6\n"
                 "status Sequence 4: d                 6\n"
                 "status File p2.fa loaded.\n"
                 "menu File/Load Profile 1\n"
                 "question Replace existing sequences ? -> yes\n"
                 "file-dialog -> p1b.fa\n"
                 "status Sequence format is Pearson\n"
                 "status No. of seqs=1\n"
                 "status Sequence 1: x                 6\n"
                 "status File p1b.fa loaded.\n"
                 "menu File/Save Profile 2 as...\n"
                 "dialog-open SAVE PROFILE\n"
                 "status GCG/MSF format file created  [p2.msf]\n"
                 "status File p2.msf saved\n"
                 "dialog-close SAVE PROFILE\n"
                 "menu File/Save Profile 1 as...\n"
                 "dialog-open SAVE PROFILE\n"
                 "dialog-close SAVE PROFILE\n"
                 "menu File/Write Profile 2 as PostScript\n"
                 "dialog-open WRITE POSTSCRIPT FILE\n"
                 "error ERROR: Cannot find printer file nowhere.par\n"
                 "warning WARNING: No PS Colors file: using default colors\n"
                 "status Postscript file p2.ps written\n"
                 "dialog-close WRITE POSTSCRIPT FILE\n"
                 "menu File/Quit\n"
                 "script-done\n")
        << l;
    // The file was saved after profile 1 had been replaced, so this match shows that profile 2's
    // names and residues both came through the change.
    EXPECT_EQ(read_back("p2.msf"), (Sequences{{"c", "WWYYKK"}, {"d", "WWYYKR"}}));
    // The name to look for follows from earlier steps: profile 1 now comes from p1b.fa, and
    // GCG/MSF was the format chosen in the dialog before, so p1b.msf is what OK would have
    // written.
    EXPECT_FALSE(file_exists(dir.file("p1b.msf"))) << "CANCEL writes nothing";
    if (program_available("gs")) {
        EXPECT_EQ(ghostscript_errors("p2.ps"), "");
    }
}

// A protein alignment made by the batch program, the shipped colour file
// and matrix copied next to it.
class QualityWindowTest : public MenuWindowTest {
protected:
    // The base SetUp must run first, since the directory and the server used below come from it. A
    // skip inside it returns from that function alone, so this one has to test for the server
    // itself before it starts the batch program.
    void SetUp() override {
        MenuWindowTest::SetUp();
        if (!server) return;
        // The copies get short names in the test directory, where both the batch run and the
        // scripts find them without a path, and the shipped files are not at risk of being written
        // to.
        write_file(dir.file("fer.fa"), read_file(source_dir() + "/examples/ferredoxins.fa"));
        write_file(dir.file("mycolors.par"), read_file(source_dir() + "/data/color.par"));
        write_file(dir.file("blosum62"), read_file(source_dir() + "/data/matrices/blosum62"));
        // The alignment is made afresh for each test by the batch program. The tests open fer.aln,
        // so both assertions stop the setup if the run failed or left no file.
        RunResult a = run_veralin({"/infile=fer.fa", "/align", "/batch"}, dir.path());
        ASSERT_EQ(a.status, 0) << a.out;
        ASSERT_TRUE(file_exists(dir.file("fer.aln")));
    }
    // Leaves the window open after `script` and saves a screenshot.
    void screenshot(const std::string& script, const std::string& name) {
        write_file(dir.file("script.txt"), script);
        // An earlier call in the same test leaves a log that already ends in "script-done".
        // Without removing it, the wait below would return at once and the picture could be taken
        // before the new window is ready.
        std::remove(dir.file("events.log").c_str());
        RunningWindow app(dir.path(), env(), {"fer.aln"});
        // The script has no Quit, so its last event, and not the end of the program, is the sign
        // to go on. A failed assertion leaves this helper but not the calling test, which carries
        // on with its next screenshot.
        ASSERT_TRUE(wait_for(dir.file("events.log"), "script-done", 30)) << log();
        // The log says that the commands were carried out, not that the server has finished
        // drawing. The short pause gives the window time to show the result.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Takes the root window of the private display, so the picture holds the whole screen with
        // any dialog still open, and the user's own display is not touched.
        RunResult shot = run_program("import", {"-window", "root", wintest::screenshot_dir() + name}, "",
                                     {"DISPLAY=" + server->display()});
        EXPECT_EQ(shot.status, 0) << shot.err;
    }
};

TEST_F(QualityWindowTest, ColourChoicesScoreSettingsSegmentsAndTheScoresFile) {
    // The script goes through the three menus in one run. "file cancel" stands for closing the
    // file dialog without a choice. The scores are saved twice on purpose, first with no rows
    // selected, which must be refused, and then with rows 1 and 2.
    RunResult r = run({"fer.aln"},
                      "menu Colors/Black and White\n"
                      "menu Colors/Default Colors\n"
                      "file cancel\n"
                      "menu Colors/Load Color Parameter File\n"
                      "file mycolors.par\n"
                      "menu Colors/Load Color Parameter File\n"
                      "menu Quality/Score Parameters\n"
                      "field Score Plot Scale:=6\n"
                      "field Activity Exception Cutoff:=2\n"
                      "field Load matrix:=blosum62\n"
                      "choose Weight Matrix=User defined\n"
                      "choose Weight Matrix=Identity\n"
                      "press CLOSE\n"
                      "menu Quality/Show Exceptional Activities\n"
                      "menu Quality/Low-Scoring Segments\n"
                      "press Calculate Low-Scoring Segments\n"
                      "field Minimum Length of Segments:=2\n"
                      "choose Hide Low-Scoring Segments=ON\n"
                      "press CLOSE\n"
                      "menu Quality/Save Quality Scores to File\n"
                      "select rows multiple 1 2\n"
                      "menu Quality/Save Quality Scores to File\n"
                      "press OK\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string l = log();
    // Between the cancelled file dialog and the next command there is no status line, so nothing
    // was recoloured. The weights and profile scores are calculated once, on the button; changing
    // the minimum length and showing the segments afterwards adds no new calculation to the log.
    // The tree lines belong to this example alignment, so a change to the example file or to the
    // way it is aligned can alter them. The first attempt to save the scores gives a warning and
    // no dialog.
    EXPECT_EQ(l, "mode multiple\n"
                 "menu Colors/Black and White\n"
                 "status Coloring sequences...\n"
                 "status Done.\n"
                 "menu Colors/Default Colors\n"
                 "status Coloring sequences...\n"
                 "status Done.\n"
                 "menu Colors/Load Color Parameter File\n"
                 "file-dialog -> cancel\n"
                 "menu Colors/Load Color Parameter File\n"
                 "file-dialog -> mycolors.par\n"
                 "status Loading color file: mycolors.par\n"
                 "status Coloring sequences...\n"
                 "status Done.\n"
                 "menu Quality/Score Parameters\n"
                 "dialog-open Score Parameters\n"
                 "dialog-close Score Parameters\n"
                 "menu Quality/Show Exceptional Activities\n"
                 "menu Quality/Low-Scoring Segments\n"
                 "dialog-open Low-Scoring Segments\n"
                 "status Calculating sequence weights...\n"
                 "status Building tree, cycle 1 joined 2 sequences...\n"
                 "status Building tree, cycle 2 joined 3 sequences...\n"
                 "status Building tree, cycle 3 joined 4 sequences...\n"
                 "status Building tree, cycle 4 joined 5 sequences...\n"
                 "status Building tree, cycle 5 joined 2 sequences...\n"
                 "status Building tree, cycle 6 joined 3 sequences...\n"
                 "status Building tree, cycle 7 joined 4 sequences...\n"
                 "status Building tree, cycle 8 joined 5 sequences...\n"
                 "status Building tree, cycle 9 joined 10 sequences...\n"
                 "status Building tree, cycle 10 joined 11 sequences...\n"
                 "status Building tree, cycle 11 joined 2 sequences...\n"
                 "status Building tree, cycle 12 joined 13 sequences...\n"
                 "status Building tree, cycle 13 joined 14 sequences...\n"
                 "status Building tree, cycle 14 joined 16 sequences...\n"
                 "status Done.\n"
                 "status Calculating profile scores...\n"
                 "status Done.\n"
                 "dialog-close Low-Scoring Segments\n"
                 "menu Quality/Save Quality Scores to File\n"
                 "warning WARNING: Select sequences to be written by clicking on the names.\n"
                 "select rows multiple 1 2\n"
                 "menu Quality/Save Quality Scores to File\n"
                 "dialog-open SAVE QUALITY SCORES\n"
                 "status File fer.qscores saved\n"
                 "dialog-close SAVE QUALITY SCORES\n"
                 "menu File/Quit\n"
                 "script-done\n")
        << l;

    // One line per column where sequence 1 or 2 has a residue: two words,
    // each character followed by a space, a tab and the score in three places.
    const std::string scores = read_file(dir.file("fer.qscores"));
    const Sequences aligned = read_back("fer.aln");
    // The first two sequences are indexed from here on, so fewer than two must end the test.
    ASSERT_GE(aligned.size(), 2u);
    int expected_lines = 0;
    // Works out the number of lines from the alignment itself. Past the end of the shorter
    // sequence a dash is assumed, and a column counts unless both characters are dashes. For "A-C"
    // and "--D" columns 1 and 3 count and column 2 does not, which gives 2 lines.
    for (std::size_t c = 0; c < std::max(aligned[0].second.size(), aligned[1].second.size()); ++c) {
        const char a = c < aligned[0].second.size() ? aligned[0].second[c] : '-';
        const char b = c < aligned[1].second.size() ? aligned[1].second[c] : '-';
        if (a != '-' || b != '-') ++expected_lines;
    }
    std::istringstream in(scores);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // The eight characters are a word, a space, a word, a space, a tab and three for the
        // score. The length is asserted first, because the checks below read fixed positions in
        // the line.
        ASSERT_EQ(line.size(), 8u) << "line " << lines + 1 << ": [" << line << "]";
        EXPECT_EQ(line[1], ' ');
        EXPECT_EQ(line[3], ' ');
        EXPECT_EQ(line[4], '\t');
        // The score starts at position 5, after the tab. std::stoi skips leading blanks, so a
        // score below 100 that is padded on the left reads correctly: " 87" gives 87.
        const int score = std::stoi(line.substr(5));
        EXPECT_GE(score, 0);
        EXPECT_LE(score, 100);
    }
    // Fails if columns with two gaps were written out, or if columns where just one of the two
    // sequences has a residue were left out.
    EXPECT_EQ(lines, expected_lines);
}

TEST_F(QualityWindowTest, ScreenshotsOfColoursCurveExceptionsAndSegments) {
    // This test consists of screenshots alone, so without the tool that takes them there is
    // nothing to do.
    if (!program_available("import")) GTEST_SKIP() << "ImageMagick's import is missing";
    // Every screenshot starts the program anew, so the colour file has to be loaded again at the
    // head of each script.
    const std::string colours = "file mycolors.par\nmenu Colors/Load Color Parameter File\n";
    screenshot(colours, "colours-background.png");
    // The same start as the picture before plus one choice of the Background Coloring entry, so
    // the two images differ by that setting.
    screenshot(colours + "menu Colors/Background Coloring\n", "colours-letters.png");
    // The cutoff is set before the display is switched on, and the dialog is closed so that it
    // does not cover the alignment in the picture.
    screenshot(colours + "menu Quality/Score Parameters\nfield Activity Exception Cutoff:=0\npress CLOSE\n"
                         "menu Quality/Show Exceptional Activities\n",
               "quality-exceptional.png");
    // Segments need a matrix with negative scores: against the identity
    // matrix no residue scores below its column.
    screenshot(colours + "menu Quality/Low-Scoring Segments\nfield Load matrix:=blosum62\npress Load matrix:\n"
                         "press Calculate Low-Scoring Segments\npress CLOSE\n",
               "quality-segments.png");
}

}  // namespace
}  // namespace veralin
