// Full pairwise distances: penalties, percent identity, messages and the
// distance matrix.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "pairwise/pairwise.h"
#include "pairwise_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::make_store;

// Checks how full pairwise comparison derives its gap penalties, which pairs it visits, what it
// prints and what it leaves in the distance matrix. Most tests build a store from literal
// sequences, run the comparison under a ScopedCapture and compare the captured text and matrix
// cells with values worked out by hand. run_full wraps that sequence for runs over the whole store
// that must succeed; tests of partial ranges or refusals call full_pairwise_distances themselves,
// to choose the ranges or expect -1. Sequence numbers in messages and matrix indices count from 1,
// while the range arguments start at 0.
TEST(PairwisePenalties, GapOpeningAndExtension) {
    struct Case {
        int shorter;
        double pwgapopen;
        int P;
        int expected;
    };
    // The multiplier is twice P, and a P of zero or less is replaced by 100. For length 50 that
    // gives trunc((3.912 + 1) x 200) = 982.
    for (const Case& c : {Case{100, 1.0, 3, 33},      // trunc((ln 100 + 1) x 6)
                          Case{50, 1.0, 0, 982},      // no mismatch penalty: x 100
                          Case{1, 1.0, 0, 200},       // ln 1 = 0
                          Case{300, 10.0, 120, 3768}, // trunc((5.7038 + 10) x 240)
                          Case{100, 0.0, -5, 921}})   // negative P counts as none
        EXPECT_EQ(pairwise_gap_open(c.shorter, c.pwgapopen, c.P), c.expected)
            << c.shorter << " " << c.pwgapopen << " " << c.P;
    EXPECT_EQ(pairwise_gap_extend(0.1), 10);
    // In binary floating point 0.29 x 100 falls just below 29, so plain truncation would give 28.
    EXPECT_EQ(pairwise_gap_extend(0.29), 29);
    EXPECT_EQ(pairwise_gap_extend(0.0), 0);
    EXPECT_EQ(pairwise_gap_extend(2.5), 250);
    // Absurd option values are held where the arithmetic stays exact.
    EXPECT_EQ(pairwise_gap_open(100, 1e12, 0), MAX_PAIRWISE_GAP_OPEN);
    EXPECT_EQ(pairwise_gap_extend(1e12), MAX_PAIRWISE_GAP_EXTEND);
}

struct FullRun {
    std::string text;
    Alignment store;
};

// Runs every pair of the store and hands back the captured text with the filled store. The status
// check is non-fatal, so a failed run still returns and the caller's own checks report as well.
FullRun run_full(std::vector<std::string> seqs, Parameters params = {}, MatrixSlots slots = {}, int threads = 1) {
    FullRun r{"", make_store(seqs)};
    ScopedCapture cap;
    EXPECT_EQ(full_pairwise_distances(r.store, params, slots, 0, r.store.nseqs, 0, r.store.nseqs, threads), 1);
    r.text = cap.text;
    return r;
}

TEST(FullPairwise, IdenticalSequencesScoreFiveHundredOverFiftyOnePathEntries) {
    std::string s;
    // 7 and 20 share no factor, so the index visits all 20 letters before it repeats.
    for (int p = 0; p < 50; ++p) s += testing::AMINO[(p * 7) % 20];
    FullRun r = run_full({s, s});
    // Each identity scores 10, hence 500. Len is one more than the number of path entries: 50
    // aligned pairs give 51.
    EXPECT_EQ(r.text, "Sequences (   1:   2) %id:  100   Score:     500   Len:      51\n");
    EXPECT_EQ(r.store.distance_matrix(1, 2), 0.0);
    EXPECT_EQ(r.store.distance_matrix(2, 1), 0.0);
}

