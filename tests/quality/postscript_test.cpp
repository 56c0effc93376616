// PostScript output: page geometry and layouts, rows and marks, refusals,
// the all-or-nothing file, and Ghostscript as a real reader of every layout.
#include "quality/postscript.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "base/messages.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// A fixed date keeps the expected header text exact. Its closing newline is part of the value: it
// counts in the 31 characters that place the date line, and it shows up inside the printed string.
constexpr const char* kDate = "Mon Dec 21 13:11:54 2026\n";

// The ruler of a display: alphabet-size - 1 spaces and '.', cell 0 ending in
// '1', the multiples of ten right-aligned to their cell's last character.
std::string ruler(int columns, int size) {
    // Builds a string of exactly columns x size characters, since each number replaces as many
    // characters as it has. Ten columns of size 1 give "1.......10": the number ends at offset 10
    // and so covers the cells of columns 9 and 10. The size must be at least 1, because size - 1
    // becomes a string length.
    std::string text;
    for (int c = 0; c < columns; ++c) text += std::string(size - 1, ' ') + (c == 0 ? '1' : '.');
    for (int k = 9; k < columns; k += 10) {
        std::string number = std::to_string(k + 1);
        std::size_t end = static_cast<std::size_t>(k + 1) * size;
        text.replace(end - number.size(), number.size(), number);
    }
    return text;
}

// A display of `words` rows (each a list of alphabet-size words, "-" gaps).
PostscriptInput display(const std::vector<std::string>& names, const std::vector<std::string>& rows, int size = 1) {
    // Fills the parallel parts of the input so that they agree with one another: one name and one
    // colour list per row, one score per column, and header and ruler rows as wide as the longest
    // row. The name width of 10 fixes where cells start in the expected output: 20 + 6 x (10 + 1)
    // = 86.
    PostscriptInput in;
    in.alphabet_size = size;
    in.name_width = 10;
    in.names = names;
    in.rows = rows;
    std::size_t columns = 0;
    // Rows may differ in length, and the longest sets the column count. The division drops an
    // incomplete last word.
    for (const std::string& r : rows) columns = std::max(columns, r.size() / size);
    // The empty label is printed as "( ) show", which the layout tests search for to find the top
    // line of a block.
    in.header_labels = {""};
    in.header_rows = {std::string(columns * size, ' ')};
    // A '*' stands in the first character of columns 0, 3, 6 and so on; the other characters of
    // the row stay blank.
    for (std::size_t c = 0; c < columns; c += 3) in.header_rows[0][c * size] = '*';
    in.footer_row = ruler(static_cast<int>(columns), size);
    in.colours = {{"WHITE", 1.0f, 1.0f, 1.0f}, {"RED", 0.9f, 0.1f, 0.1f}, {"BLUE", 0.1f, 0.1f, 0.7f}};
    for (const std::string& r : rows) {
        std::vector<int> index;
        // The index points into the colour list above: 0 is WHITE for a gap, then RED for even and
        // BLUE for odd columns counted from 0. Only the first character of a word decides whether
        // it is a gap.
        for (std::size_t c = 0; c < r.size() / size; ++c) index.push_back(r[c * size] == '-' ? 0 : 1 + int(c % 2));
        in.colour_index.push_back(index);
    }
    // Scores stay within 0 to 100. As 37 and 101 share no factor, the first 101 columns all get
    // different values: 0, 37, 74, 10 and so on.
    for (std::size_t c = 0; c < columns; ++c) in.column_scores.push_back(static_cast<int>((c * 37) % 101));
    return in;
}

// A display of n sequences of `length` columns with a few gaps.
PostscriptInput sized_display(int n, int length) {
    // Names run from seq1. The gaps of seq1 are at columns 0, 11, 22 (counted from 0), and each
    // further sequence has them one column further left, so rows differ in gaps and letters. With
    // n = 0 the display has no rows and no columns, which the refusal test relies on.
    std::vector<std::string> names, rows;
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    for (int s = 0; s < n; ++s) {
        names.push_back("seq" + std::to_string(s + 1));
        std::string row;
        for (int c = 0; c < length; ++c) row += (c + s) % 11 == 0 ? '-' : letters[(c * 7 + s * 3) % letters.size()];
        rows.push_back(row);
    }
    return display(names, rows);
}

