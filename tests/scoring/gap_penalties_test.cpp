// The gap penalty model: base penalties, per-profile penalties and the
// user-defined penalty file.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "scoring/gap_penalties.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using veralin::testing::TempDir;
using veralin::testing::write_file;

// An alphabet of one-letter words A..Y (20 amino acids); in row texts '-' is
// GAP_INPUT and '.' GAP_ALIGN.
struct Rows {
    Alphabet alphabet;
    std::vector<std::vector<ResidueCode>> codes;
    std::vector<ProfileRow> rows;

    explicit Rows(const std::vector<std::string>& texts, const std::string& letters = "ACDEFGHIKLMNPQRSTVWY") {
        alphabet.size = 1;
        for (char c : letters) alphabet.append(make_word(std::string(1, c), 1));
        alphabet.fix_gap_codes();
        for (const std::string& t : texts) {
            std::vector<ResidueCode> row;
            for (char c : t) {
                if (c == '-')
                    row.push_back(alphabet.GAP_INPUT);
                else if (c == '.')
                    row.push_back(alphabet.GAP_ALIGN);
                else
                    row.push_back(static_cast<ResidueCode>(find_word_code(alphabet, make_word(std::string(1, c), 1))));
            }
            codes.push_back(row);
        }
        for (const auto& r : codes) rows.emplace_back(r.data(), r.size());
    }
    int length() const { return codes.empty() ? 0 : static_cast<int>(codes[0].size()); }
};

ProfilePenalties penalties(const Rows& r, int go, int ge, Parameters params = {}, const GapMask* mask = nullptr,
                           bool end_gap_penalties = false) {
    ProfilePenalties out;
    profile_gap_penalties(r.rows, r.length(), r.alphabet, mask, go, ge, params, end_gap_penalties, out);
    return out;
}

// A random profile of `nrows` rows of amino acids: ragged rows (some shorter
// than the profile, one empty, one of gaps only), runs of both gap codes at
// the ends and, with `inner_gaps`, gaps and unknown codes inside.
struct RandomRows {
    Alphabet alphabet;
    int length = 0;
    std::vector<std::vector<ResidueCode>> codes;
    std::vector<ProfileRow> rows;

    RandomRows(unsigned seed, int nrows, int columns, bool inner_gaps = true) : length(columns) {
        alphabet.size = 1;
        for (char c : std::string("ACDEFGHIKLMNPQRSTVWY")) alphabet.append(make_word(std::string(1, c), 1));
        alphabet.fix_gap_codes();
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> letter(0, 19), pick(0, 99);
        for (int k = 0; k < nrows; ++k) {
            const int size = k == 3 ? 0 : pick(rng) < 25 ? columns - pick(rng) % (columns / 2 + 1) : columns;
            std::vector<ResidueCode> row(size);
            const int lead = pick(rng) % 9, trail = pick(rng) % 9;
            for (int c = 0; c < size; ++c) {
                const int p = pick(rng);
                if (c < lead || c >= size - trail || k == 5)
                    row[c] = p < 50 ? alphabet.GAP_ALIGN : alphabet.GAP_INPUT;
                else if (!inner_gaps)
                    row[c] = static_cast<ResidueCode>(letter(rng));
                else
                    row[c] = static_cast<ResidueCode>(p < 12 ? alphabet.GAP_ALIGN : p < 16 ? alphabet.GAP_INPUT
                                                                                 : p == 16 ? -1 : letter(rng));
            }
            codes.push_back(row);
        }
        for (const auto& r : codes) rows.emplace_back(r.data(), r.size());
    }
};

// Gap counts column by column, as the gap penalty model defines them
// (positions past a row's end are gaps).
std::vector<int> reference_gap_counts(const RandomRows& r, bool count_end_gaps) {
    std::vector<int> counts(r.length, 0);
    auto at = [&](const std::vector<ResidueCode>& row, int c) {
        return c < static_cast<int>(row.size()) ? row[c] : r.alphabet.GAP_ALIGN;
    };
    for (const auto& row : r.codes) {
        int first = 0, last = r.length - 1;
        if (!count_end_gaps) {
            while (first < r.length && !r.alphabet.is_residue(at(row, first))) ++first;
            while (last >= first && !r.alphabet.is_residue(at(row, last))) --last;
        }
        for (int c = first; c <= last; ++c) counts[c] += r.alphabet.is_residue(at(row, c)) ? 0 : 1;
    }
    return counts;
}

