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
// Contents: profile filling; vector helpers; one row; the four passes (the
// halves keeping the rows asked for on the way) and the reverse pass keeping
// its rows, for 8 and for 16 lanes; the 16-lane midpoint scan.
#include "pairwise/pair_dp_striped.h"

#include <algorithm>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERALIN_STRIPED 1
#endif

namespace veralin {

namespace {

constexpr int NEG = -(1 << 30);  // below any cell value a pass may reach

// Whether every value of a pass over `rows` x `N` cells stays well inside
// (NEG, -NEG) so that NEG and its decay never meet a real value: cells are
// bounded by the scores used along a diagonal plus gap costs along the edges.
bool fits(long long magnitude, int rows, int N, int go, int ge, int boundary) {
    long long bound = magnitude * (std::min(rows, N) + 1) +
                      (static_cast<long long>(go) + ge) * (static_cast<long long>(rows) + N + 4) + boundary;
    return go >= 0 && ge >= 0 && boundary >= 0 && bound < (1LL << 29);
}

// The distinct codes of s[1..n] into `out` (marks in `seen` are cleared again).
void distinct_codes(const ResidueCode* s, int n, std::vector<char>& seen, std::vector<int>& out) {
    out.clear();
    for (int p = 1; p <= n; ++p)
        if (!seen[s[p]]) {
            seen[s[p]] = 1;
            out.push_back(s[p]);
        }
    for (int c : out) seen[c] = 0;
}

// The second sequence's code in every striped place of a pass over the
// columns k = 1..N at positions first + dir*(k-1); padding takes the
// matrix's spare last code, whose entries are all 0.  Sizes the rows.
template <int L>
void fill_columns(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s2, int first, int dir, int N,
                  int S) {
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    if (w.H.size() < per_code) {
        w.H.resize(per_code);
        w.D.resize(per_code);
        w.F.resize(per_code);
        w.columns.resize(per_code);
    }
    int* columns = w.columns.data();
    const int spare = matrix.dim() - 1;
    for (int c = 0; c < L; ++c) {
        // Lane c holds columns c*S + 1 .. c*S + S, the real ones first.
        const int real = std::clamp(N - c * S, 0, S);
        const ResidueCode* from = s2 + first + dir * c * S;
        int seg = 0;
        for (; seg < real; ++seg) columns[seg * L + c] = from[dir * seg];
        for (; seg < S; ++seg) columns[seg * L + c] = spare;
    }
}

// Fills w.columns and w.profile over the columns k = 1..N at second-sequence
// positions first + dir*(k-1) for every code among s1[row_lo..row_hi], each
// in the slot w.slot[code].
template <int L>
void fill_profile(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s2, int first, int dir, int N,
                  int S, const ResidueCode* s1, int row_lo, int row_hi) {
    fill_columns<L>(w, matrix, s2, first, dir, N, S);
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    if (w.slot.size() < static_cast<std::size_t>(matrix.dim())) w.slot.assign(matrix.dim(), -1);
    for (int code : w.used) w.slot[code] = -1;
    w.used.clear();
    for (int p = row_lo; p <= row_hi; ++p)
        if (w.slot[s1[p]] < 0) {
            w.slot[s1[p]] = static_cast<int>(w.used.size());
            w.used.push_back(s1[p]);
        }
    if (w.profile.size() < w.used.size() * per_code) w.profile.resize(w.used.size() * per_code);
    const int* columns = w.columns.data();
    for (std::size_t u = 0; u < w.used.size(); ++u) {
        const int* row = matrix.row(w.used[u]);
        int* out = w.profile.data() + u * per_code;
        for (std::size_t x = 0; x < per_code; ++x) out[x] = row[columns[x]];
    }
}

// This row's residue in striped order.
inline const int* profile_row(const StripedWork& w, int code, std::size_t per_code) {
    return w.profile.data() + static_cast<std::size_t>(w.slot[code]) * per_code;
}

// The cell of column k in a striped row.
template <int L>
inline int& cell(std::vector<int>& row, int S, int k) {
    return row[((k - 1) % S) * L + (k - 1) / S];
}

}  // namespace

bool striped_prepare(StripedWork& w, PairKernel wanted, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                     const ResidueCode* s2, int m, int go, int ge, bool bounded) {
    if (wanted == PairKernel::best) wanted = best_pair_kernel();
    if (wanted == PairKernel::scalar || !pair_kernel_available(wanted)) return false;
    const int dim = matrix.dim();
    if (wanted == PairKernel::avx512 && dim > 32) wanted = PairKernel::avx2;
    if (!pair_kernel_available(wanted)) return false;
    // The largest magnitude among the pairs of the two sequences' codes bounds
    // every pass over a part of the pair; boundary costs are 0, 1 or go.
    if (!bounded) {
        if (w.seen.size() < static_cast<std::size_t>(dim)) w.seen.assign(dim, 0);
        distinct_codes(s1, n, w.seen, w.row_codes);
        distinct_codes(s2, m, w.seen, w.column_codes);
        long long magnitude = 0;
        for (int a : w.row_codes) {
            const int* row = matrix.row(a);
            for (int b : w.column_codes) magnitude = std::max(magnitude, std::llabs(row[b]));
        }
        if (!fits(magnitude, n, m, go, ge, std::max(go, 1))) return false;
    } else if (go < 0 || ge < 0) {
        return false;
    }
    w.kernel = wanted;
    w.lanes = wanted == PairKernel::avx512 ? 16 : 8;
    if (wanted == PairKernel::avx512) {
        w.table.assign(static_cast<std::size_t>(dim) * 32, 0);
        for (int a = 0; a < dim; ++a) std::copy(matrix.row(a), matrix.row(a) + dim, w.table.data() + a * 32);
    }
    return true;
}

#ifdef VERALIN_STRIPED

#define VERALIN_AVX2 __attribute__((target("avx2")))
#define VERALIN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

constexpr int L = 8;  // cells per AVX2 vector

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

// One row.  Hin holds the previous row, H (Hin or another array) receives
// this one; likewise Din and D for the vertical gap values.  `prof` is this
// row's residue in striped order.  h0 is the row's value left of column
// 1, diag0 the previous row's, f0 the horizontal gap value before column 1.
//
// The horizontal gap value obeys f(k) = max(f(k-1) - ge, h(k-1) - go - ge);
// since go >= 0 the h there may be taken before f is folded in, so f is a
// running maximum of the other candidates, decaying by ge per column.  The
// first sweep finds it within each lane, a scan over the eight lane ends
// gives what flows into each lane from the lanes before, and a second sweep
// folds that in.  With Track that sweep also returns the row's largest real
// cell (`real`: per segment, all ones in the lanes holding real columns).
template <bool Track = false>
VERALIN_AVX2_INLINE int row_step(const int* prof, const int* Hin, int* H, const int* Din, int* D, int* F, int S,
                                 int h0, int diag0, int f0, bool floor, int go, int ge, const int* real = nullptr) {
    const __m256i vge = _mm256_set1_epi32(ge), vgoe = _mm256_set1_epi32(go + ge), zero = _mm256_setzero_si256();
    __m256i vdiag = shift_in(load(Hin + (S - 1) * L), diag0);
    __m256i vF = _mm256_blend_epi32(_mm256_set1_epi32(NEG), _mm256_set1_epi32(std::max(f0 - ge, h0 - go - ge)), 1);
    for (int s = 0; s < S; ++s) {
        __m256i hp = load(Hin + s * L);
        __m256i d = _mm256_max_epi32(_mm256_sub_epi32(load(Din + s * L), vge), _mm256_sub_epi32(hp, vgoe));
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
    const __m256i neg = _mm256_set1_epi32(NEG);
    __m256i top = neg;
    for (int s = 0; s < S; ++s) {
        __m256i f = _mm256_max_epi32(load(F + s * L), vc);
        const __m256i h = _mm256_max_epi32(load(H + s * L), f);
        store(H + s * L, h);
        if constexpr (Track) top = _mm256_max_epi32(top, _mm256_blendv_epi8(neg, h, load(real + s * L)));
        vc = _mm256_sub_epi32(vc, vge);
    }
    return Track ? horizontal_max(top) : 0;
}

// Per segment, all ones in the lanes holding real columns (k <= N).
const int* real_lanes8(StripedWork& w, int S, int N) {
    w.real8.resize(static_cast<std::size_t>(S) * L);
    for (int s = 0; s < S; ++s)
        for (int l = 0; l < L; ++l) w.real8[s * L + l] = l * S + s + 1 <= N ? -1 : 0;
    return w.real8.data();
}

// The rows of a local pass in three arrays taking turns: the previous row
// (in), the one being computed (next()), and the row set aside with the best
// cell so far (best), which next() never hands out.
struct Rows8 {
    int* in;
    int* best = nullptr;
    int* arrays[3];
    Rows8(StripedWork& w, std::size_t size) {
        if (w.next_row.size() < size) w.next_row.resize(size);
        if (w.best_row.size() < size) w.best_row.resize(size);
        in = w.H.data();
        arrays[0] = w.H.data();
        arrays[1] = w.next_row.data();
        arrays[2] = w.best_row.data();
    }
    int* next() const {
        for (int* a : arrays)
            if (a != in && a != best) return a;
        return nullptr;  // not reached: three arrays, two taken at most
    }
};

VERALIN_AVX2 void forward_pass_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                                    const ResidueCode* s2, int m, int go, int ge, int& best, int& se1, int& se2) {
    const int S = (m + L - 1) / L;
    fill_profile<L>(w, matrix, s2, 1, 1, m, S, s1, 1, n);
    int* H = w.H.data();
    int* D = w.D.data();
    for (int x = 0; x < S * L; ++x) {
        H[x] = 0;
        D[x] = -go;
    }
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    const int* real = real_lanes8(w, S, m);
    Rows8 rows(w, per_code);
    int maxscore = 0;
    se1 = se2 = 0;
    // A row with a new best is set aside; the first column holding the best
    // is looked up in it once the pass is over.
    for (int i = 1; i <= n; ++i) {
        int* out = rows.next();
        const int rowmax = row_step<true>(profile_row(w, s1[i], per_code), rows.in, out, D, D, w.F.data(), S, 0, 0,
                                          -go, true, go, ge, real);
        if (rowmax > maxscore) {
            maxscore = rowmax;
            se1 = i;
            rows.best = out;
        }
        rows.in = out;
    }
    if (maxscore > 0) se2 = first_column(rows.best, S, m, maxscore, true);
    best = maxscore;
}

VERALIN_AVX2 void reverse_pass_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                    const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge, int& sb1,
                                    int& sb2) {
    const int N = se2, S = (N + L - 1) / L;
    fill_profile<L>(w, matrix, s2, se2, -1, N, S, s1, 1, se1);
    int* H = w.H.data();
    int* D = w.D.data();
    for (int x = 0; x < S * L; ++x) H[x] = D[x] = -1;
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    const int* real = real_lanes8(w, S, N);
    Rows8 rows(w, per_code);
    int cost = 0, best_row = 0;
    sb1 = sb2 = 0;
    // Cell by cell the running best rises strictly; it stops at the first
    // cell reaching maxscore, else ends at the first cell of the last row
    // that raised it (set aside, looked up at the end).
    for (int i = se1; i >= 1; --i) {
        int* out = rows.next();
        const int rowmax = row_step<true>(profile_row(w, s1[i], per_code), rows.in, out, D, D, w.F.data(), S, -1,
                                          i == se1 ? 0 : -1, -1, false, go, ge, real);
        rows.in = out;
        if (rowmax <= cost) continue;
        if (rowmax >= maxscore) {
            sb1 = i;
            sb2 = se2 + 1 - first_column(out, S, N, maxscore, false);
            return;
        }
        cost = rowmax;
        best_row = i;
        rows.best = out;
    }
    if (best_row > 0) {
        sb1 = best_row;
        sb2 = se2 + 1 - first_column(rows.best, S, N, cost, true);
    }
}

