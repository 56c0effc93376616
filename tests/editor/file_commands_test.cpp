// The File menu's commands without widgets: loading sequences and profiles
// (profile 2 kept across a new profile 1), the save dialog's names, ranges
// and failures, and the PostScript dialog's kept settings.
#include "editor/editor_state.h"
#include "editor/file_commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "base/messages.h"
#include "sequences/readers.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Records what the commands ask of the window.
class FakeWindow : public FileCommandWindow {
public:
    std::string chosen;               // what the file-open dialog gives ("" cancels)
    // The requests in the order they came, one string apiece, so a test can compare the whole
    // conversation with one list. run() empties it first, so it holds just the calls of the latest
    // command.
    std::vector<std::string> calls;
    std::string choose_file() override {
        calls.push_back("choose");
        return chosen;
    }
    // The display goes in as its enum number: in the expected lists 0 is the multiple alignment, 1
    // and 2 are the profiles.
    void clear_names(DisplayId d) override { calls.push_back("clear " + std::to_string(static_cast<int>(d))); }
    // The suffix separates the two kinds of refresh. "refresh 0 reset" and "refresh 0" are
    // different strings, so a test fails if a command resets the view where it should keep it, or
    // the other way round.
    void refresh(DisplayId d, bool reset) override {
        calls.push_back("refresh " + std::to_string(static_cast<int>(d)) + (reset ? " reset" : ""));
    }
    void empty_cut_buffer() override { calls.push_back("cut buffer emptied"); }
};

using Calls = std::vector<std::string>;

// Sequence i of the store as text: its words, '-' for gaps.
std::string sequence_text(const Alignment& store, int i) {
    // Sequences and positions both count from 1, so p runs up to and including the length, and
    // index 0 is not read. A code that is no residue of the table becomes as many dashes as a word
    // has letters, which keeps the columns in line.
    std::string text;
    for (int p = 1; p <= store.seq_lengths[i]; ++p) {
        int code = store.seq_residues[i][p];
        text += store.alphabet.is_residue(code) ? word_text(store.alphabet.table[code], store.alphabet.size)
                                                : std::string(store.alphabet.size, '-');
    }
    return text;
}

// Builds Pearson input from name and residue pairs: {"one", "ACDE"} becomes ">one", a line end,
// "ACDE", a line end. Dashes in the residues are written as they stand, so a test can load
// sequences that are already aligned.
std::string pearson(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    for (const auto& [name, residues] : entries) text += ">" + name + "\n" + residues + "\n";
    return text;
}

// Gives the tests a directory, a program state and a fake window. GoogleTest builds a new fixture
// object for each test, so nothing loaded in one test is seen by the next, while several run()
// calls inside one test work on the same store.
class FileCommands : public ::testing::Test {
protected:
    // A file in the test directory.
    std::string file(const std::string& name, const std::string& text) {
        write_file(dir.file(name), text);
        return dir.file(name);
    }
    // Runs a load command on `name`; returns the messages.
    std::string run(bool (*command)(ProcessState&, FileCommandWindow&), const std::string& name,
                    char answer = 'y') {
        // The capture has to exist before the command starts, because it both collects the
        // messages and supplies the reply to a yes/no question. The command's own bool result is
        // dropped: the tests judge by the messages, the window calls and the store.
        ScopedCapture capture;
        capture.answer = answer;
        window.chosen = name;
        window.calls.clear();
        command(state, window);
        return capture.text;
    }
    TempDir dir;
    ProcessState state;
    FakeWindow window;
};

