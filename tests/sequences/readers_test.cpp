// Sequence file input: every format into the store, the bad inputs, gap
// penalty masks, profiles and appending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "sequences/readers.h"
#include "seq_test_util.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using seqtest::all_names;
using seqtest::all_sequences;
using seqtest::mask_text;
using seqtest::set_input;
using seqtest::sequence_text;
using testing::TempDir;
using Strings = std::vector<std::string>;

// One load's return value with the text printed during it. In the tests below a positive result is
// the number of sequences read, 0 means no usable sequences were found and -1 an error.
struct Loaded {
    int result = 0;
    std::string messages;
};

// Sets text up as the store's input file and reads it without appending. Size is the alphabet
// size, the number of characters that make up one residue word.
Loaded load(Alignment& store, const TempDir& dir, const std::string& text, int size = 1,
            const std::string& file_name = "input.seq") {
    set_input(store, dir, file_name, text, size);
    // The capture has to be in place before load_sequences runs, and its text is copied into the
    // result before it goes out of scope.
    ScopedCapture capture;
    Loaded l;
    l.result = load_sequences(store, false);
    l.messages = capture.text;
    return l;
}

// ---------------------------------------------------------------------------
// One small file per format: the names, titles and residues the store holds.

struct FormatCase {
    const char* label;
    const char* text;
    // Characters per residue word: 1 for single letters, 3 for words such as Ala.
    int size;
    const char* format;
    Strings names;
    // Runs parallel to names. Only the PIR case expects a title that is not blank; the EMBL DE
    // line, the RSF descrip line and the text after a Pearson name are not kept.
    Strings titles;
    // The text form of the stored codes, with case made uniform and gaps shown as '-', so "ALA GLY
    // cys" is expected as AlaGlyCys.
    Strings sequences;
};

// Each input also carries something the reader must not take for residues. The second EMBL entry
// announces 8 BP but holds the 7 residues MKVLAAG, so the header's length is not relied on. Text
// after the PIR '*' is dropped, the running counts at the ends of Veralin lines are skipped, and
// the MSF gap signs '.' and '~' both become '-'.
const FormatCase format_cases[] = {
    {"embl",
     "ID   SEQ1       standard; PRT;  10 AA.\n"
     "DE   first sequence\n"
     "SQ   SEQUENCE   10 AA;\n"
     "     MKVLA AGHHW        10\n"
     "//\n"
     "ID   SEQ2; SV 1; linear; unassigned DNA; STD; UNC; 8 BP.\n"
     "SQ   SEQUENCE   8 AA;\n"
     "     mkvla ag        8\n"
     "//\n",
     1, "EMBL/Swiss-Prot", {"SEQ1", "SEQ2"}, {"", ""}, {"MKVLAAGHHW", "MKVLAAG"}},
    {"pir",
     ">P1;ABC DEF\n"
     "first title\n"
     "ACDE\n"
     "FG* trailing text\n"
     ">P1;second\n"
     "\n"
     "AC-D\n"
     "E*\n",
     1, "PIR", {"ABC_DEF", "second"}, {"first title", ""}, {"ACDEFG", "AC-DE"}},
    {"pearson",
     ">alpha some description\n"
     "ACGT\n"
     "AC\n"
     ">beta\n"
     "TT-A\n",
     1, "Pearson", {"alpha", "beta"}, {"", ""}, {"ACGTAC", "TT-A"}},
    {"gde",
     "%seq1\n"
     "ACGT\n"
     "AC\n"
     "#seq2\n"
     "AC-T\n"
     "\"text entry\n"
     "ignored lines\n",
     1, "GDE", {"seq1", "seq2"}, {"", ""}, {"ACGTAC", "AC-T"}},
    {"veralin",
     "VERALIN (1.1) multiple sequence alignment\n"
     "\n"
     "\n"
     "seq1      ACGT-ACGTA 9\n"
     "seq2      ACG--ACGTT 8\n"
     "          ***  ****.\n"
     "\n"
     "seq1      GG 11\n"
     "seq2      GT 10\n"
     "          *\n",
     1, "Veralin", {"seq1", "seq2"}, {"", ""}, {"ACGT-ACGTAGG", "ACG--ACGTTGT"}},
    {"msf",
     "PileUp\n"
     "\n"
     "   MSF:   12  Type: P    Check:  1234   ..\n"
     "\n"
     " Name: seq1 oo  Len:   12  Check:  1234  Weight:  1.0\n"
     " Name: seq2 oo  Len:   12  Check:  1234  Weight:  1.0\n"
     "\n"
     "//\n"
     "\n"
     "            1                                      \n"
     "seq1        ACGT.ACGTA\n"
     "seq2        ACG~~ACGTT\n"
     "\n"
     "seq1        GG\n"
     "seq2        GT\n",
     1, "Pileup/MSF", {"seq1", "seq2"}, {"", ""}, {"ACGT-ACGTAGG", "ACG--ACGTTGT"}},
    {"rsf",
     "!!RICH_SEQUENCE 1.0\n"
     "..\n"
     "{\n"
     "name  seq1\n"
     "descrip  a description\n"
     "sequence\n"
     "  ACGTACGT\n"
     "  AC\n"
     "}\n"
     "{\n"
     "name  seq2\n"
     "sequence\n"
     "  AC-T\n"
     "}\n",
     1, "RSF", {"seq1", "seq2"}, {"", ""}, {"ACGTACGTAC", "AC-T"}},
    {"pearson_size3",
     ">one\n"
     "ALA GLY cys\n"
     "--- Ala\n"
     ">two\n"
     "A L A T R P\n",
     3, "Pearson", {"one", "two"}, {"", ""}, {"AlaGlyCys---Ala", "AlaTrp"}},
    {"veralin_size3",
     "VERALIN (1.1) multiple sequence alignment\n"
     "\n"
     "\n"
     "one       AlaGly---Cys 3\n"
     "two       AlaGlyTrpCys 4\n"
     "          #     .\n",
     3, "Veralin", {"one", "two"}, {"", ""}, {"AlaGly---Cys", "AlaGlyTrpCys"}},
};