// Rows in blocks on several threads give the penalties of one thread, and
// gap counts as the column-by-column definition has them; with and without
// end gaps counted, residue factors and a mask.
TEST(ProfileGapPenalties, RowBlocksOnSeveralThreadsGiveTheOneThreadPenalties) {
    TempDir dir;
    write_file(dir.file("pen"), "A 80\nC 30\nW 250\nG -40\n");
    struct Case {
        const char* what;
        int rows, columns;
        bool endgaps, end_gap_penalties, residue_factors, mask;
    };
    const Case cases[] = {
        {"defaults", 900, 60, false, false, false, false},
        {"end gaps counted", 700, 75, true, false, false, false},
        {"end gap penalties", 700, 75, false, true, false, false},
        {"residue factors", 1000, 50, false, false, true, false},
        {"mask", 800, 64, false, false, false, true},
        {"few rows", 3, 40, false, false, true, false},
    };
    for (const Case& t : cases) {
        const RandomRows r(23, t.rows, t.columns);
        Parameters params;
        params.endgaps = t.endgaps;
        params.user_penalties = t.residue_factors;
        params.chargapfile = dir.file("pen");
        GapMask mask;
        for (int c = 0; c < t.columns - 5; ++c) mask.push_back(static_cast<ResidueCode>("1132-9"[c % 6]));
        const GapMask* in_use = t.mask ? &mask : nullptr;
        ProfilePenalties one;
        profile_gap_penalties(r.rows, r.length, r.alphabet, in_use, 70, 3, params, t.end_gap_penalties, one);
        EXPECT_EQ(one.gap_counts, reference_gap_counts(r, t.endgaps || t.end_gap_penalties)) << t.what;
        for (int threads : {2, 5}) {
            ProfilePenalties many;
            profile_gap_penalties(r.rows, r.length, r.alphabet, in_use, 70, 3, params, t.end_gap_penalties, many,
                                  threads);
            EXPECT_EQ(many.gap_counts, one.gap_counts) << t.what << ", " << threads << " threads";
            EXPECT_EQ(many.gap_positions, one.gap_positions) << t.what << ", " << threads << " threads";
            EXPECT_EQ(many.open, one.open) << t.what << ", " << threads << " threads";
            EXPECT_EQ(many.ext, one.ext) << t.what << ", " << threads << " threads";
        }
        EXPECT_EQ(params.user_penalties, t.residue_factors) << t.what;
    }
}

// The residue factors of rows taken a block at a time are the column sums.
// Gaps only at the row ends, which count for nothing, leave every column
// ungapped, so each opening penalty shows its factor.
TEST(ProfileGapPenalties, ResidueFactorsOfManyRowsAreTheColumnSums) {
    TempDir dir;
    write_file(dir.file("pen"), "A 80\nC 30\nW 250\nG -40\n");
    const RandomRows r(29, 1200, 40, false);
    std::vector<int> table;
    ASSERT_TRUE(load_residue_penalties(dir.file("pen"), r.alphabet, table));
    Parameters params;
    params.user_penalties = true;
    params.chargapfile = dir.file("pen");
    params.gapdist = 0;
    ProfilePenalties p;
    profile_gap_penalties(r.rows, r.length, r.alphabet, nullptr, 1000, 3, params, false, p, 4);
    for (int c = 0; c < r.length; ++c) {
        ASSERT_EQ(p.gap_counts[c], 0) << c;
        long long sum = 0;
        for (const auto& row : r.codes)
            if (c < static_cast<int>(row.size()) && r.alphabet.is_residue(row[c])) sum += 180LL - table[row[c]];
        const float f = static_cast<float>(static_cast<double>(sum / static_cast<long long>(r.rows.size())) / 100.0);
        const int want = std::clamp(static_cast<int>(1000 * static_cast<double>(f)), 1, MAX_GAP_OPEN);
        EXPECT_EQ(p.open[c + 1], c == r.length - 1 ? 0 : want) << c;
    }
}