// The reverse pass with the boundary of the reverse half of the recursion
// step from the end cell, keeping its rows as reverse_pass_rows_avx512 does
// (see there why it stops where the plain pass does): w.pass holds row r at
// place(r) * 2 * S * L, its cells and then its vertical gap values, settled.
VERALIN_AVX2 bool reverse_pass_rows_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                         const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge,
                                         int& sb1, int& sb2) {
    const int N = se2, S = (N + L - 1) / L;
    fill_profile<L>(w, matrix, s2, se2, -1, N, S, s1, 1, se1);
    const std::size_t size = static_cast<std::size_t>(S) * L;
    const int* real = real_lanes8(w, S, N);
    const int kept = (se1 + 1) / 2;
    const std::size_t rows = static_cast<std::size_t>(kept) + 3;
    if (w.pass.size() < rows * 2 * size) w.pass.resize(rows * 2 * size);
    auto place = [kept](int r) { return r <= kept ? r : kept + 1 + (r - kept) % 2; };
    w.pass_segments = S;
    int* P = w.pass.data();
    for (int k = 1; k <= S * L; ++k) {
        const std::size_t x = static_cast<std::size_t>((k - 1) % S) * L + (k - 1) / S;
        P[x] = -k * ge;
        P[size + x] = -k * ge - go;
    }
    int previous = 0, t = 0;
    for (int r = 1; r <= se1; ++r) {
        const int i = se1 + 1 - r;
        const int* in = P + place(r - 1) * 2 * size;
        int* out = P + place(r) * 2 * size;
        t -= ge;
        const int rowmax = row_step<true>(profile_row(w, s1[i], size), in, out, in + size, out + size, w.F.data(),
                                          S, t, previous, t - go, false, go, ge, real);
        previous = t;
        if (rowmax >= maxscore) {
            sb1 = i;
            sb2 = se2 + 1 - first_column(out, S, N, maxscore, false);
            return true;
        }
    }
    return false;
}