// Instances run under the prefix AllFormats/, so the plain TESTs below that share this name form a
// separate suite without a parameter.
class FormatRead : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRead, StoreHoldsNamesTitlesAndResidues) {
    const FormatCase& c = GetParam();
    TempDir dir;
    Alignment store;
    Loaded l = load(store, dir, c.text, c.size);
    // Stops the test on a wrong count, because the loop below indexes the expected titles by the
    // store's own sequence numbers.
    ASSERT_EQ(l.result, static_cast<int>(c.names.size())) << l.messages;
    // Compares the whole text, so an extra warning on good input fails the test too.
    EXPECT_EQ(l.messages, std::string("Sequence format is ") + c.format + "\n");
    EXPECT_EQ(store.nseqs, l.result);
    EXPECT_FALSE(store.store_empty);
    EXPECT_EQ(all_names(store), c.names);
    EXPECT_EQ(all_sequences(store), c.sequences);
    // The store numbers sequences from 1 while the expected lists start at 0, hence the i - 1.
    for (int i = 1; i <= store.nseqs; ++i) {
        EXPECT_EQ(store.seq_titles[i], c.titles[i - 1]);
        EXPECT_EQ(store.output_order[i], i);
        EXPECT_EQ(store.seq_weights[i], 100);
        // The end mark sits one past the last residue: a sequence of 4 residues uses positions 1
        // to 4 and has its mark at 5.
        EXPECT_EQ(store.seq_residues[i][store.seq_lengths[i] + 1], END_MARK);
    }
    // The longest name in the table, ABC_DEF, has 7 characters, so 10 is a lower limit here and
    // not a measured width.
    EXPECT_EQ(store.name_width, 10);
    int longest = 0;
    for (int i = 1; i <= store.nseqs; ++i) longest = std::max(longest, store.seq_lengths[i]);
    // Room is kept for gaps: the longest sequence in the EMBL case has 10 residues, which gives
    // 20.
    EXPECT_EQ(store.max_seq_length, 2 * longest);
}

// The label becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AllFormats, FormatRead, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FormatRead, TableHoldsWordsInFirstAppearanceOrderPerSequenceForInterleavedFiles) {
    // Sequence 1 over all blocks comes first, then sequence 2.
    TempDir dir;
    Alignment store;
    Loaded l = load(store, dir,
                    "VERALIN\n\n\n"
                    "s1   AC\n"
                    "s2   GT\n"
                    "\n"
                    "s1   WY\n"
                    "s2   KM\n");
    ASSERT_EQ(l.result, 2) << l.messages;
    std::string table;
    for (const auto& w : store.alphabet.table) table += word_text(w, 1);
    // Sequence 1 gives A, C, W, Y and sequence 2 then adds G, T, K, M. Coding the lines in file
    // order would give ACGTWYKM instead, and the residue codes would depend on how the file was
    // split into blocks.
    EXPECT_EQ(table, "ACWYGTKM");
    // The two gap codes follow directly after the words in the table, so with 8 words they are 8
    // and 9, and they move whenever the table grows.
    EXPECT_EQ(store.alphabet.GAP_ALIGN, 8);
    EXPECT_EQ(store.alphabet.GAP_INPUT, 9);
}

