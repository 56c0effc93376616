// Scoring matrices: reading BLAST matrices and rule files, building the
// working score matrix, the slots and the matrix option values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/messages.h"
#include "scoring/matrices.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::TempDir;
using testing::write_file;

// An alphabet table of the given words (all of one size), gap codes set.
Alphabet alphabet_of(const std::vector<std::string>& words) {
    Alphabet a;
    // The word size comes from the first word, so a list must not mix sizes. An empty list falls
    // back to 1, which also keeps words[0] from being read when there is none.
    a.size = words.empty() ? 1 : static_cast<int>(words[0].size());
    for (const auto& w : words) a.append(normalise_word(make_word(w, a.size), a.size));
    // Done once the last word is in: the tests expect the gap codes right after the residues, n
    // and n + 1 for n words.
    a.fix_gap_codes();
    return a;
}

// Reads `text` as a matrix file into a slot.
MatrixSlot slot_from(const std::string& text, int alphabet_size, std::string* messages = nullptr) {
    TempDir dir;
    write_file(dir.file("matrix"), text);
    ScopedCapture cap;
    MatrixSlot slot;
    // The directory goes away on return, so the slot has to hold its own copy of the parsed
    // matrix. When reading fails the slot keeps its default state with a null matrix, which is why
    // callers check slot.matrix before looking inside it.
    auto m = read_matrix_file(dir.file("matrix"), alphabet_size);
    if (m) {
        slot.kind = MatrixKind::file;
        slot.name = "matrix";
        slot.matrix = std::make_shared<const LoadedMatrix>(*m);
    }
    if (messages) *messages = cap.text;
    return slot;
}

// Rows of residue entries 0..n-1 of a build.
std::vector<std::vector<int>> residue_rows(const ScoreMatrix& m, int n) {
    std::vector<std::vector<int>> rows(n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) rows[a].push_back(m(a, b));
    return rows;
}

// The two gap codes sit at n and n + 1, just past the residues. A gap against a residue scores 0
// and a gap against either gap code scores 1, whatever the scale and whether or not the residue
// entries were raised.
void expect_gap_entries(const ScoreMatrix& m, int n) {
    for (int a = 0; a < n; ++a)
        for (int g : {n, n + 1}) {
            EXPECT_EQ(m(a, g), 0);
            EXPECT_EQ(m(g, a), 0);
        }
    for (int g : {n, n + 1})
        for (int h : {n, n + 1}) EXPECT_EQ(m(g, h), 1);
}

// A default slot holds no matrix and builds the identity matrix: 10 times the scale for equal
// residues, so 100 at scale 10 and 1000 at scale 100, and 0 elsewhere. With nothing but zeros off
// the diagonal the mismatch penalty is 0 too.
TEST(IdentityMatrix, TenTimesTheScaleOnTheDiagonal) {
    Alphabet a = alphabet_of({"A", "C", "G"});
    for (int scale : {10, 100}) {
        ScoreMatrix m;
        ScoreMatrixBuild b = build_score_matrix(MatrixSlot{}, a, false, scale, m);
        EXPECT_EQ(b.size, 3);
        EXPECT_EQ(b.mismatch_penalty, 0);
        int d = 10 * scale;
        EXPECT_EQ(residue_rows(m, 3), (std::vector<std::vector<int>>{{d, 0, 0}, {0, d, 0}, {0, 0, d}}));
        expect_gap_entries(m, 3);
    }
}

const char* kSmallBlast =
    "# a comment before the header\n"
    "   A  C  G  *\n"
    "A  2 -4  1 -9\n"
    "C -4  3  0 -9\n"
    "\n"
    "G  1  0  4 -9\n"
    "* -9 -9 -9  1\n";

