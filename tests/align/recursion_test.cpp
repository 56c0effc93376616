// The profile recursion on hand-built single-sequence profiles.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace veralin