// Blank lines and lines with just numbers or dots may come before the deciding line. Small
// differences in that line matter: ">P1;a" is PIR, while ">P1a" has no semicolon and is read as
// Pearson.
TEST(FormatRead, DetectionIgnoresCaseOfTheKeywordAndLeadingNoContentLines) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* format;
    } cases[] = {
        {"\n  12 \n..\npileup\n\n//\n\na AC\nb AG\n", "Pileup/MSF"},
        {"  x.msf  MSF: 2  Type: P  Check: 1  ..  \n\n//\na AC\nb AG\n", "Pileup/MSF"},
        {"!!AA_MULTIPLE_ALIGNMENT 1.0\n\n//\na AC\nb AG\n", "Pileup/MSF"},
        {"veralin whatever\n\n\na AC\nb AG\n", "Veralin"},
        {">P1;a\n\nAC*\n>P1;b\n\nAG*\n", "PIR"},
        {">P1a\nAC\n>b\nAG\n", "Pearson"},
        {"\"text\n%a\nAC\n%b\nAG\n", "GDE"},
    };
    for (const Case& c : cases) {
        Alignment store;
        Loaded l = load(store, dir, c.text);
        EXPECT_EQ(l.result, 2) << c.text << l.messages;
        EXPECT_EQ(l.messages, std::string("Sequence format is ") + c.format + "\n") << c.text;
    }
}

// A carriage return left on a line would end up in the name, making it "abc\r", or in the title,
// and the title line of the second entry would no longer be blank.
TEST(FormatRead, WindowsLineEndsReadLikeUnixOnes) {
    TempDir dir;
    Alignment store;
    Loaded l = load(store, dir, ">P1;abc\r\ntitle\r\nAC\r\nDE*\r\n>P1;xyz\r\n\r\nAC*\r\n");
    ASSERT_EQ(l.result, 2) << l.messages;
    EXPECT_EQ(all_names(store), (Strings{"abc", "xyz"}));
    EXPECT_EQ(store.seq_titles[1], "title");
    EXPECT_EQ(all_sequences(store), (Strings{"ACDE", "AC"}));
}

// ---------------------------------------------------------------------------
// Names and titles.

TEST(Names, CleanedUpAndLimitedToThirtyCharactersTitlesToSixty) {
    TempDir dir;
    Alignment store;
    std::string long_title(2000, 't');
    // The first part has 11 characters, five of them punctuation that must turn into '_'. The
    // limit of 30 then leaves room for 19 of the 40 n's.
    std::string long_name = "a(b)c;d,e:f" + std::string(40, 'n');
    Loaded l = load(store, dir, ">P1;" + long_name + "\n" + long_title + "\nAC*\n>P1;x y  \n\nA*\n");
    ASSERT_EQ(l.result, 2) << l.messages;
    EXPECT_EQ(store.seq_names[1], ("a_b_c_d_e_f" + std::string(40, 'n')).substr(0, 30));
    EXPECT_EQ(store.seq_titles[1], std::string(60, 't'));
    // Blanks at the end of a name are dropped before inner ones become '_', otherwise this would
    // be "x_y__".
    EXPECT_EQ(store.seq_names[2], "x_y");
    // The width grows from its minimum of 10 to the longest name stored, measured after the cut to
    // 30.
    EXPECT_EQ(store.name_width, 30);
}

// Names are compared as stored. "alpha beta" and "alpha gamma" both end at the blank, and the two
// names of 31 characters differ only in the one that is cut off.
TEST(Names, DuplicatesInTheFirstThirtyCharactersAreAnError) {
    TempDir dir;
    struct Case {
        std::string text;
        std::string name;
    } cases[] = {
        {">alpha beta\nAC\n>alpha gamma\nAG\n", "alpha"},
        {">" + std::string(30, 'x') + "1\nAC\n>" + std::string(30, 'x') + "2\nAG\n", std::string(30, 'x')},
        // The name reported is the first one that repeats.
        {">a\nA\n>b\nA\n>b\nA\n>a\nA\n", "a"},
    };
    for (const Case& c : cases) {
        Alignment store;
        Loaded l = load(store, dir, c.text);
        EXPECT_EQ(l.result, -1);
        // The format line comes first, so the name check runs after the format has been
        // recognised. In the last case b is the first name met a second time, but a is reported
        // because it is the earliest entry that has a later double.
        EXPECT_EQ(l.messages, "Sequence format is Pearson\nERROR: Multiple sequences found with same name, " + c.name +
                                  " (first 30 chars are significant)");
    }
}

