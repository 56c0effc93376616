// The profile alignment engine: profiles, one alignment step on a store,
// masks, and the invariants of repeated steps on random families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "align/profile_align.h"
#include "align_fixtures.h"
#include "base/messages.h"

namespace veralin {
namespace {

using align_test::make_store;
using align_test::row_text;
using align_test::ungapped;

// Sequences are numbered from 1, so slot 0 is filler and the first listed value belongs to
// sequence 1: groups_of({1, 2}) is {0, 1, 2}.
std::vector<int> groups_of(std::initializer_list<int> g) {
    std::vector<int> out = {0};
    out.insert(out.end(), g);
    return out;
}
// One flag per sequence, indexed from 1 like the groups; hence nseqs + 1 entries.
std::vector<char> all_aligned(int nseqs) { return std::vector<char>(nseqs + 1, 1); }

ScoreMatrix identity_matrix(const Alphabet& alphabet) {
    ScoreMatrix m;
    m.reset(alphabet.count());
    build_score_matrix(MatrixSlot{}, alphabet, false, 10, m);
    return m;
}

// With a single row the weight cancels out: each score is 37 x m / 37, and the frequency is 10 x
// 37 / 37 = 10 at the row's own code.
TEST(ProfileScores, SingleSequencesGiveMatrixRowsAndFrequenciesOfTen) {
    Alignment store = make_store({"ACA"});
    const Alphabet& a = store.alphabet;
    const int n = a.count();
    // Residues start at index 1 of a stored sequence, so the three columns lie at 1 to 3.
    std::vector<ResidueCode> codes(store.seq_residues[1].begin() + 1, store.seq_residues[1].begin() + 4);
    std::vector<ProfileRow> rows = {ProfileRow(codes)};
    std::vector<int> weights = {37};
    ScoreMatrix m = identity_matrix(a);

    Profile p1, p2;
    // A profile row has n residue places followed by places n and n + 1 for the two gap codes.
    p1.reset(3, n + 2);
    p2.reset(3, n + 2);
    profile1_scores(rows, weights, {0, 0, 0}, m, n, p1);
    profile2_scores(rows, weights, n, p2);
    for (int c = 0; c < 3; ++c) {
        const int code = codes[c];
        for (int x = 0; x < n + 2; ++x) {
            EXPECT_EQ(p1.row(c + 1)[x], m(code, x)) << c << " " << x;
            EXPECT_EQ(p2.row(c + 1)[x], x == code ? 10 : 0) << c << " " << x;
        }
    }
    // Profile rows count from 1 while codes counts from 0, so rows 1 and 3 are the two A's of ACA.
    EXPECT_EQ(pscore(p1, 1, p2, 3), m(codes[0], codes[2]));  // A against A: 100
}

TEST(ProfileScores, WeightedColumnsAndAllGapColumns) {
    // Column 0: A (weight 3) and C (weight 1); column 1: gaps only; column 2:
    // A and a gap, so only half the column has residues.
    Alignment store = make_store({"A-A", "C.-"});
    // The store reads '.' as code n and '-' as code n + 1; the expected values at those two places
    // below depend on it.
    const Alphabet& a = store.alphabet;
    const int n = a.count();
    std::vector<std::vector<ResidueCode>> codes;
    for (int s = 1; s <= 2; ++s) codes.emplace_back(store.seq_residues[s].begin() + 1, store.seq_residues[s].begin() + 4);
    std::vector<ProfileRow> rows = {ProfileRow(codes[0]), ProfileRow(codes[1])};
    std::vector<int> weights = {3, 1};
    ScoreMatrix m = identity_matrix(a);
    const int A = 0, C = 1;

    Profile p1, p2;
    p1.reset(3, n + 2);
    p2.reset(3, n + 2);
    // The gap counts mark column 1 as all gaps (2 of 2 rows) and scale column 2 by (2 - 1) / 2 =
    // 0.5.
    profile1_scores(rows, weights, {0, 2, 1}, m, n, p1);
    EXPECT_EQ(p1.row(1)[A], 75);  // 100 x 3 / 4
    // Only the C row scores against C: (0 x 3 + 100 x 1) / 4.
    EXPECT_EQ(p1.row(1)[C], 25);
    EXPECT_EQ(p1.row(1)[2], 0);
    for (int r = 0; r < n; ++r) EXPECT_EQ(p1.row(2)[r], 0);
    // An all-gap column takes the matrix's gap scores directly, without weights or scaling.
    EXPECT_EQ(p1.row(2)[n], 1);  // gaps against gaps
    EXPECT_EQ(p1.row(2)[n + 1], 1);
    // The fraction is cut off, not rounded, so an engine that rounds would give 38 here.
    EXPECT_EQ(p1.row(3)[A], 37);  // 0.5 x 300 / 4 = 37.5
    EXPECT_EQ(p1.row(3)[n + 1], 0);  // 0.5 x (0 x 3 + 1 x 1) / 4

    // Profile 2 takes no gap counts, so a column with gaps is not scaled down as it is in profile
    // 1.
    profile2_scores(rows, weights, n, p2);
    EXPECT_EQ(p2.row(1)[A], 7);  // 10 x 3 / 4
    EXPECT_EQ(p2.row(1)[C], 2);
    // The '-' of column 1 is in the row of weight 3 and the '.' in the row of weight 1: 7.5 and
    // 2.5, cut to 7 and 2.
    EXPECT_EQ(p2.row(2)[n + 1], 7);
    EXPECT_EQ(p2.row(2)[n], 2);
    EXPECT_EQ(p2.row(3)[n + 1], 2);

    // A total weight of zero must not be divided by. p2 still holds the 7 and 2 of the call above,
    // so the zeros also show that old values are replaced.
    std::vector<int> zero = {0, 0};
    profile2_scores(rows, zero, n, p2);
    for (int x = 0; x < n + 2; ++x) EXPECT_EQ(p2.row(1)[x], 0);
}

// A random group over an alphabet of n codes: ragged rows (some shorter
// than the profile, one empty), both gap codes, unknown codes (-1) and codes
// beyond n+1; weights with zeros; gap counts with all-gap columns and a list
// shorter than the profile.  With `gap_windows`, each row also holds
// GAP_ALIGN alone over about two windows of 45 columns in three, as the rows
// of a large aligned group do.
struct RandomGroup {
    int n = 0;
    int length = 0;
    // The rows are made from pointers into these vectors, after the last one has been added.
    std::vector<std::vector<ResidueCode>> codes;
    std::vector<ProfileRow> rows;
    std::vector<int> weights;
    std::vector<int> gap_counts;
    ScoreMatrix matrix;