TEST(BlastMatrix, ShiftByTheMinimumOnlyWithoutNegatives) {
    MatrixSlot slot = slot_from(kSmallBlast, 1);
    ASSERT_TRUE(slot.matrix);
    // The '*' column and row of the text do not become a word, so its -9 entries cannot turn into
    // the minimum that sets the shift.
    EXPECT_EQ(slot.matrix->words, (std::vector<char>{'A', 'C', 'G'}));
    Alphabet a = alphabet_of({"G", "A", "C"});  // codes follow the alphabet, not the header
    struct Case {
        bool keep_negatives;
        int scale;
        std::vector<std::vector<int>> rows;
    };
    // Rows and columns run G, A, C. The first row is therefore G-G 4, G-A 1 and G-C 0, each times
    // the scale of 10.
    const std::vector<Case> cases = {
        {true, 10, {{40, 10, 0}, {10, 20, -40}, {0, -40, 30}}},
        // Minimum -40: every residue entry raised by 40.
        {false, 10, {{80, 50, 40}, {50, 60, 0}, {40, 0, 70}}},
    };
    for (const Case& c : cases) {
        ScoreMatrix m;
        ScoreMatrixBuild b = build_score_matrix(slot, a, c.keep_negatives, c.scale, m);
        EXPECT_EQ(b.size, 3);
        EXPECT_EQ(residue_rows(m, 3), c.rows);
        // Taken before the raise: off-diagonal (10 - 40 + 0) / 3 = -10.
        EXPECT_EQ(b.average_mismatch, -10);
        // The penalty is the average mismatch with its sign turned, -10 to 10, and like the
        // averages it is the same for both settings of keep_negatives.
        EXPECT_EQ(b.mismatch_penalty, 10);
        EXPECT_EQ(b.average_match, 30);       // (40 + 20 + 30) / 3
        // The total takes the diagonal and one triangle: 90 + (10 - 40 + 0) = 60. The divisor is
        // the integer half of 3 * 3, so 4 and not 4.5, which gives 15.
        EXPECT_EQ(b.average_score, 60 / 4);   // total / (9 / 2)
        expect_gap_entries(m, 3);
    }
}

// The shift depends on a negative minimum. Here the smallest entry is 1, so even with
// keep_negatives off the values are only scaled, 3 to 300 and 1 to 100.
TEST(BlastMatrix, AllPositiveValuesAreNotShifted) {
    MatrixSlot slot = slot_from("  A C\nA 3 1\nC 1 2\n", 1);
    ScoreMatrix m;
    build_score_matrix(slot, alphabet_of({"A", "C"}), false, 100, m);
    EXPECT_EQ(residue_rows(m, 2), (std::vector<std::vector<int>>{{300, 100}, {100, 200}}));
}

TEST(BlastMatrix, DecimalRowsCountTenfold) {
    // The first value token of a row decides: with a '.' every value of the
    // row is multiplied by 10.
    MatrixSlot slot = slot_from("  A C G\nA 1.5 0 0\nC -0.5 2.0 0\nG 3 -1 7\n", 1);
    ScoreMatrix m;
    build_score_matrix(slot, alphabet_of({"A", "C", "G"}), true, 1, m);
    // The text is not symmetric, and the lower triangle fills both halves. A-C is -5 from row C,
    // not the 0 in row A, and C-G is -1 from row G. Row G has no '.' in its first value, so 3, -1
    // and 7 stay as they are.
    EXPECT_EQ(residue_rows(m, 3), (std::vector<std::vector<int>>{{15, -5, 3}, {-5, 20, -1}, {3, -1, 7}}));
}