// ---------------------------------------------------------------------------
// Data safety: lines of any length, positions and titles kept exactly.

TEST(LongLines, AHundredThousandResiduesOnOneLineLoadExactly) {
    TempDir dir;
    std::string residues;
    const char* letters = "ACDEFGHIKLMNPQRSTVWY";
    // The step of 7 visits all 20 letters, and i / 13 shifts the pattern by one every 13 residues.
    // At i = 13 the index is (91 + 1) % 20 = 12 instead of 11. This breaks the plain period of 20,
    // so a lost or doubled piece of the line is more likely to show in the comparison.
    for (int i = 0; i < 100000; ++i) residues += letters[(i * 7 + i / 13) % 20];
    Alignment store;
    Loaded l = load(store, dir, ">long\n" + residues + "\n>short\nAC\n");
    ASSERT_EQ(l.result, 2) << l.messages;
    EXPECT_EQ(store.seq_lengths[1], 100000);
    EXPECT_EQ(sequence_text(store, 1), residues);
    EXPECT_EQ(store.max_seq_length, 200000);
}

// If a long line were cut into pieces, the rest would be taken for a line of its own. The second
// block gives each sequence the other one's letter, so residues added to the wrong sequence show
// up as well.
TEST(LongLines, InterleavedLinesLongerThanAnyBufferStayWhole) {
    TempDir dir;
    std::string a(5000, 'A'), c(5000, 'C');
    Alignment store;
    Loaded l = load(store, dir, "VERALIN\n\n\ns1 " + a + "\ns2 " + c + "\n\ns1 C\ns2 A\n");
    ASSERT_EQ(l.result, 2) << l.messages;
    EXPECT_EQ(sequence_text(store, 1), a + "C");
    EXPECT_EQ(sequence_text(store, 2), c + "A");
}

// ---------------------------------------------------------------------------
// Bad input: the message and the result, never a crash.

struct BadCase {
    const char* label;
    std::string text;
    int size;
    // 0 when the file yields no sequences, -1 when an entry or line that was found is unusable.
    int result;
    std::string messages;
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Besides the exact messages, this checks that a failed first read leaves the store marked empty.
TEST_P(BadInput, ReportsAndFails) {
    const BadCase& c = GetParam();
    TempDir dir;
    Alignment store;
    Loaded l = load(store, dir, c.text, c.size);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.messages, c.messages);
    EXPECT_TRUE(store.store_empty);
}

// Has no line end, and it also follows directly after the PIR messages below, which have none
// either.
const std::string no_sequences = "ERROR: No sequences in file!  Bad format?";