    // Everything is drawn from one generator, so the order of the draws is part of the data.
    // Standard distributions may give other values under another library; the tests still hold,
    // because the reference profiles are computed from the same group.
    RandomGroup(unsigned seed, int alphabet, int nrows, int columns, int largest_score, int largest_weight,
                bool gap_windows = false)
        : n(alphabet), length(columns) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> code(0, n - 1), pick(0, 99), weight(0, largest_weight);
        std::uniform_int_distribution<int> score(-largest_score / 4, largest_score);
        for (int k = 0; k < nrows; ++k) {
            // About one row in five is shortened: with 157 columns it loses pick % 79, that is 0
            // to 78 of them.
            int size = pick(rng) < 20 ? columns - pick(rng) % (columns / 2 + 1) : columns;
            // The middle row is left empty. With nrows = 1 this is the only row, and the group
            // then consists of positions past a row's end.
            if (k == nrows / 2) size = 0;
            std::vector<ResidueCode> row(size);
            for (auto& c : row) {
                const int p = pick(rng);
                // Of 100 draws, 10 give gap code n, 5 give n + 1, one gives -1, one gives n + 2,
                // and the other 83 a residue.
                c = static_cast<ResidueCode>(p < 10 ? n : p < 15 ? n + 1 : p == 15 ? -1 : p == 16 ? n + 2 : code(rng));
            }
            // 45 is no multiple of 4 or 32, so the windows begin and end at changing places within
            // the groups of codes a kernel reads at once.
            if (gap_windows)
                for (int at = 0; at < size; at += 45)
                    if (pick(rng) < 67)
                        for (int c = at; c < std::min(size, at + 45); ++c) row[c] = static_cast<ResidueCode>(n);
            codes.push_back(row);
            // One weight in ten is forced to zero, beyond the zeros the distribution itself
            // yields.
            weights.push_back(pick(rng) < 10 ? 0 : weight(rng));
        }
        for (const auto& row : codes) rows.emplace_back(row.data(), row.size());
        // The list stops three columns short of the profile. A tenth of the counts equal nrows,
        // which selects the all-gap rule whatever the rows hold; the others stay below nrows. The
        // counts are drawn apart from the codes, so they need not match the gaps actually present.
        for (int c = 0; c + 3 < columns; ++c) gap_counts.push_back(pick(rng) < 10 ? nrows : pick(rng) % nrows);
        matrix.reset(n);
        // Scores are filled up to code n + 2, one past the gap codes. The matrix is not symmetric,
        // so exchanging its row and column index changes the results.
        for (int a = 0; a < n + 3; ++a)
            for (int b = 0; b < n + 3; ++b) matrix.at(a, b) = score(rng);
    }
};

// Profile 1 scores column by column as the profile model defines them.
Profile reference_profile1(const RandomGroup& g) {
    const int n = g.n, width = n + 2, nrows = static_cast<int>(g.rows.size());
    Profile p;
    p.reset(g.length, width);
    // Sums are kept in 64 bits: scores up to 2^29, weights up to 2^24 and 60 rows stay below 2^59,
    // which fits here but is beyond the 2^53 up to which a double holds every integer.
    std::int64_t total = 0;
    for (int w : g.weights) total += w;
    for (int c = 0; c < g.length; ++c) {
        int* s = p.row(c + 1);
        // Columns past the end of the list count as having no gaps, which gives a factor of 1.
        const int gap_count = c < static_cast<int>(g.gap_counts.size()) ? g.gap_counts[c] : 0;
        // This comes before the test for zero total weight, so all-gap columns get their gap
        // scores even when no row carries weight.
        if (gap_count == nrows) {
            for (int r = 0; r < n; ++r) s[r] = g.matrix(r, n);
            s[n] = g.matrix(n, n);
            s[n + 1] = g.matrix(n + 1, n);
            continue;
        }
        // The row keeps what reset left in it, and the division below is never reached with a zero
        // total.
        if (total == 0) continue;
        std::vector<std::int64_t> cnt(width, 0);
        for (int k = 0; k < nrows; ++k) {
            // Past its end a short row counts as gap code n.
            const int code = c < static_cast<int>(g.rows[k].size()) ? g.rows[k][c] : n;
            // Codes outside 0 to n + 1 are not counted, but their weight stays in the total. A at
            // weight 3 beside an unknown code at weight 1 is still divided by 4.
            if (code >= 0 && code < width) cnt[code] += g.weights[k];
        }
        // The factor is rounded to float before it is widened again. 2/3 as a float differs from
        // 2/3 as a double, and after truncation the difference can move a score by one, so this
        // step has to match the engine's.
        const float f = static_cast<float>(static_cast<double>(nrows - gap_count) / nrows);
        for (int x = 0; x < width; ++x) {
            std::int64_t T = 0;
            // The column's code picks the matrix row and x the matrix column; both gap codes take
            // part in the sum.
            for (int r = 0; r < width; ++r) T += g.matrix(r, x) * cnt[r];
            // Multiplying before dividing and then truncating toward zero is part of the
            // definition, as another order could round differently.
            s[x] = static_cast<int>(static_cast<double>(f) * static_cast<double>(T) / static_cast<double>(total));
        }
    }
    return p;
}

// Profile 2 frequencies column by column.
Profile reference_profile2(const RandomGroup& g) {
    const int n = g.n, width = n + 2;
    Profile p;
    p.reset(g.length, width);
    std::int64_t total = 0;
    for (int w : g.weights) total += w;
    if (total == 0) return p;
    for (int c = 0; c < g.length; ++c)
        for (int x = 0; x < width; ++x) {
            std::int64_t cnt = 0;
            // Short rows again count as n, and codes outside the profile equal no x, so they add
            // to the total alone.
            for (std::size_t k = 0; k < g.rows.size(); ++k)
                if ((c < static_cast<int>(g.rows[k].size()) ? g.rows[k][c] : n) == x) cnt += g.weights[k];
            // Each entry is truncated by itself, so a row need not add up to 10: weights 3 and 1
            // give 7 and 2.
            p.row(c + 1)[x] = static_cast<int>(10.0 * static_cast<double>(cnt) / static_cast<double>(total));
        }
    return p;
}

// Blocks of columns, several threads, every counting kernel (gaps passed
// over four or 32 codes at a time, long rows packed a stretch at a time, or
// every position counted),
// sums as reals or as 64-bit integers (wide alphabets, scores and weights
// too large for reals to hold every sum exactly): the scores of the
// column-by-column definition.
TEST(ProfileScores, EveryWayOfSplittingTheWorkGivesTheColumnByColumnScores) {
    struct Case {
        const char* what;
        int alphabet, rows, columns, largest_score, largest_weight;
        bool gap_windows = false;
    };
    // Shapes differ in what they stress: 9 columns never fill a vector of 32 codes, 2600 columns
    // pass two stretches of 1024, and a largest weight of 0 leaves only all-gap columns with
    // scores in profile 1.
    const Case cases[] = {
        {"proteins", 20, 301, 157, 150, 200},
        {"one row", 20, 1, 70, 150, 200},
        {"two rows", 4, 2, 9, 30, 5},
        {"wide alphabet", 1100, 40, 20, 150, 200},
        {"codons", 64, 77, 130, 200, 1000},
        {"sums beyond reals", 20, 60, 90, 1 << 29, 1 << 24},
        {"weights all zero", 20, 30, 40, 150, 0},
        {"mostly gaps", 20, 120, 403, 150, 200, true},
        {"mostly gaps, codons", 64, 33, 97, 200, 1000, true},
        {"rows longer than a stretch of 1 024", 20, 9, 2600, 150, 200, true},
    };
    for (const Case& t : cases) {
        const RandomGroup g(17, t.alphabet, t.rows, t.columns, t.largest_score, t.largest_weight, t.gap_windows);
        const Profile want1 = reference_profile1(g), want2 = reference_profile2(g);
        for (CountKernel kernel : {CountKernel::best, CountKernel::plain, CountKernel::dense})
            for (int threads : {1, 2, 5}) {
                // Fresh profiles for each combination, so no result of an earlier kernel can hide
                // a place left unwritten.
                Profile p1, p2;
                p1.reset(g.length, g.n + 2);
                p2.reset(g.length, g.n + 2);
                profile1_scores(g.rows, g.weights, g.gap_counts, g.matrix, g.n, p1, threads, kernel);
                profile2_scores(g.rows, g.weights, g.n, p2, threads, kernel);
                const char* code = kernel == CountKernel::best    ? "best"
                                   : kernel == CountKernel::plain ? "plain"
                                                                  : "dense";
                EXPECT_EQ(p1.scores, want1.scores) << t.what << ", " << code << ", " << threads << " threads";
                EXPECT_EQ(p2.scores, want2.scores) << t.what << ", " << code << ", " << threads << " threads";
            }
    }
}

// Residue counts 32 codes at a time and one at a time: rows ending inside
// a vector and exactly at one, empty rows, both gap codes and codes outside
// the alphabet; the first row with the most residues.
TEST(ProfileScores, ResidueCountsOfEveryKernelAreThoseOfTheGapPenalties) {
    // 131 columns are four vectors of 32 and three codes more, so a full row ends inside a vector.
    const RandomGroup g(5, 20, 40, 131, 150, 200, true);
    Alphabet alphabet = make_store({"A"}).alphabet;
    // The random rows use codes n and n + 1 as gaps; they mean the same to this alphabet only if
    // both sizes agree.
    ASSERT_EQ(alphabet.count(), g.n);
    std::vector<std::vector<ResidueCode>> extra = {
        {}, std::vector<ResidueCode>(32, 3), std::vector<ResidueCode>(64, 3)};
    // A gap in the last place of the second vector leaves 63 residues, so a kernel that misreads a
    // vector's end miscounts.
    extra[2][63] = alphabet.GAP_INPUT;
    std::vector<ProfileRow> rows = g.rows;
    for (const auto& row : extra) rows.emplace_back(row.data(), row.size());
    for (CountKernel kernel : {CountKernel::best, CountKernel::plain}) {
        std::size_t first_most = 0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(row_residues(rows[k], alphabet, kernel), residue_count(rows[k], alphabet)) << k;
            // The strict comparison keeps the first row among equals, the rule most_residues has
            // to follow.
            if (residue_count(rows[k], alphabet) > residue_count(rows[first_most], alphabet)) first_most = k;
        }
        EXPECT_EQ(most_residues(rows, alphabet, kernel), first_most);
        const std::size_t at = g.rows.size();
        // Residue counts are 32, 63 and 63, so the answer is index 1, the earlier of the tied
        // rows.
        const std::vector<ProfileRow> tied = {rows[at + 1], rows[at + 2], rows[at + 2]};
        EXPECT_EQ(most_residues(tied, alphabet, kernel), 1u);
    }
}