// The largest residue counts of both groups, counted in blocks of rows on
// several threads, give the base penalties of one thread.
TEST(BaseGapPenalties, RowBlocksOnSeveralThreadsGiveTheOneThreadPenalties) {
    const RandomRows big(31, 1500, 90), small(37, 40, 120);
    int longest = 0;
    for (ProfileRow row : big.rows) longest = std::max(longest, residue_count(row, big.alphabet));
    int counted = 0;
    for (ResidueCode c : big.codes[0]) counted += c != big.alphabet.GAP_ALIGN && c != big.alphabet.GAP_INPUT;
    EXPECT_EQ(residue_count(big.rows[0], big.alphabet), counted);
    Parameters params;
    params.debug = 2;
    std::string one_text;
    BaseGapPenalties one;
    {
        ScopedCapture cap;
        one = base_gap_penalties(big.rows, small.rows, big.alphabet, params, 37);
        one_text = cap.text;
    }
    EXPECT_NE(one_text.find(std::to_string(longest) + " "), std::string::npos) << one_text;
    for (int threads : {2, 6}) {
        ScopedCapture cap;
        const BaseGapPenalties many = base_gap_penalties(big.rows, small.rows, big.alphabet, params, 37, threads);
        EXPECT_EQ(cap.text, one_text) << threads << " threads";
        EXPECT_EQ(many.go1, one.go1);
        EXPECT_EQ(many.ge1, one.ge1);
        EXPECT_EQ(many.go2, one.go2);
        EXPECT_EQ(many.ge2, one.ge2);
    }
}

// ---------------------------------------------------------------------------
// Base penalties

TEST(BaseGapPenalties, LogDiffScalesTheLongerGroup) {
    // Residue counts 100 and 40: logdiff = 1 - ln 0.4 = 1.916, rounded to 2.
    Rows g1({std::string(100, 'A')}), g2({std::string(40, 'C') + std::string(60, '.')});
    Parameters params;
    params.negative = true;  // GO = 20, GE = 1
    BaseGapPenalties longer_first = base_gap_penalties(g1.rows, g2.rows, g1.alphabet, params, 0);
    EXPECT_EQ(longer_first.go1, 40);
    EXPECT_EQ(longer_first.ge1, 30);
    EXPECT_EQ(longer_first.go2, 20);
    EXPECT_EQ(longer_first.ge2, 1);
    BaseGapPenalties longer_second = base_gap_penalties(g2.rows, g1.rows, g1.alphabet, params, 0);
    EXPECT_EQ(longer_second.go1, 20);
    EXPECT_EQ(longer_second.ge1, 1);
    EXPECT_EQ(longer_second.go2, 40);
    EXPECT_EQ(longer_second.ge2, 30);
}

TEST(BaseGapPenalties, SourceOfTheOpeningPenalty) {
    struct Case {
        bool negative;
        int mismatch_penalty;
        double gapopen, gapext;
        int go, ge;
    };
    const Case cases[] = {
        {false, 0, 1.0, 0.05, 7, 0},    // 7.5 x gapopen
        {false, 0, 10.0, 0.2, 75, 1},   // 7.5 x gapext = 1.5
        {false, 12, 1.0, 0.05, 9, 0},   // 0.75 x P x gapopen
        {false, 12, 10.0, 2.0, 90, 1},  // GE = 0.75 x gapext
        {true, 12, 1.0, 0.05, 20, 1},   // negative: x 20 whatever P
    };
    Rows g({"ACDE"});
    for (const Case& c : cases) {
        Parameters params;
        params.negative = c.negative;
        params.gapopen = c.gapopen;
        params.gapext = c.gapext;
        BaseGapPenalties p = base_gap_penalties(g.rows, g.rows, g.alphabet, params, c.mismatch_penalty);
        SCOPED_TRACE(::testing::Message() << c.negative << " P=" << c.mismatch_penalty << " " << c.gapopen);
        EXPECT_EQ(p.go2, c.go);  // equal lengths: profile 2 keeps the plain values
        EXPECT_EQ(p.ge2, c.ge);
        EXPECT_EQ(p.go1, c.go);  // logdiff 1
        EXPECT_EQ(p.ge1, c.ge * 15);
    }
}