// The binary text is built with its length of 17 because it holds zero bytes that would end a C
// string early. A missing '*' gives a message broken over two lines for the first PIR entry and on
// one line for a later one. Words that do not fit the size are reported without a format line,
// while an entry without residues is reported after it.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(
        BadCase{"empty", "", 1, 0, no_sequences},
        BadCase{"only_blank_lines", "\n\n  \n12\n", 1, 0, no_sequences},
        BadCase{"binary", std::string("\x01\x02\xff\xfe\x00\x10garbage\x00\n\x7f>", 17), 1, 0, no_sequences},
        BadCase{"unknown_text", "hello world\nACGT\n", 1, 0, no_sequences},
        BadCase{"pir_first_entry_truncated", ">P1;a\ntitle\nACDE\n", 1, 0,
                "ERROR: PIR format sequence end marker '*'\nmissing for one or more sequences." + no_sequences},
        BadCase{"pir_first_entry_runs_into_next", ">P1;a\ntitle\nACDE\n>P1;b\nt\nAC*\n", 1, 0,
                "ERROR: PIR format sequence end marker '*'\nmissing for one or more sequences." + no_sequences},
        BadCase{"pir_star_only_in_title", ">P1;a\nti*tle\nACDE\n", 1, 0,
                "ERROR: PIR format sequence end marker '*'\nmissing for one or more sequences." + no_sequences},
        BadCase{"pir_later_entry_truncated", ">P1;a\nt\nAC*\n>P1;b\nt\nAC\n", 1, 0,
                "ERROR: PIR format sequence end marker '*' missing for one or more sequences." + no_sequences},
        BadCase{"word_does_not_fit_size", ">a\nALAGLY\n>b\nAL1GLY\n", 3, -1,
                "ERROR: Wrong format in line number: 4\nSequences are not compatible with alphabet size\n"},
        BadCase{"gap_word_mixed_with_letter", ">a\nALA-GL\n", 3, -1,
                "ERROR: Wrong format in line number: 2\nSequences are not compatible with alphabet size\n"},
        BadCase{"only_gaps", ">a\n----\n>b\n--\n", 1, 0, no_sequences},
        BadCase{"pearson_entry_without_residues", ">a\nAC\n>b\n>c\nAG\n", 1, -1,
                "Sequence format is Pearson\nERROR: Sequence 2 (b) has no residues\n"},
        BadCase{"veralin_line_without_residues", "VERALIN\n\n\ns1 AC\ns2\n", 1, -1,
                "Sequence format is Veralin\nERROR: Sequence 2 (s2) has no residues\n"},
        BadCase{"embl_entry_without_sq", "ID   A\nSQ\n  AC\n//\nID   B\nDE x\n//\nID   C\nSQ\n  AG\n//\n", 1, -1,
                "Sequence format is EMBL/Swiss-Prot\nERROR: Sequence 2 (B) has no residues\n"},
        BadCase{"msf_without_data", "PileUp\n\n MSF: 2 ..\n Name: a\n", 1, 0, no_sequences}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BadInput, MissingFile) {
    Alignment store;
    store.sequence_file_name = "/nonexistent/dir/seqs.fasta";
    ScopedCapture capture;
    EXPECT_EQ(load_sequences(store, false), -1);
    EXPECT_EQ(capture.text, "ERROR: Could not open sequence file /nonexistent/dir/seqs.fasta");
}

// On some systems a directory can be opened like a file and fails only when it is read, so it
// needs a case apart from the missing file.
TEST(BadInput, DirectoryInsteadOfFile) {
    TempDir dir;
    Alignment store;
    store.sequence_file_name = dir.path();
    ScopedCapture capture;
    EXPECT_EQ(load_sequences(store, false), -1);
    EXPECT_EQ(capture.text, "ERROR: Could not open sequence file " + dir.path());
}

// New data may reach the store and the word table only after the whole file has been accepted. The
// last input shows why: WW is a good word of size 2, but entry b has no residues, so that word
// must not stay in the table.
TEST(BadInput, FailedReadLeavesTheStoreAndTableAsTheyWere) {
    TempDir dir;
    Alignment store;
    ASSERT_EQ(load(store, dir, ">a\nAC-\n>b\nAG\n").result, 2);
    for (const char* bad : {"", ">a\nAC\n>b\nA1C\n", ">P1;a\nt\nAC\n", ">a\nWW\n>b\n"}) {
        Loaded l = load(store, dir, bad, 2);
        EXPECT_LE(l.result, 0) << bad;
        // The failed read was set up with size 2, but the stored sequences were coded with size 1,
        // which is needed again to turn them back into text.
        store.alphabet.size = 1;
        EXPECT_EQ(all_sequences(store), (Strings{"AC-", "AG"})) << bad;
        // A, C and G from the first load, with gaps not counted as words.
        EXPECT_EQ(store.alphabet.count(), 3) << bad;
    }
}

// ---------------------------------------------------------------------------
// Gap penalty masks in profile files.

struct Profile {
    // The number of sequences in the store after the read, both profiles together, or 0 or -1 on
    // failure. An appending load_sequences differs: it returns only the number it added.
    int result;
    std::string messages;
};

// Each profile number gets its own file name. The answer is the reply to every question asked
// during the read, which matters only when the options make the read interactive; by default a
// mask is taken without asking.
Profile profile(Alignment& store, const TempDir& dir, int number, const std::string& text, int size = 1,
                ReadOptions options = {}, char answer = 'y') {
    set_input(store, dir, "profile" + std::to_string(number) + ".seq", text, size);
    ScopedCapture capture;
    capture.answer = answer;
    Profile p;
    p.result = load_profile(store, number, options);
    p.messages = capture.text;
    return p;
}

