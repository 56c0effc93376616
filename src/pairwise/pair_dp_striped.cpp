// Vector row passes of the full pairwise DP kernel: see pair_dp_striped.h.
//
// Layout: the N columns of a pass, numbered k = 1..N in the order the scalar
// loop visits them, are cut into S = ceil(N / 8) segments; lane l of segment
// s holds column k = l*S + s + 1.  Within a lane consecutive segments are
// consecutive columns, so a row is one sweep over the segments; the
// horizontal gap value that flows from the end of each lane into the start of
// the next is folded in by a second sweep (row_step).  Columns past N are
// padding and never reach real ones.
//
// Contents: profile filling; vector helpers; one row; the four passes.
#include "pairwise/pair_dp_striped.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERALIN_STRIPED 1
#endif

namespace veralin {

namespace {

constexpr int L = STRIPED_LANES;
constexpr int NEG = -(1 << 30);  // below any cell value a pass may reach

// Whether every value of a pass over `rows` x `N` cells stays well inside
// (NEG, -NEG) so that NEG and its decay never meet a real value: cells are
// bounded by the scores used along a diagonal plus gap costs along the edges.
bool fits(long long magnitude, int rows, int N, int go, int ge, int boundary) {
    long long bound = magnitude * (std::min(rows, N) + 1) +
                      (static_cast<long long>(go) + ge) * (static_cast<long long>(rows) + N + 4) + boundary;
    return go >= 0 && ge >= 0 && boundary >= 0 && bound < (1LL << 29);
}

// Fills w.profile over the columns k = 1..N at second-sequence positions
// first + dir*(k-1) for every code among s1[row_lo..row_hi], each in the slot
// w.slot[code], and sizes the rows.  Returns the largest magnitude filled.
long long fill_profile(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s2, int first, int dir, int N,
                       int S, const ResidueCode* s1, int row_lo, int row_hi) {
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    if (w.H.size() < per_code) {
        w.H.resize(per_code);
        w.D.resize(per_code);
        w.F.resize(per_code);
        w.columns.resize(per_code);
    }
    if (w.slot.size() < static_cast<std::size_t>(matrix.dim())) w.slot.assign(matrix.dim(), -1);
    for (int code : w.used) w.slot[code] = -1;
    w.used.clear();
    for (int p = row_lo; p <= row_hi; ++p)
        if (w.slot[s1[p]] < 0) {
            w.slot[s1[p]] = static_cast<int>(w.used.size());
            w.used.push_back(s1[p]);
        }
    if (w.profile.size() < w.used.size() * per_code) w.profile.resize(w.used.size() * per_code);
    // The second sequence's code in every striped place; padding takes the
    // matrix's spare last code, whose entries are all 0.
    int* columns = w.columns.data();
    const int spare = matrix.dim() - 1;
    for (int c = 0, k = 1; c < L; ++c)
        for (int seg = 0; seg < S; ++seg, ++k) columns[seg * L + c] = k <= N ? s2[first + dir * (k - 1)] : spare;
    for (std::size_t u = 0; u < w.used.size(); ++u) {
        const int* row = matrix.row(w.used[u]);
        int* out = w.profile.data() + u * per_code;
        for (std::size_t x = 0; x < per_code; ++x) out[x] = row[columns[x]];
    }
    // The largest magnitude among the pairs of row codes and column codes.
    if (w.seen.size() < static_cast<std::size_t>(matrix.dim())) w.seen.assign(matrix.dim(), 0);
    std::vector<int>& column_codes = w.column_codes;
    column_codes.clear();
    for (std::size_t x = 0; x < per_code; ++x)
        if (!w.seen[columns[x]]) {
            w.seen[columns[x]] = 1;
            column_codes.push_back(columns[x]);
        }
    long long magnitude = 0;
    for (int a : w.used) {
        const int* row = matrix.row(a);
        for (int b : column_codes) magnitude = std::max(magnitude, std::llabs(row[b]));
    }
    for (int b : column_codes) w.seen[b] = 0;
    return magnitude;
}

// This row's residue in striped order.
inline const int* profile_row(const StripedWork& w, int code, std::size_t per_code) {
    return w.profile.data() + static_cast<std::size_t>(w.slot[code]) * per_code;
}

// The cell of column k in a striped row.
inline int& cell(std::vector<int>& row, int S, int k) { return row[((k - 1) % S) * L + (k - 1) / S]; }

}  // namespace

#ifdef VERALIN_STRIPED

#define VERALIN_AVX2 __attribute__((target("avx2")))
#define VERALIN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

VERALIN_AVX2_INLINE __m256i load(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VERALIN_AVX2_INLINE void store(int* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Lanes moved up by one; lane 0 gets x.
VERALIN_AVX2_INLINE __m256i shift_in(__m256i v, int x) {
    const __m256i up = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, up), _mm256_set1_epi32(x), 1);
}

VERALIN_AVX2_INLINE int horizontal_max(__m256i v) {
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

VERALIN_AVX2_INLINE int horizontal_min(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

// Column index (k - 1) of every lane of segment 0.
VERALIN_AVX2_INLINE __m256i lane_columns(int S) {
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(S));
}

// Largest cell of the row's real columns.
VERALIN_AVX2_INLINE int row_max(const int* H, int S, int N) {
    const __m256i limit = _mm256_set1_epi32(N), one = _mm256_set1_epi32(1), neg = _mm256_set1_epi32(NEG);
    __m256i col = lane_columns(S), best = neg;
    for (int s = 0; s < S; ++s) {
        __m256i real = _mm256_cmpgt_epi32(limit, col);
        best = _mm256_max_epi32(best, _mm256_blendv_epi8(neg, load(H + s * L), real));
        col = _mm256_add_epi32(col, one);
    }
    return horizontal_max(best);
}

// The first real column k whose cell is at least `value` (exactly `value`
// when `exact`); N + 1 when there is none.
VERALIN_AVX2_INLINE int first_column(const int* H, int S, int N, int value, bool exact) {
    const __m256i limit = _mm256_set1_epi32(N), one = _mm256_set1_epi32(1), v = _mm256_set1_epi32(value),
                  v1 = _mm256_set1_epi32(value - 1), none = _mm256_set1_epi32(N);
    __m256i col = lane_columns(S), first = none;
    for (int s = 0; s < S; ++s) {
        __m256i h = load(H + s * L);
        __m256i hit = exact ? _mm256_cmpeq_epi32(h, v) : _mm256_cmpgt_epi32(h, v1);
        hit = _mm256_and_si256(hit, _mm256_cmpgt_epi32(limit, col));
        first = _mm256_min_epi32(first, _mm256_blendv_epi8(none, col, hit));
        col = _mm256_add_epi32(col, one);
    }
    return horizontal_min(first) + 1;
}

// One row.  H and D hold the previous row and receive this one; `prof` is
// this row's residue in striped order.  h0 is the row's value left of column
// 1, diag0 the previous row's, f0 the horizontal gap value before column 1.
//
// The horizontal gap value obeys f(k) = max(f(k-1) - ge, h(k-1) - go - ge);
// since go >= 0 the h there may be taken before f is folded in, so f is a
// running maximum of the other candidates, decaying by ge per column.  The
// first sweep finds it within each lane, a scan over the eight lane ends
// gives what flows into each lane from the lanes before, and a second sweep
// folds that in.
VERALIN_AVX2_INLINE void row_step(const int* prof, int* H, int* D, int* F, int S, int h0, int diag0, int f0,
                                  bool floor, int go, int ge) {
    const __m256i vge = _mm256_set1_epi32(ge), vgoe = _mm256_set1_epi32(go + ge), zero = _mm256_setzero_si256();
    __m256i vdiag = shift_in(load(H + (S - 1) * L), diag0);
    __m256i vF = _mm256_blend_epi32(_mm256_set1_epi32(NEG), _mm256_set1_epi32(std::max(f0 - ge, h0 - go - ge)), 1);
    for (int s = 0; s < S; ++s) {
        __m256i hp = load(H + s * L);
        __m256i d = _mm256_max_epi32(_mm256_sub_epi32(load(D + s * L), vge), _mm256_sub_epi32(hp, vgoe));
        store(D + s * L, d);
        __m256i h = _mm256_max_epi32(_mm256_add_epi32(vdiag, load(prof + s * L)), d);
        if (floor) h = _mm256_max_epi32(h, zero);
        store(F + s * L, vF);
        store(H + s * L, h);
        vF = _mm256_max_epi32(_mm256_sub_epi32(vF, vge), _mm256_sub_epi32(h, vgoe));
        vdiag = hp;
    }
    // vF holds each lane's value for the column after its end.
    alignas(32) int ends[L], carry[L];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ends), vF);
    const int lane_decay = S * ge;
    carry[0] = NEG;
    for (int l = 1; l < L; ++l) carry[l] = std::max(ends[l - 1], std::max(carry[l - 1] - lane_decay, NEG));
    __m256i vc = _mm256_load_si256(reinterpret_cast<const __m256i*>(carry));
    for (int s = 0; s < S; ++s) {
        __m256i f = _mm256_max_epi32(load(F + s * L), vc);
        store(H + s * L, _mm256_max_epi32(load(H + s * L), f));
        vc = _mm256_sub_epi32(vc, vge);
    }
}

