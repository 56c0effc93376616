// The full pairwise DP kernel against a plain quadratic-memory local
// alignment with affine gaps, and the path it records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "pairwise/pair_dp.h"
#include "pairwise_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::make_store;
using testing::random_family;

struct Reference {
    int best = 0, end1 = 0, end2 = 0;
};

// Textbook local alignment with affine gaps (a gap of k costs go + k*ge);
// the end is the first cell, row by row, holding the best score.
Reference local_reference(const std::vector<ResidueCode>& a, int n, const std::vector<ResidueCode>& b, int m,
                          const ScoreMatrix& sm, int go, int ge) {
    const int NEG = INT_MIN / 4;
    std::vector<std::vector<int>> H(n + 1, std::vector<int>(m + 1, 0)), E = H, F = H;
    for (auto& row : E) std::fill(row.begin(), row.end(), NEG);
    for (auto& row : F) std::fill(row.begin(), row.end(), NEG);
    Reference r;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            E[i][j] = std::max(E[i][j - 1] - ge, H[i][j - 1] - go - ge);
            F[i][j] = std::max(F[i - 1][j] - ge, H[i - 1][j] - go - ge);
            H[i][j] = std::max({0, H[i - 1][j - 1] + sm(a[i], b[j]), E[i][j], F[i][j]});
            if (H[i][j] > r.best) r = {H[i][j], i, j};
        }
    return r;
}

// Scores a path from (start1, start2): aligned pairs from the matrix, each run
// of gaps on one side go + k*ge.  Also returns the positions it consumed.
int rescore(const PairPath& pp, const std::vector<ResidueCode>& a, const std::vector<ResidueCode>& b,
            const ScoreMatrix& sm, int go, int ge, int& used1, int& used2) {
    int i = pp.start1, j = pp.start2, total = 0, prev_sign = 0;
    used1 = used2 = 0;
    for (int e : pp.path) {
        int sign = e > 0 ? 1 : (e < 0 ? -1 : 0);
        if (e == 0) {
            total += sm(a[i++], b[j++]);
            ++used1;
            ++used2;
        } else {
            int k = e > 0 ? e : -e;
            total -= (sign == prev_sign ? 0 : go) + k * ge;
            if (e > 0) {
                j += k;
                used2 += k;
            } else {
                i += k;
                used1 += k;
            }
        }
        prev_sign = sign;
    }
    return total;
}

struct MatrixCase {
    const char* name;
    const char* matrix;  // "" for the identity matrix
    int go, ge;
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

class PairKernel : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(PairKernel, MatchesTheReferenceAndRecordsAConsistentPath) {
    const MatrixCase& c = GetParam();
    MatrixSlot slot;
    if (*c.matrix) {
        auto m = read_matrix_file(testing::source_dir() + "/data/matrices/" + c.matrix, 1);
        ASSERT_TRUE(m);
        slot.kind = MatrixKind::file;
        slot.matrix = std::make_shared<const LoadedMatrix>(*m);
    }
    PairAligner aligner;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Divergent pairs of various lengths, including very unequal ones.
        auto fam = random_family(2, 20 + 7 * static_cast<int>(seed), seed, 0.6);
        if (seed % 4 == 0) fam[1] = fam[1].substr(0, fam[1].size() / 3);
        Alignment store = make_store(fam, testing::AMINO);
        ScoreMatrix sm;
        ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
        const auto& a = store.seq_residues[1];
        const auto& b = store.seq_residues[2];
        int n = store.seq_lengths[1], m = store.seq_lengths[2];
        Reference ref = local_reference(a, n, b, m, sm, c.go, c.ge);
        PairPath pp = aligner.align(a.data(), n, b.data(), m, sm, c.go, c.ge);
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(pp.max_score, ref.best);
        EXPECT_EQ(pp.end1, ref.end1);
        EXPECT_EQ(pp.end2, ref.end2);
        // The global alignment between start and end scores the local best.
        EXPECT_EQ(pp.score, ref.best);
        int used1 = 0, used2 = 0;
        EXPECT_EQ(rescore(pp, a, b, sm, c.go, c.ge, used1, used2), pp.score);
        EXPECT_EQ(used1, pp.end1 - pp.start1 + 1);
        EXPECT_EQ(used2, pp.end2 - pp.start2 + 1);
        EXPECT_EQ(pp.path_pointer(), static_cast<int>(pp.path.size()) + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, PairKernel,
                         ::testing::Values(MatrixCase{"identity", "", 900, 10},
                                           MatrixCase{"blosum62", "blosum62", 1400, 10},
                                           MatrixCase{"pam250_cheap_gaps", "pam250", 150, 5},
                                           MatrixCase{"blosum45_dear_gaps", "blosum45", 4000, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairKernel, OneInsertedBlockIsOnePathEntry) {
    std::string s1 = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY";
    std::string s2 = s1.substr(0, 20) + "WWW" + s1.substr(20);
    Alignment store = make_store({s1, s2});
    ScoreMatrix sm;
    build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, sm);
    PairAligner aligner;
    PairPath pp = aligner.align(store.seq_residues[1].data(), 40, store.seq_residues[2].data(), 43, sm, 937, 10);
    std::vector<int> expected(40, 0);
    expected.insert(expected.begin() + 20, 3);
    EXPECT_EQ(std::vector<int>(pp.path.begin(), pp.path.end()), expected);
    EXPECT_EQ(pp.score, 40 * 1000 - 937 - 3 * 10);
}

TEST(PairKernel, NoPositiveCellMeansNoAlignment) {
    Alignment store = make_store({"AAAA", "CCCC"});
    ScoreMatrix sm;
    build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, sm);
    PairAligner aligner;
    PairPath pp = aligner.align(store.seq_residues[1].data(), 4, store.seq_residues[2].data(), 4, sm, 900, 10);
    EXPECT_EQ(pp.max_score, 0);
    EXPECT_EQ(pp.score, 0);
    EXPECT_TRUE(pp.path.empty());
    EXPECT_EQ(pp.path_pointer(), 1);
}

}  // namespace
}  // namespace veralin