// Produces the document in memory, without a file, and returns "" when it is refused, so a test
// can compare one value for both outcomes. The capture has to exist before the call to catch the
// messages, and its text is copied out before it goes out of scope.
std::string render(const PostscriptInput& in, const PostscriptSettings& settings, std::string* messages = nullptr) {
    ScopedCapture capture;
    std::string out;
    bool ok = postscript_text(in, settings, in.colours, "out.ps", kDate, out);
    if (messages) *messages = capture.text;
    return ok ? out : "";
}

// Line ends are dropped but empty lines are kept; sequence_rows needs them, as an empty line marks
// the end of a row.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that draw sequence `name`'s row: from its name to the empty line.
std::vector<std::vector<std::string>> sequence_rows(const std::string& ps, const std::string& name) {
    // Returns one entry per block in which the sequence appears, in document order. An entry holds
    // one line per cell and, when a number is printed, its moveto and show as the last two lines;
    // the line with the name itself is left out.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines = lines_of(ps);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The space after the name keeps "seq1" from matching "seq10". The start is not anchored
        // because names are padded on the left, so a test must not use a name that is the tail of
        // another label in the same display.
        if (lines[i].find(name + " ) show") == std::string::npos) continue;
        std::vector<std::string> row;
        for (++i; i < lines.size() && !lines[i].empty(); ++i) row.push_back(lines[i]);
        rows.push_back(row);
    }
    return rows;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping matches would count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PostscriptPage, BlockLengthRuleForEveryPage) {
    struct Case {
        PageSize size;
        Orientation orientation;
        int expected;
    } cases[] = {{PageSize::a4, Orientation::landscape, 150},
                 {PageSize::a3, Orientation::landscape, 250},
                 {PageSize::a4, Orientation::portrait, 80},
                 {PageSize::a3, Orientation::portrait, 150}};
    // The rule is checked here by itself, since the layout tests set their own block lengths or
    // use the default. The Ghostscript test takes its block lengths from it.
    for (const Case& c : cases) EXPECT_EQ(block_length_rule(c.size, c.orientation), c.expected);
}

TEST(PostscriptPage, OrientationAndPageSizeStartEachPage) {
    struct Case {
        PageSize size;
        Orientation orientation;
        const char* turn;     // "" for portrait pages
        const char* title_at; // the title's moveto
        bool a3;
    } cases[] = {
        {PageSize::a4, Orientation::landscape, "0 800 translate\n-90 rotate\n", "195 544 moveto\n", false},
        {PageSize::a3, Orientation::landscape, "0 1159 translate\n-90 rotate\n", "374 812 moveto\n", true},
        {PageSize::a4, Orientation::portrait, "", "77 780 moveto\n", false},
        {PageSize::a3, Orientation::portrait, "", "211 1139 moveto\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title_at);
        PostscriptSettings settings;
        settings.page_size = c.size;
        settings.orientation = c.orientation;
        // Sixty columns make a single block on a single page, so the count of "rotate" below can
        // be exactly 1 for landscape and 0 for portrait.
        std::string ps = render(sized_display(4, 60), settings);
        ASSERT_FALSE(ps.empty());
        // The turn has to come after "save" and before the first moveto, because it changes the
        // coordinates of everything that follows on the page. The expected text therefore pins all
        // three as one piece.
        EXPECT_NE(ps.find(std::string("%%Page: P0\nsave\n\n") + c.turn + c.title_at +
                          "/Times-Bold findfont 14 scalefont setfont\n"
                          "(VERALIN \\(1.1\\) MULTIPLE SEQUENCE ALIGNMENT) show\n\n"),
                  std::string::npos);
        // An empty turn string starts with the null character, so the expected count becomes 0 for
        // portrait pages.
        EXPECT_EQ(count_of(ps, "rotate\n"), *c.turn ? 1 : 0);
        EXPECT_EQ(ps.find("statusdict begin a3 end\n\n") != std::string::npos, c.a3);
    }
}

TEST(PostscriptPage, HeaderNamesFileDateAndPage) {
    // The default settings give an A4 landscape page with a header, and 40 columns fit in one
    // block, hence "Page 1 of 1".
    std::string ps = render(sized_display(3, 40), PostscriptSettings{});
    // "Date: " + the date with its line end is 31 characters: x = 800 - 248 - 20.
    EXPECT_NE(ps.find("20 524 moveto\n(File: out.ps) show\n\n"
                      "532 524 moveto\n(Date: Mon Dec 21 13:11:54 2026\n) show\n\n"
                      "20 510 moveto\n(Page 1 of 1) show\n\n"),
              std::string::npos);
}

TEST(PostscriptPage, HeaderOffStartsWithTranslateAndScale) {
    PostscriptSettings settings;
    settings.header = false;
    settings.resize = false;
    // Portrait with resize off gives the plain "0 0 translate". A landscape page would add its
    // turn and a shift of -20 even at scale 1.
    settings.orientation = Orientation::portrait;
    std::string ps = render(sized_display(3, 40), settings);
    EXPECT_NE(ps.find("%%Page: P0\nsave\n\n0 0 translate\n1.00 1.00 scale\n"
                      "/Courier-Bold findfont 10 scalefont setfont\n"),
              std::string::npos);
    // Times-Bold is the title's font, so its absence shows that no part of the title was set up.
    EXPECT_EQ(ps.find("Times-Bold"), std::string::npos);
}

TEST(PostscriptPage, PrologDefinesTheCellProcedures) {
    std::string ps = render(sized_display(2, 10), PostscriptSettings{});
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // document begins with this text. The box runs from 0 to 6 across and from -3 to 7 up, which
    // is the 6-unit cell step and the 10-unit line step seen in the row tests.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-1.0\n%%Creator: Corvane\n%%Title:Veralin Alignment\n%%EndComments\n"
                       "/box { newpath\n\t-0 -3 moveto\n\t-0 7 lineto\n\t6 7 lineto\n\t6 -3 lineto\n"
                       "\tclosepath\n      } def\n\n",
                       0),
              0u);
    for (const char* name : {"/color_char { gsave\n", "/color_inv { gsave\n", "/white_inv { gsave\n"})
        EXPECT_EQ(count_of(ps, name), 1) << name;
}