TEST(AlignProfiles, TwoSingleSequences) {
    Alignment store = make_store({"ACDEFG", "ACEFG"});
    Parameters params;
    MatrixSlots matrices;
    const int score = align_profiles(store, params, matrices, groups_of({1, 2}), all_aligned(2));
    EXPECT_EQ(row_text(store, 1), "ACDEFG");
    // The returned score is in whole hundreds: 485 / 100 gives 4.
    EXPECT_EQ(row_text(store, 2), "AC.EFG");
    // Five matches at 100, one deletion opened at 7 + 7 and extended by 1.
    EXPECT_EQ(score, (500 - 15) / 100);
    // The maximum is the sum of both lengths before the step plus 2, not the 6 columns of the
    // result.
    EXPECT_EQ(store.max_seq_length, 6 + 5 + 2);
    // Row 2 now fills places 1 to 6, so its end mark has moved to 7.
    EXPECT_EQ(store.seq_residues[2][7], END_MARK);
}

TEST(AlignProfiles, EndGapsArePenalisedOnlyWhenAsked) {
    // gapopen 10: GO = 75, so an end gap of one or two columns costs
    // 75 + 75 + its extension when end gaps are penalised.
    struct Case {
        const char* s1;
        const char* s2;
        bool end_gap_penalties;
        int score;
        const char* row2;
    };
    // Ten matches give 1000, returned as 10. A charged end gap leaves 850 less its extension,
    // returned as 8.
    const Case cases[] = {
        {"ACDEFGHIKLW", "ACDEFGHIKL", false, 10, "ACDEFGHIKL."},
        {"ACDEFGHIKLW", "ACDEFGHIKL", true, 8, "ACDEFGHIKL."},
        {"WWACDEFGHIKL", "ACDEFGHIKL", false, 10, "..ACDEFGHIKL"},
        {"WWACDEFGHIKL", "ACDEFGHIKL", true, 8, "..ACDEFGHIKL"},
        {"ACDEFGHIKL", "ACDEFGHIKLWW", true, 8, "ACDEFGHIKLWW"},
    };
    for (const Case& c : cases) {
        // Each case needs its own store, since a step rewrites the sequences in place.
        Alignment store = make_store({c.s1, c.s2});
        Parameters params;
        params.gapopen = 10.0;
        MatrixSlots matrices;
        AlignSettings settings;
        settings.end_gap_penalties = c.end_gap_penalties;
        EXPECT_EQ(align_profiles(store, params, matrices, groups_of({1, 2}), all_aligned(2), settings), c.score)
            << c.s1 << " " << c.end_gap_penalties;
        EXPECT_EQ(row_text(store, 2), c.row2) << c.s1 << " " << c.end_gap_penalties;
    }
}