TEST(BlastMatrix, BuildFailures) {
    MatrixSlot slot = slot_from(kSmallBlast, 1);
    struct Case {
        const char* name;
        Alphabet alphabet;
        int size;
        const char* message;
    };
    // The returned size tells the outcomes apart: 0 when a residue has no entry in the matrix, -1
    // when the words are not single letters. On success with a BLAST matrix it counts the matrix's
    // own words, so the two-residue alphabet a, g still gives 3.
    const std::vector<Case> cases = {
        {"residue_missing", alphabet_of({"A", "T", "G"}), 0, "ERROR: residue T not found in user matrix"},
        {"lower_case_residue_found", alphabet_of({"a", "g"}), 3, ""},
        {"alphabet_size_3", alphabet_of({"Ala", "Gly"}), -1,
         "ERROR: Cannot read blast matrix for alphabet length = 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture cap;
        ScoreMatrix m;
        EXPECT_EQ(build_score_matrix(slot, c.alphabet, true, 100, m).size, c.size);
        EXPECT_EQ(cap.text, c.message);
    }
}

TEST(MatrixFile, ReadFailures) {
    struct Case {
        const char* name;
        std::string text;
        int alphabet_size;
        std::string message;  // "%s" stands for the file's path
    };
    const std::vector<Case> cases = {
        {"blast_for_words", kSmallBlast, 2, "ERROR: blast matrix %s is not compatible with alphabet size 2\n"},
        {"header_without_letters", "# only\n 1 2 3\n", 1, "ERROR: wrong format in matrix %s"},
        {"short_row", "  A C G\nA 1 2 3\nC 1\n", 1, "ERROR: wrong format in matrix %s"},
        {"label_and_too_few_values", "  A C\nA 1 2\nC 2\n", 1, "ERROR: wrong format in matrix %s"},
        {"rule_without_score", "#\n$matrix\n# rules\nA?? 5\n\nA$?\n", 3,
         "ERROR: Wrong format in matrix rule file, line 4\n"},
        {"rule_unclosed_group", "$matrix\n[Ag:Tc? 1\n", 3, "ERROR: Wrong format in matrix rule file, line 1\n"},
        {"first_rule_too_narrow", "$matrix\nA? 5\n", 3,
         "ERROR: matrix patterns are not the same size as the sequence alphabet\n"},
        {"second_rule_wider", "$matrix\nA?? 5\nA??? 2\n", 3, "ERROR: matrix patterns are not all the same size\n"},
        {"group_width_counts", "$matrix\n[Ag:Tc]? 5\n[Ag:Tc]?? 2\n", 3,
         "ERROR: matrix patterns are not all the same size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("m");
        write_file(path, c.text);
        ScopedCapture cap;
        EXPECT_FALSE(read_matrix_file(path, c.alphabet_size));
        std::string expected = c.message;
        // The path is new for each case, so it is filled in here. One replacement is enough
        // because no expected message names the path twice.
        if (auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        EXPECT_EQ(cap.text, expected);
    }
    ScopedCapture cap;
    EXPECT_FALSE(read_matrix_file("", 1));
    EXPECT_FALSE(read_matrix_file("/nonexistent/matrix", 1));
    // Neither message ends in a newline, so the two run together in the capture.
    EXPECT_EQ(cap.text, "ERROR: comparison matrix not specifiedERROR: cannot open /nonexistent/matrix");
}

TEST(RuleFile, MatrixLineMakesARuleFileEvenBeforeABlastBody) {
    // Read as a BLAST matrix this would give A-B = -1; as rules, "A 4" and
    // "B -1" are a literal pattern each, and -1 never lowers an entry.
    MatrixSlot slot = slot_from("\n$matrix\nA 4 -1\nB -1 5\n", 1);
    ASSERT_TRUE(slot.matrix);
    EXPECT_EQ(slot.matrix->kind, LoadedMatrix::Kind::rules);
    ScoreMatrix m;
    EXPECT_EQ(build_score_matrix(slot, alphabet_of({"A", "B"}), true, 10, m).size, 2);
    // A-A is 4 * 10 = 40. The second number on each rule line plays no part, and B-B stays at the
    // starting 0 because its rule scores -1.
    EXPECT_EQ(residue_rows(m, 2), (std::vector<std::vector<int>>{{40, 0}, {0, 0}}));
}

TEST(RuleFile, HighestMatchingRuleScores) {
    MatrixSlot slot = slot_from("$matrix\n# any A word, more when the second letters agree\nA?? 5\nA$? 8\n", 3);
    Alphabet a = alphabet_of({"Agt", "Aga", "Act", "Tga"});
    ScoreMatrix m;
    ASSERT_EQ(build_score_matrix(slot, a, true, 100, m).size, 4);
    // Agt and Aga both start with A and agree on g, so both rules match and the higher one gives 8
    // * 100. Agt and Act differ in the second letter, which leaves 5 * 100. Tga matches no rule,
    // not even against itself, so its diagonal entry is 0 as well.
    EXPECT_EQ(residue_rows(m, 4), (std::vector<std::vector<int>>{
                                      {800, 800, 500, 0}, {800, 800, 500, 0}, {500, 500, 800, 0}, {0, 0, 0, 0}}));
    expect_gap_entries(m, 4);
}

TEST(RuleFile, PatternElements) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* a;
        const char* b;
        bool matches;
    };
    // '?' accepts any letter, '$' asks for the same letter in both words, and a plain letter must
    // stand in both words with its case unchanged. In a group each word may satisfy a different
    // alternative. In [A:Tc]? the group spans two letters, so the one-letter A cannot match even
    // for a word that starts with A.
    const std::vector<Case> cases = {
        {"group_each_word_any_alternative", "[Ag:Tc]?", "Agt", "Tca", true},
        {"group_needs_both_words", "[Ag:Tc]?", "Agt", "Gca", false},
        {"group_then_literal", "[Ag:Tc]a", "Tca", "Aga", true},
        {"same_position", "?$?", "Agt", "Tgc", true},
        {"same_position_differs", "?$?", "Agt", "Tcc", false},
        {"literal_in_both", "?g?", "Agt", "Cga", true},
        {"literal_in_one_only", "?g?", "Agt", "Cca", false},
        {"case_sensitive_literal", "a??", "Agt", "Aca", false},
        {"wildcards", "???", "Agt", "Ccc", true},
        {"shorter_alternative_never_matches", "[A:Tc]?", "Agt", "Tca", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixSlot slot = slot_from(std::string("$matrix\n") + c.pattern + " 3\n", 3);
        ASSERT_TRUE(slot.matrix);
        const MatrixRule& rule = slot.matrix->rules.at(0);
        EXPECT_EQ(rule.width, 3);
        // These words skip the normalising that alphabet_of does, so the matcher sees the case
        // exactly as written in the table.
        ResidueWord a = make_word(c.a, 3), b = make_word(c.b, 3);
        EXPECT_EQ(rule_matches(rule, a, b), c.matches);
        // Matching must not depend on the order of the words, since one entry serves both a-b and
        // b-a.
        EXPECT_EQ(rule_matches(rule, b, a), c.matches);
    }
}

TEST(RuleFile, DecimalScoresTruncateAsWritten) {
    MatrixSlot slot = slot_from("$matrix\nA 0.29\nC 1.7\nG -0.5\nT 1e12\n", 1);
    ScoreMatrix m;
    build_score_matrix(slot, alphabet_of({"A", "C", "G", "T"}), true, 100, m);
    // In binary floating point 0.29 * 100 comes out just below 29 and would truncate to 28. The
    // expected 29 holds the score to its decimal digits.
    EXPECT_EQ(m(0, 0), 29);
    EXPECT_EQ(m(1, 1), 170);
    // The -0.5 rule matches G-G but cannot bring the entry below the 0 it starts from.
    EXPECT_EQ(m(2, 2), 0);
    // The limit applies before scaling: 32767 * 100 = 3276700.
    EXPECT_EQ(m(3, 3), 3276700);  // held to the reach of a 16-bit value
}

// The rule passes at reading, where the alphabet size given is 3, but the build uses two-letter
// words. A loaded matrix can meet another alphabet later, so the build checks the width itself and
// returns -1.
TEST(RuleFile, WidthIsCheckedAgainAtBuild) {
    MatrixSlot slot = slot_from("$matrix\nA?? 5\n", 3);
    ScopedCapture cap;
    ScoreMatrix m;
    EXPECT_EQ(build_score_matrix(slot, alphabet_of({"Ac", "Gt"}), true, 100, m).size, -1);
    EXPECT_EQ(cap.text, "ERROR: matrix patterns are not the same size as the sequence alphabet\n");
}

TEST(RuleFile, DebugOutput) {
    MatrixSlot slot = slot_from("$matrix\nA 2\n? -3\n$ 1\n", 1);
    ScopedCapture cap;
    ScoreMatrix m;
    build_score_matrix(slot, alphabet_of({"A", "C"}), false, 10, m, 2);
    // A-A matches all three rules and takes the highest, 2 * 10 = 20; C-C gets 10 from '$'; A-C
    // matches only the -3 rule and stays 0. The average match is (20 + 10) / 2 = 15, and the
    // average score is 30 / (4 / 2) = 15.
    EXPECT_EQ(cap.text,
              "alphabet\n"
              "A C  \n"
              "  20    0    0 \n"
              "   0   10    0 \n"
              "   0    0    0 \n"
              "average mismatch score 0\n"
              "average match score 15\n"
              "average score 15\n"
              "min 0 max 20\n");
}

TEST(BundledMatrices, ReadAndScoreTheTwentyAminoAcids) {
    Alphabet amino = alphabet_of({"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                                  "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"});
    struct Case {
        const char* file;
        int ww, ar;  // W-W and A-R as published
    };
    for (const Case& c : {Case{"blosum45", 15, -2}, Case{"blosum62", 11, -1}, Case{"blosum80", 11, -2},
                          Case{"pam250", 17, -2}}) {
        SCOPED_TRACE(c.file);
        MatrixSlots slots;
        ScopedCapture cap;
        ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::multiple,
                                     testing::source_dir() + "/data/matrices/" + c.file, c.file, 1));
        ScoreMatrix m;
        ScoreMatrixBuild b = build_score_matrix(slots[MatrixSlotId::multiple], amino, true, 1, m);
        EXPECT_EQ(b.size, 24);  // the header's letters; '*' is not a word
        // Codes follow the order of the alphabet above, so 17 is W, 0 is A and 1 is R. Scale 1
        // leaves the file's values unmultiplied.
        EXPECT_EQ(m(17, 17), c.ww);
        EXPECT_EQ(m(0, 1), c.ar);
        // Negative on average off the diagonal: a positive penalty at scale 100.
        EXPECT_GT(build_score_matrix(slots[MatrixSlotId::multiple], amino, true, 100, m).mismatch_penalty, 0);
        EXPECT_EQ(cap.text, "");
    }
}

TEST(BundledMatrices, DnaAndCodonScores) {
    MatrixSlots slots;
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::pairwise, testing::source_dir() + "/data/matrices/dna",
                                 "dna", 1));
    Alphabet dna = alphabet_of({"A", "C", "G", "T", "U", "N"});
    ScoreMatrix m;
    ASSERT_GT(build_score_matrix(slots[MatrixSlotId::pairwise], dna, true, 1, m).size, 0);
    // Codes are A 0, C 1, G 2, T 3, U 4 and N 5.
    EXPECT_EQ(m(0, 0), 5);
    EXPECT_GT(m(0, 2), m(0, 1));  // transition A-G above transversion A-C
    EXPECT_EQ(m(3, 4), 5);        // U scores as T

    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::multiple, testing::source_dir() + "/data/matrices/codon",
                                 "codon", 3));
    // Gct and Gcc are alanine, Gat aspartate, Tgg tryptophan.
    Alphabet codons = alphabet_of({"Gct", "Gcc", "Gat", "Tgg"});
    ASSERT_EQ(build_score_matrix(slots[MatrixSlotId::multiple], codons, true, 10, m).size, 4);
    EXPECT_GT(m(0, 0), m(0, 1));  // identical above synonymous
    EXPECT_GT(m(0, 1), m(0, 2));  // synonymous above non-synonymous
    EXPECT_GT(m(0, 1), m(0, 3));
}

