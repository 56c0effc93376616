// Local passes of sixteen pairs at once: see pair_dp_batch.h.
//
// Lane k holds pair k.  The rows (the first sequence) are the same for every
// lane, so the matrix row of the current residue sits in two registers and
// one permute by the sixteen second sequences' codes of a column gives the
// column's scores.  Columns past a lane's sequence hold padding: their cells
// never reach the lane's real ones (a cell reads only cells above and to its
// left) and they are left out of its best cell.  The reverse pass runs over
// the rows and columns of the farthest end; a lane's cells beyond its own
// end are held at the values the scalar pass starts from.
//
// Contents: the bound on the cells; the forward pass; the reverse pass;
// local_ends_batch.
#include "pairwise/pair_dp_batch.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERALIN_LOCAL_BATCH 1
#endif

namespace veralin {

namespace {

// Whether every cell of a pass over n x m cells stays well inside the 32-bit
// range (as the striped passes bound theirs): cells lie between the scores
// along a diagonal and the gap costs along the edges.
[[maybe_unused]] bool batch_fits(long long magnitude, int n, int m, int go, int ge) {
    const long long bound = magnitude * (std::min(n, m) + 1) +
                            (static_cast<long long>(go) + ge) * (static_cast<long long>(n) + m + 4) +
                            std::max(go, 1);
    return go >= 0 && ge >= 0 && bound < (1LL << 29);
}

}  // namespace

#ifdef VERALIN_LOCAL_BATCH

#define VERALIN_BATCH __attribute__((target("avx512f,avx512bw,avx512vl,avx2")))
#define VERALIN_BATCH_INLINE __attribute__((target("avx512f,avx512bw,avx512vl,avx2"), always_inline)) inline

namespace {

constexpr int W = LOCAL_BATCH;
constexpr int DONE = 1 << 30;  // above every cell: a lane whose start is found
constexpr __mmask16 ALL = 0xFFFF;

// All-lanes masked forms: the plain ones leave an unused source undefined.
VERALIN_BATCH_INLINE __m512i max16(__m512i a, __m512i b) { return _mm512_mask_max_epi32(a, ALL, a, b); }
VERALIN_BATCH_INLINE __m512i load16(const int* p) { return _mm512_loadu_si512(p); }
VERALIN_BATCH_INLINE void store16(int* p, __m512i v) { _mm512_storeu_si512(p, v); }

inline __mmask16 first_lanes(int count) {
    return count >= W ? ALL : static_cast<__mmask16>((1u << count) - 1);
}

// The matrix row of a residue in two registers (codes 0..31).
struct ScoreRow {
    __m512i lo, hi;
};
VERALIN_BATCH_INLINE ScoreRow score_row(const int* row, int dim) {
    return {_mm512_maskz_loadu_epi32(first_lanes(std::min(dim, W)), row),
            _mm512_maskz_loadu_epi32(first_lanes(std::max(dim - W, 0)), row + W)};
}
VERALIN_BATCH_INLINE __m512i scores(ScoreRow r, const int* codes) {
    return _mm512_permutex2var_epi32(r.lo, load16(codes), r.hi);
}

// Per lane: go + ge and the decay of the horizontal gap value, min(ge, go + ge).
struct Penalties {
    __m512i ge, goe, fe;
};

// The scalar forward pass per lane: the best cell, the first row by row
// holding it (a strict comparison cell by cell in row order).
VERALIN_BATCH void forward16(LocalBatchWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n, int M,
                             __m512i vm, __m512i vgo, const Penalties& pen, __m512i& best, __m512i& end1,
                             __m512i& end2) {
    int* H = w.H.data();
    int* D = w.D.data();
    const int* cols = w.columns.data();
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
    const __m512i dstart = _mm512_sub_epi32(zero, vgo);
    for (int j = 0; j <= M; ++j) {
        store16(H + j * W, zero);
        store16(D + j * W, dstart);
    }
    const __m512i fstart = _mm512_sub_epi32(zero, pen.goe);
    best = end1 = end2 = zero;
    for (int i = 1; i <= n; ++i) {
        const ScoreRow row = score_row(matrix.row(s1[i]), matrix.dim());
        const __m512i vi = _mm512_set1_epi32(i);
        __m512i p = zero, f = fstart, vj = zero;
        for (int j = 1; j <= M; ++j) {
            vj = _mm512_add_epi32(vj, one);
            const __m512i hp = load16(H + j * W);
            const __m512i d = max16(_mm512_sub_epi32(load16(D + j * W), pen.ge), _mm512_sub_epi32(hp, pen.goe));
            store16(D + j * W, d);
            const __m512i g = max16(_mm512_add_epi32(p, scores(row, cols + j * W)), max16(d, zero));
            const __m512i h = max16(g, f);
            f = max16(_mm512_sub_epi32(f, pen.fe), _mm512_sub_epi32(g, pen.goe));
            p = hp;
            store16(H + j * W, h);
            const __mmask16 real = _mm512_cmpge_epi32_mask(vm, vj);
            const __mmask16 better = _mm512_mask_cmpgt_epi32_mask(real, h, best);
            best = _mm512_mask_mov_epi32(best, better, h);
            end1 = _mm512_mask_mov_epi32(end1, better, vi);
            end2 = _mm512_mask_mov_epi32(end2, better, vj);
        }
    }
}

// The scalar reverse pass per lane, from its end (e1, e2) back until its
// best score is met again.  Rows and columns run from the farthest end; a
// lane's cells past its own end are held at -1 (the values its pass starts
// from) with the horizontal gap value at its start, and the diagonal into
// its end cell is 0.  A cell reaching the best score counts as DONE, above
// every later cell, which stops the lane there.  Lanes holding DONE in
// `cost` from the start take no part.
VERALIN_BATCH void reverse16(LocalBatchWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int I, int J,
                             __m512i e1, __m512i e2, __m512i target, __m512i cost, const Penalties& pen,
                             __m512i& start1, __m512i& start2) {
    int* H = w.H.data();
    int* D = w.D.data();
    const int* cols = w.columns.data();
    const __m512i zero = _mm512_setzero_si512(), minus1 = _mm512_set1_epi32(-1), one = _mm512_set1_epi32(1);
    const __m512i done = _mm512_set1_epi32(DONE);
    for (int j = 1; j <= J + 1; ++j) {
        store16(H + j * W, minus1);
        store16(D + j * W, minus1);
    }
    const __m512i fstart = max16(_mm512_sub_epi32(minus1, pen.ge), _mm512_sub_epi32(minus1, pen.goe));
    start1 = start2 = zero;
    for (int i = I; i >= 1; --i) {
        if (_mm512_cmpneq_epi32_mask(cost, done) == 0) break;
        const ScoreRow row = score_row(matrix.row(s1[i]), matrix.dim());
        const __m512i vi = _mm512_set1_epi32(i);
        const __mmask16 in_row = _mm512_cmpge_epi32_mask(e1, vi);
        const __mmask16 end_row = _mm512_cmpeq_epi32_mask(e1, vi);
        __m512i p = minus1, f = fstart, vj = _mm512_set1_epi32(J + 1);
        for (int j = J; j >= 1; --j) {
            vj = _mm512_sub_epi32(vj, one);
            const __m512i hp = load16(H + j * W);
            const __m512i d = max16(_mm512_sub_epi32(load16(D + j * W), pen.ge), _mm512_sub_epi32(hp, pen.goe));
            const __mmask16 inside = in_row & _mm512_cmpge_epi32_mask(e2, vj);
            const __mmask16 corner = end_row & _mm512_cmpeq_epi32_mask(e2, vj);
            const __m512i diag = _mm512_mask_mov_epi32(p, corner, zero);
            const __m512i g = max16(_mm512_add_epi32(diag, scores(row, cols + j * W)), d);
            const __m512i h = max16(g, f);
            f = _mm512_mask_mov_epi32(fstart, inside,
                                      max16(_mm512_sub_epi32(f, pen.fe), _mm512_sub_epi32(g, pen.goe)));
            p = hp;
            store16(H + j * W, _mm512_mask_mov_epi32(minus1, inside, h));
            store16(D + j * W, _mm512_mask_mov_epi32(minus1, inside, d));
            const __m512i reached = _mm512_mask_mov_epi32(h, _mm512_cmpge_epi32_mask(h, target), done);
            const __mmask16 moved = _mm512_mask_cmpgt_epi32_mask(inside, reached, cost);
            cost = _mm512_mask_mov_epi32(cost, moved, reached);
            start1 = _mm512_mask_mov_epi32(start1, moved, vi);
            start2 = _mm512_mask_mov_epi32(start2, moved, vj);
        }
    }
}

VERALIN_BATCH void batch16(LocalBatchWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                           const ResidueCode* const* s2, const int* m, const int* go, int ge, int count,
                           LocalEnds* out) {
    int lm[W] = {}, lgo[W] = {};
    int M = 0;
    for (int k = 0; k < count; ++k) {
        lm[k] = m[k];
        lgo[k] = go[k];
        M = std::max(M, m[k]);
    }
    const std::size_t size = static_cast<std::size_t>(M + 2) * W;
    if (w.columns.size() < size) {
        w.columns.resize(size);
        w.H.resize(size);
        w.D.resize(size);
    }
    // Padding takes the matrix's last code.
    const int spare = matrix.dim() - 1;
    int* cols = w.columns.data();
    for (int k = 0; k < W; ++k) {
        const ResidueCode* s = k < count ? s2[k] : nullptr;
        for (int j = 1; j <= M; ++j) cols[j * W + k] = j <= lm[k] ? s[j] : spare;
    }
    const __m512i vm = _mm512_loadu_si512(lm), vgo = _mm512_loadu_si512(lgo), vge = _mm512_set1_epi32(ge);
    const __m512i vgoe = _mm512_add_epi32(vgo, vge);
    const Penalties pen{vge, vgoe, _mm512_mask_min_epi32(vge, ALL, vge, vgoe)};
    __m512i best, e1, e2;
    forward16(w, matrix, s1, n, M, vm, vgo, pen, best, e1, e2);
    int lbest[W], le1[W], le2[W];
    _mm512_storeu_si512(lbest, best);
    _mm512_storeu_si512(le1, e1);
    _mm512_storeu_si512(le2, e2);
    // Lanes without a local alignment (and unused ones) take no part in the
    // reverse pass.
    int I = 0, J = 0, lcost[W];
    for (int k = 0; k < W; ++k) {
        const bool runs = k < count && lbest[k] > 0;
        lcost[k] = runs ? 0 : DONE;
        if (runs) {
            I = std::max(I, le1[k]);
            J = std::max(J, le2[k]);
        }
    }
    __m512i b1 = _mm512_setzero_si512(), b2 = b1;
    if (I > 0) reverse16(w, matrix, s1, I, J, e1, e2, best, _mm512_loadu_si512(lcost), pen, b1, b2);
    int lb1[W], lb2[W];
    _mm512_storeu_si512(lb1, b1);
    _mm512_storeu_si512(lb2, b2);
    for (int k = 0; k < count; ++k) {
        out[k].max_score = lbest[k];
        out[k].end1 = le1[k];
        out[k].end2 = le2[k];
        const bool runs = lbest[k] > 0;
        out[k].start1 = runs ? lb1[k] : 0;
        out[k].start2 = runs ? lb2[k] : 0;
    }
}

}  // namespace

bool local_batch_available() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
}

bool local_ends_batch(LocalBatchWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                      const ResidueCode* const* s2, const int* m, const int* go, int ge, int count, LocalEnds* out) {
    const int dim = matrix.dim();
    if (count < 1 || count > W || n < 1 || dim > 32 || !local_batch_available()) return false;
    long long magnitude = 0;
    for (int a = 0; a < dim; ++a) {
        const int* row = matrix.row(a);
        for (int b = 0; b < dim; ++b) magnitude = std::max(magnitude, std::llabs(row[b]));
    }
    for (int k = 0; k < count; ++k)
        if (m[k] < 1 || !batch_fits(magnitude, n, m[k], go[k], ge)) return false;
    batch16(w, matrix, s1, n, s2, m, go, ge, count, out);
    return true;
}

#else

bool local_batch_available() { return false; }

bool local_ends_batch(LocalBatchWork&, const ScoreMatrix&, const ResidueCode*, int, const ResidueCode* const*,
                      const int*, const int*, int, int, LocalEnds*) {
    return false;
}

#endif

}  // namespace veralin