TEST(AlignProfiles, GroupWithoutTakingPartSequencesChangesNothing) {
    Alignment store = make_store({"ACDEFG", "ACEFG", "AFG"});
    Parameters params;
    MatrixSlots matrices;
    std::vector<char> aligned = {0, 1, 0, 1};
    // Group 2 holds only sequence 2, whose flag is 0, so one side is empty and the step returns 0.
    EXPECT_EQ(align_profiles(store, params, matrices, groups_of({1, 2, 1}), aligned), 0);
    // Here no sequence is assigned to group 2 at all, with the same result.
    EXPECT_EQ(align_profiles(store, params, matrices, groups_of({1, 1, 0}), all_aligned(3)), 0);
    EXPECT_EQ(row_text(store, 1), "ACDEFG");
    EXPECT_EQ(row_text(store, 2), "ACEFG");
    EXPECT_EQ(row_text(store, 3), "AFG");
    // Sequence 2 is not aligned: it stays out of the step with group 2.
    EXPECT_GT(align_profiles(store, params, matrices, groups_of({1, 2, 2}), aligned), 0);
    EXPECT_EQ(row_text(store, 2), "ACEFG");
    EXPECT_EQ(row_text(store, 3), "A...FG");
}

TEST(AlignProfiles, LargerGroupBecomesProfileOneAndMasksFollowTheirGroups) {
    Alignment store = make_store({"ACDGHIK", "ACDEFGHIK", "ACDEFGHIK", "ACDEFGHIK"});
    // One cell per column of its group: seven for sequence 1, nine for the other three.
    store.gap_mask1 = {'1', '2', '3', '4', '5', '6', '7'};
    store.gap_mask1_kind = 2;
    store.gap_mask2 = {'1', '1', '1', '1', '1', '1', '1', '1', '1'};
    store.gap_mask2_kind = 2;
    Parameters params;
    params.debug = 1;
    MatrixSlots matrices;
    // The capture must be in place before the step, which prints its sequence lists at this debug
    // level.
    ScopedCapture cap;
    align_profiles(store, params, matrices, groups_of({1, 2, 2, 2}), all_aligned(4));
    // Group 2 has three sequences against one, so it is listed as profile 1 although the caller
    // numbered it 2.
    EXPECT_NE(cap.text.find("sequences profile 1:\ns2\ns3\ns4\nsequences profile 2:\ns1\n"), std::string::npos)
        << cap.text;
    EXPECT_EQ(row_text(store, 1), "ACD..GHIK");
    for (int s = 2; s <= 4; ++s) EXPECT_EQ(row_text(store, s), "ACDEFGHIK");
    const ResidueCode gap = mask_gap_cell(store.alphabet.GAP_ALIGN);
    // Mask 1 stays with group 1 even though that group became profile 2: it gets two gap cells
    // after its third, where D and G were parted. Mask 2 gains none, as its group received no
    // gaps.
    EXPECT_EQ(store.gap_mask1, (GapMask{'1', '2', '3', gap, gap, '4', '5', '6', '7'}));
    EXPECT_EQ(store.gap_mask2, GapMask(9, '1'));
}

