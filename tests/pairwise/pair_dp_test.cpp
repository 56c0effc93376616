// The full pairwise DP kernel against a plain quadratic-memory local
// alignment with affine gaps, and the path it records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "pairwise/pair_dp.h"
#include "pairwise_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::make_store;
using testing::random_family;

// Suites over the kernels: a kernel the processor lacks is skipped.
class KernelTest : public ::testing::TestWithParam<PairKernel> {
protected:
    void SetUp() override {
        if (!pair_kernel_available(GetParam())) GTEST_SKIP() << "the processor lacks this kernel";
    }
};

// The BLOSUM62 file of data/ as a matrix slot.
MatrixSlot blosum62_slot() {
    auto m = read_matrix_file(testing::source_dir() + "/data/matrices/blosum62", 1);
    EXPECT_TRUE(m);
    MatrixSlot blosum;
    if (!m) return blosum;
    blosum.kind = MatrixKind::file;
    blosum.matrix = std::make_shared<const LoadedMatrix>(*m);
    return blosum;
}

// Two runs of the kernel on one pair agree on every result.
void expect_same_pair(const PairPath& got, const PairPath& want) {
    ASSERT_EQ(got.max_score, want.max_score);
    ASSERT_EQ(got.score, want.score);
    ASSERT_EQ(got.start1, want.start1);
    ASSERT_EQ(got.start2, want.start2);
    ASSERT_EQ(got.end1, want.end1);
    ASSERT_EQ(got.end2, want.end2);
    ASSERT_EQ(std::vector<int>(got.path.begin(), got.path.end()), std::vector<int>(want.path.begin(), want.path.end()));
}

// Test names for suites over every kernel, the scalar one included.
std::string any_kernel_name(const ::testing::TestParamInfo<PairKernel>& info) {
    return info.param == PairKernel::scalar ? "scalar" : info.param == PairKernel::avx2 ? "avx2" : "avx512";
}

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