TEST_F(FileCommands, LoadSequencesAsksReadsAndReports) {
    const std::string a = file("a.fa", pearson({{"one", "ACDE"}, {"two", "AC-E"}}));
    const std::string b = file("b.fa", pearson({{"three", "KLMN"}}));
    std::string said = run(load_sequences_command, a);
    // The whole order matters here: the file is asked for first, the old names are cleared before
    // the new ones are shown, and the scroll position and cut buffer start afresh because the old
    // sequences are gone.
    EXPECT_EQ(window.calls, (Calls{"choose", "clear 0", "refresh 0 reset", "cut buffer emptied"}));
    // Compares just the end of the output, since the reader's messages come before it. The 14 is
    // the fixed part of the line: "File " has 5 characters, " loaded." has 8 and the line end 1.
    // Change the wording and this number must change with it.
    EXPECT_EQ(said.substr(said.size() - (a.size() + 14)), "File " + a + " loaded.\n");
    EXPECT_EQ(state.store.nseqs, 2);
    EXPECT_EQ(state.store.sequence_file_name, a);

    // Sequences loaded: the question first; No changes nothing.
    said = run(load_sequences_command, b, 'n');
    // The question is the entire output and no window call follows it, so after a No the file
    // dialog is not even opened.
    EXPECT_EQ(said, "Replace existing sequences ?");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(state.store.nseqs, 2);

    // A cancelled file dialog changes nothing either.
    run(load_sequences_command, "");
    // The default answer is yes, so the question is passed and the dialog opens, but the empty
    // name ends the command before the names are cleared.
    EXPECT_EQ(window.calls, (Calls{"choose"}));
    EXPECT_EQ(state.store.sequence_file_name, a);

    // One sequence afterwards, not three: loading replaces the two from the first file.
    said = run(load_sequences_command, b);
    EXPECT_EQ(state.store.nseqs, 1);
    EXPECT_EQ(sequence_text(state.store, 1), "KLMN");
}