TEST(AlignProfiles, ShorterSequencesOfAGroupGetGapsAfterTheirEnd) {
    Alignment store = make_store({"ACDEFGHIKL", "ACDEF", "ACDEFGWHIKL"});
    Parameters params;
    MatrixSlots matrices;
    // Group 1 is 10 columns wide and gains one opposite W. Sequence 2 has 5 residues, so it is
    // filled with 6 gaps to reach the common 11.
    align_profiles(store, params, matrices, groups_of({1, 1, 2}), all_aligned(3));
    EXPECT_EQ(row_text(store, 1), "ACDEFG.HIKL");
    EXPECT_EQ(row_text(store, 2), "ACDEF......");
    EXPECT_EQ(row_text(store, 3), "ACDEFGWHIKL");
}

TEST(AlignProfiles, MatrixBuildFailureLeavesTheStore) {
    Alignment store = make_store({"ACD", "AC"});
    Parameters params;
    MatrixSlots matrices;
    auto loaded = std::make_shared<LoadedMatrix>();
    loaded->kind = LoadedMatrix::Kind::blast;
    // The loaded matrix knows only A, while the sequences also hold C and D, so building the
    // scores has to fail.
    loaded->words = {'A'};
    loaded->values = {5};
    matrices[MatrixSlotId::multiple].kind = MatrixKind::file;
    matrices[MatrixSlotId::multiple].name = "onlya";
    matrices[MatrixSlotId::multiple].matrix = loaded;
    ScopedCapture cap;
    // Failure is -1, distinct from the 0 of a step with an empty group.
    EXPECT_EQ(align_profiles(store, params, matrices, groups_of({1, 2}), all_aligned(2)), -1);
    EXPECT_EQ(row_text(store, 2), "AC");
    EXPECT_NE(cap.text.find("not found in user matrix"), std::string::npos) << cap.text;
}