TEST(FullPairwise, PercentIdentityCases) {
    const std::string forty = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY";
    struct Case {
        const char* name;
        std::string a, b;
        double distance;
        std::string line;
    };
    // In the insertion case the opening is trunc((ln 40 + 1) x 200) = 937, so the score is (40000
    // - 937 - 3 x 10) / 100, printed as 390. The path holds 40 pairs and one gap entry, hence Len
    // 42, and 97.5 percent prints as 97.
    const std::vector<Case> cases = {
        // One inserted block: 40 identities less 1; 39 / min(40, 43).
        {"insertion", forty, forty.substr(0, 20) + "WWW" + forty.substr(20), 1.0 - 0.975,
         "Sequences (   1:   2) %id:   97   Score:     390   Len:      42"},
        // Nothing identical: the count is held at 1, so 100 / 4 percent.
        {"count_floor", "AAAA", "CCCC", 0.75, "Sequences (   1:   2) %id:   25   Score:       0   Len:       1"},
        // Gaps read from the file are not residues: 10 / min(20, 10).
        {"input_gaps", "ACDEFGHIKLMNPQRSTVWY", "ACDEFGHIKL----------", 0.0,
         "Sequences (   1:   2) %id:  100   Score:     100   Len:      11"},
        // An empty sequence: distance 1 and no line.
        {"empty", "ACDE", "", 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullRun r = run_full({c.a, c.b});
        EXPECT_EQ(r.text, c.line.empty() ? "" : c.line + "\n");
        EXPECT_NEAR(r.store.distance_matrix(1, 2), c.distance, 1e-6);
        EXPECT_EQ(r.store.distance_matrix(2, 1), r.store.distance_matrix(1, 2));
    }
}

TEST(FullPairwise, PairsAfterProfileOneOnly) {
    // start = profile1_nseqs - 1 = 1: pairs (1,3) (2,3) (3,4) ... j over 3..4.
    Alignment store = make_store({"ACDE", "ACDF", "ACEE", "CDEF"});
    ScopedCapture cap;
    // A second range starting at 1 makes sequence 3 the earliest partner, so (1,2) drops out while
    // (3,4) stays.
    ASSERT_EQ(full_pairwise_distances(store, Parameters{}, MatrixSlots{}, 0, 4, 1, 4, 1), 1);
    std::string order;
    // Each pair label is 11 characters: two brackets, a colon and two numbers padded to width 4.
    for (std::size_t at = cap.text.find('('); at != std::string::npos; at = cap.text.find('(', at + 1))
        order += cap.text.substr(at, 11) + " ";
    EXPECT_EQ(order, "(   1:   3) (   1:   4) (   2:   3) (   2:   4) (   3:   4) ");
    EXPECT_EQ(store.distance_matrix(1, 2), 0.0);  // untouched
}

TEST(FullPairwise, DebugLinesNameTheMatrixAndShowPenaltiesAndPath) {
    Parameters params;
    params.debug = 2;
    FullRun r = run_full({"ACDE", "ACDE"}, params);
    // The opening is trunc((ln 4 + 1) x 200) = 477. The four zeros are the path, one per aligned
    // pair, and share a line with the result.
    EXPECT_EQ(r.text,
              "matrix id\n"
              "go 477 ge 10\n"
              "0 0 0 0 Sequences (   1:   2) %id:  100   Score:      40   Len:       5\n");
}

TEST(FullPairwise, UserMatrixSetsTheGapOpening) {
    // A two-letter BLAST matrix: average mismatch -3 at scale 1 gives P = 300
    // at scale 100, so go = trunc((ln 4 + 1) x 600).
    testing::TempDir dir;
    testing::write_file(dir.file("m"), "   A  C\nA  5 -3\nC -3  5\n");
    MatrixSlots slots;
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::pairwise, dir.file("m"), "m", 1));
    Parameters params;
    params.debug = 2;
    FullRun r = run_full({"ACCA", "ACCA"}, params, slots);
    EXPECT_NE(r.text.find("go 1431 ge 10\n"), std::string::npos) << r.text;
    // Four matches at 5 each; the identity matrix would give 40.
    EXPECT_NE(r.text.find("Score:      20"), std::string::npos) << r.text;
}

TEST(FullPairwise, UnbuildableMatrixComputesNothing) {
    testing::TempDir dir;
    testing::write_file(dir.file("m"), "   A  C\nA  5 -3\nC -3  5\n");
    MatrixSlots slots;
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::pairwise, dir.file("m"), "m", 1));
    Alignment store = make_store({"ACW", "ACW"});
    // No distance can be 7, so finding it afterwards shows that the refused run wrote nothing
    // here.
    store.distance_matrix(1, 2) = 7.0;
    ScopedCapture cap;
    EXPECT_EQ(full_pairwise_distances(store, Parameters{}, slots, 0, 2, 0, 2, 1), -1);
    EXPECT_EQ(cap.text, "ERROR: residue W not found in user matrix");
    EXPECT_EQ(store.distance_matrix(1, 2), 7.0);
}

TEST(FullPairwise, MatrixTooLargeForTheLengthsIsRefused) {
    // Entries at the 16-bit limit, times 100: a path of 2000 matches would
    // pass the 32-bit range, one of 20 stays far inside it.
    testing::TempDir dir;
    testing::write_file(dir.file("m"), "   A  C\nA 32767 -32768\nC -32768 32767\n");
    MatrixSlots slots;
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::pairwise, dir.file("m"), "m", 1));
    struct Case {
        int length;
        int result;
    };
    // 2000 matches at 3276700 each come to about 6.55e9, past the 32-bit limit of about 2.15e9; 20
    // matches reach only 65534000.
    for (const Case c : {Case{2000, -1}, Case{20, 1}}) {
        std::string a;
        // The comparison indexes the literal as 0 or 1, giving CAACAA..., so both letters of the
        // matrix occur.
        for (int k = 0; k < c.length; ++k) a += "AC"[k % 3 == 0];
        Alignment store = make_store({a, a});
        store.distance_matrix(1, 2) = 7.0;
        ScopedCapture cap;
        EXPECT_EQ(full_pairwise_distances(store, Parameters{}, slots, 0, 2, 0, 2, 1), c.result) << c.length;
        if (c.result < 0) {
            EXPECT_EQ(cap.text, "ERROR: The pairwise matrix scores are too large for sequences of 2000 positions\n");
            EXPECT_EQ(store.distance_matrix(1, 2), 7.0);
        } else {
            // The cell held 7 before the run, so a zero here was written by it and is not a
            // leftover initial value.
            EXPECT_EQ(store.distance_matrix(1, 2), 0.0);
        }
    }
}

TEST(FullPairwise, HugePenaltiesStayWithinTheArithmetic) {
    // Under the sanitizers an overflow here would stop the test.
    Parameters params;
    params.pwgapopen = 1e9;
    params.pwgapext = 1e9;
    // The inserted WWW means that aligning both flanks needs a gap, so the huge penalties bear on
    // the choice of path.
    FullRun r = run_full({"ACDEFGHIKLMNPQRSTVWY", "ACDEFGHWWWIKLMNPQRSTVWY"}, params);
    EXPECT_NE(r.text.find("Sequences (   1:   2) %id:  "), std::string::npos) << r.text;
    EXPECT_GE(r.store.distance_matrix(1, 2), 0.0);
    EXPECT_LE(r.store.distance_matrix(1, 2), 1.0);
}

}  // namespace
}  // namespace veralin
