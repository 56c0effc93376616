// The Edit and Alignment menus through the window: the real binary under a
// private X server, driven by its test script, checked through the files it
// writes (against the batch program's) and its event log.  Skipped when Xvfb
// is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "align/align_fixtures.h"
#include "editor/window_fixtures.h"
#include "base/messages.h"
#include "sequences/readers.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using wintest::RunningWindow;
using wintest::wait_for;

// Names count from 1, like the rows in the script: {"AC", "GT"} becomes ">s1\nAC\n>s2\nGT\n".
std::string fasta(const std::vector<std::string>& seqs) {
    std::string out;
    for (std::size_t i = 0; i < seqs.size(); ++i) out += ">s" + std::to_string(i + 1) + "\n" + seqs[i] + "\n";
    return out;
}

// The names and rows of an alignment file, as read back by the program's reader.
struct Rows {
    // Parallel vectors: texts[i] is the row of names[i].
    std::vector<std::string> names, texts;
};
// Returns empty Rows when nothing could be loaded, so callers check the size before indexing. The
// store counts sequences from 1, the result from 0.
Rows read_rows(const std::string& path) {
    Alignment store;
    store.sequence_file_name = path;
    ScopedCapture quiet;
    Rows rows;
    if (load_sequences(store, false) <= 0) return rows;
    for (int s = 1; s <= store.nseqs; ++s) {
        rows.names.push_back(store.seq_names[s]);
        rows.texts.push_back(align_test::row_text(store, s));
    }
    return rows;
}

class WindowCommandsTest : public wintest::WindowTest {
protected:
    // Twice the fixture's usual limit, as these tests run whole alignments in the window.
    WindowCommandsTest() { run_seconds = 120; }
    // A directory of its own for the batch program: both programs write the same file names, and
    // sharing one would overwrite what is to be compared.
    TempDir batch;
};

