// Alignment output formats: golden files for every writer at alphabet sizes
// 1 and 3, and the rules that matter one by one (consensus thresholds,
// numbering, checks, name truncation, line widths, write_selected).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/messages.h"
#include "sequences/readers.h"
#include "sequences/writers.h"
#include "seq_test_util.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Strings = std::vector<std::string>;

// A store built through the Pearson reader from one-letter rows; at alphabet
// size 3 every letter becomes a three-letter word.
Alignment make_store(const Strings& names, const Strings& rows, int size = 1) {
    // The two tables run in parallel: a letter's position picks its word, so K, at index 8,
    // becomes Lys. At size 3 the rows may hold only these ten letters and the dash, because any
    // other character has no entry.
    static const char* const words3[] = {"Ala", "Cys", "Asp", "Glu", "Phe", "Gly", "His", "Ile", "Lys", "Leu"};
    const std::string letters = "ACDEFGHIKL";
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += ">" + names[i] + "\n";
        for (char c : rows[i]) {
            if (size == 1)
                text += c;
            else if (c == '-')
                text += "---";
            else
                text += words3[letters.find(c)];
        }
        text += "\n";
    }
    // The directory goes away when this function returns, so everything the tests need must be in
    // the store by then. The store's file name then points at a file that no longer exists.
    TempDir dir;
    Alignment store;
    seqtest::set_input(store, dir, "fixture.fa", text, size);
    // The reader's messages are held back and shown only if the number of sequences is wrong.
    ScopedCapture quiet;
    EXPECT_EQ(load_sequences(store, false), static_cast<int>(rows.size())) << quiet.text;
    return store;
}

// The writer's output and the messages it gave.
struct Written {
    std::string text;
    std::string messages;
};

// Runs a writer on a temporary file and reads the result back through the same stream. The capture
// has to begin before the writer runs, so that its messages end up in the result, and the rewind
// is what allows the stream to change from writing to reading.
template <typename Writer>
Written run_writer(Writer writer) {
    std::FILE* f = std::tmpfile();
    ScopedCapture capture;
    writer(f);
    std::fflush(f);
    std::rewind(f);
    Written w;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) w.text.append(buffer, n);
    std::fclose(f);
    w.messages = capture.text;
    return w;
}

using WriterFunction = void (*)(std::FILE*, const Alignment&, const Parameters&, int, int, int, int);

// The four numbers a writer takes are the first column, the number of columns, the first row and
// the last row, counted from 1. A later call with 6, 7, 1, 2 therefore covers columns 6 to 12 of
// rows 1 and 2.
Written write_with(WriterFunction writer, const Alignment& store, const Parameters& params, int ncols) {
    return run_writer([&](std::FILE* f) { writer(f, store, params, 1, ncols, 1, store.nseqs); });
}

// write_veralin hands back a success flag, so its pointer does not fit WriterFunction; this
// wrapper drops the flag.
void veralin_writer(std::FILE* f, const Alignment& s, const Parameters& p, int a, int b, int c, int d) {
    write_veralin(f, s, p, a, b, c, d);
}

// ---------------------------------------------------------------------------
// Golden files: five sequences over 120 columns (blocks of 50, 50 and 20),
// one of them shorter, one with a gaps-only last block, two long names that
// cut to the same ten characters, and a profile 1 mask with inserted columns.

Strings golden_rows() {
    // Column kinds repeat every 6 columns: all equal, 4 of 5, 3 of 5, 2 of 5,
    // all different, one residue among gaps.
    const char* kinds[6] = {"AAAAA", "CCCCA", "DDDEF", "EEFGH", "ACDEF", "G----"};
    Strings rows(5);
    // The term c / 7 skips one kind after each seven columns: c = 6 gives kind 0 and c = 7 gives
    // kind 2. The kinds thus fall at shifting places within the blocks.
    for (int c = 0; c < 120; ++c)
        for (int r = 0; r < 5; ++r) rows[r] += kinds[(c + c / 7) % 6][r];
    // The third row, beta, has only gaps in columns 101 to 120, while the fifth, delta, simply
    // ends after column 95. The writers meet both a stored gap and a missing position.
    for (int c = 100; c < 120; ++c) rows[2][c] = '-';
    rows[4].resize(95);
    return rows;
}