// Two blocks of 5 columns and 1 column, with the mask line ahead of the sequences in both. Joined
// together, the mask pieces are "12-4-" and "9".
const std::string veralin_with_mask =
    "VERALIN (1.1) multiple sequence alignment\n"
    "\n"
    "\n"
    "!GM_mask1     12-4-\n"
    "s1            ACGTA 5\n"
    "s2            AC-TA 4\n"
    "              ** **\n"
    "\n"
    "!GM_mask1     9\n"
    "s1            C 6\n"
    "s2            C 5\n"
    "              #\n";

TEST(Masks, VeralinMaskIsTakenInBatchAcrossBlocks) {
    TempDir dir;
    Alignment store;
    Profile p = profile(store, dir, 1, veralin_with_mask);
    ASSERT_EQ(p.result, 2) << p.messages;
    // Kind 2 stands for a mask that was taken from the file, 0 for none.
    EXPECT_EQ(store.gap_mask1_kind, 2);
    EXPECT_EQ(store.gap_mask1_name, "mask1");
    ASSERT_EQ(store.gap_mask1.size(), 12u);  // max_seq_length
    // The mask covers the 6 columns read, and the rest up to max_seq_length, 2 * 6 = 12, is filled
    // with '1'.
    EXPECT_EQ(mask_text(store.gap_mask1, 12), "12-4-9111111");
    EXPECT_EQ(all_sequences(store), (Strings{"ACGTAC", "AC-TAC"}));
    EXPECT_EQ(p.messages,
              "Sequence format is Veralin\n"
              "No. of seqs=2\n"
              "Sequence 1: s1                6\n"
              "Sequence 2: s2                6\n");
    EXPECT_EQ(store.profile1_nseqs, 2);
    EXPECT_FALSE(store.profile1_empty);
    EXPECT_TRUE(store.profile2_empty);
}

TEST(Masks, VeralinMaskGroupsAlphabetSizeCharacters) {
    TempDir dir;
    Alignment store;
    Profile p = profile(store, dir, 1,
                        "VERALIN\n\n\n"
                        "!GM_m  111222---a  b\n"
                        "s1     AlaGlyCysTrp\n"
                        "s2     AlaGly---Trp\n",
                        3);
    ASSERT_EQ(p.result, 2) << p.messages;
    EXPECT_EQ(store.gap_mask1_kind, 2);
    // Groups of three characters of the field after the name: "111" is 1,
    // "---" is '-', and the group "a" cut short by the field's end is unused.
    EXPECT_EQ(mask_text(store.gap_mask1, 4), "12-1");
}

TEST(Masks, VeralinBlockWithoutTheMaskLineDropsTheMask) {
    TempDir dir;
    Alignment store;
    std::string text = veralin_with_mask;
    // The 16 characters are the whole mask line with its line end, so the second block goes
    // straight to its sequences.
    text.replace(text.find("!GM_mask1     9\n"), 16, "");
    Profile p = profile(store, dir, 1, text);
    // Only the mask is given up; the alignment itself still loads with both sequences.
    ASSERT_EQ(p.result, 2);
    EXPECT_EQ(store.gap_mask1_kind, 0);
    EXPECT_NE(p.messages.find("ERROR: bad gap penalty mask format"), std::string::npos) << p.messages;
}

TEST(Masks, InteractiveNoPassesToTheNextMaskLine) {
    TempDir dir;
    Alignment store;
    std::string text =
        "VERALIN\n\n\n"
        "!GM_first   11111\n"
        "!GM_second  22222\n"
        "s1          ACGTA\n"
        "s2          ACGTA\n"
        "\n"
        "!GM_first   3\n"
        "!GM_second  4\n"
        "s1          C\n"
        "s2          C\n";
    Profile p = profile(store, dir, 1, text, 1, ReadOptions{true, 0}, 'n');
    // Both offered and refused: no mask.
    EXPECT_EQ(store.gap_mask1_kind, 0);
    EXPECT_NE(p.messages.find("Found gap penalty mask in alignment file: first.\n"
                              "Use it to set local gap penalties ?"),
              std::string::npos)
        << p.messages;

    // A user who refuses the first and takes the second: with one line
    // before it, every later block must hold the mask line second.
    struct AnswerSecond : CaptureSink {
        int asked = 0;
        // Refuses the first question and accepts all later ones, keeping the text as the ordinary
        // capture does.
        char question(std::string_view t) override {
            text += t;
            return ++asked == 1 ? 'n' : 'y';
        }
    } sink;
    // The sink lives on this test's stack, so the previous one must be put back before the test
    // ends. The load between the two calls is checked with EXPECT and not ASSERT, since an early
    // return would skip that step.
    MessageSink* previous = set_message_sink(&sink);
    // Reads again the file that the profile helper set up above. The result stays 2, so reading
    // profile 1 anew replaces the earlier one and does not add to it.
    store.sequence_file_name = dir.file("profile1.seq");
    EXPECT_EQ(load_profile(store, 1, ReadOptions{true, 0}), 2);
    set_message_sink(previous);
    EXPECT_EQ(store.gap_mask1_kind, 2);
    EXPECT_EQ(store.gap_mask1_name, "second");
    EXPECT_EQ(mask_text(store.gap_mask1, 6), "222224");
}