TEST_F(WindowCommandsTest, CompleteAlignmentWritesWhatTheBatchProgramWrites) {
    const std::string input = read_file(source_dir() + "/examples/ferredoxins.fa");
    write_file(dir.file("seqs.fa"), input);
    write_file(batch.file("seqs.fa"), input);
    // Run inside its directory on the same relative name as the window, so names that end up in
    // the output can't make the files differ.
    RunResult b = run_veralin({"seqs.fa", "/align", "/batch"}, batch.path());
    ASSERT_EQ(b.status, 0) << b.out;

    RunResult r = run({"seqs.fa"},
                      "menu Alignment/Do Complete Aligment\n"
                      "press ALIGN\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err << log();
    for (const char* f : {"seqs.aln", "seqs.dnd"}) {
        SCOPED_TRACE(f);
        // Two empty results would compare equal, so the batch file must have content first.
        EXPECT_FALSE(read_file(batch.file(f)).empty());
        EXPECT_EQ(read_file(dir.file(f)), read_file(batch.file(f)));
    }
    const std::string l = log();
    const std::size_t closed = l.find("dialog-close Complete Alignment\n");
    EXPECT_NE(l.find("menu Alignment/Do Complete Aligment\ndialog-open Complete Alignment\n"), std::string::npos) << l;
    // The dialog has to close before the alignment starts. If the close line is missing, closed is
    // npos, the largest value, and the comparison fails.
    EXPECT_LT(closed, l.find("status Start of Pairwise alignments\n")) << l;
    EXPECT_NE(l.find("status VERALIN-Alignment file created  [seqs.aln]\n"), std::string::npos) << l;
    EXPECT_NE(l.find("menu File/Quit\nscript-done\n"), std::string::npos) << l;
}

TEST_F(WindowCommandsTest, CutAndPasteRowsThenAlignInInputOrder) {
    const std::vector<std::string> family = align_test::random_family(3, 5, 50, 0.2, 2, 2);
    write_file(dir.file("seqs.fa"), fasta(family));
    // With output in input order, the names in the file show the order of the store after the
    // paste.
    RunResult r = run({"seqs.fa", "/outorder=input"},
                      "select rows multiple 2 3\n"
                      "menu Edit/Cut Sequences\n"
                      "select rows multiple 3 3\n"
                      "menu Edit/Paste Sequences\n"
                      "menu Alignment/Do Complete Aligment\n"
                      "press ALIGN\n"
                      "answer yes\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err << log();
    const std::string l = log();
    // After the cut the window itself selects row 2, where the cut rows were, and logs it; the
    // script's own selection of row 3 comes next.
    EXPECT_NE(l.find("menu Edit/Cut Sequences\n"
                     "status Cut 2 sequences.\n"
                     "select rows multiple 2 2\n"
                     "select rows multiple 3 3\n"
                     "menu Edit/Paste Sequences\n"
                     "status Pasted 2 sequences.\n"),
              std::string::npos)
        << l;
    // Rows 2 and 3 moved after the last row; the alignment keeps the store's order.
    EXPECT_EQ(read_rows(dir.file("seqs.aln")).names, (std::vector<std::string>{"s1", "s4", "s5", "s2", "s3"}));
    EXPECT_NE(l.find("question Alignment has not been saved.\\nQuit program anyway? -> yes\n"), std::string::npos)
        << l;
}

TEST_F(WindowCommandsTest, RealignedRangeLeavesTheColumnsAroundIt) {
    std::vector<std::string> rows = align_test::random_family(11, 5, 100, 0.2, 0, 1);
    // Puts a gap at column 11 and drops the residue of column 20, so the row keeps its 100 columns
    // and is shifted by one inside the range alone.
    rows[1] = rows[1].substr(0, 10) + "-" + rows[1].substr(10, 9) + rows[1].substr(20);
    // The opposite shift: the residue of column 11 is dropped and the gap stands at column 20. The
    // two rows now disagree within columns 11 to 20, which gives the realignment work to do.
    rows[3] = rows[3].substr(0, 10) + rows[3].substr(11, 9) + "-" + rows[3].substr(20);
    write_file(dir.file("seqs.fa"), fasta(rows));
    // Script columns count from 1 and include both ends, so 11 to 20 are string positions 10 to
    // 19.
    RunResult r = run({"seqs.fa"},
                      "select columns multiple 11 20\n"
                      "menu Alignment/Realign Selected Range\n"
                      "field Veralin:=range.aln\n"
                      "choose Realign Segment End Gap Penalties=OFF\n"
                      "press ALIGN\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err << log();
    const Rows out = read_rows(dir.file("range.aln"));
    ASSERT_EQ(out.texts.size(), 5u) << log();
    // The width of the realigned block, which may differ from 10. The 10 columns before it and the
    // 80 after it are fixed: a row of 102 columns gives w = 12.
    const int w = static_cast<int>(out.texts[0].size()) - 90;
    for (std::size_t s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        // Fatal, because the substr calls below need rows of this length.
        ASSERT_EQ(static_cast<int>(out.texts[s].size()), 90 + w);
        EXPECT_EQ(out.texts[s].substr(0, 10), rows[s].substr(0, 10));
        EXPECT_EQ(out.texts[s].substr(10 + w), rows[s].substr(20));
    }
    const std::string l = log();
    EXPECT_NE(l.find("status Selected sequence range realigned.\n"), std::string::npos) << l;
    // The selection follows the block's new width: with w = 12 it becomes columns 11 to 22.
    EXPECT_NE(l.find("select columns multiple 11 " + std::to_string(10 + w) + "\n"), std::string::npos) << l;
    // The output name typed into the dialog replaces the default one, so no file appears under the
    // default name.
    EXPECT_FALSE(file_exists(dir.file("seqs.aln")));
}

TEST_F(WindowCommandsTest, PreconditionsAndMissingFormatsKeepTheWindowGoing) {
    write_file(dir.file("seqs.fa"), fasta(align_test::random_family(4, 4, 30, 0.2, 0, 1)));
    // Two commands without what they need, then an alignment with an empty output name. The
    // refused ALIGN leaves the dialog open, which is why the script has to press CANCEL before it
    // can quit.
    RunResult r = run({"seqs.fa"},
                      "menu Alignment/Realign Selected Sequences\n"
                      "menu Edit/Paste Sequences\n"
                      "menu Alignment/Do Complete Aligment\n"
                      "field Veralin:=\n"
                      "press ALIGN\n"
                      "press CANCEL\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err << log();
    const std::string l = log();
    EXPECT_NE(l.find("message Select sequences to be realigned\\nby clicking on the names.\n"), std::string::npos)
        << l;
    EXPECT_NE(l.find("message No sequences available for pasting.\\n Cut selected sequences first.\n"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("error ERROR: Bad output file []\n"), std::string::npos) << l;
    // The close line directly before the quit shows that CANCEL ended the dialog and the window
    // still took commands.
    EXPECT_NE(l.find("dialog-close Complete Alignment\nmenu File/Quit\n"), std::string::npos) << l;
}

// The status line follows a long run's lines a few times a second and shows
// its last line when the run ends: after aligning 150 sequences (thousands
// of lines) it shows what it shows after aligning 3, the name of the
// alignment file written.
TEST_F(WindowCommandsTest, StatusLineShowsTheLastLineOfALongRun) {
    for (const char* tool : {"xdotool", "xwininfo", "import", "convert"})
        if (!program_available(tool)) GTEST_SKIP() << tool << " missing";
    const std::vector<std::string> xenv = {"DISPLAY=" + server->display()};
    // Runs one alignment of count sequences and returns the pixels of the status line, or a
    // sentence saying what went wrong, which the size check at the end then prints.
    auto status_strip = [&](int count) -> std::string {
        // A fixed seed, so both runs are repeatable and the short run's sequences are the first
        // three of the long one.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, 19);
        std::vector<std::string> seqs(static_cast<std::size_t>(count));
        for (std::string& q : seqs)
            for (int p = 0; p < 60; ++p) q += "ACDEFGHIKLMNPQRSTVWY"[pick(rng)];
        write_file(dir.file("seqs.fa"), fasta(seqs));
        // Emptied first: the script-done left by the previous run would otherwise end the wait
        // below at once.
        write_file(dir.file("events.log"), "");
        // No File/Quit here, as the window must still be open when it is captured. It is ended
        // when app goes out of scope, before the next run looks for its own.
        write_file(dir.file("script.txt"), "menu Alignment/Do Complete Aligment\npress ALIGN\n");
        RunningWindow app(dir.path(), env(), {"seqs.fa"});
        if (!wait_for(dir.file("events.log"), "script-done", 120)) return "the script did not end: " + log();
        RunResult search;
        // Up to 100 tries 100 ms apart, about 10 seconds, for the window to become visible.
        for (int i = 0; i < 100; ++i) {
            search = run_program("xdotool", {"search", "--onlyvisible", "--name", "^Veralin\\(1\\.1\\)$"}, "", xenv);
            if (search.status == 0 && !search.out.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The search may print several ids, one per line; the first is taken.
        const std::string wid = search.out.substr(0, search.out.find('\n'));
        const std::string info = run_program("xwininfo", {"-id", wid}, "", xenv).out;
        const std::size_t at = info.find("Height:");
        if (wid.empty() || at == std::string::npos) return "the window was not found";
        // 7 is the length of "Height:"; stoi skips the blanks that follow it.
        const int height = std::stoi(info.substr(at + 7));
        // The status line runs along the window's foot, at least 16 pixels high.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The bottom 16 rows, 500 pixels wide: a window 600 high is read from y = 584.
        return wintest::window_pixels(xenv, wid, dir.file("window.png"), 0, height - 16, 500, 16);
    };
    const std::string few = status_strip(3);
    const std::string many = status_strip(150);
    // 500 x 16 pixels of 3 bytes are 24000 bytes; an error sentence or a failed capture has
    // another size and stops the test here.
    ASSERT_EQ(few.size(), 500u * 16 * 3) << few.substr(0, 2000);
    // A strip whose bytes are all alike holds no text, and two such strips would match without
    // showing anything.
    EXPECT_NE(few.find_first_not_of(few[0]), std::string::npos) << "no text on the status line";
    // Compared inside EXPECT_TRUE so that a failure does not print the raw pixel bytes. Both runs
    // write the same alignment file name, so their last lines must look alike.
    EXPECT_TRUE(many == few) << "the status line after the long run differs from the short run's";
}

}  // namespace
}  // namespace veralin