// Repeated steps over random families: after each step the joined sequences
// share one length and each row without its gaps is the input sequence.
TEST(AlignProfiles, RandomFamiliesKeepTheirResiduesAndShareOneLength) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto family = align_test::random_family(seed, 30, 200, 0.25, 6, 8);
        Alignment store = make_store(family);
        Parameters params;
        MatrixSlots matrices;
        std::vector<char> aligned = all_aligned(store.nseqs);
        // Pairs first, then pairs of pairs, then everything left against the rest.
        for (int s = 1; s + 1 <= store.nseqs; s += 2) {
            std::vector<int> g(store.nseqs + 1, 0);
            g[s] = 1;
            g[s + 1] = 2;
            // Zero is a valid score for unlike sequences; only a negative result means failure.
            ASSERT_GE(align_profiles(store, params, matrices, g, aligned), 0);
        }
        // Each pair already shares one length from the loop before, so it can enter as a group of
        // two.
        for (int s = 1; s + 3 <= store.nseqs; s += 4) {
            std::vector<int> g(store.nseqs + 1, 0);
            g[s] = g[s + 1] = 1;
            g[s + 2] = g[s + 3] = 2;
            ASSERT_GE(align_profiles(store, params, matrices, g, aligned), 0);
        }
        for (int s = 2; s <= store.nseqs; ++s) {
            std::vector<int> g(store.nseqs + 1, 0);
            // Sequences after s get 0 and stay out, so their lengths may differ until their turn.
            // The last step has every sequence in a group.
            for (int t = 1; t <= store.nseqs; ++t) g[t] = t < s ? 1 : (t == s ? 2 : 0);
            ASSERT_GE(align_profiles(store, params, matrices, g, aligned), 0);
        }
        for (int s = 1; s <= store.nseqs; ++s) {
            // Sequence 1 takes part in each step of the last loop, so its length is the common
            // one.
            EXPECT_EQ(store.seq_lengths[s], store.seq_lengths[1]) << "seed " << seed << " seq " << s;
            // Sequences count from 1 but the family from 0, hence s - 1.
            EXPECT_EQ(ungapped(row_text(store, s)), family[s - 1]) << "seed " << seed << " seq " << s;
            EXPECT_EQ(store.seq_residues[s][store.seq_lengths[s] + 1], END_MARK);
        }
    }
}