TEST(BaseGapPenalties, HugeOptionValuesAreHeldAtTheLimits) {
    struct Case {
        bool negative;
        int mismatch_penalty;
        double gapopen, gapext;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {false, 12, 1e30, 1e30}, {false, 0, 1e9, 1e9}, {true, 0, 2e8, 2e8}, {false, 12, inf, inf},
    };
    // Residue counts 100 and 10: the longer group's penalties are scaled too.
    Rows g1({std::string(100, 'A')}), g2({std::string(10, 'C')});
    for (const Case& c : cases) {
        Parameters params;
        params.negative = c.negative;
        params.gapopen = c.gapopen;
        params.gapext = c.gapext;
        BaseGapPenalties p = base_gap_penalties(g1.rows, g2.rows, g1.alphabet, params, c.mismatch_penalty);
        SCOPED_TRACE(::testing::Message() << c.negative << " P=" << c.mismatch_penalty << " " << c.gapopen);
        EXPECT_EQ(p.go1, MAX_GAP_OPEN);
        EXPECT_EQ(p.go2, MAX_GAP_OPEN);
        EXPECT_EQ(p.ge1, MAX_GAP_EXTEND);
        EXPECT_EQ(p.ge2, MAX_GAP_EXTEND);
    }
}

TEST(ProfileGapPenalties, ColumnPenaltiesStayWithinTheLimits) {
    // Gap distance doubles to quadruples the opening next to a gap and the
    // mask digit 9 multiplies both: neither may pass the limits.
    Rows r({"AAAAAA", "AA-AAA"});
    Parameters params;
    params.gapdist = 4;
    ProfilePenalties near_gap = penalties(r, MAX_GAP_OPEN, MAX_GAP_EXTEND, params);
    GapMask nines(6, '9');
    ProfilePenalties masked = penalties(r, MAX_GAP_OPEN, MAX_GAP_EXTEND, params, &nines, true);
    for (const ProfilePenalties* p : {&near_gap, &masked}) {
        for (int v : p->open) EXPECT_LE(v, MAX_GAP_OPEN);
        for (int v : p->ext) EXPECT_LE(v, MAX_GAP_EXTEND);
    }
    EXPECT_EQ(near_gap.open[2], MAX_GAP_OPEN);
    EXPECT_EQ(masked.ext[1], MAX_GAP_EXTEND);
}

TEST(BaseGapPenalties, GroupWithoutResiduesGivesLogDiffOne) {
    Rows g1({"...."}), g2({"ACDEFGHIKL"});
    Parameters params;
    params.negative = true;
    BaseGapPenalties p = base_gap_penalties(g1.rows, g2.rows, g1.alphabet, params, 0);
    EXPECT_EQ(p.go2, 20);
    EXPECT_EQ(p.ge2, 15);
    EXPECT_EQ(p.go1, 20);
    EXPECT_EQ(p.ge1, 1);
}

TEST(BaseGapPenalties, DebugLines) {
    Rows g({"ACDE"});
    Parameters params;
    params.debug = 2;
    ScopedCapture cap;
    base_gap_penalties(g.rows, g.rows, g.alphabet, params, 0);
    EXPECT_EQ(cap.text,
              "4 4 logmin 0.000000   logdiff 1.000000\n"
              "Gap Open1 7  Gap Open2 7  Gap Extend1 0   Gap Extend2 0\n\n"
              "Matrix  id\n\n");
}

// ---------------------------------------------------------------------------
// Per-profile penalties

TEST(ProfileGapPenalties, MostlyGappedColumnIsCheapButAtLeastOne) {
    // Column 1: 3 of 4 sequences have a gap, x = 0.3 x 1/4 = 0.075.
    Rows r({"AAAA", "A-AA", "A-AA", "A-AA"});
    struct Case {
        int go, expected;
    };
    for (Case c : {Case{7, 1}, Case{100, 7}, Case{40, 3}, Case{1000, 75}}) {
        ProfilePenalties p = penalties(r, c.go, 0);
        EXPECT_EQ(p.gap_counts, (std::vector<int>{0, 3, 0, 0}));
        EXPECT_EQ(p.open[2], c.expected) << "GO " << c.go;
        EXPECT_EQ(p.ext[2], 1);
    }
}