TEST_F(FileCommands, AFileThatDoesNotLoadLeavesTheStoreAsItWas) {
    const std::string a = file("a.fa", pearson({{"one", "ACDE"}, {"two", "AC-E"}}));
    run(load_sequences_command, a);
    // One row per way a load can fail: the file does not exist, holds no sequences, or repeats a
    // name. The reader's message is matched as a fragment, so its surrounding text may vary. The
    // row for the missing file names a path that is not created.
    struct Case {
        const char* what;
        std::string name;
        const char* reader_says;
    } cases[] = {
        {"missing file", dir.file("missing.fa"), "Could not open sequence file"},
        {"no sequences", file("empty.fa", "nothing here\n"), "No sequences in file!  Bad format?"},
        {"duplicate names", file("dup.fa", pearson({{"x", "AAA"}, {"x", "CCC"}})), "same name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three files under two commands make six failing runs on the same store, without
        // reloading in between. A run that damaged the store would therefore also show in the runs
        // after it.
        for (auto command : {load_sequences_command, append_sequences_command}) {
            std::string said = run(command, c.name);
            EXPECT_NE(said.find(c.reader_says), std::string::npos) << said;
            EXPECT_NE(said.find("File " + c.name + " not loaded.\n"), std::string::npos);
            EXPECT_EQ(window.calls.back(), "refresh 0");  // the names panel shows its rows again
            EXPECT_EQ(state.store.nseqs, 2);
            // The second sequence is compared as text, so its residues and its gap must both
            // survive, not just the number of sequences.
            EXPECT_EQ(sequence_text(state.store, 2), "AC-E");
            EXPECT_EQ(state.store.sequence_file_name, a);
        }
    }
}

TEST_F(FileCommands, AppendKeepsTheCutBufferAndTheScroll) {
    run(load_sequences_command, file("a.fa", pearson({{"one", "ACDE"}})));
    const std::string b = file("b.fa", pearson({{"two", "WY-K"}, {"three", "ACWW"}}));
    std::string said = run(append_sequences_command, b);
    // Compared with a plain load, "cut buffer emptied" is missing and the refresh carries no
    // reset, because the sequences already shown stay where they are.
    EXPECT_EQ(window.calls, (Calls{"choose", "clear 0", "refresh 0"}));
    EXPECT_NE(said.find("File " + b + " appended.\n"), std::string::npos);
    // The checks below index up to sequence 3, so the test stops here if the append did not give 1
    // + 2 sequences.
    ASSERT_EQ(state.store.nseqs, 3);
    EXPECT_EQ(sequence_text(state.store, 1), "ACDE");
    EXPECT_EQ(sequence_text(state.store, 2), "WY-K");
    EXPECT_EQ(state.store.seq_names[3], "three");
}

TEST_F(FileCommands, ProfileTwoStaysAfterANewProfileOne) {
    // The profiles differ in size, three sequences of 4 columns and two of 5, so mixing up their
    // counts or lengths shows in the results.
    const std::string p1 = file("p1.fa", pearson({{"a1", "ACDE"}, {"a2", "AC-E"}, {"a3", "A-DE"}}));
    const std::string p2 = file("p2.fa", pearson({{"b1", "WYK-C"}, {"b2", "W-KQC"}}));
    run(load_profile1_command, p1);
    std::string said = run(load_profile2_command, p2);
    // Loading profile 2 touches display 2 alone. The cut buffer is emptied before the refresh
    // here, whereas the other load commands empty it afterwards, and the exact list pins that
    // order.
    EXPECT_EQ(window.calls, (Calls{"choose", "clear 2", "cut buffer emptied", "refresh 2 reset"}));
    EXPECT_NE(said.find("File " + p2 + " loaded.\n"), std::string::npos);
    Alignment& store = state.store;
    // Profile 2 starts right after profile 1, so its two sequences are numbers 4 and 5 of the
    // store. The assertion protects the writes to output_order[4] and [5] below.
    ASSERT_EQ(store.nseqs, 5);
    // Profile 2's own gap penalty mask, with a gap cell of an alignment.
    store.gap_mask2 = {'1', '2', mask_gap_cell(store.alphabet.GAP_ALIGN), '3', '4'};
    store.gap_mask2_kind = 2;
    store.gap_mask2_name = "mask2";
    // Swaps profile 2's two sequences in the output order, so that a rebuilt default order can be
    // told from a kept one. With four sequences in the new profile 1 instead of three, places and
    // values both move up by one: 4 to 5 and 5 to 4 become 5 to 6 and 6 to 5.
    store.output_order[4] = 5;
    store.output_order[5] = 4;

    // A new profile 1 of four sequences over other words (M, N, P): profile
    // 2's words must be found again in the new table.
    const std::string q1 = file("q1.fa", pearson({{"c1", "MNPM"}, {"c2", "MN-P"}, {"c3", "PPPP"}, {"c4", "M--N"}}));
    said = run(load_profile1_command, q1);
    EXPECT_NE(said.find("Replace existing sequences ?"), std::string::npos);
    // Display 1 alone loses its names, but both displays are refreshed, since profile 2's
    // sequences have moved to new numbers in the store.
    EXPECT_EQ(window.calls, (Calls{"choose", "clear 1", "refresh 1 reset", "refresh 2 reset", "cut buffer emptied"}));
    EXPECT_NE(said.find("File " + q1 + " loaded.\n"), std::string::npos);

    ASSERT_EQ(store.nseqs, 6);
    EXPECT_EQ(store.profile1_nseqs, 4);
    EXPECT_FALSE(store.profile2_empty);
    EXPECT_EQ(store.profile1_file_name, q1);
    // Profile 2 keeps the name of its own file, although the file read last was the new profile 1.
    EXPECT_EQ(store.profile2_file_name, p2);
    const char* expected[] = {"", "MNPM", "MN-P", "PPPP", "M--N", "WYK-C", "W-KQC"};
    // The empty first entry fills index 0, so that expected[i] goes with sequence i. Entries 5 and
    // 6 are profile 2 as it was loaded, gaps included.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(sequence_text(store, i), expected[i]) << i;
    EXPECT_EQ(store.seq_names[5], "b1");
    EXPECT_EQ(store.seq_names[6], "b2");
    EXPECT_EQ(store.output_order[5], 6);  // the old order, shifted by the one more profile 1 sequence
    EXPECT_EQ(store.output_order[6], 5);
    // Gap codes sit just above the grown table, in both profiles and the mask.
    for (int i = 1; i <= 6; ++i)
        for (int p = 1; p <= store.seq_lengths[i]; ++p) {
            // Gap codes depend on the size of the table. One left over from the smaller table
            // could now be the number of a word, or match no code in use, so a code that is not a
            // residue must equal the present GAP_INPUT.
            int code = store.seq_residues[i][p];
            EXPECT_TRUE(store.alphabet.is_residue(code) || code == store.alphabet.GAP_INPUT) << i << " " << p;
        }
    // The middle cell is worked out again from the alphabet as it is now, so the mask matches only
    // if its gap cell moved along with the table. The other four cells are plain characters and
    // stay the same.
    EXPECT_EQ(store.gap_mask2,
              (GapMask{'1', '2', mask_gap_cell(store.alphabet.GAP_ALIGN), '3', '4'}));
    EXPECT_EQ(store.gap_mask2_kind, 2);
}

TEST_F(FileCommands, ProfileTwoNeedsProfileOne) {
    // Without profile 1 the command stops before opening the file dialog, so the error is its only
    // output. The file p2.fa written here stays in the test directory and is loaded by name
    // further down.
    std::string said = run(load_profile2_command, file("p2.fa", pearson({{"b1", "WYK"}})));
    EXPECT_EQ(said, "ERROR: You must load profile 1 first.");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(state.store.nseqs, 0);

    // A profile 1 that fails to load keeps the profiles there were.
    run(load_profile1_command, file("p1.fa", pearson({{"a1", "ACDE"}})));
    run(load_profile2_command, dir.file("p2.fa"));
    said = run(load_profile1_command, dir.file("missing.fa"));
    EXPECT_NE(said.find("File " + dir.file("missing.fa") + " not loaded."), std::string::npos);
    // One sequence in each profile. Both are still there, although the command had been given
    // permission to replace profile 1.
    EXPECT_EQ(state.store.nseqs, 2);
    EXPECT_EQ(sequence_text(state.store, 2), "WYK");
    // Replacing profile 2 is asked about.
    said = run(load_profile2_command, dir.file("p2.fa"), 'n');
    // The output ends with the question, so answering No stops the command before it reads the
    // file again.
    EXPECT_EQ(said, "Replace existing sequences ?");
}

// ---------------------------------------------------------------------------
// Save dialog

TEST(SaveDialogNames, FormatButtonsRenameTheFile) {
    // The rows cover an extension replaced, one added where there was none, just the last of two
    // extensions changed, and a dot in a directory name left alone: "old.data/seqs" becomes
    // "old.data/seqs.phy", not "old.phy".
    struct Case {
        const char* field;
        AlignmentFormat format;
        const char* expected;
    } cases[] = {
        {"mydata.aln", AlignmentFormat::gcg, "mydata.msf"},
        {"mydata", AlignmentFormat::gcg, "mydata.msf"},
        {"mydata.old.aln", AlignmentFormat::pir, "mydata.old.pir"},
        {"old.data/seqs", AlignmentFormat::phylip, "old.data/seqs.phy"},
        {"mydata.msf", AlignmentFormat::gde, "mydata.gde"},
        {"mydata.gde", AlignmentFormat::veralin, "mydata.aln"},
    };
    for (const Case& c : cases) {
        FileDialogSettings settings;
        EXPECT_EQ(save_format_chosen(settings, c.format, c.field), c.expected) << c.field;
        EXPECT_EQ(settings.save_format, c.format);
        // The new name is returned for the input field and also remembered in the settings. A
        // later save can then tell a name put there by the button from one typed by the user.
        EXPECT_EQ(settings.proposed_name, c.expected);
    }
}

TEST(SaveDialogNames, TheDialogProposesTheDisplaysSourceName) {
    // Nothing is loaded: the proposed names depend on the three file names and the chosen format,
    // so an otherwise empty store will do. "second" has no extension and simply gains one.
    Alignment store;
    store.sequence_file_name = "all.fasta";
    store.profile1_file_name = "first.aln";
    store.profile2_file_name = "second";
    FileDialogSettings settings;
    settings.save_format = AlignmentFormat::gcg;
    EXPECT_EQ(save_dialog_file_name(settings, store, DisplayId::multiple), "all.msf");
    EXPECT_EQ(save_dialog_file_name(settings, store, DisplayId::profile1), "first.msf");
    EXPECT_EQ(save_dialog_file_name(settings, store, DisplayId::profile2), "second.msf");
    // The PostScript name gets .ps even though the save format is GCG at this point; the function
    // is not given the dialog settings.
    EXPECT_EQ(postscript_dialog_file_name(store, DisplayId::profile1), "first.ps");
    EXPECT_STREQ(save_prompt(DisplayId::profile2), "SAVE PROFILE 2 AS:");
    EXPECT_STREQ(postscript_prompt(DisplayId::multiple), "WRITE SEQUENCES TO:");
    // Blanks inside the name go as well as those around it, so "my file" becomes "myfile".
    EXPECT_EQ(strip_blanks("  my file\t.aln "), "myfile.aln");
}

TEST(SaveDialogFields, RangeAndPostscriptFieldsTakeBoundedIntegers) {
    // Leading blanks and 0 are accepted; an empty field, a sign or trailing letters are not. The
    // save range takes 100000 and refuses 100001. The PostScript fields have a lower limit: they
    // take 10000 and refuse 100000.
    struct Case {
        const char* text;
        bool save_ok, postscript_ok;
        int value;
    } cases[] = {
        {"   10", true, true, 10}, {"0", true, true, 0},        {"100000", true, false, 100000},
        {"10000", true, true, 10000}, {"-1", false, false, 7}, {"12x", false, false, 7},
        {"", false, false, 7},    {"100001", false, false, 7},
    };
    for (const Case& c : cases) {
        // Both variables start at 7, a value that no accepted row contains. A refused text must
        // leave its variable at 7, so a caller keeps the last good number.
        int save = 7, postscript = 7;
        EXPECT_EQ(parse_save_range(c.text, save), c.save_ok) << c.text;
        EXPECT_EQ(parse_postscript_field(c.text, postscript), c.postscript_ok) << c.text;
        EXPECT_EQ(save, c.save_ok ? c.value : 7) << c.text;
        EXPECT_EQ(postscript, c.postscript_ok ? c.value : 7) << c.text;
    }
}

// Adds a loaded alignment and dialog settings to the fixture. The three sequences end at columns
// 30, 30 and 23, and the range, numbering and padding checks below are built on these lengths.
class SaveDialog : public FileCommands {
protected:
    void SetUp() override {
        // Three sequences of 30 columns with gaps; the last is shorter.
        source = file("mydata.fa", pearson({{"alpha", "ACDEFGHIKL-MNPQRSTVW-YACDEFGHI"},
                                             {"beta", "ACDEF-HIKLMMNPQRS-VWYYACDEFGHI"},
                                             {"gamma", "ACDEFGHIKLMNPQRSTVWYACD"}}));
        run(load_sequences_command, source);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // index sequences 1 to 3 freely.
        ASSERT_EQ(state.store.nseqs, 3);
    }
    // Presses OK in the save dialog for the multiple alignment. The flag is passed by reference,
    // so a test sees whether the save cleared it.
    std::string save(const std::string& name, bool& modified) {
        ScopedCapture capture;
        save_dialog_ok(state, settings, DisplayId::multiple, name, modified);
        return capture.text;
    }
    std::string source;
    FileDialogSettings settings;
};

TEST_F(SaveDialog, FromColumnTenToTheEndInEveryReadableFormat) {
    settings.save_from = 10;
    // A 0 as the end means the last column. Columns 10 to 30 are 30 - 10 + 1 = 21 columns, the
    // width checked in the PHYLIP header below.
    settings.save_to = 0;
    const AlignmentFormat formats[] = {AlignmentFormat::veralin, AlignmentFormat::pir, AlignmentFormat::gcg,
                                       AlignmentFormat::gde};
    const char* created[] = {"VERALIN", "NBRF/PIR", "GCG/MSF", "GDE"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(created[k]);
        // Choosing the format sets it in the settings and also turns "out.x" into a name with that
        // format's extension, so the four saves go to four different files.
        const std::string name = save_format_chosen(settings, formats[k], dir.file("out.x"));
        bool modified = true;
        std::string said = save(name, modified);
        EXPECT_EQ(said, std::string(created[k]) + " format file created  [" + name + "]\nFile " + name + " saved\n");
        EXPECT_FALSE(modified);
        // Read back with the program's own reader.
        Alignment back;
        // The reader takes its file name from the store and returns the number of sequences, so
        // each format is checked with a new store that holds nothing but the name.
        back.sequence_file_name = name;
        ScopedCapture quiet;
        ASSERT_EQ(load_sequences(back, false), 3);
        EXPECT_EQ(sequence_text(back, 1), "L-MNPQRSTVW-YACDEFGHI");
        EXPECT_EQ(sequence_text(back, 2), "LMMNPQRS-VWYYACDEFGHI");
        // The third sequence ends at column 23, so columns 10 to 23 give it 14 residues. The
        // comparison stops there because the dashes that may follow as padding are not the point.
        EXPECT_EQ(sequence_text(back, 3).substr(0, 14), "LMNPQRSTVWYACD");
    }
    // PHYLIP, which the program does not read: 3 sequences of 21 columns.
    const std::string phy = save_format_chosen(settings, AlignmentFormat::phylip, dir.file("out.x"));
    bool modified = true;
    EXPECT_NE(save(phy, modified).find("PHYLIP format file created  [" + phy + "]"), std::string::npos);
    // The two header numbers are padded on the left: "3" to 6 characters and "21" to 7, which
    // makes the 13 characters compared.
    EXPECT_EQ(read_file(phy).substr(0, 13), "     3     21");
}

TEST_F(SaveDialog, WholeRangeWithSequenceNumbers) {
    bool modified = true;
    settings.save_format = AlignmentFormat::veralin;
    state.params.seqnos = true;
    save(dir.file("numbered.aln"), modified);
    const std::string text = read_file(dir.file("numbered.aln"));
    // The number at the line end counts residues, not columns: 30 columns less 2 gaps give 28. The
    // third sequence is filled with 7 dashes to the full 30 columns but still counts 23.
    EXPECT_NE(text.find("ACDEFGHIKL-MNPQRSTVW-YACDEFGHI 28"), std::string::npos) << text;
    EXPECT_NE(text.find("ACDEFGHIKLMNPQRSTVWYACD------- 23"), std::string::npos) << text;
}

TEST_F(SaveDialog, TheSourceFileIsOnlyWrittenOverWhenTyped) {
    const std::string original = read_file(source);
    settings.save_format = AlignmentFormat::pir;
    // The format button makes the field the source's own name.
    const std::string proposed = save_format_chosen(settings, AlignmentFormat::pir, dir.file("mydata.fa"));
    state.store.sequence_file_name = proposed;  // as if the sequences had come from mydata.pir
    // Puts known content under the proposed name, so an unwanted write would show as a change.
    write_file(proposed, original);
    bool modified = true;
    EXPECT_EQ(save(proposed, modified), "WARNING: Output file name is the same as input file.");
    EXPECT_TRUE(modified);
    EXPECT_EQ(read_file(proposed), original);
    // Typed by the user (another spelling of the same file): written.
    const std::string typed = dir.path() + "/./mydata.pir";
    // The "/./" makes the typed text differ from the remembered proposal, although both name the
    // same file. The comparison is of spelling, and this save is taken as the user's own choice.
    EXPECT_NE(save(typed, modified).find("File " + typed + " saved"), std::string::npos);
    EXPECT_FALSE(modified);
    // rfind with position 0 tests whether the text starts with this string. Reading through the
    // first spelling proves that the save reached the same file.
    EXPECT_EQ(read_file(proposed).rfind(">P1;alpha", 0), 0u);
}

TEST_F(SaveDialog, FailuresKeepTheModifiedFlagAndLeaveNoPartialFile) {
    bool modified = true;
    // The blanks are stripped before the name is checked, which is why the brackets in the message
    // are empty.
    EXPECT_EQ(save("  ", modified), "ERROR: Bad output file []");
    const std::string nowhere = dir.file("no/such/dir.aln");
    EXPECT_EQ(save(nowhere, modified), "ERROR: Cannot open output file [" + nowhere + "]");
    // The start lies after the end. The range is refused without leaving a file behind.
    settings.save_from = 25;
    settings.save_to = 12;
    EXPECT_EQ(save(dir.file("reversed.aln"), modified), "ERROR: Bad range - cannot save sequences");
    EXPECT_FALSE(testing::file_exists(dir.file("reversed.aln")));
    settings.save_from = settings.save_to = 0;
    state.params.outlen = 0;  // the VERALIN writer refuses this line width
    EXPECT_NE(save(dir.file("width.aln"), modified).find("Output line width out of range"), std::string::npos);
    EXPECT_FALSE(testing::file_exists(dir.file("width.aln")));
    state.params.outlen = 50;
    // One flag was carried through four failures: an empty name, a missing directory, a reversed
    // range and a bad line width.
    EXPECT_TRUE(modified);

    // A disk that fills up half-way (a file size limit stands in for it).
    const std::string name = dir.file("full.aln");
    write_file(name, "earlier save\n");
    // Adds 200 copies of the first sequence by hand, 6000 characters of alignment and so well
    // above the 2048 byte limit set below. The arrays run in parallel and must grow together. The
    // output order is pushed before the count goes up, so the first copy gets 3 + 1 = 4.
    for (int i = 0; i < 200; ++i) {  // a big enough alignment
        state.store.seq_names.push_back("extra" + std::to_string(i));
        state.store.seq_titles.push_back("");
        state.store.seq_lengths.push_back(state.store.seq_lengths[1]);
        state.store.seq_residues.push_back(state.store.seq_residues[1]);
        state.store.output_order.push_back(state.store.nseqs + 1);
        state.store.seq_weights.push_back(100);
        ++state.store.nseqs;
    }
    update_store_sizes(state.store);
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead, and that is what the save has to handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Just the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string said = save(name, modified);
    // The limit is restored before the signal handler, so that no write can meet the small limit
    // with the default action back in force. Both come before the checks, which may need to write
    // output themselves.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(said, "ERROR: Cannot write output file [" + name + "]");
    EXPECT_TRUE(modified);
    // The earlier save must survive whole, so the new text may not be written straight over it.
    // The loop below checks that no temporary file is left either.
    EXPECT_EQ(read_file(name), "earlier save\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(SaveDialogNeeds, EachDisplayNeedsItsSequences) {
    Alignment store;
    for (DisplayId d : {DisplayId::multiple, DisplayId::profile1, DisplayId::profile2}) {
        ScopedCapture capture;
        EXPECT_FALSE(display_loaded(store, d));
        EXPECT_EQ(capture.text, "ERROR: No file loaded");
    }
    // Profile 2 keeps its initial empty flag, so the last two checks show that each display is
    // judged by its own flag and not by the store as a whole.
    store.store_empty = store.profile1_empty = false;
    ScopedCapture capture;
    EXPECT_TRUE(display_loaded(store, DisplayId::profile1));
    EXPECT_FALSE(display_loaded(store, DisplayId::profile2));
}

// ---------------------------------------------------------------------------
// PostScript dialog

TEST(PostscriptDialog, PageChoicesSetTheBlockLength) {
    PostscriptSettings settings;
    // The default equals the first row's result, so that row alone would not show a change. From
    // the second row on the expected length differs from the one before (150, 80, 250, 150), and a
    // stale value fails.
    EXPECT_EQ(settings.block_length, 150);
    struct Case {
        PageSize size;
        Orientation orientation;
        int expected;
    } cases[] = {{PageSize::a3, Orientation::portrait, 150},
                 {PageSize::a4, Orientation::portrait, 80},
                 {PageSize::a3, Orientation::landscape, 250},
                 {PageSize::a4, Orientation::landscape, 150}};
    for (const Case& c : cases) {
        EXPECT_EQ(postscript_page_chosen(settings, c.size, c.orientation), c.expected);
        EXPECT_EQ(settings.block_length, c.expected);
        EXPECT_EQ(settings.page_size, c.size);
        EXPECT_EQ(settings.orientation, c.orientation);
    }
}

TEST_F(FileCommands, PostscriptDialogKeepsItsSettingsAndWrites) {
    run(load_profile1_command, file("p1.fa", pearson({{"a1", "ACDEACDEAC"}, {"a2", "AC-EACDEAC"}})));
    run(load_profile2_command, file("p2.fa", pearson({{"b1", "WYKWYKWYKWYKWY"}})));
    FileDialogSettings settings;
    settings.postscript.header = false;
    settings.postscript.resize = false;
    postscript_dialog_opened(settings.postscript, state.store, DisplayId::profile2);
    // Opening the dialog sets the range to the chosen display: 14 columns for profile 2, not the
    // 10 of profile 1.
    EXPECT_EQ(settings.postscript.from, 1);
    EXPECT_EQ(settings.postscript.to, 14);

    PostscriptInput input;
    // What the window would hand over, built by hand: one name, one row and a blank header row of
    // the same 14 columns.
    input.names = {"b1"};
    input.rows = {"WYKWYKWYKWYKWY"};
    input.header_rows = {std::string(14, ' ')};
    input.colours = {{"WHITE", 1, 1, 1}};
    std::string located;
    // Stands in for reading the colour file. It notes the path it was asked for and reports
    // success without adding colours, so the test can check where the file was looked for.
    PrintColourLoader loader = [&](const std::string& name, std::vector<PrintColour>&) {
        located = name;
        return true;
    };
    const std::string name = dir.file("p2.ps");
    {
        ScopedCapture capture;
        // Both names have blanks around them. The message and the kept colour file name show them
        // without.
        EXPECT_TRUE(postscript_dialog_ok(state.store, settings.postscript, input, " " + name + " ", " colprint.par ",
                                         loader));
        EXPECT_EQ(capture.text, "Postscript file " + name + " written\n");
    }
    EXPECT_EQ(read_file(name).rfind("%!PS-Adobe-1.0\n", 0), 0u);
    EXPECT_EQ(settings.postscript.colour_file, "colprint.par");
    EXPECT_FALSE(settings.postscript.header);  // kept between uses
    // Not in the current directory: the copy shipped in the data directory.
    if (!testing::file_exists("colprint.par")) {
        EXPECT_EQ(located, testing::source_dir() + "/data/colprint.par");
    }

    // The sequence file itself is never printed over.
    {
        ScopedCapture capture;
        // The name is that of profile 2's own source file. The comparison further down proves that
        // its text was left untouched.
        EXPECT_FALSE(postscript_dialog_ok(state.store, settings.postscript, input, dir.file("p2.fa"), "", loader));
        EXPECT_EQ(capture.text, "WARNING: Output file name is the same as input file.");
    }
    EXPECT_EQ(read_file(dir.file("p2.fa")), pearson({{"b1", "WYKWYKWYKWYKWY"}}));
    // A refused print says so and nothing else.
    settings.postscript.from = 12;
    settings.postscript.to = 3;
    ScopedCapture capture;
    EXPECT_FALSE(postscript_dialog_ok(state.store, settings.postscript, input, dir.file("bad.ps"), "x.par", loader));
    EXPECT_EQ(capture.text, "ERROR: Bad range - cannot write postscript");
}

TEST(PrintColourFile, ShippedFileNamesEveryPaletteColour) {
    const std::string text = read_file(testing::source_dir() + "/data/colprint.par");
    ASSERT_FALSE(text.empty());
    std::istringstream lines(text);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream tokens(line);
        std::vector<std::string> t;
        for (std::string token; tokens >> token;) t.push_back(token);
        // The three numbers are read by index next, so a line with another number of fields ends
        // the test here.
        ASSERT_EQ(t.size(), 4u) << line;
        for (int k = 1; k < 4; ++k) {
            double v = std::stod(t[k]);
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << line;
        }
        names.push_back(t[0]);
    }
    // Each of these ten names must appear in the file. Further names there are allowed, and the
    // order does not matter.
    for (const char* colour : {"WHITE", "BLACK", "RED", "BLUE", "GREEN", "ORANGE", "CYAN", "PINK", "MAGENTA",
                               "YELLOW"})
        EXPECT_NE(std::find(names.begin(), names.end(), colour), names.end()) << colour;
}

}  // namespace
}  // namespace veralin