// Steps on several threads with every pass split (rows, columns, the
// rewrite), steps sharing one work object, and steps given the residue
// counts their caller kept, leave the store, the scores and the messages of
// steps alone on one thread.  The groups are drawn anew at each step, so
// they hold rows of different lengths; both masks are in use.
TEST(AlignProfiles, ThreadsAndReusedWorkGiveTheStepsAlone) {
    const auto family = align_test::random_family(5, 30, 100, 0.3, 6, 8);
    // All that a run leaves behind and is compared: sequences, lengths, masks, scores, messages
    // and the length limit.
    struct Outcome {
        std::vector<int> scores;
        std::vector<std::vector<ResidueCode>> residues;
        std::vector<int> lengths;
        GapMask mask1, mask2;
        std::string messages;
        int max_seq_length = 0;
    };
    // Each call seeds its own generator and draws in the same order, so all runs see the same
    // weights, masks, groups and flags, and differ only in how the steps are carried out.
    auto run = [&](int threads, bool reuse, bool end_gap_penalties, bool kept_counts = false) {
        Alignment store = make_store(family);
        std::mt19937 rng(11);
        for (int s = 1; s <= store.nseqs; ++s) store.seq_weights[s] = static_cast<int>(rng() % 200);
        for (GapMask* mask : {&store.gap_mask1, &store.gap_mask2})
            for (int c = 0; c < 150; ++c) mask->push_back(static_cast<ResidueCode>("1112349-"[rng() % 8]));
        store.gap_mask1_kind = store.gap_mask2_kind = 2;
        Parameters params;
        params.debug = 2;
        // The two settings have opposite senses, so they are set from one flag to keep them in
        // agreement.
        params.endgaps = !end_gap_penalties;
        MatrixSlots matrices;
        AlignSettings settings;
        settings.threads = threads;
        // A threshold this low makes small steps split their passes among the threads.
        settings.parallel_cells = 20;
        settings.end_gap_penalties = end_gap_penalties;
        // Declared outside the step loop, so with reuse each step finds the buffers left by the
        // one before, sized for other groups.
        AlignStepWork work;
        // Residue counts taken once, before the steps: they add gaps only.
        std::vector<int> counts(store.nseqs + 1, 0);
        // Steps add gaps but no residues, so counts taken here stay right for all five steps.
        for (int s = 1; s <= store.nseqs; ++s)
            counts[s] =
                residue_count(ProfileRow(store.seq_residues[s].data() + 1, store.seq_lengths[s]), store.alphabet);
        Outcome o;
        ScopedCapture cap;
        for (int step = 0; step < 5; ++step) {
            std::vector<int> groups(store.nseqs + 1, 0);
            std::vector<char> aligned(store.nseqs + 1, 0);
            for (int s = 1; s <= store.nseqs; ++s) {
                // A third of the sequences on average sits out with group 0, and one in eight of
                // all is also flagged as not aligned.
                groups[s] = static_cast<int>(rng() % 3);
                aligned[s] = rng() % 8 != 0;
            }
            o.scores.push_back(
                reuse ? align_profiles(store, params, matrices, groups, aligned, settings, work,
                                       kept_counts ? &counts : nullptr)
                      : align_profiles(store, params, matrices, groups, aligned, settings));
        }
        o.messages = cap.text;
        o.residues = store.seq_residues;
        o.lengths = store.seq_lengths;
        o.mask1 = store.gap_mask1;
        o.mask2 = store.gap_mask2;
        o.max_seq_length = store.max_seq_length;
        return o;
    };
    for (bool end_gap_penalties : {false, true}) {
        // The reference is one thread with no shared work, taken anew for each end gap setting
        // because that setting changes the alignment.
        const Outcome alone = run(1, false, end_gap_penalties);
        struct Variant {
            int threads;
            bool reuse, kept_counts;
        };
        // The variants try reuse and threads separately, then together, and kept counts on one and
        // on several threads, so a failure points to its cause.
        for (const Variant v : {Variant{1, true, false}, Variant{3, false, false}, Variant{4, true, false},
                                Variant{1, true, true}, Variant{3, true, true}}) {
            const Outcome o = run(v.threads, v.reuse, end_gap_penalties, v.kept_counts);
            const std::string what = std::to_string(v.threads) + " threads" + (v.reuse ? ", one work" : "") +
                                     (v.kept_counts ? ", kept residue counts" : "") +
                                     (end_gap_penalties ? ", end gap penalties" : "");
            EXPECT_EQ(o.scores, alone.scores) << what;
            EXPECT_EQ(o.residues, alone.residues) << what;
            EXPECT_EQ(o.lengths, alone.lengths) << what;
            EXPECT_EQ(o.mask1, alone.mask1) << what;
            EXPECT_EQ(o.mask2, alone.mask2) << what;
            // The text is compared whole, so messages must come in the same order whatever the
            // number of threads.
            EXPECT_EQ(o.messages, alone.messages) << what;
            EXPECT_EQ(o.max_seq_length, alone.max_seq_length) << what;
        }
    }
}

}  // namespace
}  // namespace veralin