TEST(PostscriptLayout, ResizeOffKeepsEachSequenceOnOneLine) {
    PostscriptSettings settings;
    settings.resize = false;
    // This length must have no effect while resize is off: if it were used, 70 columns would split
    // into blocks of 20, 20, 20 and 10 and four rows would be found.
    settings.block_length = 20;
    std::string ps = render(sized_display(3, 70), settings);
    auto rows = sequence_rows(ps, "seq2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 70u + 2u);  // every column, then the number's moveto and show
    EXPECT_NE(ps.find("1.00 1.00 scale\n"), std::string::npos);
}

TEST(PostscriptLayout, BlocksSplitTheRangeAndFillPages) {
    PostscriptSettings settings;
    settings.block_length = 30;
    std::string ps = render(sized_display(3, 100), settings);
    // Four blocks of 30, 30, 30 and 10 columns.
    auto rows = sequence_rows(ps, "seq1");
    ASSERT_EQ(rows.size(), 4u);
    // 30 cells plus the two lines of the sequence number; the last block has 10 cells and the same
    // two lines.
    EXPECT_EQ(rows[0].size(), 32u);
    EXPECT_EQ(rows[3].size(), 12u);
    // Scale: the width rule (760 / ((30 + 17) x 6) = 2.70) beats nothing
    // else here; tx = (1 - 2.70) x 20 - 20 for A4 landscape.
    EXPECT_NE(ps.find("-53 -837 translate\n2.70 2.70 scale\n"), std::string::npos);
    // 49 / 2.70 = 18 lines per page hold one block of 3 + 7 lines: a page
    // for each block.
    EXPECT_EQ(count_of(ps, "%%Page: "), 4);
    EXPECT_EQ(count_of(ps, "showpage\n"), 4);
    EXPECT_NE(ps.find("(Page 4 of 4) show"), std::string::npos);
}

TEST(PostscriptLayout, SeveralBlocksShareAPage) {
    PostscriptSettings settings;
    std::string ps = render(sized_display(3, 600), settings);
    // Scale 760 / (167 x 6) = 0.76; 49 / 0.76 = 64 lines hold six blocks of
    // 10 lines, so the four blocks stand on one page, 100 units apart.
    EXPECT_EQ(count_of(ps, "%%Page: "), 1);
    EXPECT_EQ(count_of(ps, "showpage\n"), 1);
    EXPECT_EQ(sequence_rows(ps, "seq3").size(), 4u);
    // The blank label marks the first header line of a block. The newline before "20" ties the
    // match to the whole x value, so a moveto such as "120 494" cannot pass for it.
    for (int top : {494, 394, 294, 194})
        EXPECT_NE(ps.find("\n20 " + std::to_string(top) + " moveto\n( ) show\n"), std::string::npos) << top;
}

TEST(PostscriptLayout, OneBlockPerPageCountsPages) {
    PostscriptSettings settings;
    settings.block_length = 50;
    settings.orientation = Orientation::portrait;
    std::string ps = render(sized_display(40, 500), settings);
    // Ten blocks of 40 + 7 lines.  Width scale 524 / ((50 + 17) x 6) = 1.30
    // is below the height scale (73 - 7 - 7) / 40 = 1.48; 73 / 1.30 = 56
    // lines per page hold one block, so each block has a page.
    EXPECT_NE(ps.find("1.30 1.30 scale\n"), std::string::npos);
    EXPECT_EQ(count_of(ps, "%%Page: "), 10);
    EXPECT_NE(ps.find("(Page 1 of 10) show"), std::string::npos);
    // The %%Page labels count from P0 while the printed header counts from 1, so the tenth page is
    // P9.
    EXPECT_NE(ps.find("%%Page: P9\n"), std::string::npos);
    EXPECT_EQ(count_of(ps, "showpage\n"), 10);
    EXPECT_EQ(sequence_rows(ps, "seq40").size(), 10u);
}

TEST(PostscriptLayout, OneLineLayoutSpreadsSequencesOverPages) {
    PostscriptSettings settings;
    settings.resize = false;
    settings.header = false;
    std::string ps = render(sized_display(120, 20), settings);
    // 56 lines per page, 7 of them header, ruler, curve and margins: 49
    // sequence lines, so 120 sequences take three pages.
    EXPECT_EQ(count_of(ps, "%%Page: "), 3);
    // The restore after each showpage undoes the page's save. Without it the turn, translation and
    // scale of one page would add to those of the next.
    EXPECT_EQ(count_of(ps, "showpage\nrestore\n"), 3);
    EXPECT_NE(ps.find("%%Page: P2\n"), std::string::npos);
    // seq49 is the last sequence that fits on the first page, so finding it once shows that the
    // page break neither drops nor repeats a sequence.
    EXPECT_EQ(sequence_rows(ps, "seq49").size(), 1u);
    // The third page's first sequence is 99, on the first sequence line.
    EXPECT_NE(ps.find("20 554 moveto\n(     seq99 ) show\n"), std::string::npos);
}

TEST(PostscriptRows, SequenceNumbersFromColumn101) {
    // seq1: residues everywhere; seq2: a gap every 4th column.
    std::string a(300, 'A'), b;
    // Counted from 1, columns 4, 8, 12 and so on are gaps, which leaves three residues in every
    // four columns.
    for (int c = 0; c < 300; ++c) b += c % 4 == 3 ? '-' : 'C';
    PostscriptSettings settings;
    settings.from = 101;
    settings.to = 260;
    settings.block_length = 60;
    std::string ps = render(display({"one", "two"}, {a, b}), settings);
    // The last line of a row is the show of its number, right-aligned to six characters.
    auto number_of = [](const std::vector<std::string>& row) { return row.back(); };
    auto one = sequence_rows(ps, "one"), two = sequence_rows(ps, "two");
    ASSERT_EQ(one.size(), 3u);
    ASSERT_EQ(two.size(), 3u);
    // Blocks 101..160, 161..220, 221..260: the number counts every residue up
    // to the block's last column.
    EXPECT_EQ(number_of(one[0]), "(   160) show");
    EXPECT_EQ(number_of(one[2]), "(   260) show");
    // 160 columns hold 160 x 3/4 = 120 residues, so the 75 residues before the range's first
    // column are counted as well. Counting from column 101 would give 45. In the same way 220
    // columns give 165 and 260 give 195.
    EXPECT_EQ(number_of(two[0]), "(   120) show");
    EXPECT_EQ(number_of(two[1]), "(   165) show");
    EXPECT_EQ(number_of(two[2]), "(   195) show");
    // Its moveto stands right after the row's last cell: x0 + 6 x 40.
    EXPECT_EQ(one[2][one[2].size() - 2].rfind("326 ", 0), 0u);
}

TEST(PostscriptRows, NoNumberBeforeTheFirstResidue) {
    PostscriptSettings settings;
    settings.resize = false;
    std::string ps = render(display({"gappy", "full"}, {"-----AAAA", "AAAAAAAAA"}), settings);
    // Cutting the range to five columns leaves the first sequence with gaps alone, while the
    // second has a residue in each.
    settings.to = 5;
    std::string head = render(display({"gappy", "full"}, {"-----AAAA", "AAAAAAAAA"}), settings);
    EXPECT_EQ(sequence_rows(ps, "gappy")[0].back(), "(     4) show");
    // With no residue yet, the moveto is left out along with the number, so the row has 5 lines
    // instead of 7. The other sequence still gets its number in the same document, so numbering as
    // such is on.
    EXPECT_EQ(sequence_rows(head, "gappy")[0].size(), 5u);  // cells only
    EXPECT_EQ(sequence_rows(head, "full")[0].back(), "(     5) show");
}

TEST(PostscriptRows, WordsOfThreeCharacters) {
    PostscriptInput in = display({"w3"}, {"AlaGlyTrp---Ser"}, 3);
    // Fifteen characters make five cells of three: "#  ", "   ", "*  ", ":  " and "   ". The
    // sequence has the same five columns.
    in.header_rows[0] = "#     *  :     ";
    PostscriptSettings settings;
    settings.resize = false;
    settings.header = false;
    std::string ps = render(in, settings);
    auto row = sequence_rows(ps, "w3");
    ASSERT_EQ(row.size(), 1u);
    // A sequence cell shows only the first letter of its word, and cells stay 6 units apart
    // whatever the word size.
    EXPECT_EQ(row[0][0], "(A) 86 554 86 554 0.9 0.1 0.1 color_inv");
    EXPECT_EQ(row[0][1].substr(0, 4), "(G) ");
    EXPECT_EQ(row[0][3].substr(0, 4), "(-) ");
    // Residues are counted as words, not characters: Ala, Gly, Trp and Ser give 4, and "---"
    // counts as one gap.
    EXPECT_EQ(row[0].back(), "(     4) show");
    // Header and ruler rows print every character of their cells.
    EXPECT_NE(ps.find("(#  ) 86 564 86 564 1.0 1.0 1.0 color_inv\n(   ) 92 564"), std::string::npos);
    EXPECT_NE(ps.find("(  1) 86 544 86 544 1.0 1.0 1.0 color_inv\n(  .) 92 544"), std::string::npos);
    EXPECT_NE(ps.find("20 544 moveto\n(ruler ) show\n"), std::string::npos);
}

TEST(PostscriptRows, CellMarksAndColouring) {
    PostscriptInput in = display({"s"}, {"ACDE"});
    // Column C carries both marks and D only the exceptional one, so the case shows which wins: C
    // gets the segment shade 0.1, D the exceptional shade 0.4. The value 2 shows that a mark need
    // not be 1 to count.
    in.segment_marks = {{0, 2, 0, 0}};
    in.exceptional = {{0, 1, 1, 0}};
    in.show_segments = in.show_exceptional = true;
    PostscriptSettings settings;
    settings.resize = false;
    settings.header = false;
    struct Case {
        bool background;
        std::vector<std::string> cells;
    } cases[] = {
        {true,
         {"(A) 86 554 86 554 0.9 0.1 0.1 color_inv", "(C) 92 554 1.0 1.0 1.0 92 554 0.1 0.1 0.1 white_inv",
          "(D) 98 554 1.0 1.0 1.0 98 554 0.4 0.4 0.4 white_inv", "(E) 104 554 104 554 0.1 0.1 0.7 color_inv"}},
        {false,
         {"(A) 86 554 0.9 0.1 0.1 color_char", "(C) 92 554 1.0 1.0 1.0 92 554 0.1 0.1 0.1 white_inv",
          "(D) 98 554 1.0 1.0 1.0 98 554 0.4 0.4 0.4 white_inv", "(E) 104 554 0.1 0.1 0.7 color_char"}},
    };
    for (const Case& c : cases) {
        in.background_colouring = c.background;
        auto row = sequence_rows(render(in, settings), "s");
        ASSERT_EQ(row.size(), 1u);
        // The row also ends with the two lines of its number, so the loop runs over the expected
        // cells only. Marked cells read the same in both modes; only unmarked ones change between
        // color_inv and color_char.
        for (std::size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(row[0][i], c.cells[i]);
    }
    // Marks switched off: colours only.
    in.show_segments = in.show_exceptional = false;
    in.background_colouring = true;
    EXPECT_EQ(sequence_rows(render(in, settings), "s")[0][1], "(C) 92 554 92 554 0.1 0.1 0.7 color_inv");
}

TEST(PostscriptRows, QualityCurveAndExtraLines) {
    PostscriptInput in = display({"a", "b"}, {"ACDEF", "ACDEF"});
    // A point lies at base - 30 + 30 x score / 100, cut to a whole unit. With the base at 524,
    // score 50 gives 509, 99 gives 523.7 and so 523, and 1 gives 494.3 and so 494. The first x,
    // 89, is the middle of the cell that starts at 86.
    in.column_scores = {100, 0, 50, 99, 1};
    PostscriptSettings settings;
    settings.resize = false;
    settings.header = false;
    std::string ps = render(in, settings);
    // Top 564: conservation 564, sequences 554 and 544, ruler 534, curve
    // base 524; 100 on the base, 0 thirty below.
    EXPECT_NE(ps.find("89 524 moveto\n95 494 lineto\n101 509 lineto\n107 523 lineto\n113 494 lineto\nstroke\n"),
              std::string::npos);
    // Ruler off: the curve moves up one line.
    settings.ruler = false;
    ps = render(in, settings);
    EXPECT_EQ(ps.find("(ruler"), std::string::npos);
    EXPECT_NE(ps.find("89 534 moveto\n95 504 lineto\n"), std::string::npos);
    // Curve and ruler off with one header row: extra is 3 lines, so an A4
    // landscape page without header holds 53 sequence lines.
    settings.quality_curve = false;
    // The settings build on one another, so the ruler is still off here. 54 sequences are one more
    // than the page holds, which makes this the smallest display that needs a second page.
    ps = render(sized_display(54, 10), settings);
    EXPECT_EQ(ps.find("stroke"), std::string::npos);
    EXPECT_EQ(count_of(ps, "%%Page: "), 2);
    // The second page repeats the turn, translation, scale and font, as none of them outlives the
    // first page's restore.
    EXPECT_NE(ps.find("%%Page: P1\nsave\n\n0 800 translate\n-90 rotate\n-20 0 translate\n1.00 1.00 scale\n"
                      "/Courier-Bold findfont 10 scalefont setfont\n20 564 moveto\n"),
              std::string::npos);
}

TEST(PostscriptRows, GapMaskRowAndLabels) {
    PostscriptInput in = display({"p"}, {"ACDE"});
    // Labels and header rows are matched by position, so an added label needs a row added at the
    // same index. A header label is printed unpadded, unlike a sequence name, which is
    // right-aligned to the name width.
    in.header_labels = {"", "Gap Mask"};
    in.header_rows.push_back("12-3");
    PostscriptSettings settings;
    settings.resize = false;
    settings.header = false;
    std::string ps = render(in, settings);
    EXPECT_NE(ps.find("20 554 moveto\n(Gap Mask ) show\n(1) 86 554 86 554 1.0 1.0 1.0 color_inv\n"),
              std::string::npos);
    // Two header rows push the sequences down one line.
    EXPECT_NE(ps.find("20 544 moveto\n(         p ) show\n"), std::string::npos);
}

TEST(PostscriptRows, TextThatWouldBreakAStringIsEscaped) {
    // The name has six characters and gets four spaces, so padding is counted before escaping; the
    // added backslashes do not use up the name width.
    PostscriptInput in = display({"a(b)\\c"}, {"AC"});
    // The control character at the end is dropped: the expected text has just the one space that
    // follows any label.
    in.header_labels = {"x)y\001"};
    PostscriptSettings settings;
    settings.resize = false;
    std::string ps = render(in, settings);
    EXPECT_NE(ps.find("(    a\\(b\\)\\\\c ) show\n"), std::string::npos);
    EXPECT_NE(ps.find("(x\\)y ) show\n"), std::string::npos);
}

TEST(PostscriptRefusals, RangesAndScalesThatCannotPrint) {
    struct Case {
        const char* what;
        int n, length, from, to, block_length;
        bool resize;
        const char* message;
    } cases[] = {
        {"reversed range", 3, 80, 50, 10, 150, true, "ERROR: Bad range - cannot write postscript"},
        {"empty display", 0, 0, 1, 0, 150, true, "ERROR: Bad range - cannot write postscript"},
        {"no block fits", 10, 5, 1, 5, 1, true, "ERROR: illegal combination of print parameters"},
        {"one short line scaled past the page", 3, 2, 1, 2, 0, true,
         "ERROR: illegal combination of print parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PostscriptSettings settings;
        settings.from = c.from;
        settings.to = c.to;
        settings.block_length = c.block_length;
        settings.resize = c.resize;
        std::string messages;
        // An empty result means refusal. The captured text is compared as a whole, so a second
        // message would fail the case too.
        EXPECT_EQ(render(sized_display(c.n, c.length), settings, &messages), "");
        EXPECT_EQ(messages, c.message);
    }
    // A range past the end is cut to it, and from below 1 starts at 1.
    PostscriptSettings settings;
    settings.from = -5;
    settings.to = 999;
    settings.resize = false;
    EXPECT_EQ(sequence_rows(render(sized_display(2, 30), settings), "seq1")[0].size(), 32u);
}

// ---------------------------------------------------------------------------
// The file

TEST(PostscriptFile, WrittenWithPrintColoursOrScreenColoursAndAWarning) {
    TempDir dir;
    PostscriptInput in = display({"s"}, {"AC"});
    PostscriptSettings settings;
    settings.colour_file = "mine.par";
    settings.resize = false;
    std::string asked;
    // The loader changes RED in the list it is handed, which works only if that list already holds
    // the display's own colours when the loader is called.
    PrintColourLoader loader = [&](const std::string& file, std::vector<PrintColour>& colours) {
        asked = file;
        for (PrintColour& c : colours)
            if (c.name == "RED") c.red = 0.5f, c.green = 0.5f, c.blue = 0.5f;
        return true;
    };
    {
        ScopedCapture capture;
        // Success must be silent, so the capture is checked for emptiness before the next run
        // starts its own.
        ASSERT_TRUE(write_postscript(in, settings, dir.file("a.ps"), loader, kDate));
        EXPECT_EQ(capture.text, "");
    }
    EXPECT_EQ(asked, "mine.par");
    EXPECT_NE(read_file(dir.file("a.ps")).find("0.5 0.5 0.5 color_inv"), std::string::npos);

    ScopedCapture capture;
    ASSERT_TRUE(write_postscript(in, settings, dir.file("b.ps"),
                                 [](const std::string&, std::vector<PrintColour>& colours) {
                                     // The list is emptied before failing, so the RED cell in the
                                     // second file can only come from the display's own colours.
                                     colours.clear();  // a failing loader's leftovers are not used
                                     return false;
                                 }));
    EXPECT_EQ(capture.text, "WARNING: No PS Colors file: using default colors\n");
    EXPECT_NE(read_file(dir.file("b.ps")).find("0.9 0.1 0.1 color_inv"), std::string::npos);
}

TEST(PostscriptFile, RefusedOrFailedRunsLeaveNoPartialFile) {
    TempDir dir;
    const std::string name = dir.file("keep.ps");
    // Known contents let the later checks tell an untouched file from one that was emptied or
    // partly rewritten.
    write_file(name, "old contents\n");
    PostscriptSettings reversed;
    reversed.from = 9;
    reversed.to = 3;
    {
        ScopedCapture capture;
        EXPECT_FALSE(write_postscript(sized_display(2, 20), reversed, name, {}, kDate));
        EXPECT_NE(capture.text.find("Bad range - cannot write postscript"), std::string::npos);
    }
    EXPECT_EQ(read_file(name), "old contents\n");
    {
        ScopedCapture capture;
        EXPECT_FALSE(write_postscript(sized_display(2, 20), reversed, dir.file("new.ps"), {}, kDate));
    }
    // A refusal must not create the file either, so the range has to be checked before an empty
    // file appears under the final name.
    EXPECT_FALSE(testing::file_exists(dir.file("new.ps")));
    {
        ScopedCapture capture;
        EXPECT_FALSE(write_postscript(sized_display(2, 20), PostscriptSettings{}, dir.file("no/such/dir.ps")));
        EXPECT_NE(capture.text.find("ERROR: Cannot open file " + dir.file("no/such/dir.ps")), std::string::npos);
    }

    // A write that fails half-way (the file size limit stands in for a full
    // disk): the error, the old file intact, no temporary file left.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the code under test can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again afterwards without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written;
    std::string messages;
    {
        ScopedCapture capture;
        // 20 x 400 cells with a line of text each come to well over 100,000 bytes, far beyond the
        // 4096 allowed, so the failure comes after part of the output is written.
        written = write_postscript(sized_display(20, 400), PostscriptSettings{}, name, {}, kDate);
        messages = capture.text;
    }
    // The limit and the signal handler belong to the whole process, so both are put back before
    // any check runs. That is why the result and messages are kept in variables: a failing check
    // may itself have to write to a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_NE(messages.find("ERROR: Cannot write output file [" + name + "]"), std::string::npos);
    EXPECT_EQ(read_file(name), "old contents\n");
    int entries = 0;
    // Counts everything in the directory except the kept file, so a leftover temporary file under
    // any name is found, as would be a "new.ps" from the refused run above.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += entry.path() != name;
    EXPECT_EQ(entries, 0);
}

// ---------------------------------------------------------------------------
// Ghostscript reads every layout

struct Layout {
    // Shown only in the trace of a failing layout; it is empty for the generated combinations,
    // which the file number identifies.
    const char* what;
    PageSize size;
    Orientation orientation;
    // The layouts below fill these flags by position. A flag added or moved here silently changes
    // the meaning of those lists, since all six are plain bools.
    bool resize, header, curve, ruler, numbers, background;
    int block_length;
};

TEST(PostscriptGhostscript, RendersEveryLayout) {
    // A missing gs fails the test instead of skipping it, so the check cannot drop out unnoticed.
    ASSERT_TRUE(testing::program_available("gs")) << "ghostscript (gs) is missing: scripts/install-deps.sh";
    TempDir dir;
    std::vector<Layout> layouts;
    // Two page sizes, two orientations, resize and header on or off give 16 layouts; the two added
    // after the loops cover what these keep fixed, such as the curve, ruler and numbers switched
    // off.
    for (PageSize size : {PageSize::a4, PageSize::a3})
        for (Orientation orientation : {Orientation::landscape, Orientation::portrait})
            for (bool resize : {true, false})
                for (bool header : {true, false})
                    layouts.push_back({"", size, orientation, resize, header, true, true, true, true,
                                       block_length_rule(size, orientation)});
    // A block length of 0 puts all 420 columns on one line, scaled down to the page width.
    layouts.push_back({"one block, bare", PageSize::a4, Orientation::portrait, true, false, false, false, false, false, 0});
    layouts.push_back({"letters coloured", PageSize::a3, Orientation::landscape, true, true, true, true, true, false, 100});
    PostscriptInput in = sized_display(25, 420);
    in.header_labels.push_back("Gap Mask");
    in.header_rows.push_back(std::string(420, '5'));
    in.show_segments = in.show_exceptional = true;
    // Sequences 0, 5, 10, 15 and 20 get segment marks and 0, 7, 14 and 21 exceptional ones. The
    // first has both, so the cells where the two meet are read by Ghostscript as well.
    for (int s = 0; s < 25; ++s) {
        in.segment_marks.push_back(std::vector<std::uint16_t>(420, s % 5 == 0 ? 1 : 0));
        in.exceptional.push_back(std::vector<std::uint8_t>(420, s % 7 == 0 ? 1 : 0));
    }
    in.names[3] = "odd)name(\\";  // unbalanced: only escaping keeps the string whole
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        const Layout& l = layouts[k];
        PostscriptSettings settings;
        settings.page_size = l.size;
        settings.orientation = l.orientation;
        settings.resize = l.resize;
        settings.header = l.header;
        settings.quality_curve = l.curve;
        settings.ruler = l.ruler;
        settings.sequence_numbers = l.numbers;
        settings.block_length = l.block_length;
        // Background colouring belongs to the display and not to the settings, so the shared input
        // is changed here on each round and must be set before the file is written.
        in.background_colouring = l.background;
        const std::string name = dir.file("layout" + std::to_string(k) + ".ps");
        SCOPED_TRACE(name + " " + l.what);
        {
            ScopedCapture capture;
            ASSERT_TRUE(write_postscript(in, settings, name));
        }
        // The nullpage device makes Ghostscript interpret the whole document without producing
        // pages. NOPAUSE keeps it from waiting after each page and BATCH makes it exit at the end,
        // without which the test would hang.
        auto run = testing::run_program("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", name});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Both output streams are searched as well as the status, so an error that Ghostscript
        // only prints still fails the layout.
        EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    }
}

TEST(PostscriptGhostscript, BrokenDocumentIsCaught) {
    // The check above must fail on a file Ghostscript refuses.
    ASSERT_TRUE(testing::program_available("gs")) << "ghostscript (gs) is missing: scripts/install-deps.sh";
    TempDir dir;
    // The string is never closed, so it swallows the rest of the file, which ends inside it.
    write_file(dir.file("bad.ps"), "%!PS-Adobe-1.0\n(unclosed show\nshowpage\n");
    auto run = testing::run_program("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage",
                                           dir.file("bad.ps")});
    // One sign of failure is enough here, and the three are the same ones the layout test requires
    // to be absent.
    EXPECT_TRUE(run.status != 0 || run.out.find("Error") != std::string::npos ||
                run.err.find("Error") != std::string::npos);
}

}  // namespace
}  // namespace veralin