// Copies a settled row and its vertical gap values into the slot of `rows`.
inline void keep_row(KeptRows keep, int rows, const int* H, const int* D, std::size_t size) {
    int* out = keep.out + static_cast<std::size_t>(keep.slot[rows]) * 2 * size;
    std::copy(H, H + size, out);
    std::copy(D, D + size, out + size);
}

VERALIN_AVX2 void forward_half_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                    const ResidueCode* s2, int A, int B, int midi, int N, int tb, int go, int ge,
                                    int* CC, int* DD, KeptRows keep) {
    const int S = (N + L - 1) / L;
    fill_profile<L>(w, matrix, s2, B + 1, 1, N, S, s1, A + 1, A + midi);
    for (int k = 1; k <= S * L; ++k) {
        cell<L>(w.H, S, k) = -tb - k * ge;
        cell<L>(w.D, S, k) = -tb - k * ge - go;
    }
    int* H = w.H.data();
    int* D = w.D.data();
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    int previous = 0, t = -tb;
    for (int i = 1; i <= midi; ++i) {
        t -= ge;
        row_step(profile_row(w, s1[A + i], per_code), H, H, D, D, w.F.data(), S, t, previous, t - go, false, go, ge);
        previous = t;
        if (keep.slot && i < midi && keep.slot[i] >= 0) keep_row(keep, i, H, D, per_code);
    }
    CC[0] = DD[0] = previous;
    for (int k = 1; k <= N; ++k) {
        CC[k] = cell<L>(w.H, S, k);
        DD[k] = cell<L>(w.D, S, k);
    }
}

VERALIN_AVX2 void reverse_half_avx2(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                    const ResidueCode* s2, int A, int B, int M, int midi, int N, int te, int go, int ge,
                                    int* RR, int* SS, KeptRows keep) {
    const int S = (N + L - 1) / L;
    fill_profile<L>(w, matrix, s2, B + N, -1, N, S, s1, A + midi + 1, A + M);
    for (int k = 1; k <= S * L; ++k) {
        cell<L>(w.H, S, k) = -te - k * ge;
        cell<L>(w.D, S, k) = -te - k * ge - go;
    }
    int* H = w.H.data();
    int* D = w.D.data();
    const std::size_t per_code = static_cast<std::size_t>(S) * L;
    int previous = 0, t = -te;
    for (int i = M - 1; i >= midi; --i) {
        t -= ge;
        row_step(profile_row(w, s1[A + i + 1], per_code), H, H, D, D, w.F.data(), S, t, previous, t - go, false, go,
                 ge);
        previous = t;
        const int rows = M - i;
        if (keep.slot && i > midi && keep.slot[rows] >= 0) keep_row(keep, rows, H, D, per_code);
    }
    RR[N] = SS[N] = previous;
    for (int k = 1; k <= N; ++k) {
        RR[N - k] = cell<L>(w.H, S, k);
        SS[N - k] = cell<L>(w.D, S, k);
    }
}

}  // namespace

// ---- AVX-512: sixteen lanes, scores looked up in registers ---------------
//
// The matrix row of the current residue, padded to 32 entries, sits in two
// registers; one two-table permute by the column codes gives the scores of a
// whole segment, so nothing is filled per code.  One sweep folds each lane's
// own horizontal gap value into the cells; the carry from earlier lanes is
// left pending and folded in while the next row reads them.  The rows are
// held in a lifted frame (see row16).

#define VERALIN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2")))
#define VERALIN_AVX512_INLINE __attribute__((target("avx512f,avx512bw,avx512vl,avx2"), always_inline)) inline