TEST(ProfileGapPenalties, GapDistanceMarksColumnsAroundAGappedColumn) {
    std::string gapped(30, 'A');
    gapped[10] = '-';
    Rows r({std::string(30, 'A'), gapped});
    ProfilePenalties p = penalties(r, 8, 2);
    std::vector<int> expected(30, 0);
    for (int c = 3; c <= 9; ++c) expected[c] = c - 10;   // -7..-1
    expected[10] = 1;
    for (int c = 11; c <= 18; ++c) expected[c] = 10 - c;  // -1..-8
    EXPECT_EQ(p.gap_positions, expected);
    // Row c+1 holds column c: next to the gap x 3.75, D away x 2, the gapped
    // column 0.3 x 1/2 of GO, far away GO.
    EXPECT_EQ(p.open[10], 30);   // column 9, -1
    EXPECT_EQ(p.open[12], 30);   // column 11, -1
    EXPECT_EQ(p.open[19], 16);   // column 18, -8
    EXPECT_EQ(p.open[4], 18);    // column 3, -7: 8 x (2 + 2/8)
    EXPECT_EQ(p.open[11], 1);    // column 10: trunc(8 x 0.15)
    EXPECT_EQ(p.ext[11], 1);     // trunc(2 x 0.5)
    EXPECT_EQ(p.open[2], 8);     // column 1
    EXPECT_EQ(p.ext[2], 2);
}

TEST(ProfileGapPenalties, HugeGapDistanceReachesOnlyTheColumnsThereAre) {
    // Every column lies within the distance of both gapped columns (the
    // second run rewrites what lies before it); the work must not grow with
    // the distance itself.
    std::string gapped(12, 'A');
    gapped[3] = gapped[8] = '-';
    Rows r({std::string(12, 'A'), gapped});
    Parameters params;
    params.gapdist = std::numeric_limits<int>::max();
    ProfilePenalties p = penalties(r, 8, 2, params);
    EXPECT_EQ(p.gap_positions, (std::vector<int>{-8, -7, -6, 1, -4, -3, -2, -1, 1, -1, -2, -3}));
    // Next to a gap the opening is just under 4 times GO, the distance being
    // huge.
    EXPECT_EQ(p.open[1], 31);
    EXPECT_EQ(p.open[4], 1);  // the gapped column: 0.3 x 1/2 of GO, truncated
}

TEST(ProfileGapPenalties, LaterRunOverwritesTheTailOfAnEarlierOne) {
    // Gapped columns 2 and 6 with D = 4: the tail of the first run (3, 4, 5
    // get -1, -2, -3) is overwritten by the head of the second (-3, -2, -1).
    Rows r({"AAAAAAAAAAAA", "AA-AAA-AAAAA"});
    Parameters params;
    params.gapdist = 4;
    ProfilePenalties p = penalties(r, 8, 1, params);
    EXPECT_EQ(p.gap_positions, (std::vector<int>{-2, -1, 1, -3, -2, -1, 1, -1, -2, -3, -4, 0}));
}

TEST(ProfileGapPenalties, EndGapsCountOnlyWithSeparationOrEndPenalties) {
    Rows r({"-----AAAAA", "AAAAAAAA--"});
    Parameters params;
    EXPECT_EQ(penalties(r, 7, 0, params).gap_counts, std::vector<int>(10, 0));
    params.endgaps = true;
    EXPECT_EQ(penalties(r, 7, 0, params).gap_counts, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 1, 1}));
    params.endgaps = false;
    EXPECT_EQ(penalties(r, 7, 0, params, nullptr, true).gap_counts,
              (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 1, 1}));
}

TEST(ProfileGapPenalties, ShortRowIsReadAsGapsPastItsEnd) {
    Rows r({"AAAAAA", "AAAA", "AA-A"});
    Parameters params;
    params.endgaps = true;
    ProfilePenalties p;
    profile_gap_penalties(r.rows, 6, r.alphabet, nullptr, 7, 0, params, false, p);
    EXPECT_EQ(p.gap_counts, (std::vector<int>{0, 0, 1, 0, 2, 2}));
}