TEST(MatrixSlots, EachSlotBuildsByItsOwnKind) {
    MatrixSlots slots;
    TempDir dir;
    write_file(dir.file("rules"), "$matrix\n? 2\n$ 5\n");
    write_file(dir.file("blast"), "  A C\nA 3 -1\nC -1 4\n");
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::multiple, dir.file("rules"), "rules", 1));
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::pairwise, dir.file("blast"), "blast", 1));
    Alphabet a = alphabet_of({"A", "C"});
    ScoreMatrix m1, m2, m3;
    build_score_matrix(slots[MatrixSlotId::multiple], a, true, 1, m1);
    build_score_matrix(slots[MatrixSlotId::pairwise], a, true, 1, m2);
    // Nothing was loaded into this slot, so it builds the identity matrix, 10 on the diagonal at
    // scale 1.
    build_score_matrix(slots[MatrixSlotId::quality_columns], a, true, 1, m3);
    EXPECT_EQ(residue_rows(m1, 2), (std::vector<std::vector<int>>{{5, 2}, {2, 5}}));
    EXPECT_EQ(residue_rows(m2, 2), (std::vector<std::vector<int>>{{3, -1}, {-1, 4}}));
    EXPECT_EQ(residue_rows(m3, 2), (std::vector<std::vector<int>>{{10, 0}, {0, 10}}));

    // A failed load leaves the slot as it was.
    write_file(dir.file("bad"), "$matrix\nA??\n");
    ScopedCapture cap;
    EXPECT_FALSE(load_matrix_slot(slots, MatrixSlotId::pairwise, dir.file("bad"), "bad", 1));
    EXPECT_EQ(slots[MatrixSlotId::pairwise].name, "blast");
    EXPECT_TRUE(slots[MatrixSlotId::pairwise].matrix);
}