namespace {

constexpr int W = 16;  // cells per AVX-512 vector

VERALIN_AVX512_INLINE __m512i load16(const int* p) { return _mm512_loadu_si512(p); }
VERALIN_AVX512_INLINE void store16(int* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The plain forms of these intrinsics leave their unused source undefined,
// which the compiler mistakes for a read of an uninitialised value; the
// all-lanes masked forms are the same instructions.
constexpr __mmask16 ALL = 0xFFFF;
VERALIN_AVX512_INLINE __m512i max16(__m512i a, __m512i b) { return _mm512_mask_max_epi32(a, ALL, a, b); }
VERALIN_AVX512_INLINE __m512i min16(__m512i a, __m512i b) { return _mm512_mask_min_epi32(a, ALL, a, b); }

// Lanes moved up by k; the lanes below k get `fill`.
template <int K>
VERALIN_AVX512_INLINE __m512i shift_up(__m512i v, __m512i fill) {
    return _mm512_mask_alignr_epi32(v, ALL, v, fill, W - K);
}

// The lower and upper eight lanes (all-lanes masked extracts, for the reason
// above).
template <int Half>
VERALIN_AVX512_INLINE __m256i half(__m512i v) {
    return _mm512_mask_extracti64x4_epi64(_mm256_setzero_si256(), 0xF, v, Half);
}

VERALIN_AVX512_INLINE int horizontal_max16(__m512i v) {
    const __m256i m = _mm256_max_epi32(half<0>(v), half<1>(v));
    __m128i x = _mm_max_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    x = _mm_max_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_max_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_cvtsi128_si32(x);
}

VERALIN_AVX512_INLINE int horizontal_min16(__m512i v) {
    const __m256i m = _mm256_min_epi32(half<0>(v), half<1>(v));
    __m128i x = _mm_min_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    x = _mm_min_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_min_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_cvtsi128_si32(x);
}

// Per segment, the lanes that hold real columns (k <= N).
const __mmask16* real_lanes(StripedWork& w, int S, int N) {
    static_assert(sizeof(__mmask16) == sizeof(unsigned short));
    w.real.assign(static_cast<std::size_t>(S), 0);
    for (int l = 0; l < W; ++l)
        for (int s = 0; s < S; ++s)
            if (l * S + s + 1 <= N) w.real[s] = static_cast<unsigned short>(w.real[s] | (1u << l));
    return reinterpret_cast<const __mmask16*>(w.real.data());
}

// The 16-lane rows hold every value of segment s lifted by s * ge (column k
// of lane l, k = l*S + s + 1, stores its value + s * ge), cells and vertical
// gap values alike.  In that frame the horizontal gap value no longer decays
// from segment to segment (it takes max(f, h - go)), and neither does the
// carry between lanes.  With RowLift row r of a pass is lifted by r * ge
// more, which takes the decay off the vertical gap values too (they take
// max(d, h - go)).  Readers of a row take the lift off again: `base`, where
// they take one, is the row's own lift (r * ge, or 0 without RowLift), and
// lift16 holds s * ge in every lane of segment s.
//
// One row from `Hin` (the previous row) into `Hout`, and its vertical gap
// values from `Din` into `D` (the same array or not).  `mrow` is the padded
// matrix row of this row's residue, `cols` the striped column codes; h0,
// diag0 and f0 are the row's boundary values (unlifted), `base` its lift.
//
// The carry between lanes is left pending: a row's cells are stored without
// it, and the carry vector returned (in the lifted frame the same for every
// segment) is folded in while the next row reads them, or by settle_row16
// after the last row.  `carry_in` is the previous row's.  With Track, `best`
// takes per lane the largest real cell of the previous row, carry included
// (and 0).  Floor and Track read `lift`.
template <bool Floor, bool Track, bool RowLift = false>
VERALIN_AVX512_INLINE __m512i row16(const int* mrow, const int* cols, const int* Hin, int* Hout, const int* Din,
                                    int* D, int S, int h0, int diag0, int f0, int go, int ge, __m512i carry_in,
                                    const __mmask16* real, const int* lift, __m512i& best, int base = 0) {
    static_assert(!(Floor && RowLift), "the floor is at 0 in the segment frame only");
    const __m512i vge = _mm512_set1_epi32(ge), vgo = _mm512_set1_epi32(go), vgoe = _mm512_set1_epi32(go + ge);
    const __m512i neg = _mm512_set1_epi32(NEG);
    const int prev = RowLift ? base - ge : 0;  // the previous row's lift
    // Scores lifted as the diagonal's step: one segment and (RowLift) one row.
    const __m512i up = _mm512_set1_epi32(RowLift ? 2 * ge : ge);
    const __m512i lo = _mm512_add_epi32(load16(mrow), up), hi = _mm512_add_epi32(load16(mrow + W), up);
    const __m512i last = _mm512_sub_epi32(max16(load16(Hin + (S - 1) * W), carry_in),
                                          _mm512_set1_epi32((S - 1) * ge + prev));
    __m512i vdiag = _mm512_add_epi32(shift_up<1>(last, _mm512_set1_epi32(diag0)),
                                     _mm512_sub_epi32(_mm512_set1_epi32(base), up));
    __m512i vF = _mm512_mask_set1_epi32(neg, 1, std::max(f0 - ge, h0 - go - ge) + base);
    __m512i top = _mm512_add_epi32(best, _mm512_set1_epi32(prev));
    for (int s = 0; s < S; ++s) {
        const __m512i hp = max16(load16(Hin + s * W), carry_in);
        if constexpr (Track)
            top = _mm512_mask_max_epi32(top, real[s], top, _mm512_sub_epi32(hp, load16(lift + s * W)));
        __m512i d;
        if constexpr (RowLift)
            d = max16(load16(Din + s * W), _mm512_sub_epi32(hp, vgo));
        else
            d = max16(_mm512_sub_epi32(load16(Din + s * W), vge), _mm512_sub_epi32(hp, vgoe));
        store16(D + s * W, d);
        const __m512i score = _mm512_permutex2var_epi32(lo, load16(cols + s * W), hi);
        __m512i h = max16(_mm512_add_epi32(vdiag, score), d);
        if constexpr (Floor) h = max16(h, load16(lift + s * W));
        // The next gap value may take h before the lane's own gap value is
        // folded in (go >= 0), which keeps the chain between segments short.
        const __m512i next = max16(vF, _mm512_sub_epi32(h, vgo));
        store16(Hout + s * W, max16(h, vF));
        vF = next;
        vdiag = hp;
    }
    if constexpr (Track) best = _mm512_sub_epi32(top, _mm512_set1_epi32(prev));
    // vF holds each lane's value for the column after its end, lifted by
    // base + S * ge; the carry into lane l is the best of the lanes before
    // it, decayed over the lanes between: max over l' < l of vF[l'] - base -
    // S * ge - (l - 1 - l') * S * ge.  Lifting lane l' by (l' - 1) * S * ge
    // more turns that into a plain running maximum, lowered again by (l - 1)
    // * S * ge and lifted by base (lane 0 gets none).  Values stay in range:
    // fits() keeps every cell and (rows + N) * ge far inside NEG.
    const __m512i lanes = _mm512_setr_epi32(-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    const __m512i lane_lift =
        _mm512_sub_epi32(_mm512_mullo_epi32(lanes, _mm512_set1_epi32(S * ge)), _mm512_set1_epi32(base));
    __m512i c = shift_up<1>(_mm512_add_epi32(vF, lane_lift), neg);
    c = max16(c, shift_up<1>(c, neg));
    c = max16(c, shift_up<2>(c, neg));
    c = max16(c, shift_up<4>(c, neg));
    c = max16(c, shift_up<8>(c, neg));
    return _mm512_mask_sub_epi32(neg, 0xFFFE, c, lane_lift);
}

// Folds a row's pending carry into its cells and takes the lift off them and
// off the vertical gap values D.
VERALIN_AVX512_INLINE void settle_row16(int* H, int* D, int S, int ge, __m512i carry, int base) {
    const __m512i vge = _mm512_set1_epi32(ge);
    __m512i lift = _mm512_set1_epi32(base);
    for (int s = 0; s < S; ++s) {
        store16(H + s * W, _mm512_sub_epi32(max16(load16(H + s * W), carry), lift));
        store16(D + s * W, _mm512_sub_epi32(load16(D + s * W), lift));
        lift = _mm512_add_epi32(lift, vge);
    }
}

// The largest real cell of a row with its pending carry.
VERALIN_AVX512_INLINE int row_max16(const int* H, int S, int ge, __m512i carry, const __mmask16* real,
                                   int base = 0) {
    const __m512i vge = _mm512_set1_epi32(ge);
    __m512i vmax = _mm512_setzero_si512(), lift = _mm512_set1_epi32(base);
    for (int s = 0; s < S; ++s) {
        const __m512i h = _mm512_sub_epi32(max16(load16(H + s * W), carry), lift);
        vmax = _mm512_mask_max_epi32(vmax, real[s], vmax, h);
        lift = _mm512_add_epi32(lift, vge);
    }
    return horizontal_max16(vmax);
}

// The first real column k of a row with its pending carry whose cell is at
// least `value` (exactly `value` when `exact`), and that cell; k = N + 1 when
// there is none.
VERALIN_AVX512_INLINE int first_column16(const int* H, int S, int N, int ge, __m512i carry, int value, bool exact,
                                         const __mmask16* real, int& found, int base = 0) {
    const __m512i one = _mm512_set1_epi32(1), v = _mm512_set1_epi32(value), none = _mm512_set1_epi32(N);
    const __m512i vge = _mm512_set1_epi32(ge);
    __m512i col = _mm512_mullo_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(S));
    __m512i first = none, lift = _mm512_set1_epi32(base);
    for (int s = 0; s < S; ++s) {
        const __m512i h = _mm512_sub_epi32(max16(load16(H + s * W), carry), lift);
        __mmask16 hit = exact ? _mm512_cmpeq_epi32_mask(h, v) : _mm512_cmpge_epi32_mask(h, v);
        first = _mm512_mask_min_epi32(first, hit & real[s], first, col);
        col = _mm512_add_epi32(col, one);
        lift = _mm512_add_epi32(lift, vge);
    }
    const int k = horizontal_min16(first) + 1;
    if (k <= N) {
        alignas(64) int c[W];
        _mm512_store_si512(c, carry);
        const int lane = (k - 1) / S, seg = (k - 1) % S;
        found = std::max(H[seg * W + lane], c[lane]) - seg * ge - base;
    }
    return k;
}

// Keeps a row with its pending carry folded in, and its vertical gap values,
// both without the lift.
VERALIN_AVX512_INLINE void keep_row16(KeptRows keep, int rows, const int* H, const int* D, int S, int ge,
                                      __m512i carry, int base) {
    const std::size_t size = static_cast<std::size_t>(S) * W;
    int* out = keep.out + static_cast<std::size_t>(keep.slot[rows]) * 2 * size;
    const __m512i vge = _mm512_set1_epi32(ge);
    __m512i lift = _mm512_set1_epi32(base);
    for (int s = 0; s < S; ++s) {
        store16(out + s * W, _mm512_sub_epi32(max16(load16(H + s * W), carry), lift));
        store16(out + size + s * W, _mm512_sub_epi32(load16(D + s * W), lift));
        lift = _mm512_add_epi32(lift, vge);
    }
}

// The starting row of a half whose gaps touching its corner open at cost t:
// column k holds -t - k * ge, its vertical gap value that less go; lifted,
// the same in every segment.
VERALIN_AVX512_INLINE void boundary_row16(int* H, int* D, int S, int t, int go, int ge) {
    const __m512i lanes = _mm512_setr_epi32(1, 1 + 1 * S, 1 + 2 * S, 1 + 3 * S, 1 + 4 * S, 1 + 5 * S, 1 + 6 * S,
                                            1 + 7 * S, 1 + 8 * S, 1 + 9 * S, 1 + 10 * S, 1 + 11 * S, 1 + 12 * S,
                                            1 + 13 * S, 1 + 14 * S, 1 + 15 * S);
    const __m512i h = _mm512_sub_epi32(_mm512_set1_epi32(-t), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(ge)));
    const __m512i d = _mm512_sub_epi32(h, _mm512_set1_epi32(go));
    for (int s = 0; s < S; ++s) {
        store16(H + s * W, h);
        store16(D + s * W, d);
    }
}

// lift16 of S segments: s * ge in every lane of segment s (see row16).
const int* lift_rows(StripedWork& w, int S, int ge) {
    const std::size_t size = static_cast<std::size_t>(S) * W;
    if (w.lift.size() < size) w.lift.resize(size);
    for (int s = 0; s < S; ++s) std::fill(w.lift.data() + s * W, w.lift.data() + (s + 1) * W, s * ge);
    return w.lift.data();
}

// Two row buffers of S segments each, swapped after every row, and a third
// where the local passes set aside the row holding their best cell so far.
struct Rows16 {
    int* in;
    int* out;
    int* best;
    Rows16(StripedWork& w, int S) {
        const std::size_t size = static_cast<std::size_t>(S) * W;
        if (w.F.size() < size) w.F.resize(size);
        if (w.best_row.size() < size) w.best_row.resize(size);
        in = w.H.data();
        out = w.F.data();
        best = w.best_row.data();
    }
    void swap() { std::swap(in, out); }
    // The previous row (in) becomes the best row; its old buffer is free.
    void set_aside() { std::swap(in, best); }
};

VERALIN_AVX512 void forward_pass_avx512(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                                        const ResidueCode* s2, int m, int go, int ge, int& best, int& se1,
                                        int& se2) {
    const int S = (m + W - 1) / W;
    fill_columns<W>(w, matrix, s2, 1, 1, m, S);
    const __mmask16* real = real_lanes(w, S, m);
    Rows16 rows(w, S);
    const int* lift = lift_rows(w, S, ge);
    int* D = w.D.data();
    for (int x = 0; x < S * W; ++x) {
        rows.in[x] = lift[x];
        D[x] = lift[x] - go;
    }
    const int* table = w.table.data();
    const __m512i neg = _mm512_set1_epi32(NEG);
    __m512i carry = neg, best_carry = neg;
    int maxscore = 0;
    se1 = se2 = 0;
    // Row i's best is known while row i + 1 reads it.  A row with a new best
    // is set aside with its pending carry; the first column holding the best
    // is looked up in it once the pass is over.
    for (int i = 1; i <= n; ++i) {
        __m512i top = _mm512_setzero_si512();
        const __m512i next = row16<true, true>(table + s1[i] * 32, w.columns.data(), rows.in, rows.out, D, D, S, 0, 0,
                                               -go, go, ge, carry, real, lift, top);
        if (_mm512_cmpgt_epi32_mask(top, _mm512_set1_epi32(maxscore))) {
            maxscore = horizontal_max16(top);
            se1 = i - 1;
            best_carry = carry;
            rows.set_aside();
        }
        carry = next;
        rows.swap();
    }
    const int rowmax = row_max16(rows.in, S, ge, carry, real);
    int found = 0;
    if (rowmax > maxscore) {
        maxscore = rowmax;
        se1 = n;
        se2 = first_column16(rows.in, S, m, ge, carry, rowmax, true, real, found);
    } else if (maxscore > 0) {
        se2 = first_column16(rows.best, S, m, ge, best_carry, maxscore, true, real, found);
    }
    best = maxscore;
}

VERALIN_AVX512 void reverse_pass_avx512(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                        const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge,
                                        int& sb1, int& sb2) {
    const int N = se2, S = (N + W - 1) / W;
    fill_columns<W>(w, matrix, s2, se2, -1, N, S);
    const __mmask16* real = real_lanes(w, S, N);
    Rows16 rows(w, S);
    const int* lift = lift_rows(w, S, ge);
    int* D = w.D.data();
    for (int x = 0; x < S * W; ++x) rows.in[x] = D[x] = lift[x] - 1;
    const int* table = w.table.data();
    __m512i carry = _mm512_set1_epi32(NEG);
    int cost = 0, best_row = 0;
    __m512i best_carry = carry;
    sb1 = sb2 = 0;
    // Cell by cell the running best rises strictly; it stops at the first
    // cell reaching maxscore, else ends at the first cell of the last row
    // that raised it (set aside with its pending carry, looked up at the end).
    // Returns true when the pass is over.
    auto judge = [&](int row, const int* H, __m512i pending, int rowmax) VERALIN_AVX512 {
        if (rowmax <= cost) return false;
        if (rowmax >= maxscore) {
            int found = 0;
            sb1 = row;
            sb2 = se2 + 1 - first_column16(H, S, N, ge, pending, maxscore, false, real, found);
            return true;
        }
        cost = rowmax;
        best_row = row;
        best_carry = pending;
        return false;
    };
    for (int i = se1; i >= 1; --i) {
        __m512i top = _mm512_setzero_si512();
        const __m512i next = row16<false, true>(table + s1[i] * 32, w.columns.data(), rows.in, rows.out, D, D, S, -1,
                                                i == se1 ? 0 : -1, -1, go, ge, carry, real, lift, top);
        // The first row's predecessor is the starting row of -1s: it never
        // rises above cost.
        if (i < se1) {
            const int before = best_row;
            if (judge(i + 1, rows.in, carry, horizontal_max16(top))) return;
            if (best_row != before) rows.set_aside();
        }
        carry = next;
        rows.swap();
    }
    const int before = best_row;
    if (judge(1, rows.in, carry, row_max16(rows.in, S, ge, carry, real))) return;
    const int* H = best_row != before ? rows.in : rows.best;
    if (best_row > 0) {
        int found = 0;
        sb1 = best_row;
        sb2 = se2 + 1 - first_column16(H, S, N, ge, best_carry, cost, true, real, found);
    }
}

// The reverse pass with the boundary of a recursion step's reverse half from
// the end cell (gaps touching it cost no opening) in place of -1s, keeping
// the rows a step between start and end can ask for, r = 0 (the starting
// row) to (se1 + 1) / 2: w.pass holds row r at r * 2 * S * W, its cells
// without the pending carry (w.pass_carry + r * W) and then its vertical gap
// values; later rows take turns in the two places after them.
//
// Only paths through the end cell can reach maxscore while ge > 0: any other
// one leaves through the boundary at a cost of at least ge, after a part
// scoring at most maxscore (a local alignment).  The boundary changes none
// of the scores of those through the end cell, so the first cell reaching
// maxscore is that of reverse_pass_avx512.  Returns false when no cell
// reaches maxscore.
VERALIN_AVX512 bool reverse_pass_rows_avx512(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                             const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge,
                                             int& sb1, int& sb2) {
    const int N = se2, S = (N + W - 1) / W;
    const std::size_t size = static_cast<std::size_t>(S) * W;
    fill_columns<W>(w, matrix, s2, se2, -1, N, S);
    const __mmask16* real = real_lanes(w, S, N);
    const int kept = (se1 + 1) / 2;
    const std::size_t rows = static_cast<std::size_t>(kept) + 3;
    if (w.pass.size() < rows * 2 * size) w.pass.resize(rows * 2 * size);
    if (w.pass_carry.size() < rows * W) w.pass_carry.resize(rows * W);
    auto place = [kept](int r) { return r <= kept ? r : kept + 1 + (r - kept) % 2; };
    w.pass_segments = S;
    int* H = w.pass.data();
    int* carries = w.pass_carry.data();
    const int* lift = lift_rows(w, S, ge);
    boundary_row16(H, H + size, S, 0, go, ge);
    const int* table = w.table.data();
    __m512i carry = _mm512_set1_epi32(NEG);
    _mm512_storeu_si512(carries, carry);
    int previous = 0, t = 0;
    // Row r's best is known while row r + 1 reads it; the starting row never
    // rises above 0.
    for (int r = 1; r <= se1; ++r) {
        const int i = se1 + 1 - r;
        int* in = H + place(r - 1) * 2 * size;
        int* out = H + place(r) * 2 * size;
        t -= ge;
        __m512i top = _mm512_setzero_si512();
        const __m512i next =
            row16<false, true, true>(table + s1[i] * 32, w.columns.data(), in, out, in + size, out + size, S, t,
                                     previous, t - go, go, ge, carry, real, lift, top, r * ge);
        previous = t;
        if (r > 1 && _mm512_cmpge_epi32_mask(top, _mm512_set1_epi32(maxscore))) {
            int found = 0;
            sb1 = i + 1;
            sb2 = se2 + 1 - first_column16(in, S, N, ge, carry, maxscore, false, real, found, (r - 1) * ge);
            return true;
        }
        carry = next;
        _mm512_storeu_si512(carries + place(r) * W, carry);
    }
    const int* last = H + place(se1) * 2 * size;
    if (row_max16(last, S, ge, carry, real, se1 * ge) < maxscore) return false;
    int found = 0;
    sb1 = 1;
    sb2 = se2 + 1 - first_column16(last, S, N, ge, carry, maxscore, false, real, found, se1 * ge);
    return true;
}

VERALIN_AVX512 void forward_half_avx512(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                        const ResidueCode* s2, int A, int B, int midi, int N, int tb, int go,
                                        int ge, int* CC, int* DD, KeptRows keep) {
    const int S = (N + W - 1) / W;
    fill_columns<W>(w, matrix, s2, B + 1, 1, N, S);
    Rows16 rows(w, S);
    int* D = w.D.data();
    boundary_row16(rows.in, D, S, tb, go, ge);
    const int* table = w.table.data();
    __m512i carry = _mm512_set1_epi32(NEG);
    __m512i unused = _mm512_setzero_si512();
    int previous = 0, t = -tb;
    for (int i = 1; i <= midi; ++i) {
        t -= ge;
        carry = row16<false, false, true>(table + s1[A + i] * 32, w.columns.data(), rows.in, rows.out, D, D, S, t,
                                          previous, t - go, go, ge, carry, nullptr, nullptr, unused, i * ge);
        rows.swap();
        previous = t;
        if (keep.slot && i < midi && keep.slot[i] >= 0) keep_row16(keep, i, rows.in, D, S, ge, carry, i * ge);
    }
    settle_row16(rows.in, D, S, ge, carry, midi * ge);
    const int* H = rows.in;
    CC[0] = DD[0] = previous;
    for (int l = 0, k = 1; l < W; ++l)
        for (int seg = 0; seg < S && k <= N; ++seg, ++k) {
            CC[k] = H[seg * W + l];
            DD[k] = D[seg * W + l];
        }
}

VERALIN_AVX512 void reverse_half_avx512(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                                        const ResidueCode* s2, int A, int B, int M, int midi, int N, int te, int go,
                                        int ge, int* RR, int* SS, KeptRows keep) {
    const int S = (N + W - 1) / W;
    fill_columns<W>(w, matrix, s2, B + N, -1, N, S);
    Rows16 rows(w, S);
    int* D = w.D.data();
    boundary_row16(rows.in, D, S, te, go, ge);
    const int* table = w.table.data();
    __m512i carry = _mm512_set1_epi32(NEG);
    __m512i unused = _mm512_setzero_si512();
    int previous = 0, t = -te;
    for (int i = M - 1; i >= midi; --i) {
        t -= ge;
        const int kept = M - i;
        carry = row16<false, false, true>(table + s1[A + i + 1] * 32, w.columns.data(), rows.in, rows.out, D, D, S,
                                          t, previous, t - go, go, ge, carry, nullptr, nullptr, unused, kept * ge);
        rows.swap();
        previous = t;
        if (keep.slot && i > midi && keep.slot[kept] >= 0) keep_row16(keep, kept, rows.in, D, S, ge, carry, kept * ge);
    }
    settle_row16(rows.in, D, S, ge, carry, (M - midi) * ge);
    const int* H = rows.in;
    RR[N] = SS[N] = previous;
    for (int l = 0, k = 1; l < W; ++l)
        for (int seg = 0; seg < S && k <= N; ++seg, ++k) {
            RR[N - k] = H[seg * W + l];
            SS[N - k] = D[seg * W + l];
        }
}

// Columns lo..lo+15 of a row, those past N as `fill`.
VERALIN_AVX512_INLINE __m512i load_part16(const int* row, int lo, int N, __m512i fill) {
    const __mmask16 in = N - lo >= W - 1 ? ALL : static_cast<__mmask16>((1u << (N - lo + 1)) - 1);
    return _mm512_mask_loadu_epi32(fill, in, row + lo);
}

}  // namespace