VERALIN_AVX2 bool forward_pass_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                                    const ResidueCode* s2, int m, int go, int ge, int& best, int& se1, int& se2) {
    const int S = (m + L - 1) / L;
    if (!fits(fill_profile(w, matrix, s2, 1, 1, m, S, s1, 1, n), n, m, go, ge, 0)) return false;
    int* H = w.H.data();
    int* D = w.D.data();
    for (int x = 0; x < S * L; ++x) {
        H[x] = 0;
        D[x] = -go;
    }
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    int maxscore = 0;
    se1 = se2 = 0;
    for (int i = 1; i <= n; ++i) {
        row_step(profile_row(w, s1[i], per_code), H, D, w.F.data(), S, 0, 0, -go, true, go, ge);
        int rowmax = row_max(H, S, m);
        if (rowmax > maxscore) {
            maxscore = rowmax;
            se1 = i;
            se2 = first_column(H, S, m, rowmax, true);
        }
    }
    best = maxscore;
    return true;
}

VERALIN_AVX2 bool reverse_pass_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                    const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge, int& sb1,
                                    int& sb2) {
    const int N = se2, S = (N + L - 1) / L;
    if (!fits(fill_profile(w, matrix, s2, se2, -1, N, S, s1, 1, se1), se1, N, go, ge, 1)) return false;
    int* H = w.H.data();
    int* D = w.D.data();
    for (int x = 0; x < S * L; ++x) H[x] = D[x] = -1;
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    int cost = 0;
    sb1 = sb2 = 0;
    for (int i = se1; i >= 1; --i) {
        row_step(profile_row(w, s1[i], per_code), H, D, w.F.data(), S, -1, i == se1 ? 0 : -1, -1, false, go,
                 ge);
        int rowmax = row_max(H, S, N);
        if (rowmax <= cost) continue;
        // Cell by cell the running best rises strictly; it stops at the first
        // cell reaching maxscore, else ends at the first cell of the row's best.
        int k = rowmax >= maxscore ? first_column(H, S, N, maxscore, false) : first_column(H, S, N, rowmax, true);
        cost = cell(w.H, S, k);
        sb1 = i;
        sb2 = se2 + 1 - k;
        if (cost >= maxscore) break;
    }
    return true;
}