// The number in brackets is how many characters to skip at the start of each mask line: "xxx1234"
// gives 1234 and "xxx-9" gives -9, joined to 1234-9. It is not part of the name, whose inner blank
// becomes '_'. The mask stands between two sequences, and s3 after it must still be read.
TEST(Masks, GdeMaskWithStartColumn) {
    TempDir dir;
    Alignment store;
    Profile p = profile(store, dir, 1,
                        "%s1\nACGTAC\n%s2\nAC-TAC\n"
                        "\"GM_my mask (3)\n"
                        "xxx1234\n"
                        "xxx-9\n"
                        "%s3\n"
                        "AAAAAA\n",
                        1, ReadOptions{false, 1});
    ASSERT_EQ(p.result, 3) << p.messages;
    EXPECT_EQ(store.gap_mask1_kind, 2);
    EXPECT_EQ(store.gap_mask1_name, "my_mask");
    EXPECT_EQ(mask_text(store.gap_mask1, 12), "1234-9111111");
    // debug: the mask over the length of sequence 1, on standard output.
    EXPECT_NE(p.messages.find("Sequence format is GDE\n1234-9\nNo. of seqs=3\n"), std::string::npos) << p.messages;
}

TEST(Masks, GdeMaskWithoutStartColumnAndPlainReadsIgnoreMasks) {
    TempDir dir;
    const std::string text = "%s1\nACGT\n%s2\nACGT\n\"GM_m\n12\n34\n";
    Alignment store;
    ASSERT_EQ(profile(store, dir, 1, text).result, 2);
    // Without a number in brackets, both lines count from their first character. The 4 columns are
    // filled up to 8, twice the sequence length.
    EXPECT_EQ(mask_text(store.gap_mask1, 8), "12341111");
    EXPECT_EQ(store.gap_mask1_name, "m");
    // A plain read clears both masks.
    Loaded l = load(store, dir, text);
    EXPECT_EQ(l.result, 2);
    EXPECT_EQ(store.gap_mask1_kind, 0);
    EXPECT_TRUE(store.gap_mask1.empty());
}

// ---------------------------------------------------------------------------
// Profiles and appending.

TEST(Profiles, ProfileTwoNeedsProfileOne) {
    TempDir dir;
    Alignment store;
    Profile p = profile(store, dir, 2, ">a\nAC\n");
    EXPECT_EQ(p.result, 0);
    // No format line comes before the error, so the request is turned down before a format is
    // reported.
    EXPECT_EQ(p.messages, "ERROR: You must read in profile number 1 first");
}

TEST(Profiles, SecondProfileTwoReplacesTheFirst) {
    TempDir dir;
    Alignment store;
    ASSERT_EQ(profile(store, dir, 1, ">p1\nACG\n>p2\nACG\n").result, 2);
    Profile p = profile(store, dir, 2, ">q1\nAC\n>q2\nAG\n>q3\nAT\n");
    // The total of 2 + 3. The messages list only the new sequences, numbered on from profile 1.
    ASSERT_EQ(p.result, 5);
    EXPECT_EQ(p.messages,
              "Sequence format is Pearson\n"
              "No. of seqs in profile=3\n"
              "Total no. of seqs     =5\n"
              "Sequence 3: q1                2\n"
              "Sequence 4: q2                2\n"
              "Sequence 5: q3                2\n");
    // The two sequences of profile 1 stay and the three q entries make way for r1, so 2 + 1 = 3
    // and not 6.
    ASSERT_EQ(profile(store, dir, 2, ">r1\nWW\n").result, 3);
    EXPECT_EQ(all_names(store), (Strings{"p1", "p2", "r1"}));
    EXPECT_EQ(store.nseqs, 3);
    EXPECT_EQ(store.profile1_nseqs, 2);
    EXPECT_FALSE(store.profile2_empty);
    EXPECT_FALSE(store.store_empty);
    // One more than the three sequences because position 0 is unused. Lengths and distance matrix
    // must shrink with the replaced profile, or old q entries would remain at the end.
    EXPECT_EQ(store.seq_lengths.size(), 4u);
    EXPECT_EQ(store.distance_matrix.last(), 3);
}