TEST(ProfileGapPenalties, MaskDigitMultipliesBothPenalties) {
    Rows r({"AAAAAA"});
    const ResidueCode gap = mask_gap_cell(r.alphabet.GAP_ALIGN);
    GapMask mask = {'3', '0', '-', 'x', '9', gap, '1'};
    ProfilePenalties p = penalties(r, 5, 2, {}, &mask, true);
    EXPECT_EQ(p.open, (std::vector<int>{5, 15, 5, 5, 5, 45, 5, 0}));
    EXPECT_EQ(p.ext, (std::vector<int>{2, 6, 2, 2, 2, 18, 2, 0}));
}

TEST(ProfileGapPenalties, InsertedMaskColumnNeverReadsAsADigit) {
    // 51 words: GAP_ALIGN is 51, the value of the character '3'.
    Alphabet alphabet;
    alphabet.size = 2;
    for (int i = 0; i < 51; ++i)
        alphabet.append(make_word(std::string{static_cast<char>('A' + i / 26), static_cast<char>('a' + i % 26)}, 2));
    alphabet.fix_gap_codes();
    ASSERT_EQ(alphabet.GAP_ALIGN, '3');
    std::vector<ResidueCode> row(3, 0);
    std::vector<ProfileRow> rows = {ProfileRow(row.data(), row.size())};
    GapMask mask = {'1', mask_gap_cell(alphabet.GAP_ALIGN), '1'};
    Parameters params;
    ProfilePenalties p;
    profile_gap_penalties(rows, 3, alphabet, &mask, 5, 2, params, true, p);
    EXPECT_EQ(p.open, (std::vector<int>{5, 5, 5, 5, 0}));
    EXPECT_EQ(p.ext, (std::vector<int>{2, 2, 2, 2, 0}));
}

