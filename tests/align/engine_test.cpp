// The profile alignment engine: profiles, one alignment step on a store,
// masks, and the invariants of repeated steps on random families.
#include <gtest/gtest.h>

#include "align/profile_align.h"
#include "align_fixtures.h"
#include "base/messages.h"

namespace veralin {
namespace {

using align_test::make_store;
using align_test::row_text;
using align_test::ungapped;

std::vector<int> groups_of(std::initializer_list<int> g) {
    std::vector<int> out = {0};
    out.insert(out.end(), g);
    return out;
}
std::vector<char> all_aligned(int nseqs) { return std::vector<char>(nseqs + 1, 1); }

ScoreMatrix identity_matrix(const Alphabet& alphabet) {
    ScoreMatrix m;
    m.reset(alphabet.count());
    build_score_matrix(MatrixSlot{}, alphabet, false, 10, m);
    return m;
}

TEST(ProfileScores, SingleSequencesGiveMatrixRowsAndFrequenciesOfTen) {
    Alignment store = make_store({"ACA"});
    const Alphabet& a = store.alphabet;
    const int n = a.count();
    std::vector<ResidueCode> codes(store.seq_residues[1].begin() + 1, store.seq_residues[1].begin() + 4);
    std::vector<ProfileRow> rows = {ProfileRow(codes)};
    std::vector<int> weights = {37};
    ScoreMatrix m = identity_matrix(a);

    Profile p1, p2;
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
    EXPECT_EQ(pscore(p1, 1, p2, 3), m(codes[0], codes[2]));  // A against A: 100
}

TEST(ProfileScores, WeightedColumnsAndAllGapColumns) {
    // Column 0: A (weight 3) and C (weight 1); column 1: gaps only; column 2:
    // A and a gap, so only half the column has residues.
    Alignment store = make_store({"A-A", "C.-"});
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
    profile1_scores(rows, weights, {0, 2, 1}, m, n, p1);
    EXPECT_EQ(p1.row(1)[A], 75);  // 100 x 3 / 4
    EXPECT_EQ(p1.row(1)[C], 25);
    EXPECT_EQ(p1.row(1)[2], 0);
    for (int r = 0; r < n; ++r) EXPECT_EQ(p1.row(2)[r], 0);
    EXPECT_EQ(p1.row(2)[n], 1);  // gaps against gaps
    EXPECT_EQ(p1.row(2)[n + 1], 1);
    EXPECT_EQ(p1.row(3)[A], 37);  // 0.5 x 300 / 4 = 37.5
    EXPECT_EQ(p1.row(3)[n + 1], 0);  // 0.5 x (0 x 3 + 1 x 1) / 4

    profile2_scores(rows, weights, n, p2);
    EXPECT_EQ(p2.row(1)[A], 7);  // 10 x 3 / 4
    EXPECT_EQ(p2.row(1)[C], 2);
    EXPECT_EQ(p2.row(2)[n + 1], 7);
    EXPECT_EQ(p2.row(2)[n], 2);
    EXPECT_EQ(p2.row(3)[n + 1], 2);

    std::vector<int> zero = {0, 0};
    profile2_scores(rows, zero, n, p2);
    for (int x = 0; x < n + 2; ++x) EXPECT_EQ(p2.row(1)[x], 0);
}

TEST(AlignProfiles, TwoSingleSequences) {
    Alignment store = make_store({"ACDEFG", "ACEFG"});
    Parameters params;
    MatrixSlots matrices;
    const int score = align_profiles(store, params, matrices, groups_of({1, 2}), all_aligned(2));
    EXPECT_EQ(row_text(store, 1), "ACDEFG");
    EXPECT_EQ(row_text(store, 2), "AC.EFG");
    // Five matches at 100, one deletion opened at 7 + 7 and extended by 1.
    EXPECT_EQ(score, (500 - 15) / 100);
    EXPECT_EQ(store.max_seq_length, 6 + 5 + 2);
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
    const Case cases[] = {
        {"ACDEFGHIKLW", "ACDEFGHIKL", false, 10, "ACDEFGHIKL."},
        {"ACDEFGHIKLW", "ACDEFGHIKL", true, 8, "ACDEFGHIKL."},
        {"WWACDEFGHIKL", "ACDEFGHIKL", false, 10, "..ACDEFGHIKL"},
        {"WWACDEFGHIKL", "ACDEFGHIKL", true, 8, "..ACDEFGHIKL"},
        {"ACDEFGHIKL", "ACDEFGHIKLWW", true, 8, "ACDEFGHIKLWW"},
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(align_profiles(store, params, matrices, groups_of({1, 2, 1}), aligned), 0);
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
    store.gap_mask1 = {'1', '2', '3', '4', '5', '6', '7'};
    store.gap_mask1_kind = 2;
    store.gap_mask2 = {'1', '1', '1', '1', '1', '1', '1', '1', '1'};
    store.gap_mask2_kind = 2;
    Parameters params;
    params.debug = 1;
    MatrixSlots matrices;
    ScopedCapture cap;
    align_profiles(store, params, matrices, groups_of({1, 2, 2, 2}), all_aligned(4));
    EXPECT_NE(cap.text.find("sequences profile 1:\ns2\ns3\ns4\nsequences profile 2:\ns1\n"), std::string::npos)
        << cap.text;
    EXPECT_EQ(row_text(store, 1), "ACD..GHIK");
    for (int s = 2; s <= 4; ++s) EXPECT_EQ(row_text(store, s), "ACDEFGHIK");
    const ResidueCode gap = mask_gap_cell(store.alphabet.GAP_ALIGN);
    EXPECT_EQ(store.gap_mask1, (GapMask{'1', '2', '3', gap, gap, '4', '5', '6', '7'}));
    EXPECT_EQ(store.gap_mask2, GapMask(9, '1'));
}

TEST(AlignProfiles, ShorterSequencesOfAGroupGetGapsAfterTheirEnd) {
    Alignment store = make_store({"ACDEFGHIKL", "ACDEF", "ACDEFGWHIKL"});
    Parameters params;
    MatrixSlots matrices;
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
    loaded->words = {'A'};
    loaded->values = {5};
    matrices[MatrixSlotId::multiple].kind = MatrixKind::file;
    matrices[MatrixSlotId::multiple].name = "onlya";
    matrices[MatrixSlotId::multiple].matrix = loaded;
    ScopedCapture cap;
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
            ASSERT_GE(align_profiles(store, params, matrices, g, aligned), 0);
        }
        for (int s = 1; s + 3 <= store.nseqs; s += 4) {
            std::vector<int> g(store.nseqs + 1, 0);
            g[s] = g[s + 1] = 1;
            g[s + 2] = g[s + 3] = 2;
            ASSERT_GE(align_profiles(store, params, matrices, g, aligned), 0);
        }
        for (int s = 2; s <= store.nseqs; ++s) {
            std::vector<int> g(store.nseqs + 1, 0);
            for (int t = 1; t <= store.nseqs; ++t) g[t] = t < s ? 1 : (t == s ? 2 : 0);
            ASSERT_GE(align_profiles(store, params, matrices, g, aligned), 0);
        }
        for (int s = 1; s <= store.nseqs; ++s) {
            EXPECT_EQ(store.seq_lengths[s], store.seq_lengths[1]) << "seed " << seed << " seq " << s;
            EXPECT_EQ(ungapped(row_text(store, s)), family[s - 1]) << "seed " << seed << " seq " << s;
            EXPECT_EQ(store.seq_residues[s][store.seq_lengths[s] + 1], END_MARK);
        }
    }
}

}  // namespace
}  // namespace veralin