// Each file is free of doubles by itself; p2 clashes only with a name already stored from profile
// 1.
TEST(Profiles, DuplicateNamesAcrossProfiles) {
    TempDir dir;
    Alignment store;
    ASSERT_EQ(profile(store, dir, 1, ">p1\nACG\n>p2\nACG\n").result, 2);
    Profile p = profile(store, dir, 2, ">q1\nAC\n>p2\nAG\n");
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.messages,
              "Sequence format is Pearson\n"
              "ERROR: Multiple sequences found with same name, p2 (first 30 chars are significant)");
}

// Gap codes depend on the table size, so adding words must also rewrite the gaps already held in
// sequences and mask cells. Otherwise the old codes 3 and 4 would now stand for two of the new
// words.
TEST(Append, NewWordsMoveTheGapCodesOfSequencesAlreadyStored) {
    TempDir dir;
    Alignment store;
    ASSERT_EQ(profile(store, dir, 1, ">p1\nAC-G\n>p2\nA--G\n").result, 2);
    // Profile 1's mask cells that an alignment made hold the gap code.
    store.gap_mask1.assign(8, '1');
    store.gap_mask1[1] = mask_gap_cell(store.alphabet.GAP_ALIGN);
    store.gap_mask1[2] = mask_gap_cell(store.alphabet.GAP_INPUT);
    store.gap_mask1_kind = 2;
    // Turns one of the two gaps in p2 into an alignment gap and leaves the other as read, so both
    // kinds are tested in one sequence.
    store.seq_residues[2][2] = store.alphabet.GAP_ALIGN;
    ASSERT_EQ(store.alphabet.GAP_ALIGN, 3);

    ASSERT_EQ(profile(store, dir, 2, ">q1\nWYK-\n").result, 3);
    EXPECT_EQ(store.alphabet.count(), 6);
    // A, C, G plus W, Y, K make 6 words, which moves the gap codes from 3 and 4 to 6 and 7.
    EXPECT_EQ(store.alphabet.GAP_ALIGN, 6);
    EXPECT_EQ(store.alphabet.GAP_INPUT, 7);
    EXPECT_EQ(all_sequences(store), (Strings{"AC-G", "A--G", "WYK-"}));
    // Both kinds of gap print as '-', so the text comparison above cannot tell them apart and the
    // codes are checked one by one.
    EXPECT_EQ(store.seq_residues[2][2], store.alphabet.GAP_ALIGN);
    EXPECT_EQ(store.seq_residues[2][3], store.alphabet.GAP_INPUT);
    EXPECT_EQ(store.gap_mask1[1], mask_gap_cell(store.alphabet.GAP_ALIGN));
    EXPECT_EQ(store.gap_mask1[2], mask_gap_cell(store.alphabet.GAP_INPUT));
    // An ordinary penalty cell is not a gap code and must come through the recoding unchanged.
    EXPECT_EQ(store.gap_mask1[0], '1');
}

TEST(Append, LoadSequencesAppendsAfterTheLastAndChecksNamesAcrossFiles) {
    TempDir dir;
    Alignment store;
    ASSERT_EQ(load(store, dir, ">a\nAC\n>b\nAG\n").result, 2);
    set_input(store, dir, "more.seq", ">c\nTT-\n>d\nWA\n", 1);
    {
        ScopedCapture capture;
        // Counts only the two sequences added by this call, while nseqs below counts all four.
        EXPECT_EQ(load_sequences(store, true), 2);
    }
    EXPECT_EQ(store.nseqs, 4);
    EXPECT_EQ(all_sequences(store), (Strings{"AC", "AG", "TT-", "WA"}));
    // Worked out again over old and new sequences: TT- has length 3 with its gap, which gives 6.
    EXPECT_EQ(store.max_seq_length, 6);
    set_input(store, dir, "dup.seq", ">e\nA\n>a\nC\n", 1);
    ScopedCapture capture;
    // The double is between the new file and the first one loaded, so names must be checked
    // against the whole store.
    EXPECT_EQ(load_sequences(store, true), -1);
    EXPECT_NE(capture.text.find("same name, a (first 30"), std::string::npos) << capture.text;
}

}  // namespace
}  // namespace veralin