class PairKernelMatrices : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(PairKernelMatrices, MatchesTheReferenceAndRecordsAConsistentPath) {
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

INSTANTIATE_TEST_SUITE_P(Matrices, PairKernelMatrices,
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

// A negative opening (a run of gaps costs go + k*ge with go < 0) leaves the
// vector passes to the scalar loops, whose horizontal gap values then decay
// by go + ge instead of ge once the cell is taken off their chain: the best
// local score and its end must still be the textbook ones, down to openings
// that make every further gap position pay.
TEST(PairKernel, NegativeOpeningsKeepTheTextbookBestAndEnd) {
    const MatrixSlot blosum = blosum62_slot();
    ASSERT_TRUE(blosum.matrix);
    struct Penalty {
        int go, ge;
    };
    const Penalty penalties[] = {{-5, 10}, {-10, 10}, {-400, 300}, {-30, 10}};
    PairAligner aligner;
    for (const MatrixSlot& slot : {MatrixSlot{}, blosum})
        for (unsigned seed = 1; seed <= 6; ++seed) {
            auto fam = random_family(2, 30 + 9 * static_cast<int>(seed), 40 + seed, 0.5);
            Alignment store = make_store(fam, testing::AMINO);
            ScoreMatrix sm;
            ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
            const auto& a = store.seq_residues[1];
            const auto& b = store.seq_residues[2];
            const int n = store.seq_lengths[1], m = store.seq_lengths[2];
            for (const Penalty& pen : penalties) {
                const Reference ref = local_reference(a, n, b, m, sm, pen.go, pen.ge);
                const PairPath pp = aligner.align(a.data(), n, b.data(), m, sm, pen.go, pen.ge);
                SCOPED_TRACE("seed " + std::to_string(seed) + " go " + std::to_string(pen.go) + " ge " +
                             std::to_string(pen.ge));
                EXPECT_EQ(pp.max_score, ref.best);
                EXPECT_EQ(pp.end1, ref.end1);
                EXPECT_EQ(pp.end2, ref.end2);
            }
        }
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

namespace veralin {
namespace {

// The vector passes must reproduce the scalar kernel exactly: same scores,
// same start and end cells and the same path, for every matrix and penalty
// and for lengths on either side of each segment boundary.
// Each vector kernel is forced in turn; those the processor lacks are skipped.
std::string kernel_name(PairKernel k) { return k == PairKernel::avx2 ? "avx2" : "avx512"; }

class PairKernelVectors : public KernelTest {};

TEST_P(PairKernelVectors, IdenticalToTheScalarKernel) {
    std::vector<MatrixSlot> slots(1);
    for (const char* name : {"blosum62", "pam250"}) {
        auto m = read_matrix_file(testing::source_dir() + "/data/matrices/" + name, 1);
        ASSERT_TRUE(m);
        MatrixSlot slot;
        slot.kind = MatrixKind::file;
        slot.matrix = std::make_shared<const LoadedMatrix>(*m);
        slots.push_back(slot);
    }
    // The last two come near the vector cells' range: large but still in
    // vectors, then so large that the scalar loops take over.
    const int penalties[][2] = {{900, 10}, {1400, 10}, {150, 5}, {4000, 200}, {0, 0}, {300000, 50000}, {5000000, 10}};
    std::mt19937 rng(3);
    PairAligner vector_kernel, scalar_kernel;
    vector_kernel.use_kernel(GetParam());
    scalar_kernel.use_kernel(PairKernel::scalar);
    for (int trial = 0; trial < 150; ++trial) {
        int len = 40 + static_cast<int>(rng() % 260);
        double change = 0.1 + 0.7 * (rng() % 100) / 100.0;
        auto fam = testing::random_family(2, len, 1000 + trial, change);
        // Second sequences of every length from 16 up cut the segments unevenly.
        int cut = 16 + trial % 70;
        if (trial % 3 == 0 && static_cast<int>(fam[1].size()) > cut) fam[1] = fam[1].substr(trial % 7, cut);
        if (trial % 5 == 0) fam[0].insert(fam[0].size() / 2, "----");  // gaps read from a file
        Alignment store = testing::make_store(fam, testing::AMINO);
        const MatrixSlot& slot = slots[trial % slots.size()];
        ScoreMatrix sm;
        ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
        const int* pen = penalties[trial % 7];
        const auto& a = store.seq_residues[1];
        const auto& b = store.seq_residues[2];
        int n = store.seq_lengths[1], m = store.seq_lengths[2];
        for (int swap = 0; swap < 2; ++swap) {
            const auto& x = swap ? b : a;
            const auto& y = swap ? a : b;
            int nx = swap ? m : n, ny = swap ? n : m;
            PairPath v = vector_kernel.align(x.data(), nx, y.data(), ny, sm, pen[0], pen[1]);
            std::vector<int> vpath(v.path.begin(), v.path.end());
            PairPath s = scalar_kernel.align(x.data(), nx, y.data(), ny, sm, pen[0], pen[1]);
            SCOPED_TRACE("trial " + std::to_string(trial) + " swap " + std::to_string(swap));
            ASSERT_EQ(v.max_score, s.max_score);
            ASSERT_EQ(v.end1, s.end1);
            ASSERT_EQ(v.end2, s.end2);
            ASSERT_EQ(v.start1, s.start1);
            ASSERT_EQ(v.start2, s.start2);
            ASSERT_EQ(v.score, s.score);
            ASSERT_EQ(vpath, std::vector<int>(s.path.begin(), s.path.end()));
        }
    }
}

}  // namespace
}  // namespace veralin

namespace veralin {
namespace {

// Each vector half fills the same four rows as the scalar half, boundary
// columns included, for any segment and end costs.
TEST_P(PairKernelVectors, HalvesFillTheSameRows) {
    auto fam = testing::random_family(2, 400, 77, 0.4);
    fam[1].insert(100, "--");
    Alignment store = testing::make_store(fam, testing::AMINO);
    auto m = read_matrix_file(testing::source_dir() + "/data/matrices/blosum62", 1);
    ASSERT_TRUE(m);
    MatrixSlot slot;
    slot.kind = MatrixKind::file;
    slot.matrix = std::make_shared<const LoadedMatrix>(*m);
    ScoreMatrix sm;
    build_score_matrix(slot, store.alphabet, true, 100, sm);
    const ResidueCode* s1 = store.seq_residues[1].data();
    const ResidueCode* s2 = store.seq_residues[2].data();
    const int go = 1200, ge = 10;
    std::mt19937 rng(9);
    StripedWork work;
    ASSERT_TRUE(striped_prepare(work, GetParam(), sm, s1, store.seq_lengths[1], s2, store.seq_lengths[2], go, ge));
    for (int trial = 0; trial < 200; ++trial) {
        int M = 2 + static_cast<int>(rng() % 150), N = 1 + static_cast<int>(rng() % 120);
        int A = static_cast<int>(rng() % (store.seq_lengths[1] - M)), B = static_cast<int>(rng() % (store.seq_lengths[2] - N));
        int midi = M / 2;
        int tb = trial % 2 ? go : 0, te = trial % 3 ? 0 : go;
        std::vector<int> c1(N + 1), d1(N + 1), r1(N + 1), q1(N + 1), c2 = c1, d2 = c1, r2 = c1, q2 = c1;
        scalar_forward_half(sm, s1, s2, A, B, midi, N, tb, go, ge, c1.data(), d1.data());
        scalar_reverse_half(sm, s1, s2, A, B, M, midi, N, te, go, ge, r1.data(), q1.data());
        striped_forward_half(work, sm, s1, s2, A, B, midi, N, tb, go, ge, c2.data(), d2.data());
        striped_reverse_half(work, sm, s1, s2, A, B, M, midi, N, te, go, ge, r2.data(), q2.data());
        SCOPED_TRACE("A " + std::to_string(A) + " B " + std::to_string(B) + " M " + std::to_string(M) + " N " +
                     std::to_string(N));
        ASSERT_EQ(c2, c1);
        ASSERT_EQ(d2, d1);
        ASSERT_EQ(r2, r1);
        ASSERT_EQ(q2, q1);
    }
}

// Lengths on either side of a vector's end (8 and 16 lanes) and of the
// passes' size limits, down to one residue, against each other in both roles;
// and penalties that bring the cells right up to the vector kernels' range
// (accepted) or just past it (handed to the scalar loops).
TEST_P(PairKernelVectors, LengthsAtVectorEndsAndScoresAtTheRangeEdge) {
    const MatrixSlot blosum = blosum62_slot();
    ASSERT_TRUE(blosum.matrix);
    const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 64, 65};
    struct Penalty {
        int go, ge;
    };
    // With sequences of up to 65 residues and BLOSUM62 at scale 100 (at most
    // 1 100) the range check lets go + ge up to about 4e6 through.  A dear
    // extension lifts the 16-lane rows' values furthest from 0 (by up to the
    // rows and columns of a pass times ge).
    const Penalty penalties[] = {{900, 10}, {0, 0}, {3950000, 10}, {4200000, 10}, {0, 3950000}, {0, 4200000}};
    auto fam = testing::random_family(2, 80, 5, 0.3);
    PairAligner vector_kernel, scalar_kernel;
    vector_kernel.use_kernel(GetParam());
    scalar_kernel.use_kernel(PairKernel::scalar);
    for (const MatrixSlot& slot : {MatrixSlot{}, blosum})
        for (int n : lengths)
            for (int len2 : lengths) {
                std::vector<std::string> pair = {fam[0].substr(0, n), fam[1].substr(3, len2)};
                Alignment store = testing::make_store(pair, testing::AMINO);
                ScoreMatrix sm;
                ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
                for (const Penalty& pen : penalties) {
                    const auto& a = store.seq_residues[1];
                    const auto& b = store.seq_residues[2];
                    PairPath v = vector_kernel.align(a.data(), n, b.data(), len2, sm, pen.go, pen.ge);
                    const std::vector<int> vpath(v.path.begin(), v.path.end());
                    const int vmax = v.max_score, vscore = v.score, ve1 = v.end1, ve2 = v.end2, vs1 = v.start1,
                              vs2 = v.start2;
                    PairPath s = scalar_kernel.align(a.data(), n, b.data(), len2, sm, pen.go, pen.ge);
                    SCOPED_TRACE("n " + std::to_string(n) + " m " + std::to_string(len2) + " go " +
                                 std::to_string(pen.go));
                    ASSERT_EQ(vmax, s.max_score);
                    ASSERT_EQ(ve1, s.end1);
                    ASSERT_EQ(ve2, s.end2);
                    ASSERT_EQ(vs1, s.start1);
                    ASSERT_EQ(vs2, s.start2);
                    ASSERT_EQ(vscore, s.score);
                    ASSERT_EQ(vpath, std::vector<int>(s.path.begin(), s.path.end()));
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PairKernelVectors, ::testing::Values(PairKernel::avx2, PairKernel::avx512),
                         [](const ::testing::TestParamInfo<PairKernel>& info) { return kernel_name(info.param); });

}  // namespace
}  // namespace veralin

namespace veralin {
namespace {

// A recursion step may take the rows of its half at the corner from those a
// step above kept instead of computing them: the results must not change,
// for every kernel, for lengths on either side of each vector's end, for
// divergent pairs (whose middle rows often fall inside a gap, which moves
// the steps below by a row), for zero, cheap and dear penalties, and for
// limits on the kept rows that let only the small halves keep theirs.
class PairKernelKeptRows : public KernelTest {};

TEST_P(PairKernelKeptRows, SameResultsAsComputingEveryHalf) {
    const MatrixSlot blosum = blosum62_slot();
    ASSERT_TRUE(blosum.matrix);
    const int lengths[] = {1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200};
    struct Penalty {
        int go, ge;
    };
    const Penalty penalties[] = {{1344, 10}, {0, 0}, {150, 5}, {4000, 200}};
    PairAligner computed;
    computed.use_kernel(GetParam());
    computed.keep_rows(0);
    const std::size_t limits[] = {400, 6000, PairAligner::KEEP_LIMIT};
    std::vector<PairAligner> limited(std::size(limits));
    for (std::size_t x = 0; x < std::size(limits); ++x) {
        limited[x].use_kernel(GetParam());
        limited[x].keep_rows(limits[x]);
    }
    for (double change : {0.15, 0.7}) {
        auto fam = testing::random_family(2, 220, 11, change);
        for (const MatrixSlot& slot : {MatrixSlot{}, blosum})
            for (int n : lengths)
                for (int len2 : lengths) {
                    std::vector<std::string> pair = {fam[0].substr(0, n), fam[1].substr(2, len2)};
                    Alignment store = testing::make_store(pair, testing::AMINO);
                    ScoreMatrix sm;
                    ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
                    const auto& a = store.seq_residues[1];
                    const auto& b = store.seq_residues[2];
                    const int n1 = store.seq_lengths[1], n2 = store.seq_lengths[2];
                    for (const Penalty& pen : penalties) {
                        PairPath c = computed.align(a.data(), n1, b.data(), n2, sm, pen.go, pen.ge);
                        for (std::size_t x = 0; x < std::size(limits); ++x) {
                            PairPath k = limited[x].align(a.data(), n1, b.data(), n2, sm, pen.go, pen.ge);
                            SCOPED_TRACE("change " + std::to_string(change) + " n " + std::to_string(n1) + " m " +
                                         std::to_string(n2) + " go " + std::to_string(pen.go) + " limit " +
                                         std::to_string(limits[x]));
                            ASSERT_NO_FATAL_FAILURE(expect_same_pair(k, c));
                        }
                    }
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PairKernelKeptRows,
                         ::testing::Values(PairKernel::scalar, PairKernel::avx2, PairKernel::avx512),
                         any_kernel_name);

}  // namespace
}  // namespace veralin

namespace veralin {
namespace {

// The vector scan of a middle row picks the crossing the scalar scans pick.
// Values from a handful make ties everywhere: between columns, between the
// two kinds of crossing, and between cells that are and are not vertical
// gap values; the lengths fall on either side of a vector's end.
TEST(PairKernelMidpoint, VectorScanPicksTheScalarCrossing) {
    if (!pair_kernel_available(PairKernel::avx512)) GTEST_SKIP() << "the processor lacks the avx512 kernel";
    std::mt19937 rng(21);
    struct Spread {
        int values;  // each entry from 0..values-1, times 10
        int go;
    };
    const Spread spreads[] = {{2, 0}, {3, 10}, {4, -10}, {50, 30}, {1, 0}};
    for (int N : {0, 1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200})
        for (const Spread& spread : spreads)
            for (int trial = 0; trial < 40; ++trial) {
                std::vector<int> CC(N + 1), DD(N + 1), RR(N + 1), SS(N + 1);
                for (auto* row : {&CC, &DD, &RR, &SS})
                    for (int& x : *row) x = 10 * static_cast<int>(rng() % spread.values) - 1000;
                // Gap values are often the cell values themselves.
                for (int j = 0; j <= N; ++j) {
                    if (rng() % 2) DD[j] = CC[j];
                    if (rng() % 2) SS[j] = RR[j];
                }
                const Midpoint s = scalar_midpoint(CC.data(), DD.data(), RR.data(), SS.data(), N, spread.go);
                const Midpoint v = striped_midpoint(CC.data(), DD.data(), RR.data(), SS.data(), N, spread.go);
                SCOPED_TRACE("N " + std::to_string(N) + " values " + std::to_string(spread.values) + " trial " +
                             std::to_string(trial));
                ASSERT_EQ(v.score, s.score);
                ASSERT_EQ(v.column, s.column);
                ASSERT_EQ(v.type, s.type);
            }
}

}  // namespace
}  // namespace veralin

namespace veralin {
namespace {

// The kernel's shortcuts (small steps run the lean way, the reverse pass
// standing in for the first step's reverse half, rows kept for the steps
// below) each against the kernel with none of them, and all together, for
// every kernel: lengths around the small steps' bounds and each vector's
// end, down to one residue; close and divergent pairs; zero, free-extension,
// cheap and dear penalties (no extension cost keeps the reverse pass plain).
class PairKernelShortcuts : public KernelTest {};

TEST_P(PairKernelShortcuts, SameResultsWithAndWithoutEach) {
    const MatrixSlot blosum = blosum62_slot();
    ASSERT_TRUE(blosum.matrix);
    struct Shortcuts {
        const char* name;
        bool small, pass;
        std::size_t keep;
    };
    const Shortcuts variants[] = {{"small steps", true, false, 0},
                                  {"reverse pass rows", false, true, 0},
                                  {"kept rows", false, false, PairAligner::KEEP_LIMIT},
                                  {"all", true, true, PairAligner::KEEP_LIMIT}};
    PairAligner plain;
    plain.use_kernel(GetParam());
    plain.use_small_steps(false);
    plain.reuse_reverse_pass(false);
    plain.keep_rows(0);
    std::vector<PairAligner> aligners(std::size(variants));
    for (std::size_t v = 0; v < std::size(variants); ++v) {
        aligners[v].use_kernel(GetParam());
        aligners[v].use_small_steps(variants[v].small);
        aligners[v].reuse_reverse_pass(variants[v].pass);
        aligners[v].keep_rows(variants[v].keep);
    }
    // Around where steps stop being small: 8 x 24 is, 8 x 25 and 9 x 24 are not.
    ASSERT_TRUE(PairAligner::is_small_step(8, 24));
    ASSERT_FALSE(PairAligner::is_small_step(8, 25) || PairAligner::is_small_step(9, 24));
    const int lengths[] = {1, 2, 3, 4, 5, 8, 9, 12, 13, 16, 17, 24, 25, 32, 33, 48, 65, 130};
    struct Penalty {
        int go, ge;
    };
    const Penalty penalties[] = {{1344, 10}, {0, 0}, {900, 0}, {0, 10}, {150, 5}, {4000, 200}};
    for (double change : {0.15, 0.7}) {
        auto fam = testing::random_family(2, 160, 23, change);
        for (const MatrixSlot& slot : {MatrixSlot{}, blosum})
            for (int n : lengths)
                for (int len2 : lengths) {
                    std::vector<std::string> pair = {fam[0].substr(0, n), fam[1].substr(1, len2)};
                    Alignment store = testing::make_store(pair, testing::AMINO);
                    ScoreMatrix sm;
                    ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
                    const auto& a = store.seq_residues[1];
                    const auto& b = store.seq_residues[2];
                    const int n1 = store.seq_lengths[1], n2 = store.seq_lengths[2];
                    for (const Penalty& pen : penalties) {
                        const PairPath p = plain.align(a.data(), n1, b.data(), n2, sm, pen.go, pen.ge);
                        for (std::size_t v = 0; v < std::size(variants); ++v) {
                            const PairPath k = aligners[v].align(a.data(), n1, b.data(), n2, sm, pen.go, pen.ge);
                            SCOPED_TRACE(std::string(variants[v].name) + ": change " + std::to_string(change) +
                                         " n " + std::to_string(n1) + " m " + std::to_string(n2) + " go " +
                                         std::to_string(pen.go) + " ge " + std::to_string(pen.ge));
                            ASSERT_NO_FATAL_FAILURE(expect_same_pair(k, p));
                        }
                    }
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PairKernelShortcuts,
                         ::testing::Values(PairKernel::scalar, PairKernel::avx2, PairKernel::avx512),
                         any_kernel_name);

}  // namespace
}  // namespace veralin

namespace veralin {
namespace {

// The local ends of a batch of pairs sharing their first sequence are those
// of each pair aligned alone, and the paths from them the same: lanes whose
// second sequences end before, at and after a vector's width, a lane of one
// residue, lanes without a positive cell (their letters unlike the first
// sequence's), identical sequences (ties everywhere), gaps from a file and
// from an alignment, full and partial batches, zero and free-extension
// penalties.
TEST(PairLocalBatch, SameEndsAndPathsAsEachPairAlone) {
    if (!local_batch_available()) GTEST_SKIP() << "the processor lacks the avx512 kernel";
    const MatrixSlot blosum = blosum62_slot();
    ASSERT_TRUE(blosum.matrix);
    struct Penalty {
        int go, ge;
    };
    const Penalty penalties[] = {{1344, 10}, {0, 0}, {900, 0}, {0, 10}, {150, 5}};
    const int firsts[] = {1, 2, 16, 17, 40, 100};
    const int seconds[] = {1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 100, 40, 40, 3, 16, 20};
    auto fam = testing::random_family(17, 100, 57, 0.5);
    fam.push_back(fam[0]);               // identical to the first
    fam.push_back(std::string(30, 'W'));  // no positive cell against a first sequence without W
    fam[2].insert(1, "--");               // gaps read from a file
    fam[4].insert(10, "-_");
    PairAligner alone, batched;
    alone.use_kernel(PairKernel::scalar);
    for (const MatrixSlot& slot : {MatrixSlot{}, blosum})
        for (int n : firsts)
            for (int count : {1, 11, 16})
                for (const Penalty& pen : penalties) {
                    std::vector<std::string> seqs = {fam[0].substr(0, n)};
                    std::replace(seqs[0].begin(), seqs[0].end(), 'W', 'A');
                    for (int k = 0; k < count; ++k) {
                        const std::string& s = k == 5 ? fam[17] : k == 9 ? fam[18] : fam[1 + k];
                        seqs.push_back(s.substr(0, std::min<std::size_t>(s.size(), seconds[k])));
                    }
                    seqs[1 + std::min(count - 1, 5)] = seqs[0];
                    Alignment store = testing::make_store(seqs, testing::AMINO);
                    ScoreMatrix sm;
                    ASSERT_GT(build_score_matrix(slot, store.alphabet, true, 100, sm).size, 0);
                    const ResidueCode* s2[LOCAL_BATCH];
                    int m[LOCAL_BATCH], go[LOCAL_BATCH];
                    for (int k = 0; k < count; ++k) {
                        s2[k] = store.seq_residues[k + 2].data();
                        m[k] = store.seq_lengths[k + 2];
                        go[k] = pen.go + 7 * k;  // an opening of its own per lane
                    }
                    const ResidueCode* s1 = store.seq_residues[1].data();
                    const int n1 = store.seq_lengths[1];
                    LocalEnds ends[LOCAL_BATCH];
                    ASSERT_TRUE(batched.local_ends(s1, n1, s2, m, sm, go, pen.ge, count, ends));
                    for (int k = 0; k < count; ++k) {
                        SCOPED_TRACE("n " + std::to_string(n1) + " m " + std::to_string(m[k]) + " lane " +
                                     std::to_string(k) + " of " + std::to_string(count) + " go " +
                                     std::to_string(go[k]) + " ge " + std::to_string(pen.ge));
                        const PairPath want = alone.align(s1, n1, s2[k], m[k], sm, go[k], pen.ge);
                        const LocalEnds found{want.max_score, want.end1, want.end2, want.start1, want.start2};
                        ASSERT_EQ(ends[k].max_score, want.max_score);
                        if (want.start1 > 0) {
                            ASSERT_EQ(ends[k], found);
                        } else {
                            ASSERT_EQ(ends[k].start1, 0);
                            ASSERT_EQ(ends[k].start2, 0);
                        }
                        const PairPath got = batched.align(s1, n1, s2[k], m[k], sm, go[k], pen.ge, &ends[k]);
                        ASSERT_NO_FATAL_FAILURE(expect_same_pair(got, want));
                    }
                }
}

// Random batches: lanes of unrelated lengths and divergences, whose ends lie
// far apart, so that most lanes' reverse passes start inside the cells other
// lanes still need; their ends and paths are those of each pair alone.
TEST(PairLocalBatch, RandomBatchesMatchEachPairAlone) {
    if (!local_batch_available()) GTEST_SKIP() << "the processor lacks the avx512 kernel";
    const MatrixSlot blosum = blosum62_slot();
    ASSERT_TRUE(blosum.matrix);
    const int penalties[][2] = {{0, 0}, {0, 10}, {300, 0}, {150, 5}, {1344, 10}};
    std::mt19937 rng(21);
    PairAligner alone, batched;
    alone.use_kernel(PairKernel::scalar);
    for (int trial = 0; trial < 120; ++trial) {
        const int count = 1 + static_cast<int>(rng() % LOCAL_BATCH);
        auto fam = testing::random_family(count + 1, 90, 500 + trial, 0.2 + 0.1 * (trial % 8));
        for (auto& seq : fam) seq = seq.substr(rng() % 10, 1 + rng() % 80);
        Alignment store = testing::make_store(fam, testing::AMINO);
        ScoreMatrix sm;
        ASSERT_GT(build_score_matrix(trial % 2 ? blosum : MatrixSlot{}, store.alphabet, true, 100, sm).size, 0);
        const int* pen = penalties[trial % 5];
        const ResidueCode* s2[LOCAL_BATCH];
        int m[LOCAL_BATCH], go[LOCAL_BATCH];
        for (int k = 0; k < count; ++k) {
            s2[k] = store.seq_residues[k + 2].data();
            m[k] = store.seq_lengths[k + 2];
            go[k] = pen[0];
        }
        const ResidueCode* s1 = store.seq_residues[1].data();
        const int n = store.seq_lengths[1];
        LocalEnds ends[LOCAL_BATCH];
        ASSERT_TRUE(batched.local_ends(s1, n, s2, m, sm, go, pen[1], count, ends));
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " lane " + std::to_string(k));
            const PairPath want = alone.align(s1, n, s2[k], m[k], sm, go[k], pen[1]);
            ASSERT_EQ(ends[k].max_score, want.max_score);
            if (want.start1 > 0) {
                ASSERT_EQ(ends[k], (LocalEnds{want.max_score, want.end1, want.end2, want.start1, want.start2}));
            }
            const PairPath got = batched.align(s1, n, s2[k], m[k], sm, go[k], pen[1], &ends[k]);
            ASSERT_NO_FATAL_FAILURE(expect_same_pair(got, want));
        }
    }
}

// Batches the lanes cannot hold are refused, leaving each pair to align
// alone: negative penalties, values that could leave the cells' range, no
// lanes or too many, and kernels other than the 16-lane one.
TEST(PairLocalBatch, RefusesWhatTheLanesCannotHold) {
    if (!local_batch_available()) GTEST_SKIP() << "the processor lacks the avx512 kernel";
    auto fam = testing::random_family(3, 50, 5, 0.3);
    Alignment store = testing::make_store(fam, testing::AMINO);
    ScoreMatrix sm;
    ASSERT_GT(build_score_matrix(MatrixSlot{}, store.alphabet, true, 100, sm).size, 0);
    const ResidueCode* s1 = store.seq_residues[1].data();
    const ResidueCode* s2[LOCAL_BATCH + 1];
    int m[LOCAL_BATCH + 1];
    for (int k = 0; k <= LOCAL_BATCH; ++k) {
        s2[k] = store.seq_residues[2 + k % 2].data();
        m[k] = store.seq_lengths[2 + k % 2];
    }
    struct Case {
        const char* name;
        int go, ge, count;
        PairKernel kernel;
    };
    const Case cases[] = {{"negative opening", -5, 10, 2, PairKernel::best},
                          {"negative extension", 100, -1, 2, PairKernel::best},
                          {"huge opening", 50000000, 10, 2, PairKernel::best},
                          {"huge extension", 100, 10000000, 2, PairKernel::best},
                          {"no lanes", 100, 10, 0, PairKernel::best},
                          {"too many lanes", 100, 10, LOCAL_BATCH + 1, PairKernel::best},
                          {"scalar kernel", 100, 10, 2, PairKernel::scalar},
                          {"avx2 kernel", 100, 10, 2, PairKernel::avx2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairAligner aligner;
        aligner.use_kernel(c.kernel);
        int go[LOCAL_BATCH + 1];
        std::fill(std::begin(go), std::end(go), c.go);
        LocalEnds ends[LOCAL_BATCH + 1];
        EXPECT_FALSE(aligner.local_ends(s1, store.seq_lengths[1], s2, m, sm, go, c.ge, c.count, ends));
    }
    PairAligner aligner;
    int go[LOCAL_BATCH] = {100, 100};
    LocalEnds ends[LOCAL_BATCH];
    EXPECT_TRUE(aligner.local_ends(s1, store.seq_lengths[1], s2, m, sm, go, 10, 2, ends));
}

}  // namespace
}  // namespace veralin