VERALIN_AVX512 Midpoint striped_midpoint(const int* CC, const int* DD, const int* RR, const int* SS, int N, int go) {
    const __m512i neg = _mm512_set1_epi32(NEG);
    // The two best sums, then the columns holding them.
    __m512i vmax = neg, dmax = neg;
    for (int lo = 0; lo <= N; lo += W) {
        const __m512i zero = _mm512_setzero_si512();
        const __m512i v = _mm512_add_epi32(load_part16(CC, lo, N, zero), load_part16(RR, lo, N, zero));
        const __m512i d = _mm512_add_epi32(load_part16(DD, lo, N, zero), load_part16(SS, lo, N, zero));
        const __mmask16 in = N - lo >= W - 1 ? ALL : static_cast<__mmask16>((1u << (N - lo + 1)) - 1);
        vmax = _mm512_mask_max_epi32(vmax, in, vmax, v);
        dmax = _mm512_mask_max_epi32(dmax, in, dmax, d);
    }
    Midpoint out;
    out.score = horizontal_max16(vmax);
    const int gapped = horizontal_max16(dmax);
    const __m512i best = _mm512_set1_epi32(out.score);
    const __m512i zero = _mm512_setzero_si512();
    int first = 0;
    for (int lo = 0; lo <= N; lo += W) {
        const __m512i v = _mm512_add_epi32(load_part16(CC, lo, N, zero), load_part16(RR, lo, N, zero));
        const __mmask16 in = N - lo >= W - 1 ? ALL : static_cast<__mmask16>((1u << (N - lo + 1)) - 1);
        const unsigned hit = _mm512_mask_cmpeq_epi32_mask(in, v, best);
        if (hit) {
            first = lo + __builtin_ctz(hit);
            break;
        }
    }
    out.column = first;
    // A later tie counts where the forward cell is no vertical gap value and
    // the reverse one is (no column before `first` ties).
    for (int lo = N - N % W; lo > first - W; lo -= W) {
        const __mmask16 in = N - lo >= W - 1 ? ALL : static_cast<__mmask16>((1u << (N - lo + 1)) - 1);
        const __m512i c = load_part16(CC, lo, N, zero), r = load_part16(RR, lo, N, zero);
        __mmask16 hit = _mm512_mask_cmpeq_epi32_mask(in, _mm512_add_epi32(c, r), best);
        hit = _mm512_mask_cmpneq_epi32_mask(hit, c, load_part16(DD, lo, N, zero));
        hit = _mm512_mask_cmpeq_epi32_mask(hit, r, load_part16(SS, lo, N, zero));
        if (hit) {
            out.column = lo + 31 - __builtin_clz(static_cast<unsigned>(hit));
            break;
        }
    }
    if (gapped + go > out.score) {
        const __m512i top = _mm512_set1_epi32(gapped);
        for (int lo = N - N % W; lo >= 0; lo -= W) {
            const __mmask16 in = N - lo >= W - 1 ? ALL : static_cast<__mmask16>((1u << (N - lo + 1)) - 1);
            const __m512i d = _mm512_add_epi32(load_part16(DD, lo, N, zero), load_part16(SS, lo, N, zero));
            const unsigned hit = _mm512_mask_cmpeq_epi32_mask(in, d, top);
            if (hit) {
                out.column = lo + 31 - __builtin_clz(hit);
                break;
            }
        }
        out.score = gapped + go;
        out.type = 2;
    }
    return out;
}

