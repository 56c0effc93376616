// The profile recursion on hand-built single-sequence profiles.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

#include "align_fixtures.h"
#include "base/messages.h"

namespace veralin {
namespace {

using align_test::single_profile;

struct Result {
    int score;
    std::vector<int> path;
};

Result run(const Profile& p1, const Profile& p2, bool end_gap_penalties, int debug = 0) {
    RecursionWork work(p1, p2, end_gap_penalties, debug);
    const bool tb = p1.open[0] != 0;
    const bool te = p1.open[p1.length] != 0;
    const int score = profile_recursion(work, 0, 0, p1.length, p2.length, tb, te);
    return {score, work.path.entries};
}

TEST(AlignmentPath, RecordingMergesDeletionsAndPutsInsertionsFirst) {
    AlignmentPath path;
    path.match();
    path.remove(1);
    path.remove(2);
    path.insert(4);
    path.match();
    path.insert(1);
    path.insert(2);
    EXPECT_EQ(path.entries, (std::vector<int>{0, 4, -3, 0, 1, 2}));
}

TEST(ProfileRecursion, PscoreIsTheDotProductOverTen) {
    Profile p1 = single_profile("AC", true, 1, 1);
    Profile p2 = single_profile("CA", false, 1, 1);
    p1.row(1)[1] = 37;  // A column also scoring C
    EXPECT_EQ(pscore(p1, 1, p2, 1), 37);
    EXPECT_EQ(pscore(p1, 1, p2, 2), 100);
    EXPECT_EQ(pscore(p1, 2, p2, 2), 0);
    p2.row(1)[1] = -7;  // negative sums truncate toward zero
    EXPECT_EQ(pscore(p1, 1, p2, 1), -25);
}

TEST(ProfileRecursion, OneColumnAgainstFive) {
    struct Case {
        const char* p2;
        bool end_gap_penalties;
        int score;
        std::vector<int> path;
    };
    const Case cases[] = {
        // The only match wins; flanking insertions are free at the ends.
        {"AACAA", false, 100, {2, 0, 2}},
        // Penalised ends: each flank pays O + O + k x E = 7 + 7 + 2.
        {"AACAA", true, 68, {2, 0, 2}},
        // Ties keep the first column.
        {"CACAC", false, 100, {0, 4}},
        {"CAAAA", true, 100 - (7 + 7 + 4), {0, 4}},
        // No match: the row is deleted and profile 2 inserted.
        {"AAAAA", false, 0, {5, -1}},
    };
    for (const Case& c : cases) {
        Profile p1 = single_profile("C", true, 7, 1, c.end_gap_penalties);
        Profile p2 = single_profile(c.p2, false, 7, 1, c.end_gap_penalties);
        Result r = run(p1, p2, c.end_gap_penalties);
        EXPECT_EQ(r.score, c.score) << c.p2 << " " << c.end_gap_penalties;
        EXPECT_EQ(r.path, c.path) << c.p2 << " " << c.end_gap_penalties;
    }
}

TEST(ProfileRecursion, IdenticalProfilesGiveAnAllMatchPath) {
    const std::string seq = "MKVLAAGIVGLLLAAPSHAQEWTCDKRFNY";
    Profile p1 = single_profile(seq, true, 7, 1);
    Profile p2 = single_profile(seq, false, 7, 1);
    Result r = run(p1, p2, false);
    EXPECT_EQ(r.score, 100 * static_cast<int>(seq.size()));
    EXPECT_EQ(r.path, std::vector<int>(seq.size(), 0));
}

TEST(ProfileRecursion, GapAcrossTheMiddleRowsIsATypeTwoSplit) {
    // Profile 1 rows 5 and 6 (W, Y) have no partner; midi = 5 lies inside
    // that gap.
    Profile p1 = single_profile("ACDEWYFGHI", true, 7, 1);
    Profile p2 = single_profile("ACDEFGHI", false, 7, 1);
    ScopedCapture cap;
    Result r = run(p1, p2, false, 3);
    EXPECT_EQ(r.path, (std::vector<int>{0, 0, 0, 0, -2, 0, 0, 0, 0}));
    EXPECT_EQ(r.score, 800 - (7 + 7 + 2 * 1));
    EXPECT_NE(cap.text.find("Type 2,1: midj 4\n"), std::string::npos) << cap.text;
}

TEST(ProfileRecursion, TiesAmongEqualAlignmentsAreBrokenAlwaysTheSameWay) {
    // Each pair has several best alignments; the midpoint rules (a type 2
    // split only when strictly better, the type 1 tie rule) pick one.
    struct Case {
        const char* p1;
        const char* p2;
        bool end_gap_penalties;
        int score;
        std::vector<int> path;
    };
    const Case cases[] = {
        {"AAA", "AA", false, 200, {-1, 0, 0}},
        {"AAA", "AA", true, 185, {0, 0, -1}},
        {"AAAAAA", "AAAA", false, 400, {-2, 0, 0, 0, 0}},
        {"AAAAAA", "AAAA", true, 384, {0, 0, 0, 0, -2}},
        {"AWYWA", "AWA", false, 284, {0, 0, -2, 0}},
        {"ACDDDCA", "ACDCA", true, 484, {0, 0, 0, -2, 0, 0}},
        {"AA", "AAA", false, 200, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Profile p1 = single_profile(c.p1, true, 7, 1, c.end_gap_penalties);
        Profile p2 = single_profile(c.p2, false, 7, 1, c.end_gap_penalties);
        Result r = run(p1, p2, c.end_gap_penalties);
        EXPECT_EQ(r.score, c.score) << c.p1 << " " << c.p2 << " " << c.end_gap_penalties;
        EXPECT_EQ(r.path, c.path) << c.p1 << " " << c.p2 << " " << c.end_gap_penalties;
    }
}

TEST(ProfileRecursion, EndGapPenaltiesChargeALeadingInsertionRun) {
    struct Case {
        bool end_gap_penalties;
        int score;
    };
    for (Case c : {Case{false, 500}, Case{true, 500 - (7 + 7 + 2 * 1)}}) {
        Profile p1 = single_profile("ACDEF", true, 7, 1, c.end_gap_penalties);
        Profile p2 = single_profile("WWACDEF", false, 7, 1, c.end_gap_penalties);
        Result r = run(p1, p2, c.end_gap_penalties);
        EXPECT_EQ(r.score, c.score) << c.end_gap_penalties;
        EXPECT_EQ(r.path, (std::vector<int>{2, 0, 0, 0, 0, 0})) << c.end_gap_penalties;
    }
}

TEST(ProfileRecursion, EmptyProfiles) {
    Profile empty = single_profile("", true, 7, 1);
    Profile three = single_profile("ACD", false, 7, 1);
    EXPECT_EQ(run(empty, three, false).path, (std::vector<int>{3}));
    Profile three1 = single_profile("ACD", true, 7, 1);
    Profile empty2 = single_profile("", false, 7, 1);
    EXPECT_EQ(run(three1, empty2, false).path, (std::vector<int>{-3}));
    EXPECT_TRUE(run(empty, empty2, false).path.empty());
}

TEST(ProfileRecursion, DebugTraceHasALinePerCall) {
    Profile p1 = single_profile("ACDE", true, 7, 1);
    Profile p2 = single_profile("ACDE", false, 7, 1);
    ScopedCapture cap;
    run(p1, p2, false, 3);
    EXPECT_EQ(cap.text,
              "A 0 B 0 M 4 N 4 midi 2 go1 0 go2 0\n"
              "Type 1,1: midj 2\n"
              "A 0 B 0 M 2 N 2 midi 1 go1 1 go2 1\n"
              "Type 1,1: midj 1\n"
              "A 0 B 0 M 1 N 1 midi 0 go1 1 go2 1\n"
              "Type 1,2: midj 1\n"
              "A 1 B 1 M 1 N 1 midi 0 go1 1 go2 1\n"
              "Type 1,2: midj 2\n"
              "A 2 B 2 M 2 N 2 midi 1 go1 1 go2 1\n"
              "Type 1,1: midj 1\n"
              "A 2 B 2 M 1 N 1 midi 0 go1 1 go2 1\n"
              "Type 1,2: midj 1\n"
              "A 3 B 3 M 1 N 1 midi 0 go1 1 go2 1\n");
}


// A profile pair of random scores and penalties, as progressive steps build
// them: profile 1 rows dense with mixed signs, profile 2 rows mostly zero
// (some without any entry), penalties varying by row and free at the ends
// unless `penalise_ends`.  Mismatched profiles have mostly negative scores,
// so the best paths take long gaps, free ones at the ends when they are
// free; weak ones have pscores of a few units against the same penalties, so
// every gap term decides.
enum class Scores { related, mismatched, weak };

std::pair<Profile, Profile> random_profiles(unsigned seed, int L1, int L2, int width, bool penalise_ends,
                                            Scores kind = Scores::related) {
    std::mt19937 rng(seed);
    const int low = kind == Scores::related ? -150 : kind == Scores::mismatched ? -400 : -3;
    const int high = kind == Scores::related ? 400 : kind == Scores::mismatched ? 150 : 4;
    std::uniform_int_distribution<int> score(low, high), count(0, kind == Scores::weak ? 20 : 120), open(0, 40),
        ext(0, 6), coin(0, 3);
    Profile p1, p2;
    p1.reset(L1, width);
    p2.reset(L2, width);
    for (int r = 1; r <= L1; ++r)
        for (int x = 0; x < width; ++x) p1.row(r)[x] = coin(rng) == 0 ? 0 : score(rng);
    for (int r = 1; r <= L2; ++r) {
        const int entries = coin(rng);  // 0 .. 3 codes
        for (int e = 0; e < entries; ++e) p2.row(r)[std::uniform_int_distribution<int>(0, width - 1)(rng)] = count(rng);
    }
    for (Profile* p : {&p1, &p2})
        for (int r = 0; r <= p->length; ++r) {
            p->open[r] = open(rng);
            p->ext[r] = ext(rng);
        }
    if (!penalise_ends)
        for (Profile* p : {&p1, &p2}) p->open[0] = p->ext[0] = p->open[p->length] = p->ext[p->length] = 0;
    return {p1, p2};
}

struct Trace {
    int score;
    std::vector<int> path;
    std::string text;
};

Trace run_with(const Profile& p1, const Profile& p2, bool end_gap_penalties, std::size_t table_limit, int threads,
               RecursionKernel kernel) {
    RecursionWork work(p1, p2, end_gap_penalties, 3);
    work.table_limit = table_limit;
    work.kernel = kernel;
    work.threads = threads;
    work.parallel_cells = 1;  // every segment of two rows or more splits its halves
    ScopedCapture cap;
    const bool tb = p1.open[0] != 0;
    const bool te = p1.open[p1.length] != 0;
    const int score = profile_recursion(work, 0, 0, p1.length, p2.length, tb, te);
    return {score, work.path.entries, cap.text};
}

// Each of `kernels` the processor runs, on 1 and on 3 threads with room for
// the table, gives `reference`'s score, path and text.
void expect_kernels_agree(const Profile& p1, const Profile& p2, bool ends, std::initializer_list<RecursionKernel> kernels,
                          const Trace& reference, int L1, int L2) {
    for (RecursionKernel kernel : kernels) {
        if (!recursion_kernel_available(kernel)) continue;
        for (int threads : {1, 3}) {
            const Trace t = run_with(p1, p2, ends, std::size_t{1} << 26, threads, kernel);
            const std::string where = std::to_string(L1) + "x" + std::to_string(L2) + " ends " +
                                      std::to_string(ends) + " kernel " + std::to_string(static_cast<int>(kernel)) +
                                      " threads " + std::to_string(threads);
            EXPECT_EQ(t.score, reference.score) << where;
            EXPECT_EQ(t.path, reference.path) << where;
            EXPECT_EQ(t.text, reference.text) << where;
        }
    }
}

TEST(ProfileRecursion, TableGivesTheSameAlignmentAsPscoresFormedRowByRow) {
    struct Shape {
        int L1, L2, width;
        Scores kind;
    };
    const Scores R = Scores::related, X = Scores::mismatched, W = Scores::weak;
    // Lengths around the table's block and the vector bands (8 and 16 rows,
    // segments of 16 and 32 columns), one-row and one-column profiles, an
    // alphabet of one residue and one of 64, profiles so unlike that whole
    // rows go to gaps and profiles whose gap terms outweigh their pscores.
    const Shape shapes[] = {{1, 1, 3, R},   {1, 9, 22, R},   {2, 1, 22, R},   {15, 16, 22, R},
                            {16, 17, 22, R}, {17, 40, 5, R},  {33, 31, 66, R}, {70, 52, 22, R},
                            {45, 90, 12, R}, {90, 34, 22, X}, {40, 66, 22, X}, {64, 64, 8, X},
                            {80, 36, 22, W}, {36, 80, 22, W}, {50, 50, 4, W}};
    unsigned seed = 1;
    for (const Shape& shape : shapes)
        for (bool ends : {false, true}) {
            const auto [p1, p2] = random_profiles(seed++, shape.L1, shape.L2, shape.width, ends, shape.kind);
            const Trace reference = run_with(p1, p2, ends, 0, 1, RecursionKernel::best);
            expect_kernels_agree(p1, p2, ends, {RecursionKernel::best, RecursionKernel::avx2, RecursionKernel::plain},
                                 reference, shape.L1, shape.L2);
            // The on-the-fly path on several threads, and a limit just too
            // small for the table.
            const std::size_t just_below = static_cast<std::size_t>(shape.L1) * shape.L2 * 4 - 1;
            for (std::size_t limit : {std::size_t{0}, just_below}) {
                const Trace t = run_with(p1, p2, ends, limit, 3, RecursionKernel::best);
                EXPECT_EQ(t.path, reference.path) << shape.L1 << "x" << shape.L2 << " limit " << limit;
                EXPECT_EQ(t.text, reference.text) << shape.L1 << "x" << shape.L2 << " limit " << limit;
            }
        }
}

TEST(ProfileRecursion, TableGivesTheSameFreeEndDeletionsThroughTheMiddleRow) {
    // Profile 1 has 44 rows more than profile 2, before or after the rows
    // they share; with free end gaps those rows go to one free deletion at a
    // profile end, crossing the middle row.
    const std::string shared = "MKVLAAGIVGLLLAAPSHAQEWTCDKRFNYMKVLAA";
    const std::string extra(44, 'W');
    const int matched = 100 * static_cast<int>(shared.size());
    struct Case {
        std::string p1;
        bool ends;
        int score;
    };
    const Case cases[] = {
        {extra + shared, false, matched},
        {shared + extra, false, matched},
        {extra + shared, true, matched - (7 + 7 + 44 * 1)},
        {shared + extra, true, matched - (7 + 7 + 44 * 1)},
    };
    for (const Case& c : cases) {
        Profile p1 = single_profile(c.p1, true, 7, 1, c.ends);
        Profile p2 = single_profile(shared, false, 7, 1, c.ends);
        const Trace reference = run_with(p1, p2, c.ends, 0, 1, RecursionKernel::best);
        EXPECT_EQ(reference.score, c.score) << c.p1 << " " << c.ends;
        for (RecursionKernel kernel : {RecursionKernel::best, RecursionKernel::avx2}) {
            if (!recursion_kernel_available(kernel)) continue;
            const Trace t = run_with(p1, p2, c.ends, std::size_t{1} << 26, 1, kernel);
            EXPECT_EQ(t.score, reference.score) << c.p1 << " " << c.ends << " kernel " << static_cast<int>(kernel);
            EXPECT_EQ(t.path, reference.path) << c.p1 << " " << c.ends << " kernel " << static_cast<int>(kernel);
            EXPECT_EQ(t.text, reference.text) << c.p1 << " " << c.ends << " kernel " << static_cast<int>(kernel);
        }
    }
}

TEST(ProfileRecursion, TableHoldsEveryPscore) {
    const auto [p1, p2] = random_profiles(99, 37, 23, 22, true);
    for (RecursionKernel kernel : {RecursionKernel::best, RecursionKernel::avx2, RecursionKernel::plain}) {
        if (!recursion_kernel_available(kernel)) continue;
        RecursionWork work(p1, p2, true, 0);
        work.kernel = kernel;
        work.threads = 4;
        build_pscore_table(work);
        ASSERT_TRUE(work.table_built);
        for (int i = 1; i <= p1.length; ++i)
            for (int j = 1; j <= p2.length; ++j)
                ASSERT_EQ(work.table[static_cast<std::size_t>(i - 1) * p2.length + (j - 1)], pscore(p1, i, p2, j))
                    << i << " " << j << " kernel " << static_cast<int>(kernel);
    }
    RecursionWork small(p1, p2, true, 0);
    small.table_limit = 37 * 23 * 4 - 1;
    build_pscore_table(small);
    EXPECT_FALSE(small.table_built);
}

// Profile 2 of one entry per row (a single sequence; rows of zero weight
// keep one entry of value 0): the vector bands gather their pscores and no
// table is built.  Long profile-1 rows against short profile-2 rows, as a
// delayed sequence meets the alignment, and lengths around the bands' 8 and
// 16 rows and 16 and 32 columns.
TEST(ProfileRecursion, GatheredPscoresGiveTheAlignmentOfPscoresFormedRowByRow) {
    struct Shape {
        int L1, L2, width;
        Scores kind;
    };
    const Scores R = Scores::related, X = Scores::mismatched, W = Scores::weak;
    const Shape shapes[] = {{16, 16, 22, R}, {17, 32, 22, R}, {40, 33, 5, R},  {300, 40, 22, R},
                            {100, 17, 22, X}, {33, 64, 66, X}, {250, 65, 22, W}, {64, 31, 4, W}};
    unsigned seed = 500;
    for (const Shape& shape : shapes)
        for (bool ends : {false, true}) {
            auto [p1, p2] = random_profiles(seed, shape.L1, shape.L2, shape.width, ends, shape.kind);
            std::mt19937 rng(seed++);
            std::uniform_int_distribution<int> code(0, shape.width - 1), value(0, 12);
            for (int r = 1; r <= p2.length; ++r) {
                std::fill(p2.row(r), p2.row(r) + p2.width, 0);
                p2.row(r)[code(rng)] = value(rng) < 2 ? 0 : value(rng);
            }
            ASSERT_TRUE(RecursionWork(p1, p2, ends, 0).p2_single);
            const Trace reference = run_with(p1, p2, ends, 0, 1, RecursionKernel::plain);
            expect_kernels_agree(p1, p2, ends, {RecursionKernel::best, RecursionKernel::avx2}, reference, shape.L1,
                                 shape.L2);
            // A second entry in one row: the table again.
            p2.row(p2.length / 2 + 1)[0] += 3;
            p2.row(p2.length / 2 + 1)[1] += 3;
            RecursionWork two(p1, p2, ends, 0);
            EXPECT_FALSE(two.p2_single);
        }
}

}  // namespace
}  // namespace veralin