TEST(ProfileGapPenalties, MaskInUseSwitchesOffGapDistance) {
    Rows r({"AAAAAA", "AA-AAA"});
    GapMask mask(6, '1');
    ProfilePenalties p = penalties(r, 8, 1, {}, &mask);
    EXPECT_EQ(p.gap_positions, (std::vector<int>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(p.open[2], 8);
}

TEST(ProfileGapPenalties, EndRows) {
    Rows r({"ACDE"});
    ProfilePenalties off = penalties(r, 9, 3);
    EXPECT_EQ(off.open, (std::vector<int>{0, 9, 9, 9, 0, 0}));
    EXPECT_EQ(off.ext, (std::vector<int>{0, 3, 3, 3, 0, 0}));
    ProfilePenalties on = penalties(r, 9, 3, {}, nullptr, true);
    EXPECT_EQ(on.open, (std::vector<int>{9, 9, 9, 9, 9, 0}));
    EXPECT_EQ(on.ext, (std::vector<int>{3, 3, 3, 3, 3, 0}));
}

TEST(ProfileGapPenalties, ResidueFactorsFromThePenaltyFile) {
    TempDir dir;
    write_file(dir.file("pen"), "A 80\nC 30\n\n  ..  \nD 180\n");
    Rows r({"AACCDD", "AACCDD"});
    Parameters params;
    params.user_penalties = true;
    params.chargapfile = dir.file("pen");
    ProfilePenalties p = penalties(r, 10, 1, params);
    // Factor 100 leaves GO, 150 raises it by half, 0 removes it (floor 1).
    EXPECT_EQ(p.open, (std::vector<int>{0, 10, 10, 15, 15, 1, 0, 0}));
    EXPECT_TRUE(params.user_penalties);
}

TEST(ProfileGapPenalties, ExtremePenaltyValuesGiveHeldFactors) {
    // 180 - INT_MIN does not fit an int; the factor is summed wide, and the
    // penalties it gives are held (the largest opening, or the floor 1).
    TempDir dir;
    write_file(dir.file("pen"), "A -2147483648\nC 2147483647\n");
    Rows r({"ACA", "ACA"});
    Parameters params;
    params.user_penalties = true;
    params.chargapfile = dir.file("pen");
    ProfilePenalties p = penalties(r, 10, 1, params);
    EXPECT_EQ(p.open, (std::vector<int>{0, MAX_GAP_OPEN, 1, 0, 0}));
    EXPECT_TRUE(params.user_penalties);
}

TEST(ProfileGapPenalties, ResidueFactorsAreOffWhileAMaskIsInUse) {
    TempDir dir;
    write_file(dir.file("pen"), "A 30\n");
    Rows r({"AAA"});
    Parameters params;
    params.user_penalties = true;
    params.chargapfile = dir.file("pen");
    GapMask mask(3, '1');
    ProfilePenalties p = penalties(r, 10, 1, params, &mask, true);
    EXPECT_EQ(p.open, (std::vector<int>{10, 10, 10, 10, 0}));
}

TEST(ProfileGapPenalties, UnreadablePenaltyFileSwitchesUserPenaltiesOff) {
    Rows r({"AAA"});
    Parameters params;
    params.user_penalties = true;
    params.chargapfile = "/nonexistent/pen";
    ScopedCapture cap;
    ProfilePenalties p;
    profile_gap_penalties(r.rows, 3, r.alphabet, nullptr, 10, 1, params, true, p);
    EXPECT_FALSE(params.user_penalties);
    EXPECT_EQ(p.open, (std::vector<int>{10, 10, 10, 10, 0}));
    EXPECT_EQ(cap.text, "WARNING: Cannot find penalty file [/nonexistent/pen]\nSwitching off user defined penalties!");
}

TEST(ProfileGapPenalties, DebugLines) {
    Rows r({"AA", "-A"});
    Parameters params;
    params.debug = 2;
    params.endgaps = true;
    ScopedCapture cap;
    penalties(r, 7, 0, params);
    EXPECT_EQ(cap.text,
              "gap open 7 gap ext 0\ngaps:\n1 0 \ngap_pos:\n1 -1 \n"
              "Opening penalties:\n 0:0  1:1  2:0 \nExtension penalties:\n0:0 1:1 2:0 \n");
}

// ---------------------------------------------------------------------------
// The penalty file

TEST(PenaltyFile, Check) {
    struct Case {
        const char* content;
        int alphabet_size;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"A 10\nC -5\n", 1, true, ""},
        {"\n   \n*:.\nA\t10\n", 1, true, ""},
        {"Ala 10\nGly 3\n", 3, true, ""},
        {"AC 10\n", 1, false, "ERROR: Bad format in penalty file, AC"},
        {"A 10\nAla\n", 1, false, "ERROR: Bad format in penalty file"},
        {"A x\n", 1, false, "ERROR: Bad format in penalty file"},
        {"Ala 10\nGl 3\n", 3, false, "ERROR: Bad format in penalty file, Gl"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir.file("pen"), c.content);
        ScopedCapture cap;
        EXPECT_EQ(check_penalty_file(dir.file("pen"), c.alphabet_size), c.ok) << c.content;
        EXPECT_EQ(cap.text, c.message) << c.content;
    }
}

TEST(PenaltyFile, CheckOfAMissingFile) {
    ScopedCapture cap;
    EXPECT_FALSE(check_penalty_file("/nonexistent/pen", 1));
    EXPECT_EQ(cap.text, "ERROR: Cannot find penalty file [/nonexistent/pen]");
}

TEST(PenaltyFile, LoadMatchesWordsAndKeepsTheTableOnFailure) {
    TempDir dir;
    Rows r({}, "ACG");
    write_file(dir.file("good"), "a 10\nG -3\nW 99\n");
    std::vector<int> table;
    ASSERT_TRUE(load_residue_penalties(dir.file("good"), r.alphabet, table));
    EXPECT_EQ(table, (std::vector<int>{10, 0, -3}));

    write_file(dir.file("bad"), "A 1\nC\n");
    ScopedCapture cap;
    EXPECT_FALSE(load_residue_penalties(dir.file("bad"), r.alphabet, table));
    EXPECT_EQ(table, (std::vector<int>{10, 0, -3}));
    EXPECT_EQ(cap.text, "WARNING: Bad format in penalty file [" + dir.file("bad") +
                            "], C: Switching off user defined penalties!");
    cap.text.clear();
    write_file(dir.file("long"), "CG 1\n");
    EXPECT_FALSE(load_residue_penalties(dir.file("long"), r.alphabet, table));
    EXPECT_EQ(cap.text, "WARNING: Bad format in penalty file [" + dir.file("long") +
                            "], CG: Switching off user defined penalties!");
}

}  // namespace
}  // namespace veralin