// Runs the test body with `dir` as the current directory.
class InDirectory {
public:
    // The old directory is saved in the initialiser, before the body changes it, and the
    // destructor goes back to it even when an ASSERT leaves the test early.
    explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(previous_); }
private:
    std::filesystem::path previous_;
};

TEST(MatrixOption, ValuesAndWhereTheFileIsFound) {
    TempDir dir;
    write_file(dir.file("MyScores"), "  A C\nA 7 1\nC 1 7\n");
    write_file(dir.file("pam250"), "  A C\nA 9 1\nC 1 9\n");  // shadows the bundled pam250
    // Declared after the TempDir so that it is destroyed first: the process leaves the directory
    // before the directory is removed.
    InDirectory here(dir.path());
    Alphabet a = alphabet_of({"A", "C"});
    struct Case {
        const char* value;
        MatrixKind kind;
        int aa;  // built A-A at scale 1
    };
    // A file in the current directory wins when its name matches exactly, so pam250 gives the
    // local 9. Where file names are case sensitive, PAM250 misses that file and finds the bundled
    // matrix regardless of case, with A-A 2. The word ID is taken in any case and needs no file.
    for (const Case& c : {Case{"ID", MatrixKind::identity, 10}, Case{"MyScores", MatrixKind::file, 7},
                          Case{"iD", MatrixKind::identity, 10}, Case{"BLOSUM62", MatrixKind::file, 4},
                          Case{"pam250", MatrixKind::file, 9}, Case{"PAM250", MatrixKind::file, 2}}) {
        SCOPED_TRACE(c.value);
        MatrixSlots slots;
        MatrixChoice choice;
        ScopedCapture cap;
        ASSERT_TRUE(apply_matrix_option(slots, MatrixSlotId::pairwise, c.value, choice, 1));
        EXPECT_EQ(cap.text, "");
        EXPECT_EQ(choice.kind, c.kind);
        // Identity is stored under the fixed name "id" however it was typed, while a file matrix
        // keeps the value exactly as given, so BLOSUM62 stays in capitals.
        std::string name = c.kind == MatrixKind::identity ? "id" : c.value;
        EXPECT_EQ(choice.name, name);
        EXPECT_EQ(slots[MatrixSlotId::pairwise].name, name);
        ScoreMatrix m;
        build_score_matrix(slots[MatrixSlotId::pairwise], a, true, 1, m);
        EXPECT_EQ(m(0, 0), c.aa);
    }
}