VERALIN_AVX2 bool forward_half_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                    const ResidueCode* s2, int A, int B, int midi, int N, int tb, int go, int ge,
                                    int* CC, int* DD) {
    const int S = (N + L - 1) / L;
    if (!fits(fill_profile(w, matrix, s2, B + 1, 1, N, S, s1, A + 1, A + midi), midi, N, go, ge, tb)) return false;
    for (int k = 1; k <= S * L; ++k) {
        cell(w.H, S, k) = -tb - k * ge;
        cell(w.D, S, k) = -tb - k * ge - go;
    }
    int* H = w.H.data();
    int* D = w.D.data();
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    int previous = 0, t = -tb;
    for (int i = 1; i <= midi; ++i) {
        t -= ge;
        row_step(profile_row(w, s1[A + i], per_code), H, D, w.F.data(), S, t, previous, t - go, false, go, ge);
        previous = t;
    }
    CC[0] = DD[0] = previous;
    for (int k = 1; k <= N; ++k) {
        CC[k] = cell(w.H, S, k);
        DD[k] = cell(w.D, S, k);
    }
    return true;
}

VERALIN_AVX2 bool reverse_half_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                    const ResidueCode* s2, int A, int B, int M, int midi, int N, int te, int go, int ge,
                                    int* RR, int* SS) {
    const int S = (N + L - 1) / L;
    if (!fits(fill_profile(w, matrix, s2, B + N, -1, N, S, s1, A + midi + 1, A + M), M - midi, N, go, ge, te))
        return false;
    for (int k = 1; k <= S * L; ++k) {
        cell(w.H, S, k) = -te - k * ge;
        cell(w.D, S, k) = -te - k * ge - go;
    }
    int* H = w.H.data();
    int* D = w.D.data();
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    int previous = 0, t = -te;
    for (int i = M - 1; i >= midi; --i) {
        t -= ge;
        row_step(profile_row(w, s1[A + i + 1], per_code), H, D, w.F.data(), S, t, previous, t - go, false, go,
                 ge);
        previous = t;
    }
    RR[N] = SS[N] = previous;
    for (int k = 1; k <= N; ++k) {
        RR[N - k] = cell(w.H, S, k);
        SS[N - k] = cell(w.D, S, k);
    }
    return true;
}

}  // namespace