bool pair_kernel_available(PairKernel kernel) {
    switch (kernel) {
        case PairKernel::avx2:
            return __builtin_cpu_supports("avx2");
        case PairKernel::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
        default:
            return true;
    }
}

void striped_forward_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, int n,
                          const ResidueCode* s2, int m, int go, int ge, int& maxscore, int& se1, int& se2) {
    if (w.kernel == PairKernel::avx512)
        forward_pass_avx512(w, matrix, s1, n, s2, m, go, ge, maxscore, se1, se2);
    else
        forward_pass_avx2(w, matrix, s1, n, s2, m, go, ge, maxscore, se1, se2);
}

void striped_reverse_pass(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int se1, int se2, int maxscore, int go, int ge, int& sb1, int& sb2) {
    if (w.kernel == PairKernel::avx512)
        reverse_pass_avx512(w, matrix, s1, s2, se1, se2, maxscore, go, ge, sb1, sb2);
    else
        reverse_pass_avx2(w, matrix, s1, s2, se1, se2, maxscore, go, ge, sb1, sb2);
}

bool striped_reverse_pass_rows(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1,
                               const ResidueCode* s2, int se1, int se2, int maxscore, int go, int ge, int& sb1,
                               int& sb2) {
    if (ge <= 0) return false;
    if (w.kernel == PairKernel::avx512)
        return reverse_pass_rows_avx512(w, matrix, s1, s2, se1, se2, maxscore, go, ge, sb1, sb2);
    return reverse_pass_rows_avx2(w, matrix, s1, s2, se1, se2, maxscore, go, ge, sb1, sb2);
}