const Strings golden_names = {"alpha_long_1", "alpha_long_2", "beta", "gamma", "delta"};

Alignment golden_store(int size) {
    Alignment store = make_store(golden_names, golden_rows(), size);
    store.seq_titles[1] = "the first title";
    store.seq_weights[2] = 57;
    store.gap_mask1_kind = 2;
    store.gap_mask1_name = "mask";
    // The whole allocated width is filled first, so cells beyond the 120 columns also hold a
    // defined value.
    store.gap_mask1.assign(store.max_seq_length, '1');
    for (int c = 0; c < 120; ++c) store.gap_mask1[c] = "123456789-"[c % 10];
    // The pattern above would put 4 in this cell. The GAP_ALIGN code replaces it, so the mask
    // holds a gap code as well as plain dash characters.
    store.gap_mask1[3] = store.alphabet.GAP_ALIGN;
    return store;
}

Parameters golden_params() {
    Parameters p;
    p.seqnos = true;
    p.mask_output_mode = 1;
    return p;
}

// The file name does double duty: it locates the expected output in the golden directory and gives
// the case its test name.
struct GoldenCase {
    const char* file;
    WriterFunction writer;
    int size;
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, WriterOutputMatchesTheFile) {
    const GoldenCase& c = GetParam();
    Alignment store = golden_store(c.size);
    Written w = write_with(c.writer, store, golden_params(), 120);
    std::string path = testing::source_dir() + "/tests/sequences/data/golden/" + c.file;
    // Being set is enough, even to an empty value. The file is then rewritten from the current
    // output before it is read, so the comparison below accepts whatever the writer produced.
    if (std::getenv("VERALIN_UPDATE_GOLDEN")) write_file(path, w.text);
    // A golden file that does not exist reads as an empty string and so fails here as a mismatch,
    // with its path shown.
    EXPECT_EQ(w.text, read_file(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(
    AllWriters, Golden,
    ::testing::Values(GoldenCase{"size1.aln", veralin_writer, 1}, GoldenCase{"size1.msf", write_gcg_msf, 1},
                      GoldenCase{"size1.phy", write_phylip, 1}, GoldenCase{"size1.pir", write_pir, 1},
                      GoldenCase{"size1.gde", write_gde, 1}, GoldenCase{"size3.aln", veralin_writer, 3},
                      GoldenCase{"size3.msf", write_gcg_msf, 3}, GoldenCase{"size3.phy", write_phylip, 3},
                      GoldenCase{"size3.pir", write_pir, 3}, GoldenCase{"size3.gde", write_gde, 3}),
    [](const auto& info) {
        // GoogleTest does not accept a dot in a test name, so size1.aln becomes size1_aln.
        std::string name = info.param.file;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

// ---------------------------------------------------------------------------
// VERALIN format.

std::string consensus_of(const Alignment& store, const Parameters& params, int first_row, int last_row) {
    Written w = run_writer([&](std::FILE* f) {
        write_veralin(f, store, params, 1, store.seq_lengths[1], first_row, last_row);
    });
    // The text ends in a newline at size - 1. Searching back from size - 2 passes over it and
    // finds the newline before the last line, which is the consensus line.
    std::size_t end = w.text.rfind('\n', w.text.size() - 2);
    // The symbols start after the name field of name_width + 6 characters, one for each column.
    // This works only while all columns fit into one block; with more blocks the last line would
    // cover just the final one.
    return w.text.substr(end + 1 + store.name_width + 6, store.seq_lengths[1]);
}

// A symbol stands for a word's share of the N sequences in the store. With N = 5, a count of 4
// gives #, 3 gives *, 2 gives a colon and 1 a dot, and a column of gaps gives a blank. Gaps do not
// make N smaller, so AA--- counts as 2 of 5 and gets a colon.
TEST(Veralin, ConsensusThresholdsOverAllSequencesOfTheStore) {
    // One column per case, read down the five rows.
    struct Case {
        const char* column;
        char symbol;
    } cases[] = {
        {"AAAAA", '#'}, {"AAAAC", '#'}, {"AAACD", '*'}, {"AACDE", ':'}, {"ACDEF", '.'},
        {"-----", ' '}, {"A----", '.'}, {"AA---", ':'},
        // The lowest word code counted at 0.2 N decides unless some word reaches 0.8 N.
        {"ACCC-", '.'}, {"ACCCC", '#'}, {"CAAA-", '*'},
    };
    // The columns are turned into rows here. ACCC- expects a dot although C occurs three times,
    // because A, with the lower code, already reaches 0.2 N with its single occurrence; in ACCCC
    // the four C reach 0.8 N and take over.
    Strings rows(5);
    std::string expected;
    for (const Case& c : cases) {
        for (int r = 0; r < 5; ++r) rows[r] += c.column[r];
        expected += c.symbol;
    }
    // Row 1 meets A before C, so A has the lower code.
    Alignment store = make_store({"r1", "r2", "r3", "r4", "r5"}, rows);
    // The mixed columns depend on this order. If C had the lower code, ACCC- would give * and
    // CAAA- a dot.
    ASSERT_LT(find_word_code(store.alphabet, make_word("A", 1)), find_word_code(store.alphabet, make_word("C", 1)));
    EXPECT_EQ(consensus_of(store, Parameters(), 1, 5), expected);
    // Writing two rows still measures against the store's five sequences.
    EXPECT_EQ(consensus_of(store, Parameters(), 1, 2).substr(0, 5), "::::.");
}

// The number at the end of a line counts the residues up to that point and leaves gaps out. Row b
// has residues in columns 1 and 12 only, so its lines end in 1, in nothing and in 2.
TEST(Veralin, SequenceNumbersCountResiduesAndSkipGapOnlyBlocks) {
    // The literals are split where a line width of 5 breaks the rows, so each piece is one output
    // line.
    Alignment store = make_store({"a", "b"}, {"ACDEF" "GHIKL" "AC", "A----" "-----" "-C"});
    Parameters p;
    p.outlen = 5;
    p.seqnos = true;
    Written w = write_with(veralin_writer, store, p, 12);
    // With N = 2, a residue beside a gap is 0.5 N and gets a colon, while two equal residues get
    // #.
    EXPECT_EQ(w.text,
              "VERALIN (1.1) multiple sequence alignment\n\n"
              "\n"
              "a               ACDEF 5\n"
              "b               A---- 1\n"
              "                #::::\n"
              "\n"
              "a               GHIKL 10\n"
              "b               -----\n"
              "                :::::\n"
              "\n"
              "a               AC 12\n"
              "b               -C 2\n"
              "                :#\n");
    // Starting at column 6: the residues before it are counted first.
    Written from6 = run_writer([&](std::FILE* f) { write_veralin(f, store, p, 6, 7, 1, 2); });
    EXPECT_NE(from6.text.find("a               GHIKL 10\n"), std::string::npos) << from6.text;
    EXPECT_NE(from6.text.find("b               -C 2\n"), std::string::npos) << from6.text;
}

TEST(Veralin, LineWidthOutOfRangeLeavesOnlyTheHeader) {
    Alignment store = make_store({"a", "b"}, {"AC", "AC"});
    // These are the values just outside the limits of 1 and 1000.
    for (int outlen : {0, 1001}) {
        Parameters p;
        p.outlen = outlen;
        bool ok = true;
        Written w = run_writer([&](std::FILE* f) { ok = write_veralin(f, store, p, 1, 2, 1, 2); });
        EXPECT_FALSE(ok);
        // The header is already written when the width is refused, so a failed call does not leave
        // the file empty.
        EXPECT_EQ(w.text, "VERALIN (1.1) multiple sequence alignment\n\n");
        EXPECT_EQ(w.messages, "ERROR: Output line width out of range (1-1000)\n");
    }
}

TEST(Veralin, OutputReadsBackWithMaskAtAlphabetSizeThree) {
    Alignment store = golden_store(3);
    Parameters p = golden_params();
    Written w = write_with(veralin_writer, store, p, 120);
    TempDir dir;
    Alignment back;
    seqtest::set_input(back, dir, "back.aln", w.text, 3);
    ScopedCapture quiet;
    ASSERT_EQ(load_profile(back, 1), 5) << quiet.text;
    for (int i = 1; i <= 5; ++i) {
        // A full row is 120 words of 3 characters, 360 in all. Row delta stops after 95 words,
        // which is 285 characters, so 75 dashes have to be added before comparing.
        std::string original = seqtest::sequence_text(store, i);
        // The shorter sequence comes back padded with gaps to the full width.
        original.resize(360, '-');
        EXPECT_EQ(seqtest::sequence_text(back, i), original) << i;
        EXPECT_EQ(back.seq_names[i], store.seq_names[i]);
    }
    ASSERT_EQ(back.gap_mask1_kind, 2);
    EXPECT_EQ(back.gap_mask1_name, "mask");
    std::string expected_mask;
    // Cell 3 was stored as GAP_ALIGN and comes back as a dash, just like the dashes of the pattern
    // itself.
    for (int c = 0; c < 120; ++c) expected_mask += c == 3 ? '-' : "123456789-"[c % 10];
    EXPECT_EQ(seqtest::mask_text(back.gap_mask1, 120), expected_mask);
}

// ---------------------------------------------------------------------------
// GCG/MSF format.

TEST(GcgMsf, ChecksOfSingleWordsAndWholeSequences) {
    // A word adds the sum of its upper-case character codes times its position, counted in words
    // and not in characters. Ala gives 206 at position 1 and Cys 239 at position 2, so AlaCys has
    // the check 206 + 478 = 684.
    struct Case {
        std::string characters;
        int size;
        long check;
    } cases[] = {
        {"A", 1, 65},
        {"a", 1, 65},
        {"AC", 1, 65 + 2 * 67},
        {"AlaCys", 3, (65 + 76 + 65) + 2 * (67 + 89 + 83)},
        {"-", 1, 45},
        // Positions wrap every 57 words; the sum is taken modulo 10000.
        {std::string(58, 'W'), 1, (57 * 58 / 2 * 87 + 87) % 10000},
    };
    // For 58 W the positions 1 to 57 sum to 1653, and 1653 * 87 = 143811. The last W starts again
    // at position 1 and adds 87, which makes 143898 and leaves 3898.
    for (const Case& c : cases) EXPECT_EQ(gcg_check(c.characters, c.size), c.check) << c.characters;

    Alignment store = make_store({"one"}, {"A"});
    Written w = write_with(write_gcg_msf, store, Parameters(), 1);
    EXPECT_EQ(w.text,
              "PileUp\n\n\n\n   MSF:    1  Type: P    Check:    65   .. \n\n"
              " Name: one oo  Len:    1  Check:    65  Weight:  100.0\n"
              "\n//\n"
              "\n\n\none             A\n\n");
}

// ---------------------------------------------------------------------------
// PHYLIP format.

TEST(Phylip, NamesCutToTenCharactersWithTheRightWarning) {
    const std::string cut = "WARNING: Truncating sequence names to 10 characters for PHYLIP output.";
    struct Case {
        Strings names;
        std::string warning;
    } cases[] = {
        {{"short", "exactly_10"}, ""},
        {{"alpha_long_1", "beta"}, cut},
        {{"alpha_long_1", "alpha_long_2"}, cut + "\nNames in the PHYLIP format file are NOT unambiguous."},
    };
    // A name of exactly ten characters passes without a warning. The two alpha names both shrink
    // to alpha_long, which is why the second warning line appears only for them.
    for (const Case& c : cases) {
        Alignment store = make_store(c.names, {"ACD", "ACE"});
        Written w = write_with(write_phylip, store, Parameters(), 3);
        EXPECT_EQ(w.messages, c.warning);
        // Names are padded or cut to ten characters and followed by one blank, so all rows start
        // in the same column.
        EXPECT_EQ(w.text, "     2      3\n" + (c.names[0] + "          ").substr(0, 10) + " ACD\n" +
                              (c.names[1] + "          ").substr(0, 10) + " ACE\n");
    }
}

// ---------------------------------------------------------------------------
// NBRF/PIR and GDE formats: line widths follow the name width.

TEST(Sequential, LineWidthFollowsTheNameWidth) {
    // Names of up to 19 characters here get lines of 60 and names of 25 or more get 50. The cases
    // do not fix where between those lengths the width changes.
    struct Case {
        std::string name;
        std::size_t width;
    } cases[] = {{"n", 60}, {std::string(19, 'n'), 60}, {std::string(25, 'n'), 50}, {std::string(30, 'n'), 50}};
    for (const Case& c : cases) {
        // The first row leaves a short last line at either width: 60 + 60 + 10 or 50 + 50 + 30.
        // The second row fills a line of 60 exactly, which must not be followed by an empty line.
        Alignment store = make_store({c.name, "other"}, {std::string(130, 'A'), std::string(60, 'C')});
        Written pir = write_with(write_pir, store, Parameters(), 130);
        std::string full(c.width, 'A');
        std::string expected = ">P1;" + c.name + "\n\n";
        std::size_t left = 130;
        while (left > 0) {
            std::size_t n = std::min(left, c.width);
            expected += std::string(n, 'A') + "\n";
            left -= n;
        }
        std::string other = c.width == 60 ? std::string(60, 'C') + "\n"
                                          : std::string(50, 'C') + "\n" + std::string(10, 'C') + "\n";
        EXPECT_EQ(pir.text, expected + "*\n>P1;other\n\n" + other + "*\n") << c.name;

        Written gde = write_with(write_gde, store, Parameters(), 130);
        // The GDE text is derived from the PIR text. Dropping three characters leaves the
        // semicolon in front of the name, which is then overwritten with the percent sign; the
        // empty title line goes too, and no closing asterisk is added.
        std::string gde_expected = expected.substr(3);  // drop ">P1"
        gde_expected[0] = '%';
        gde_expected.replace(gde_expected.find("\n\n"), 2, "\n");
        EXPECT_EQ(gde.text, gde_expected + "%other\n" + other) << c.name;
    }
}

TEST(Sequential, GdeMasksOnlyWhenSwitchedOnAndPresent) {
    Alignment store = make_store({"a", "b"}, {"ACDE", "AC-E"});
    store.gap_mask2_kind = 2;
    store.gap_mask2_name = "m2";
    // The mask is longer than the four columns written, and the extra cells must not appear. Both
    // gap codes come out as a dash, so the line reads 1-3-.
    store.gap_mask2 = {'1', store.alphabet.GAP_ALIGN, '3', store.alphabet.GAP_INPUT, '9', '9', '9', '9'};
    const std::string sequences = "%a\nACDE\n%b\nAC-E\n";
    struct Case {
        int mode;
        bool use_mask2;
        std::string tail;
    } cases[] = {
        {0, true, ""}, {3, true, ""}, {1, false, ""},
        {1, true, "\"GM_m2        \n1-3-\n"}, {2, true, "\"GM_m2        \n1-3-\n"},
    };
    // Modes 1 and 2 write the mask, modes 0 and 3 do not, and mode 1 writes nothing either when
    // use_mask2 is off.
    for (const Case& c : cases) {
        Parameters p;
        p.mask_output_mode = c.mode;
        p.use_mask2 = c.use_mask2;
        EXPECT_EQ(write_with(write_gde, store, p, 4).text, sequences + c.tail) << c.mode;
    }
}

// ---------------------------------------------------------------------------
// write_selected.

TEST(WriteSelected, WritesEverySwitchedOnFormatInOrderAndClosesTheFiles) {
    TempDir dir;
    Alignment store = make_store({"a", "b"}, {"ACDE", "AC"});
    Parameters p;
    p.output_veralin = p.output_gcg = p.output_pir = p.output_phylip = p.output_gde = true;
    AlignmentOutputs outputs;
    // This list is indexed by the numeric value of the format, so its order has to follow the
    // enum.
    const char* names[] = {"x.aln", "x.pir", "x.msf", "x.phy", "x.gde"};
    for (AlignmentFormat f : ALIGNMENT_FORMATS) {
        outputs[f].name = dir.file(names[static_cast<int>(f)]);
        ASSERT_TRUE(outputs[f].file.open(outputs[f].name));
    }
    ScopedCapture capture;
    EXPECT_TRUE(write_selected(store, p, outputs, 1, 2));
    EXPECT_EQ(capture.text, "VERALIN-Alignment file created  [" + dir.file("x.aln") + "]\n" +
                                "NBRF/PIR-Alignment file created [" + dir.file("x.pir") + "]\n" +
                                "GCG-Alignment file created      [" + dir.file("x.msf") + "]\n" +
                                "PHYLIP-Alignment file created   [" + dir.file("x.phy") + "]\n" +
                                "GDE-Alignment file created      [" + dir.file("x.gde") + "]\n");
    // An entry that tests false has been closed, so its text has left the stream buffer before the
    // files are read below.
    for (AlignmentFormat f : ALIGNMENT_FORMATS) EXPECT_FALSE(outputs[f]) << static_cast<int>(f);
    // The number of columns is the longest sequence's length.
    EXPECT_NE(read_file(dir.file("x.msf")).find("MSF:    4"), std::string::npos);
    // Row b keeps its own length and is not filled up with gaps, although the header gives 4
    // columns.
    EXPECT_EQ(read_file(dir.file("x.phy")), "     2      4\na          ACDE\nb          AC\n");
}

// The Linux device /dev/full opens normally and then refuses written data as if the disk were
// full. Opening must therefore succeed here, and the error has to be noticed later.
TEST(WriteSelected, AFileThatCannotBeWrittenIsReportedNotCreated) {
    if (!testing::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A row of 70000 letters is larger than a stdio buffer of the usual size, so writes already
    // fail while the writer is running and not only when the file is closed.
    Alignment store = make_store({"a", "b"}, {std::string(70000, 'A'), "AC"});
    Parameters p;
    p.output_pir = true;
    AlignmentOutputs outputs;
    outputs[AlignmentFormat::pir].name = "/dev/full";
    outputs[AlignmentFormat::pir].file.open("/dev/full");
    ASSERT_TRUE(outputs[AlignmentFormat::pir]);
    ScopedCapture capture;
    EXPECT_FALSE(write_selected(store, p, outputs, 1, 2));
    EXPECT_EQ(capture.text, "ERROR: Cannot write output file [/dev/full]");
}

// Each format lacks one of the two conditions: VERALIN is switched on but has no open file, and
// GCG has an open file but is switched off. Having nothing to write still counts as success.
TEST(WriteSelected, FormatsSwitchedOffOrNotOpenAreSkipped) {
    TempDir dir;
    Alignment store = make_store({"a", "b"}, {"AC", "AC"});
    Parameters p;  // VERALIN only
    AlignmentOutputs outputs;
    outputs[AlignmentFormat::gcg].name = dir.file("x.msf");
    ASSERT_TRUE(outputs[AlignmentFormat::gcg].file.open(outputs[AlignmentFormat::gcg].name));
    ScopedCapture capture;
    EXPECT_TRUE(write_selected(store, p, outputs, 1, 2));
    EXPECT_EQ(capture.text, "");
    EXPECT_EQ(read_file(dir.file("x.msf")), "");
}

}  // namespace
}  // namespace veralin