bool striped_available() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

bool striped_forward_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                          const ResidueCode* s2, int m, int go, int ge, int& maxscore, int& se1, int& se2) {
    return forward_pass_avx2(w, matrix, s1, n, s2, m, go, ge, maxscore, se1, se2);
}

bool striped_reverse_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int se1, int se2, int maxscore, int go, int ge, int& sb1, int& sb2) {
    return reverse_pass_avx2(w, matrix, s1, s2, se1, se2, maxscore, go, ge, sb1, sb2);
}

bool striped_forward_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int midi, int N, int tb, int go, int ge, int* CC, int* DD) {
    return forward_half_avx2(w, matrix, s1, s2, A, B, midi, N, tb, go, ge, CC, DD);
}

bool striped_reverse_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int M, int midi, int N, int te, int go, int ge, int* RR, int* SS) {
    return reverse_half_avx2(w, matrix, s1, s2, A, B, M, midi, N, te, go, ge, RR, SS);
}

#else  // no vector passes on this processor family

bool striped_available() { return false; }
bool striped_forward_pass(StripedWork&, const ScoreMatrix&, const ResidueCode*, int, const ResidueCode*, int, int,
                          int, int&, int&, int&) {
    return false;
}
bool striped_reverse_pass(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int, int,
                          int, int, int&, int&) {
    return false;
}
bool striped_forward_half(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int, int,
                          int, int, int, int, int*, int*) {
    return false;
}
bool striped_reverse_half(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int, int,
                          int, int, int, int, int, int*, int*) {
    return false;
}

#endif

}  // namespace veralin