void striped_pass_row(const StripedWork& w, int r, int N, int edge, int ge, int* RR, int* SS) {
    const int S = w.pass_segments;
    if (w.kernel != PairKernel::avx512) {
        // 8 lanes, settled.
        const std::size_t size = static_cast<std::size_t>(S) * 8;
        const int* H = w.pass.data() + static_cast<std::size_t>(r) * 2 * size;
        const int* D = H + size;
        RR[N] = SS[N] = edge;
        for (int l = 0, k = 1; l < 8; ++l)
            for (int seg = 0; seg < S && k <= N; ++seg, ++k) {
                RR[N - k] = H[seg * 8 + l];
                SS[N - k] = D[seg * 8 + l];
            }
        return;
    }
    const std::size_t size = static_cast<std::size_t>(S) * 16;
    const int* H = w.pass.data() + static_cast<std::size_t>(r) * 2 * size;
    const int* D = H + size;
    const int* carry = w.pass_carry.data() + static_cast<std::size_t>(r) * 16;
    RR[N] = SS[N] = edge;
    for (int l = 0, k = 1; l < 16; ++l)
        for (int seg = 0; seg < S && k <= N; ++seg, ++k) {
            RR[N - k] = std::max(H[seg * 16 + l], carry[l]) - (seg + r) * ge;
            SS[N - k] = D[seg * 16 + l] - (seg + r) * ge;
        }
}

