// Colour parameter files, printer colour files and residue colouring.
#include "quality/colors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "quality/quality_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::read_file;
using testing::store_of;
using testing::TempDir;
using testing::write_file;

// Runs in `dir` while it lives.
class InDirectory {
public:
    // Remembers the working directory and moves to dir, so that bare names such as "color.par"
    // resolve there. The directory belongs to the whole process. Tests declare this object after
    // their TempDir, so it is destroyed first and the process has moved back before the TempDir
    // goes. If getcwd fails, "." is kept and the way back leads nowhere else.
    explicit InDirectory(const std::string& dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory() { EXPECT_EQ(chdir(old_.c_str()), 0); }
private:
    std::string old_;
};

// Loads colour file text; returns what the messages said.
std::string load_text(ColorState& colors, const std::string& text, int size = 1) {
    // The capture opens after the file is written and closes on return, so the result holds just
    // what load_color_file reported. Tests compare it whole, and an empty string means that the
    // load had nothing to say.
    TempDir dir;
    write_file(dir.file("test.par"), text);
    ScopedCapture capture;
    load_color_file(colors, dir.file("test.par"), size);
    return capture.text;
}

// The colour indexes of a whole store, one string of digits/letters per row
// ('.' for 0, else the index in hex).
std::vector<std::string> colour_rows(const ColorState& colors, const Alignment& store) {
    const PanelRange panel = panel_range(store, 0, store.nseqs);
    const std::vector<std::uint8_t> cells = color_residues(colors, store, panel);
    std::vector<std::string> rows;
    for (int r = 0; r < panel.count; ++r) {
        std::string row;
        for (int c = 0; c < panel.columns; ++c) {
            // Cells lie row by row: in a panel of 4 columns, row 1, column 2 is cell 1 x 4 + 2 =
            // 6.
            const int v = cells[static_cast<std::size_t>(r) * panel.columns + c];
            // One hex digit is enough, because the colour table holds at most 16 entries, 0 to 15.
            row += v == 0 ? '.' : "0123456789abcdef"[v];
        }
        rows.push_back(row);
    }
    return rows;
}

// ---- Finding and loading files ---------------------------------------------

TEST(ColorFiles, NoFileAtAllColoursNothing) {
    TempDir dir;
    InDirectory here(dir.path());
    EXPECT_FALSE(find_par_file("no-such-colors.par"));
    ColorState colors;
    ScopedCapture capture;
    // An empty result from find_par_file is passed straight on; the loader answers with the black
    // and white message and leaves no rules.
    load_color_file(colors, find_par_file("no-such-colors.par"), 1);
    EXPECT_EQ(capture.text, "No color file found - using black and white.\n");
    EXPECT_TRUE(colors.color_rules.empty());
    EXPECT_EQ(colors.color_file_in_use, "");
    const Alignment store = store_of({"ACGT", "AC-T"});
    EXPECT_EQ(colour_rows(colors, store), (std::vector<std::string>{"....", "...."}));
}

TEST(ColorFiles, FileInTheCurrentDirectoryWinsOverTheInstalledOne) {
    TempDir dir;
    InDirectory here(dir.path());
    // Must be looked up before color.par is written below, because after that the same call
    // returns the bare local name.
    const auto installed = find_par_file("color.par");
    ASSERT_TRUE(installed);
    EXPECT_NE(*installed, "color.par");
    EXPECT_EQ(read_file(*installed), read_file(testing::source_dir() + "/data/color.par"));
    write_file("color.par", "@color\nA = RED\n");
    EXPECT_EQ(find_par_file("color.par"), std::optional<std::string>("color.par"));
    ColorState colors;
    choose_default_colors(colors, 1);
    EXPECT_EQ(colors.color_file_in_use, "color.par");
    // RED is entry 1 of the default palette; C has no rule and stays uncoloured.
    EXPECT_EQ(colour_rows(colors, store_of({"AC"})), (std::vector<std::string>{"1."}));
}

TEST(ColorFiles, RulesWithoutAnRgbIndexUseTheDefaultPalette) {
    ColorState colors;
    EXPECT_EQ(load_text(colors, "@color\nA = RED\nC = BLUE\nG = YELLOW\nT = MAGENTA\n"), "");
    ASSERT_EQ(colors.color_count, 9);
    const char* names[] = {"WHITE", "RED", "BLUE", "GREEN", "ORANGE", "CYAN", "PINK", "MAGENTA", "YELLOW"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(colors.rgb_index[i].name, names[i]);
    // Screen values drop the fraction: 25.5 becomes 25 and 178.5 becomes 178.
    EXPECT_EQ(colors.rgb_index[2].screen_red, 25);  // 0.1 x 255
    EXPECT_EQ(colors.rgb_index[2].screen_blue, 178);  // 0.7 x 255
    // The digits are palette places: RED 1, BLUE 2, YELLOW 8, MAGENTA 7. The gap gets none.
    EXPECT_EQ(colour_rows(colors, store_of({"ACGT-"})), (std::vector<std::string>{"1287."}));
}

// A table of `entries` colours C1..Cn, then a rule for every one of them.
std::string numbered_colours(int entries) {
    // The text stops after the table, so the caller must add the "@color" line. All entries share
    // the same components, which lets one check on green serve for whichever entry is last.
    std::string text = "@rgbindex\n";
    for (int i = 1; i <= entries; ++i) text += "C" + std::to_string(i) + " 0.5 0.25 1.0\n";
    return text;
}

TEST(ColorFiles, RgbIndexHoldsAtMostFifteenColours) {
    struct Case {
        int entries;
        // Includes entry 0, the background, which the file does not supply; 14 colours therefore
        // give 15.
        int count;
        std::string messages;
    };
    // The warning already comes at 15 colours, when the table is just full and nothing has been
    // lost. With 17, C16 is left out, so the rule naming it falls back to WHITE. The two messages
    // run together because neither ends in a newline.
    const Case cases[] = {
        {1, 2, ""},
        {14, 15, ""},
        {15, 16, "WARNING: Only using first 16 colors in rgb index."},
        {17, 16, "WARNING: Only using first 16 colors in rgb index.ERROR: C16 not found in rgb index - using WHITE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ColorState colors;
        std::string text = numbered_colours(c.entries) + "@color\n";
        if (c.entries >= 16) text += "A = C16\n";
        EXPECT_EQ(load_text(colors, text), c.messages);
        EXPECT_EQ(colors.color_count, c.count);
        // The last entry kept carries its own index as its number: for 17 colours the count is 16
        // and entry 15 is C15.
        EXPECT_EQ(colors.rgb_index[c.count - 1].name, "C" + std::to_string(c.count - 1));
        // 0.25 x 255 = 63.75, cut to 63.
        EXPECT_EQ(colors.rgb_index[c.count - 1].screen_green, 63);
    }
}

TEST(ColorFiles, BadRgbLineEndsTheTable) {
    struct Case {
        const char* text;
        int count;
        const char* messages;
    };
    // A count of 2 means the background and RED: in the first case GREEN stands after the bad line
    // and is not read. A count of 9 means that the table gave no colour and the default palette
    // took its place. Both too few and too many components make a line bad. A trailing space
    // spoils the "@rgbindex" line, but a carriage return does not.
    const Case cases[] = {
        // The line is counted as the table's entries are, from entry 0.
        {"@rgbindex\nRED 1 0 0\nBLUE 0 0\nGREEN 0 1 0\n@color\n", 2, "ERROR: Problem in color rgb index - line 3\n"},
        // Nothing read: the default palette.
        {"@rgbindex\nRED 1 0 0 0\n@color\n", 9, "ERROR: Problem in color rgb index - line 2\n"},
        // Comments and blank lines are skipped; an '@' line ends the table.
        {"# x\n@rgbindex\n\n# y\n  \t\nRED 1 0 0\n@other\nBLUE 0 0 1\n@color\n", 2, ""},
        // Only the exact line starts it.
        {"@rgbindex \nRED 1 0 0\n@color\n", 9, ""},
        {"@rgbindex\r\nRED 1 0 0\r\n@color\r\n", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ColorState colors;
        EXPECT_EQ(load_text(colors, c.text), c.messages);
        EXPECT_EQ(colors.color_count, c.count);
    }
}

TEST(ColorFiles, ComponentsOutsideZeroToOneAreHeld) {
    ColorState colors;
    // Values are held to the range: 2.5 becomes 1, -1 and nan become 0. Text that is no number,
    // the x, reads as 0, and the overflowing 1e999 ends at the upper limit.
    load_text(colors, "@rgbindex\nODD 2.5 -1 nan\nHALF .5 x 1e999\n@color\n");
    ASSERT_EQ(colors.color_count, 3);
    const RgbEntry& odd = colors.rgb_index[1];
    EXPECT_EQ(odd.red, 1.0f);
    EXPECT_EQ(odd.green, 0.0f);
    EXPECT_EQ(odd.blue, 0.0f);
    EXPECT_EQ(odd.screen_red, 255);
    const RgbEntry& half = colors.rgb_index[2];
    // 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(half.screen_red, 127);
    EXPECT_EQ(half.screen_green, 0);
    EXPECT_EQ(half.screen_blue, 255);
}

TEST(ColorFiles, MalformedRulesAreReportedAndDropped) {
    struct Case {
        const char* rules;
        const char* messages;
        // Numbers of rules kept after the bad lines are dropped.
        std::size_t consensus, colours;
    };
    // Each bad line adds one message without a newline, so the expected text repeats it once per
    // line. The second case has six rule lines, of which four are reported and two kept. A file
    // without "@color" is reported too, yet its consensus rule stays loaded.
    const Case cases[] = {
        {"@consensus\nx 50% A\nx =\ny = 50 A\n@color\n", "ERROR: Wrong format in consensus listERROR: Wrong format in consensus list",
         1, 0},
        {"@color\nA RED\nA =\nA = RED when x\nA =RED\nA = RED if\nC: =: BLUE\n",
         "ERROR: Wrong format in color listERROR: Wrong format in color listERROR: Wrong format in color list"
         "ERROR: Wrong format in color list",
         0, 2},
        {"@consensus\nx = 50% A\n", "ERROR: @color not found in parameter file - using defaults\n", 1, 0},
        // Lines before any section are ignored, other '@' lines keep the section.
        {"A = RED\n@color\n@whatever\nA = RED\n", "", 0, 1},
        // An rgb table after the colour section reads as rules there.
        {"@color\nA = RED\n@rgbindex\nRED 1 0 0\n", "ERROR: Wrong format in color list", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        ColorState colors;
        EXPECT_EQ(load_text(colors, c.rules), c.messages);
        EXPECT_EQ(colors.consensus_rules.size(), c.consensus);
        EXPECT_EQ(colors.color_rules.size(), c.colours);
    }
    ColorState colors;
    load_text(colors, "@color\nA = RED if\n");
    ASSERT_EQ(colors.color_rules.size(), 1u);
    // An "if" with nothing after it still makes the conditional kind, 2, with an empty symbol
    // list; a rule without "if" has kind 1.
    EXPECT_EQ(colors.color_rules[0].kind, 2);
    EXPECT_TRUE(colors.color_rules[0].symbols.empty());
}

TEST(ColorFiles, UnknownColourNamesFallBackToEntryZero) {
    struct Case {
        bool background;
        const char* rule;
        const char* messages;
        // Index in the default palette. A rule naming WHITE and a rule with an unknown name both
        // give 0, so only the message tells them apart.
        int colour;
    };
    const Case cases[] = {
        {true, "A = NOPE", "ERROR: NOPE not found in rgb index - using WHITE", 0},
        {false, "A = NOPE", "ERROR: NOPE not found in rgb index - using BLACK", 0},
        {true, "A = red", "ERROR: red not found in rgb index - using WHITE", 0},  // names are case-sensitive
        {true, "A = WHITE", "", 0},
        {true, "A = GREEN", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ColorState colors;
        // Set before loading, because the message names entry 0 as it stands at that moment: WHITE
        // with background colouring on, BLACK with it off.
        set_background_colouring(colors, c.background);
        EXPECT_EQ(load_text(colors, std::string("@color\n") + c.rule + "\n"), c.messages);
        ASSERT_EQ(colors.color_rules.size(), 1u);
        EXPECT_EQ(colors.color_rules[0].color, c.colour);
    }
}

TEST(ColorFiles, LastEntryOfANameWins) {
    ColorState colors;
    load_text(colors, "@rgbindex\nRED 1 0 0\nRED 0.5 0 0\n@color\nA = RED\n");
    // Both lines take a place in the table, 1 and 2, and the rule is resolved to the later one.
    EXPECT_EQ(colors.color_rules[0].color, 2);
}

TEST(ColorFiles, LinesLongerThanTheirSlotsAreCut) {
    // The name is longer than its slot both in the table and in the rules. Both are cut to
    // MAX_COLOR_NAME characters, so the rules still find the entry.
    const std::string long_name(40, 'N');
    std::string words, symbols;
    for (int i = 0; i < 30; ++i) words += " W" + std::to_string(i);
    for (int i = 0; i < 30; ++i) symbols += " s" + std::to_string(i);
    // Starts with '@' and therefore ends the table. If the tail of this 5001-character line came
    // back as a line of its own, it would be read as a bad entry and reported.
    const std::string overlong = "@" + std::string(5000, 'x');
    const std::string text = "@rgbindex\n" + long_name + " 0.1 0.2 0.3\n" + overlong + "\n@consensus\nsymbolic = 10%" +
                             words + "\n" + std::string(3000, ' ') + "junk\n@color\nAlanine = " + long_name + " if" +
                             symbols + "\nGly = " + long_name + "\n";
    ColorState colors;
    // No message is expected at all: the "junk" after 3000 spaces lies beyond the cut, so its line
    // counts as blank and not as a malformed consensus rule.
    const std::string messages = load_text(colors, text, 3);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(colors.color_count, 2);
    EXPECT_EQ(colors.rgb_index[1].name, std::string(MAX_COLOR_NAME, 'N'));
    ASSERT_EQ(colors.consensus_rules.size(), 1u);
    // With words of three characters, "symbolic" is cut to "sym", as "Alanine" is to "Ala" below.
    EXPECT_EQ(colors.consensus_rules[0].symbol, make_word("sym", 3));
    EXPECT_EQ(colors.consensus_rules[0].threshold, 10);
    // 30 words were given; those beyond the limit are dropped without failing the rule.
    EXPECT_EQ(colors.consensus_rules[0].words.size(), static_cast<std::size_t>(MAX_RULE_WORDS));
    ASSERT_EQ(colors.color_rules.size(), 2u);
    EXPECT_EQ(colors.color_rules[0].word, make_word("Ala", 3));
    EXPECT_EQ(colors.color_rules[0].color, 1);
    EXPECT_EQ(colors.color_rules[0].symbols.size(), static_cast<std::size_t>(MAX_RULE_WORDS));
    EXPECT_EQ(colors.color_rules[1].kind, 1);
}

TEST(ColorFiles, LineOfMoreThan1023CharactersKeepsItsStartOnly) {
    // The cut drops the rest of the line, so "B = RED" at its end is no rule
    // of its own, and the line after it still is.
    const std::string text = "@color\nA = RED" + std::string(1100, ' ') + "B = RED\nC = BLUE\n";
    ColorState colors;
    EXPECT_EQ(load_text(colors, text), "");
    // "B" stands after 7 + 1100 = 1107 characters, past the cut. A third rule here would mean that
    // the rest of the line had been read as a new one.
    ASSERT_EQ(colors.color_rules.size(), 2u);
    EXPECT_EQ(colors.color_rules[0].word, make_word("A", 1));
    EXPECT_EQ(colors.color_rules[1].word, make_word("C", 1));
}

TEST(ColorFiles, AtMostOneHundredRulesOfEachKind) {
    std::string text = "@consensus\n";
    for (int i = 0; i < 105; ++i) text += "x = 50 A\n";
    text += "@color\n";
    for (int i = 0; i < 101; ++i) text += "A = RED\n";
    ColorState colors;
    // One message per section, not per line: the five surplus consensus rules are reported once,
    // the single surplus colour rule once.
    EXPECT_EQ(load_text(colors, text), "ERROR: Too many parameters in color fileERROR: Too many parameters in color file");
    EXPECT_EQ(colors.consensus_rules.size(), 100u);
    EXPECT_EQ(colors.color_rules.size(), 100u);
}

TEST(ColorFiles, LoadingReplacesEveryTable) {
    ColorState colors;
    load_text(colors, "@rgbindex\nONE 1 1 0\nTWO 0 1 1\n@consensus\nx = 1 A\n@color\nA = ONE\n");
    // This file has neither an rgb table nor a consensus section, so the default palette must
    // return and the old consensus rule must go, instead of being carried over.
    load_text(colors, "@color\nC = RED\n");
    EXPECT_EQ(colors.color_count, 9);
    EXPECT_EQ(colors.rgb_index[1].name, "RED");
    EXPECT_TRUE(colors.consensus_rules.empty());
    ASSERT_EQ(colors.color_rules.size(), 1u);
}

// ---- Consensus and colours -------------------------------------------------

TEST(ColorResidues, FiftyPercentThresholdIsMetAtExactlyHalf) {
    // Column 1: two A of four letters, a gap that does not count.
    // Column 2: two A of five letters.
    const std::string rules = "@consensus\nx = 50% A\n@color\nA = RED if x\nC = BLUE\n";
    ColorState colors;
    load_text(colors, rules);
    const Alignment store = store_of({"AA", "AA", "CC", "CC", "-C"});
    const auto consensus = column_consensus(colors, store, panel_range(store, 0, store.nseqs));
    // Column 1 has 2 of 4 letters, exactly 50 %, and passes; column 2 has 2 of 5, or 40 %, and
    // gets the "." that marks no consensus. The rule's x is expected as X.
    EXPECT_EQ(consensus[0], make_word("X", 1));
    EXPECT_EQ(consensus[1], make_word(".", 1));
    // A is coloured only where x holds, so it loses its colour in column 2. The rule for C has no
    // condition and applies in both columns.
    EXPECT_EQ(colour_rows(colors, store), (std::vector<std::string>{"1.", "1.", "22", "22", ".2"}));
}

TEST(ColorResidues, ThresholdWithoutPercentSignAndWildcardWords) {
    ColorState colors;
    load_text(colors, "@consensus\nw = 75 ?\n@color\nA = RED if w\n");
    const Alignment store = store_of({"AA", "AC", "A-", "A-"});
    // Column 2: both letters match '?', 100 %; column 1 too.
    EXPECT_EQ(colour_rows(colors, store), (std::vector<std::string>{"11", "1.", "1.", "1."}));
}

TEST(ColorResidues, LaterPassingConsensusRuleGivesTheSymbol) {
    ColorState colors;
    load_text(colors,
              "@consensus\nx = 50% A C\ny = 50% A\nz = 90% C\n@color\nA = RED if x\nA = BLUE if y\nC = GREEN if x\n");
    const Alignment store = store_of({"A", "A", "C", "C"});
    // x passes with 100 % and y with 50 %, while z has only 50 % of the 90 it needs. A column
    // keeps one symbol, the last that passed, so it is Y.
    const auto consensus = column_consensus(colors, store, panel_range(store, 0, store.nseqs));
    EXPECT_EQ(consensus[0], make_word("Y", 1));
    // The rules that ask for x find nothing, although x passed as well: A takes BLUE through y,
    // and C stays uncoloured.
    EXPECT_EQ(colour_rows(colors, store), (std::vector<std::string>{"2", "2", ".", "."}));
}

TEST(ColorResidues, FirstMatchingColourRuleWins) {
    struct Case {
        const char* rules;
        const char* row;
    };
    // One column of A A A C: consensus x (75 % A) passes, y never.
    const Case cases[] = {
        {"A = RED\nA = BLUE\n", "1"},
        {"A = RED if y\nA = BLUE\n", "2"},
        {"A = RED if y\nA = BLUE if x\nA = GREEN\n", "2"},
        {"A = RED if y z\nA = BLUE if z\n", "."},
        {"? = GREEN if x\nA = BLUE\n", "3"},
        {"a = ORANGE\n", "4"},  // words match ignoring case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        ColorState colors;
        load_text(colors, std::string("@consensus\nx = 75 A\ny = 100 A\n@color\n") + c.rules);
        const Alignment store = store_of({"A", "A", "A", "C"});
        // Only the first row, an A, is compared; the C in the last row is there to bring the
        // column down to 75 %.
        EXPECT_EQ(colour_rows(colors, store)[0], c.row);
    }
}

TEST(ColorResidues, WordsOfThreeCharactersAndAPartOfTheStore) {
    ColorState colors;
    load_text(colors, "@consensus\nhyd = 60% Leu Ile\n@color\nLeu = BLUE if hyd\nIle = BLUE if hyd\nGly = ORANGE\n", 3);
    const Alignment store = store_of({"Gly Leu", "Gly Ile", "Gly Leu", "Gly Lys", "Ala Lys"}, 3);
    const PanelRange first_three = panel_range(store, 0, 3);
    // Two columns per row, so the cells read as pairs. Gly is ORANGE, 4, without a condition; Leu
    // and Ile make up all of the second column, so hyd holds and gives BLUE, 2.
    EXPECT_EQ(color_residues(colors, store, first_three), (std::vector<std::uint8_t>{4, 2, 4, 2, 4, 2}));
    // Rows 3..5: Leu is one of three in the second column, below 60 %.
    const PanelRange last_three = panel_range(store, 2, 3);
    // Percentages come from the panel's own rows. Over the whole store, Leu and Ile would be 3 of
    // 5, exactly the 60 % needed, and Leu would be coloured here too. Ala and Lys have no rule.
    EXPECT_EQ(color_residues(colors, store, last_three), (std::vector<std::uint8_t>{4, 0, 4, 0, 0, 0}));
}

TEST(ColorResidues, ShippedFileColoursAgreeingColumnsOnly) {
    ColorState colors;
    const std::string path = testing::source_dir() + "/data/color.par";
    ScopedCapture capture;
    load_color_file(colors, path, 1);
    EXPECT_EQ(capture.text, "");
    ASSERT_GE(colors.color_count, 2);
    // Columns: conserved L; L/I/V (hydrophobic); K/R (charged); a mix of
    // classes; glycine; D/E; conserved C.
    const Alignment store = store_of({"LLKAGDC", "LIRSGEC", "LVKDGDC", "LLRWGEC"});
    const auto rows = colour_rows(colors, store);
    // Turns a character of colour_rows back into a palette entry. Subtracting '0' suits decimal
    // digits, so the colours looked up here must lie in entries 1 to 9. Comparing names keeps the
    // test independent of the order of the table in the file.
    const auto colour = [&](int r, int c) { return colors.rgb_index[rows[r][c] == '.' ? 0 : rows[r][c] - '0'].name; };
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(colour(r, 0), "BLUE");
        EXPECT_EQ(colour(r, 1), "BLUE");
        EXPECT_EQ(colour(r, 2), "RED");
        // Checked as an index, since this column must have no colour at all, whatever entry 0 is
        // called.
        EXPECT_EQ(rows[r][3], '.');
        EXPECT_EQ(colour(r, 4), "ORANGE");
        EXPECT_EQ(colour(r, 5), "MAGENTA");
        EXPECT_EQ(colour(r, 6), "PINK");
    }
}

// ---- The Colors menu -------------------------------------------------------

TEST(ColorMenu, BackgroundColoringSetsEntryZero) {
    ColorState colors;
    EXPECT_EQ(colors.rgb_index[0].name, "WHITE");
    EXPECT_EQ(colors.rgb_index[0].screen_red, 255);
    // Only entry 0 changes. The BLACK entry is really a grey: 0.4 in each tested component, which
    // is 102 on the screen.
    toggle_background_colouring(colors);
    EXPECT_FALSE(colors.background_colouring);
    EXPECT_EQ(colors.rgb_index[0].name, "BLACK");
    EXPECT_EQ(colors.rgb_index[0].screen_green, 102);
    EXPECT_FLOAT_EQ(colors.rgb_index[0].red, 0.4f);
    toggle_background_colouring(colors);
    EXPECT_EQ(colors.rgb_index[0].name, "WHITE");
}

TEST(ColorMenu, BlackAndWhiteThenBackgroundColoringStaysUncoloured) {
    ColorState colors;
    load_text(colors, "@color\nA = RED\n");
    const Alignment store = store_of({"AA"});
    EXPECT_EQ(colour_rows(colors, store)[0], "11");
    // Leaves a palette with entry 0 alone. The toggle below then renames that entry, and the count
    // of 1 shows that it does not bring the other colours back.
    choose_black_and_white(colors);
    EXPECT_EQ(colors.choice, ColorChoice::black_and_white);
    EXPECT_EQ(colour_rows(colors, store)[0], "..");
    toggle_background_colouring(colors);
    EXPECT_EQ(colors.color_count, 1);
    EXPECT_EQ(colors.rgb_index[0].name, "BLACK");
    EXPECT_EQ(colour_rows(colors, store)[0], "..");
    // A panel loaded afterwards keeps the choice.
    reload_color_file(colors, 1);
    EXPECT_EQ(colour_rows(colors, store)[0], "..");
}

TEST(ColorMenu, UserFileIsKeptUntilDefaultColors) {
    TempDir dir;
    InDirectory here(dir.path());
    write_file("mine.par", "@color\nA = GREEN\n");
    // Present from the start as a rival to mine.par. The two files give A different colours, so
    // the digit shows which was read: 3 for mine.par, 2 for color.par.
    write_file("color.par", "@color\nA = BLUE\n");
    ColorState colors;
    ScopedCapture capture;
    choose_color_file(colors, "mine.par", 1);
    EXPECT_EQ(capture.text, "Loading color file: mine.par\n\n");
    EXPECT_EQ(colors.choice, ColorChoice::color_file);
    const Alignment store = store_of({"A"});
    // Reads the user's file again although color.par is in the current directory.
    reload_color_file(colors, 1);
    EXPECT_EQ(colour_rows(colors, store)[0], "3");
    choose_default_colors(colors, 1);
    // The stored name must be cleared, or the next reload would go back to mine.par.
    EXPECT_EQ(colors.user_color_file, "");
    EXPECT_EQ(colors.choice, ColorChoice::default_colors);
    reload_color_file(colors, 1);
    EXPECT_EQ(colour_rows(colors, store)[0], "2");
}

TEST(ColorMenu, StatusLines) {
    EXPECT_STREQ(color_status_line(0), "Coloring sequences...");
    EXPECT_STREQ(color_status_line(1), "Coloring profile 1...");
    EXPECT_STREQ(color_status_line(2), "Coloring profile 2...");
}

// ---- Printer colours -------------------------------------------------------

TEST(PrintColors, PrinterFileGivesNamedColoursTheirPrintValues) {
    TempDir dir;
    InDirectory here(dir.path());
    ColorState colors;
    // RED2 is there to show that names are compared whole: the printer's RED line changes entry 1
    // and leaves entry 3 at its screen value of 1.0.
    load_text(colors, "@rgbindex\nRED 0.9 0.1 0.1\nBLUE 0.1 0.1 0.7\nRED2 1 0 0\n@color\n");
    write_file("printer.par", "# printer\n\nRED 0.5 0 0\nUNKNOWN 1 1 1\nWHITE 0.9 0.9 0.9\n");
    ScopedCapture capture;
    // The name UNKNOWN has no entry in the table and is passed over without a message. BLUE has no
    // line in the printer file, so it prints with its screen value, 0.7. Entry 0 can be set like
    // the others, by its current name.
    EXPECT_TRUE(load_print_colors(colors, "printer.par"));
    EXPECT_EQ(capture.text, "");
    EXPECT_FLOAT_EQ(colors.rgb_index[0].print_red, 0.9f);
    EXPECT_FLOAT_EQ(colors.rgb_index[1].print_red, 0.5f);
    EXPECT_FLOAT_EQ(colors.rgb_index[1].print_green, 0.0f);
    EXPECT_FLOAT_EQ(colors.rgb_index[1].red, 0.9f);  // the screen keeps its values
    EXPECT_FLOAT_EQ(colors.rgb_index[2].print_blue, 0.7f);
    EXPECT_FLOAT_EQ(colors.rgb_index[3].print_red, 1.0f);
}

TEST(PrintColors, FailuresAndBadLines) {
    TempDir dir;
    InDirectory here(dir.path());
    write_file("bad.par", "RED 0.5 0 0\n# note\nBLUE 0 0\nGREEN 0 0.5 0\n");
    struct Case {
        const char* name;
        bool result;
        const char* messages;
        // The red component of the print value, for RED and for GREEN.
        float red_print, green_print;
    };
    // An empty name fails silently, a missing file with a message. A bad line still counts as
    // success: RED, read before it, keeps 0.5, while GREEN, after it, stays at its screen value of
    // 0.1 and does not take the 0 from its own line. The line number counts comment lines as well.
    const Case cases[] = {
        {"", false, "", 0.9f, 0.1f},
        {"missing.par", false, "ERROR: Cannot find printer file missing.par", 0.9f, 0.1f},
        {"bad.par", true, "ERROR: Problem in parameter file - line 3\n", 0.5f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorState colors;
        load_text(colors, "@color\n");
        // Earlier print values are replaced by the screen values first.
        colors.rgb_index[1].print_red = colors.rgb_index[3].print_red = 0.0f;
        ScopedCapture capture;
        EXPECT_EQ(load_print_colors(colors, c.name), c.result);
        EXPECT_EQ(capture.text, c.messages);
        EXPECT_FLOAT_EQ(colors.rgb_index[1].print_red, c.red_print);   // RED
        EXPECT_FLOAT_EQ(colors.rgb_index[3].print_red, c.green_print);  // GREEN, after the bad line
    }
}

TEST(PrintColors, ShippedFilesGoTogether) {
    // Every colour of the screen file has a print value of its own in the
    // printer file, and the PostScript writer gets them through the loader.
    const std::string data = testing::source_dir() + "/data/";
    ColorState colors;
    ScopedCapture capture;
    load_color_file(colors, data + "color.par", 1);
    std::vector<PrintColour> colours = print_colours(colors);
    ASSERT_EQ(colours.size(), static_cast<std::size_t>(colors.color_count));
    EXPECT_EQ(colours[0].name, "WHITE");
    // Copied before the loader overwrites colours, to have the screen values for comparison.
    const std::vector<PrintColour> screen = colours;
    ASSERT_TRUE(print_colour_loader(colors)(data + "colprint.par", colours));
    EXPECT_EQ(capture.text, "");
    // Starts at 1: entry 0, the background, is not required to print differently from the screen.
    for (std::size_t i = 1; i < colours.size(); ++i) {
        SCOPED_TRACE(colours[i].name);
        EXPECT_EQ(colours[i].name, screen[i].name);
        EXPECT_TRUE(colours[i].red != screen[i].red || colours[i].green != screen[i].green ||
                    colours[i].blue != screen[i].blue);
        // The loader fills both the caller's list and the print values in colors, and the two must
        // agree.
        EXPECT_FLOAT_EQ(colours[i].red, colors.rgb_index[i].print_red);
    }
    // A failing load is tried on a separate list, after the check that the shipped files gave no
    // messages.
    std::vector<PrintColour> unchanged = screen;
    EXPECT_FALSE(print_colour_loader(colors)("no-such-printer-file.par", unchanged));
}

}  // namespace
}  // namespace veralin