TEST(MatrixOption, MissingOrUnreadableFileLeavesTheSlot) {
    TempDir dir;
    write_file(dir.file("Broken"), "$matrix\nA??\n");
    InDirectory here(dir.path());
    MatrixSlots slots;
    MatrixChoice choice;
    // A good load first, so that the failures below have a choice and a slot they could damage.
    ASSERT_TRUE(apply_matrix_option(slots, MatrixSlotId::multiple, "blosum62", choice, 1));
    ScopedCapture cap;
    // The three values fail at different points: NoSuchMatrix and broken are not found at all,
    // while Broken is found but its only rule lacks a score, so its message comes from the rule
    // reader.
    EXPECT_FALSE(apply_matrix_option(slots, MatrixSlotId::multiple, "NoSuchMatrix", choice, 1));
    EXPECT_FALSE(apply_matrix_option(slots, MatrixSlotId::multiple, "Broken", choice, 1));
    EXPECT_FALSE(apply_matrix_option(slots, MatrixSlotId::multiple, "broken", choice, 1));  // case is kept
    EXPECT_EQ(cap.text,
              "ERROR: Cannot find matrix file [NoSuchMatrix]"
              "ERROR: Wrong format in matrix rule file, line 1\n"
              "ERROR: Cannot find matrix file [broken]");
    EXPECT_EQ(choice.name, "blosum62");
    EXPECT_EQ(slots[MatrixSlotId::multiple].name, "blosum62");
    EXPECT_TRUE(apply_matrix_option(slots, MatrixSlotId::multiple, "", choice, 1));
    EXPECT_EQ(choice.name, "blosum62");
}

}  // namespace
}  // namespace veralin