void striped_forward_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int midi, int N, int tb, int go, int ge, int* CC, int* DD, KeptRows keep) {
    if (w.kernel == PairKernel::avx512)
        forward_half_avx512(w, matrix, s1, s2, A, B, midi, N, tb, go, ge, CC, DD, keep);
    else
        forward_half_avx2(w, matrix, s1, s2, A, B, midi, N, tb, go, ge, CC, DD, keep);
}

void striped_reverse_half(StripedWork& w, const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2,
                          int A, int B, int M, int midi, int N, int te, int go, int ge, int* RR, int* SS,
                          KeptRows keep) {
    if (w.kernel == PairKernel::avx512)
        reverse_half_avx512(w, matrix, s1, s2, A, B, M, midi, N, te, go, ge, RR, SS, keep);
    else
        reverse_half_avx2(w, matrix, s1, s2, A, B, M, midi, N, te, go, ge, RR, SS, keep);
}

#else  // no vector passes on this processor family

bool pair_kernel_available(PairKernel kernel) { return kernel == PairKernel::scalar || kernel == PairKernel::best; }
void striped_forward_pass(StripedWork&, const ScoreMatrix&, const ResidueCode*, int, const ResidueCode*, int, int,
                          int, int&, int&, int&) {}
void striped_reverse_pass(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int, int,
                          int, int, int&, int&) {}
bool striped_reverse_pass_rows(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int,
                               int, int, int, int&, int&) {
    return false;
}
void striped_pass_row(const StripedWork&, int, int, int, int, int*, int*) {}
void striped_forward_half(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int, int,
                          int, int, int, int, int*, int*, KeptRows) {}
void striped_reverse_half(StripedWork&, const ScoreMatrix&, const ResidueCode*, const ResidueCode*, int, int, int,
                          int, int, int, int, int, int*, int*, KeptRows) {}
Midpoint striped_midpoint(const int*, const int*, const int*, const int*, int, int) { return {}; }

#endif

PairKernel best_pair_kernel() {
    if (pair_kernel_available(PairKernel::avx512)) return PairKernel::avx512;
    if (pair_kernel_available(PairKernel::avx2)) return PairKernel::avx2;
    return PairKernel::scalar;
}

}  // namespace veralin
