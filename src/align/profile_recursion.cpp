// The profile alignment recursion: see profile_recursion.h.
//
// Contents: Profile helpers; path recording; the pscore table and its
// kernels; pscore; the cost functions; the scalar cells of the half passes;
// the vector bands of rows; profile_recursion (segment ends, one-row
// segments, the two half passes, the midpoint and the split, whose two parts
// may run concurrently).
#include "align/profile_recursion.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/messages.h"
#include "base/parallel.h"

namespace veralin {

void Profile::reset(int new_length, int new_width) {
    length = new_length < 0 ? 0 : new_length;
    width = new_width;
    const std::size_t rows = static_cast<std::size_t>(length) + 2;
    scores.assign(rows * width, 0);
    open.assign(rows, 0);
    ext.assign(rows, 0);
}

void SparseRows::build(const Profile& profile) {
    const int rows = profile.length + 2;
    start.assign(rows + 1, 0);
    code.clear();
    value.clear();
    for (int r = 0; r < rows; ++r) {
        start[r] = static_cast<int>(code.size());
        const int* s = profile.row(r);
        for (int x = 0; x < profile.width; ++x)
            if (s[x] != 0) {
                code.push_back(x);
                value.push_back(s[x]);
            }
        if (static_cast<int>(code.size()) == start[r]) {
            code.push_back(0);
            value.push_back(0);
        }
    }
    start[rows] = static_cast<int>(code.size());
}

void AlignmentPath::insert(int k) {
    if (last_sign < 0) {
        // Keep insertions ahead of the deletion run they follow.
        int deletion = entries.back();
        entries.back() = k;
        entries.push_back(deletion);
    } else {
        entries.push_back(k);
        last_sign = k > 0 ? 1 : (k < 0 ? -1 : 0);
    }
}

void AlignmentPath::remove(int k) {
    if (last_sign < 0)
        entries.back() -= k;
    else
        entries.push_back(-k);
    last_sign = -1;
}

void AlignmentPath::match() {
    entries.push_back(0);
    last_sign = 0;
}

RecursionRows::RecursionRows(int L2) {
    const std::size_t n = static_cast<std::size_t>(L2) + 2;
    for (std::vector<std::int32_t>* r : {&HH, &DD, &RR, &SS, &GS, &PS, &PS_reverse}) r->assign(n, 0);
}

RecursionWork::RecursionWork(const Profile& profile1, const Profile& profile2, bool egp, int debug_level)
    : p1(profile1), p2(profile2), end_gap_penalties(egp), debug(debug_level), rows(profile2.length) {
    path.entries.reserve(2 * static_cast<std::size_t>(std::max(p1.length, p2.length) + 2));
    p2_nonzero.build(p2);
    p2_single = true;
    for (std::size_t r = 0; r + 1 < p2_nonzero.start.size(); ++r)
        if (p2_nonzero.start[r + 1] - p2_nonzero.start[r] != 1) p2_single = false;
}

namespace {

// pscore of a profile-1 row against profile-2 row j from the latter's
// non-zero entries: the same sum as the full dot product.
inline int sparse_pscore(const int* p1_row, const SparseRows& p2, int j) {
    const int begin = p2.start[j], end = p2.start[j + 1];
    const int* code = p2.code.data();
    const int* value = p2.value.data();
    int sum = p1_row[code[begin]] * value[begin];
    for (int k = begin + 1; k < end; ++k) sum += p1_row[code[k]] * value[k];
    return sum / 10;
}

}  // namespace

namespace {

// The pscore table, a block of up to TABLE_BLOCK profile-1 rows at a time:
// the block's scores are laid out code by code, so each non-zero entry of a
// profile-2 row adds one product to every row of the block in one vector
// step.  The sum of each cell is formed in sparse_pscore's order.
constexpr int TABLE_BLOCK = 16;

[[gnu::always_inline]] inline void table_rows_body(const Profile& p1, const SparseRows& p2, int L2, int first,
                                                   int last, std::int32_t* __restrict table,
                                                   std::int32_t* __restrict by_code) {
    const int width = p1.width;
    const int* code = p2.code.data();
    const int* value = p2.value.data();
    const int* start = p2.start.data();
    for (int i0 = first; i0 <= last; i0 += TABLE_BLOCK) {
        const int rows = std::min(TABLE_BLOCK, last - i0 + 1);
        for (int x = 0; x < width; ++x)
            for (int r = 0; r < TABLE_BLOCK; ++r) by_code[x * TABLE_BLOCK + r] = r < rows ? p1.row(i0 + r)[x] : 0;
        for (int j = 1; j <= L2; ++j) {
            std::int32_t sum[TABLE_BLOCK] = {};
            for (int k = start[j]; k < start[j + 1]; ++k) {
                const std::int32_t v = value[k];
                const std::int32_t* __restrict column = by_code + code[k] * TABLE_BLOCK;
                for (int r = 0; r < TABLE_BLOCK; ++r) sum[r] += column[r] * v;
            }
            for (int r = 0; r < TABLE_BLOCK; ++r) sum[r] /= 10;
            std::int32_t* out = table + static_cast<std::size_t>(i0 - 1) * L2 + (j - 1);
            for (int r = 0; r < rows; ++r) out[static_cast<std::size_t>(r) * L2] = sum[r];
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx512f,avx512bw,avx512vl,avx2"))) void table_rows_avx512(
    const Profile& p1, const SparseRows& p2, int L2, int first, int last, std::int32_t* table,
    std::int32_t* by_code) {
    table_rows_body(p1, p2, L2, first, last, table, by_code);
}

__attribute__((target("avx2"))) void table_rows_avx2(const Profile& p1, const SparseRows& p2, int L2, int first,
                                                       int last, std::int32_t* table, std::int32_t* by_code) {
    table_rows_body(p1, p2, L2, first, last, table, by_code);
}

#endif

void table_rows_plain(const Profile& p1, const SparseRows& p2, int L2, int first, int last, std::int32_t* table,
                      std::int32_t* by_code) {
    table_rows_body(p1, p2, L2, first, last, table, by_code);
}

using TableRows = void (*)(const Profile&, const SparseRows&, int, int, int, std::int32_t*, std::int32_t*);

TableRows table_rows_kernel(RecursionKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == RecursionKernel::best && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2"))
        return table_rows_avx512;
    if (kernel != RecursionKernel::plain && __builtin_cpu_supports("avx2")) return table_rows_avx2;
#else
    (void)kernel;
#endif
    return table_rows_plain;
}

}  // namespace

bool recursion_kernel_available(RecursionKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    return kernel != RecursionKernel::avx2 || __builtin_cpu_supports("avx2");
#else
    return kernel != RecursionKernel::avx2;
#endif
}

void build_pscore_table(RecursionWork& w) {
    w.table_built = false;
    const int L1 = w.p1.length, L2 = w.p2.length;
    if (L1 <= 0 || L2 <= 0) return;
    const std::size_t cells = static_cast<std::size_t>(L1) * static_cast<std::size_t>(L2);
    if (cells > w.table_limit / sizeof(std::int32_t)) return;
    w.table.resize(cells);
    const TableRows kernel = table_rows_kernel(w.kernel);
    // Work items of whole blocks, a few per worker; a worker only for every
    // TABLE_CELLS_PER_THREAD cells, as starting one costs about as much as
    // forming that many pscores.
    constexpr std::size_t TABLE_CELLS_PER_THREAD = std::size_t{1} << 18;
    const int blocks = (L1 + TABLE_BLOCK - 1) / TABLE_BLOCK;
    const int by_cells = static_cast<int>(std::min<std::size_t>(cells / TABLE_CELLS_PER_THREAD, 1 << 20));
    const int threads = std::max(1, std::min({w.threads, blocks, by_cells}));
    const int items = threads == 1 ? 1 : std::min(blocks, 4 * threads);
    const int per_item = (blocks + items - 1) / items;
    std::vector<std::vector<std::int32_t>> by_code(static_cast<std::size_t>(threads));
    parallel_for(items, threads, [&](int item, int worker) {
        const int first = 1 + item * per_item * TABLE_BLOCK;
        const int last = std::min(L1, first + per_item * TABLE_BLOCK - 1);
        if (first > last) return;
        std::vector<std::int32_t>& scratch = by_code[static_cast<std::size_t>(worker)];
        scratch.resize(static_cast<std::size_t>(w.p1.width) * TABLE_BLOCK);
        kernel(w.p1, w.p2_nonzero, L2, first, last, w.table.data(), scratch.data());
    });
    w.table_built = true;
}

int pscore(const Profile& p1, int i, const Profile& p2, int j) {
    const int* a = p1.row(i);
    const int* b = p2.row(j);
    int sum = 0;
    for (int x = 0; x < p1.width; ++x) sum += a[x] * b[x];
    return sum / 10;
}

namespace {

// The cost functions.  Profile-1 row i, profile-2 row j.
struct Costs {
    const Profile& p1;
    const Profile& p2;
    bool egp;
    int L1, L2;

    bool end_row1(int i) const { return !egp && (i == 0 || i == L1); }
    bool end_row2(int j) const { return !egp && (j == 0 || j == L2); }

    // Insertion: profile-2 rows against a gap after profile-1 row i.
    int O1(int i, int j) const { return end_row1(i) ? 0 : p1.open[i] + p2.open[j]; }
    int E1(int i, int j) const { return end_row1(i) ? 0 : p2.ext[j]; }
    // Deletion: profile-1 rows against a gap after profile-2 row j.
    int O2(int i, int j) const { return end_row2(j) ? 0 : p1.open[i] + p2.open[j]; }
    int E2(int i, int j) const { return end_row2(j) ? 0 : p1.ext[i]; }

    // A run of k insertions starting at profile-2 row j, charged k times the
    // extension of its last row below L2.
    int G1(int i, int j, int k) const {
        if (k <= 0 || end_row1(i)) return 0;
        int extension = 0;
        if (j < L2) extension = k * p2.ext[std::min(j + k - 1, L2 - 1)];
        return p2.open[j] + p1.open[i] + extension;
    }
    // A run of k deletions starting at profile-1 row i.
    int G2(int i, int j, int k) const {
        if (k <= 0 || end_row2(j)) return 0;
        int extension = 0;
        if (i < L1) extension = k * p1.ext[std::min(i + k - 1, L1 - 1)];
        return p1.open[i] + p2.open[j] + extension;
    }
};

inline int max3(int a, int b, int c) { return std::max(a, std::max(b, c)); }

// The running values of one row of a half pass.
struct RowState {
    int f, h, s, p;
};

// Forward-pass cells j0..j1 of one profile-1 row (opening open1, extension
// ext1).  Live1: the row is not an end row of profile 1 (else O1 = E1 = 0);
// Live2: O2/E2 are charged (false only at profile-2 row L2 with free end
// gaps).  PS[j - 1] is the pscore of cell j.
template <bool Live1, bool Live2>
inline void forward_cells(int j0, int j1, int B, RowState& st, int open1, int ext1,
                          const int* __restrict open2, const int* __restrict ext2, const std::int32_t* __restrict PS,
                          std::int32_t* __restrict HH, std::int32_t* __restrict DD) {
    int f = st.f, h = st.h, s = st.s;
    for (int j = j0; j <= j1; ++j) {
        const int row2 = B + j;
        const int o = open1 + open2[row2];
        const int g = Live1 ? o : 0;
        const int y = Live1 ? ext2[row2] : 0;
        f = std::max(f - y, h - g - y);
        const int g2 = Live2 ? o : 0;
        const int y2 = Live2 ? ext1 : 0;
        const int e = std::max(DD[j] - y2, HH[j] - g2 - y2);
        h = max3(s + PS[j - 1], f, e);
        s = HH[j];
        HH[j] = h;
        DD[j] = e;
    }
    st.f = f;
    st.h = h;
    st.s = s;
}

// Reverse-pass cells j1 down to j0 of profile-1 row i (O1/E1 from row i with
// opening open1, O2/E2 from row i+1, the type 2 term from row i+2).  Live2
// is false only at profile-2 row 0 with free end gaps; Last: i is the row
// just above the segment's last (no row i+2 in the segment).
template <bool Live1, bool Live2, bool Last>
inline void reverse_cells(int j1, int j0, int B, RowState& st, int open1, int open1_next, int ext1_next,
                          int open1_after, const int* __restrict open2, const int* __restrict ext2,
                          const std::int32_t* __restrict PS, std::int32_t* __restrict RR,
                          std::int32_t* __restrict SS, std::int32_t* __restrict GS) {
    int f = st.f, h = st.h, s = st.s, p = st.p;
    for (int j = j1; j >= j0; --j) {
        const int row2 = B + j;
        const int g = Live1 ? open1 + open2[row2 + 1] : 0;
        const int y = Live1 ? ext2[row2 + 1] : 0;
        // A gap extended to the left gives back the opening charged at its
        // previous left end and pays the new one.
        f = std::max(f + p - y - g, h - g - y);
        p = g;
        const int g2 = Live2 ? open1_next + open2[row2] : 0;
        const int y2 = Live2 ? ext1_next : 0;
        int e;
        if (Last) {
            e = SS[j] - y2;
        } else {
            e = SS[j] + (Live2 ? open1_after + open2[row2] : 0) - y2 - g2;
            GS[j] = g2;
        }
        e = std::max(e, RR[j] - g2 - y2);
        h = max3(s + PS[j], f, e);
        s = RR[j];
        RR[j] = h;
        SS[j] = e;
    }
    st.f = f;
    st.h = h;
    st.s = s;
    st.p = p;
}

template <bool Live1, bool Last>
inline void reverse_row(int N, int B, bool first_free, RowState& st, int open1, int open1_next, int ext1_next,
                        int open1_after, const int* open2, const int* ext2, const std::int32_t* PS,
                        std::int32_t* RR, std::int32_t* SS, std::int32_t* GS) {
    if (first_free) {
        reverse_cells<Live1, true, Last>(N - 1, 1, B, st, open1, open1_next, ext1_next, open1_after, open2, ext2,
                                         PS, RR, SS, GS);
        reverse_cells<Live1, false, Last>(0, 0, B, st, open1, open1_next, ext1_next, open1_after, open2, ext2, PS,
                                          RR, SS, GS);
    } else {
        reverse_cells<Live1, true, Last>(N - 1, 0, B, st, open1, open1_next, ext1_next, open1_after, open2, ext2,
                                         PS, RR, SS, GS);
    }
}

}  // namespace

namespace {

// Bands of rows in vector lanes, for the half passes over a pscore table.
// Lane k holds row k of the band and runs k cells behind lane k-1, so the
// cell above each lane's cell was finished by the lane before it one step
// earlier: the cells of one step are independent and every lane applies the
// scalar cell's operations in the same order (integer adds and maxima, so the
// values are the scalar ones).  Lanes past the band's last row pass the row
// above through unchanged; lane K-1 writes the band's last row back to the
// work rows.  Column terms come from per-call arrays laid out so one step
// reads them with one load; the band's pscores are first copied skewed, step
// by step.

// The per-lane terms of one band: the row's start values, penalties and
// masks (-1 where a term is charged, 0 where it vanishes).
// ext1 is the row's own extension in the forward pass, the next row's in the
// reverse pass.
constexpr int MAX_LANES = 16;

struct BandRows {
    std::int32_t h0[MAX_LANES], f0[MAX_LANES], p0[MAX_LANES];
    std::int32_t open1[MAX_LANES], open1_next[MAX_LANES], open1_after[MAX_LANES];
    std::int32_t ext1[MAX_LANES], live1[MAX_LANES], through[MAX_LANES];
    std::int32_t row1[MAX_LANES];  // gathered pscores: where the lane's profile-1 row starts in its scores
};

// Pscores formed in the band from a profile 2 of one entry per row
// (GatheredPscores) instead of read skewed from the table: lane k's pscore
// is P1[row].s[code] x value / 10 with the code and value of its profile-2
// row taken from column arrays laid out as the penalties are (0 and 0
// outside the cells, giving 0 as the skewed copy does).  The same integer
// operations as sparse_pscore over one entry.
struct GatheredPscores {
    const std::int32_t* scores = nullptr;  // profile 1's scores
    const std::int32_t* code = nullptr;    // column array of the profile-2 rows' codes
    const std::int32_t* value = nullptr;   // ... and of their values
};

// The column arrays of a band's gathered pscores: at index m of 0..span-1
// the code and value of the single entry of profile-2 row row_at(m), or 0
// where row_at(m) is 0 (no cell there).
template <class RowAt>
GatheredPscores gathered_columns(const Profile& p1, const SparseRows& p2, std::size_t span, std::int32_t* code_at,
                                 std::int32_t* value_at, RowAt row_at) {
    for (int m = 0; m < static_cast<int>(span); ++m) {
        const int row = row_at(m);
        code_at[m] = row ? p2.code[p2.start[row]] : 0;
        value_at[m] = row ? p2.value[p2.start[row]] : 0;
    }
    return {p1.scores.data(), code_at, value_at};
}

using v8si = std::int32_t __attribute__((vector_size(32)));
using v16si = std::int32_t __attribute__((vector_size(64)));

// The vector helpers are always inlined into the target-specific functions
// below, so no call passes a vector and GCC's note on the vector ABI (given
// at the end of the file, where templates are instantiated) does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
[[gnu::always_inline]] inline void load(V& v, const std::int32_t* p) {
    std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline V vmax(V a, V b) {
    return a > b ? a : b;
}

// Lanes moved up by one, x entering lane 0.
[[gnu::always_inline]] inline v8si shift_in(v8si v, std::int32_t x) {
    return __builtin_shuffle(v, v8si{} + x, v8si{8, 0, 1, 2, 3, 4, 5, 6});
}
[[gnu::always_inline]] inline v16si shift_in(v16si v, std::int32_t x) {
    return __builtin_shuffle(v, v16si{} + x, v16si{16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
}
[[gnu::always_inline]] inline void lane_index(v8si& v) { v = v8si{0, 1, 2, 3, 4, 5, 6, 7}; }
[[gnu::always_inline]] inline void lane_index(v16si& v) {
    v = v16si{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

#if defined(__x86_64__) || defined(__i386__)
// base[index] in every lane.  Not forced inline: the band kernels that use
// them are flattened, which inlines them where the target allows.
__attribute__((target("avx2"))) inline v8si gather(const std::int32_t* base, v8si index) {
    return reinterpret_cast<v8si>(_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base,
                                                              reinterpret_cast<__m256i>(index),
                                                              _mm256_set1_epi32(-1), 4));
}
__attribute__((target("avx512f"))) inline v16si gather(const std::int32_t* base, v16si index) {
    return reinterpret_cast<v16si>(
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, reinterpret_cast<__m512i>(index), base, 4));
}
#endif

// The pscores of one step: skewed from the table, or gathered.
template <class V, int K, bool Gathered>
[[gnu::always_inline]] inline V step_pscores(const std::int32_t* __restrict skew, const GatheredPscores& g,
                                             V row1, int at, int t) {
    V ps;
    if constexpr (Gathered) {
        V code, value;
        load(code, g.code + at);
        load(value, g.value + at);
        ps = gather(g.scores, row1 + code) * value / 10;
    } else {
        (void)g;
        (void)row1;
        (void)at;
        load(ps, skew + static_cast<std::size_t>(t) * K);
    }
    return ps;
}

// Forward pass rows of one band over cells 1..N.  HH/DD hold the row above
// the band and receive its last row.  Column arrays at step t, lane k,
// index cols_at - t + k: open2, ext2 and the O2/E2 mask of cell t - k.
template <class V, int K, bool Gathered>
[[gnu::always_inline]] inline void forward_band_body(int N, const BandRows& b, const std::int32_t* __restrict skew,
                                                     const GatheredPscores& gathered,
                                                     const std::int32_t* __restrict open2,
                                                     const std::int32_t* __restrict ext2,
                                                     const std::int32_t* __restrict live2, int cols_at,
                                                     std::int32_t* __restrict HH, std::int32_t* __restrict DD) {
    V h0, f0, open1, ext1, live1, through, lane, row1;
    load(row1, b.row1);
    load(h0, b.h0);
    load(f0, b.f0);
    load(open1, b.open1);
    load(ext1, b.ext1);
    load(live1, b.live1);
    load(through, b.through);
    lane_index(lane);
    V h{}, f{}, s{}, h_out{}, e_out{};
    for (int t = 0; t < N + K; ++t) {
        const V hv = shift_in(h_out, t <= N ? HH[t] : 0);
        const V dv = shift_in(e_out, t >= 1 && t <= N ? DD[t] : 0);
        V o, m2, y;
        load(o, open2 + cols_at - t);
        load(m2, live2 + cols_at - t);
        load(y, ext2 + cols_at - t);
        const V ps = step_pscores<V, K, Gathered>(skew, gathered, row1, cols_at - t, t);
        o += open1;
        const V g = o & live1;
        y &= live1;
        V fn = vmax(f - y, h - g - y);
        const V g2 = o & m2, y2 = ext1 & m2;
        V e = vmax(dv - y2, hv - g2 - y2);
        V hn = vmax(s + ps, vmax(fn, e));
        if (t < K) {
            const V start = lane == t;
            hn = start ? h0 : hn;
            fn = start ? f0 : fn;
        }
        hn = through ? hv : hn;
        e = through ? dv : e;
        s = hv;
        h = hn;
        f = fn;
        h_out = hn;
        e_out = e;
        const int j = t - (K - 1);
        if (j >= 0) {
            HH[j] = hn[K - 1];
            if (j >= 1) DD[j] = e[K - 1];
        }
    }
}

// Reverse pass rows of one band (none of them the segment's last) over
// cells N-1 down to 0.  RR/SS hold the row below the band and receive its
// last row.  Column arrays at step t, lane k, index cols_at - t + k, for
// cell j = N - t + k: open2 and ext2 of row B+j+1, open2 of row B+j and the
// O2/E2 mask of row B+j.
template <class V, int K, bool Gathered>
[[gnu::always_inline]] inline void reverse_band_body(int N, const BandRows& b, const std::int32_t* __restrict skew,
                                                     const GatheredPscores& gathered,
                                                     const std::int32_t* __restrict open2_next,
                                                     const std::int32_t* __restrict ext2_next,
                                                     const std::int32_t* __restrict open2,
                                                     const std::int32_t* __restrict live2, int cols_at,
                                                     std::int32_t* __restrict RR, std::int32_t* __restrict SS) {
    V h0, f0, p0, open1, open1_next, ext1_next, open1_after, live1, through, lane, row1;
    load(row1, b.row1);
    load(h0, b.h0);
    load(f0, b.f0);
    load(p0, b.p0);
    load(open1, b.open1);
    load(open1_next, b.open1_next);
    load(ext1_next, b.ext1);
    load(open1_after, b.open1_after);
    load(live1, b.live1);
    load(through, b.through);
    lane_index(lane);
    V h{}, f{}, s{}, p{}, h_out{}, e_out{};
    for (int t = 0; t < N + K; ++t) {
        const V hv = shift_in(h_out, t <= N ? RR[N - t] : 0);
        const V sv = shift_in(e_out, t >= 1 && t <= N ? SS[N - t] : 0);
        V on, y, o2, m2;
        load(on, open2_next + cols_at - t);
        load(y, ext2_next + cols_at - t);
        load(o2, open2 + cols_at - t);
        load(m2, live2 + cols_at - t);
        const V ps = step_pscores<V, K, Gathered>(skew, gathered, row1, cols_at - t, t);
        const V g = (open1 + on) & live1;
        y &= live1;
        V fn = vmax(f + p - y - g, h - g - y);
        V pn = g;
        const V g2 = (open1_next + o2) & m2, y2 = ext1_next & m2;
        V e = sv + ((open1_after + o2) & m2) - y2 - g2;
        e = vmax(e, hv - g2 - y2);
        V hn = vmax(s + ps, vmax(fn, e));
        if (t < K) {
            const V start = lane == t;
            hn = start ? h0 : hn;
            fn = start ? f0 : fn;
            pn = start ? p0 : pn;
        }
        hn = through ? hv : hn;
        e = through ? sv : e;
        s = hv;
        h = hn;
        f = fn;
        p = pn;
        h_out = hn;
        e_out = e;
        const int q = t - (K - 1);
        if (q >= 0) {
            RR[N - q] = hn[K - 1];
            if (q >= 1) SS[N - q] = e[K - 1];
        }
    }
}

using ForwardBand = void (*)(int, const BandRows&, const std::int32_t*, const GatheredPscores*, const std::int32_t*,
                             const std::int32_t*, const std::int32_t*, int, std::int32_t*, std::int32_t*);
using ReverseBand = void (*)(int, const BandRows&, const std::int32_t*, const GatheredPscores*, const std::int32_t*,
                             const std::int32_t*, const std::int32_t*, const std::int32_t*, int, std::int32_t*,
                             std::int32_t*);

// Each kernel reads its pscores skewed from `skew`, or gathers them when
// `gathered` is given.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) void forward_band_avx2(int N, const BandRows& b, const std::int32_t* skew,
                                                         const GatheredPscores* gathered, const std::int32_t* open2,
                                                         const std::int32_t* ext2, const std::int32_t* live2,
                                                         int cols_at, std::int32_t* HH, std::int32_t* DD) {
    if (gathered)
        forward_band_body<v8si, 8, true>(N, b, skew, *gathered, open2, ext2, live2, cols_at, HH, DD);
    else
        forward_band_body<v8si, 8, false>(N, b, skew, GatheredPscores{}, open2, ext2, live2, cols_at, HH, DD);
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx2"), flatten)) void forward_band_avx512(
    int N, const BandRows& b, const std::int32_t* skew, const GatheredPscores* gathered, const std::int32_t* open2,
    const std::int32_t* ext2, const std::int32_t* live2, int cols_at, std::int32_t* HH, std::int32_t* DD) {
    if (gathered)
        forward_band_body<v16si, 16, true>(N, b, skew, *gathered, open2, ext2, live2, cols_at, HH, DD);
    else
        forward_band_body<v16si, 16, false>(N, b, skew, GatheredPscores{}, open2, ext2, live2, cols_at, HH, DD);
}

__attribute__((target("avx2"), flatten)) void reverse_band_avx2(int N, const BandRows& b, const std::int32_t* skew,
                                                         const GatheredPscores* gathered,
                                                         const std::int32_t* open2_next,
                                                         const std::int32_t* ext2_next, const std::int32_t* open2,
                                                         const std::int32_t* live2, int cols_at, std::int32_t* RR,
                                                         std::int32_t* SS) {
    if (gathered)
        reverse_band_body<v8si, 8, true>(N, b, skew, *gathered, open2_next, ext2_next, open2, live2, cols_at, RR,
                                         SS);
    else
        reverse_band_body<v8si, 8, false>(N, b, skew, GatheredPscores{}, open2_next, ext2_next, open2, live2,
                                          cols_at, RR, SS);
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx2"), flatten)) void reverse_band_avx512(
    int N, const BandRows& b, const std::int32_t* skew, const GatheredPscores* gathered,
    const std::int32_t* open2_next, const std::int32_t* ext2_next, const std::int32_t* open2,
    const std::int32_t* live2, int cols_at, std::int32_t* RR, std::int32_t* SS) {
    if (gathered)
        reverse_band_body<v16si, 16, true>(N, b, skew, *gathered, open2_next, ext2_next, open2, live2, cols_at, RR,
                                           SS);
    else
        reverse_band_body<v16si, 16, false>(N, b, skew, GatheredPscores{}, open2_next, ext2_next, open2, live2,
                                            cols_at, RR, SS);
}
#endif

// The pscores of a band's rows in step order: entry t x K + k is row k's
// step t - k, for steps q = 1..N rows[k][q - 1] (direction 1) or
// rows[k][-q] (direction -1); 0 before and after.  Copied in chunks of
// steps, row by row, so the reads run along the rows and the writes stay in
// a few cache lines.
void skew_band(int N, int K, int rows, const std::int32_t* const* row, int direction, std::int32_t* skew) {
    const int shift = direction > 0 ? -1 : 0;
    const int steps = N + K;
    for (int k = 0; k < rows; ++k) {
        for (int t = 0; t <= k; ++t) skew[static_cast<std::size_t>(t) * K + k] = 0;
        for (int t = k + N + 1; t < steps; ++t) skew[static_cast<std::size_t>(t) * K + k] = 0;
    }
    constexpr int CHUNK = 64;
    for (int t0 = 0; t0 < steps; t0 += CHUNK) {
        for (int k = 0; k < rows; ++k) {
            const int from = std::max(t0, k + 1), to = std::min(t0 + CHUNK, k + N + 1);
            const std::int32_t* src = row[k];
            std::int32_t* out = skew + k;
            if (direction > 0)
                for (int t = from; t < to; ++t) out[static_cast<std::size_t>(t) * K] = src[t - k + shift];
            else
                for (int t = from; t < to; ++t) out[static_cast<std::size_t>(t) * K] = src[k - t];
        }
    }
}

struct BandKernels {
    int lanes = 0;  ///< 0: no vector bands
    ForwardBand forward = nullptr;
    ReverseBand reverse = nullptr;
};

bool avx512_available() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The kernels for segments of `columns` profile-2 rows (any count: the
// widest).  A band repays its start and end on rows of twice its lanes:
// narrower rows take the narrower vectors, or none.
BandKernels band_kernels(RecursionKernel kernel, int columns = 1 << 30) {
    BandKernels k;
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == RecursionKernel::best && avx512_available() && columns >= 32) {
        k = {16, forward_band_avx512, reverse_band_avx512};
    } else if (kernel != RecursionKernel::plain && avx2_available()) {
        k = {8, forward_band_avx2, reverse_band_avx2};
    }
#else
    (void)kernel;
#endif
    return k;
}

// Where a segment records its path: straight into the path, or, for the
// second part of a split run concurrently, into a list of the recording
// calls (k > 0 insert(k), k < 0 delete(-k), 0 match) that is replayed into
// the path once the first part is done.  Replaying the same calls in the same
// order gives the same entries as recording them serially.
struct Recorder {
    AlignmentPath* path = nullptr;
    std::vector<int>* calls = nullptr;

    void insert(int k) { path ? path->insert(k) : calls->push_back(k); }
    void remove(int k) { path ? path->remove(k) : calls->push_back(-k); }
    void match() { path ? path->match() : calls->push_back(0); }
    void replay(const std::vector<int>& recorded) {
        for (int k : recorded) {
            if (k > 0)
                insert(k);
            else if (k < 0)
                remove(-k);
            else
                match();
        }
    }
};

// Rows for a concurrent part, from the spare ones or new.
std::unique_ptr<RecursionRows> take_rows(RecursionWork& w) {
    {
        std::lock_guard<std::mutex> g(w.spare_lock);
        if (!w.spare_rows.empty()) {
            std::unique_ptr<RecursionRows> r = std::move(w.spare_rows.back());
            w.spare_rows.pop_back();
            return r;
        }
    }
    return std::make_unique<RecursionRows>(w.p2.length);
}

void give_back_rows(RecursionWork& w, std::unique_ptr<RecursionRows> r) {
    std::lock_guard<std::mutex> g(w.spare_lock);
    w.spare_rows.push_back(std::move(r));
}

// True when the half passes gather their pscores instead of reading a
// table: profile 2 has one entry per row and the processor vector bands.
bool pscores_gathered(const RecursionWork& w) { return w.p2_single && band_kernels(w.kernel).lanes > 0; }

// threads: the workers this segment may use (1: none besides the caller).
int recurse(RecursionWork& w, RecursionRows& rows, Recorder out, int threads, int A, int B, int M, int N, bool tb,
            bool te) {
    const Costs c{w.p1, w.p2, w.end_gap_penalties, w.p1.length, w.p2.length};
    const int midi = M / 2;
    if (w.debug >= 3)
        print("A %d B %d M %d N %d midi %d go1 %d go2 %d\n", A, B, M, N, midi, tb ? 1 : 0, te ? 1 : 0);

    if (N <= 0) {
        if (M > 0) out.remove(M);
        return -c.G1(A, B, M);
    }
    if (M <= 0) {
        out.insert(N);
        return -c.G2(A, B, N);
    }

    const std::int32_t* table = w.table_built ? w.table.data() : nullptr;
    if (M == 1) {
        const int e0 = -(tb ? c.G2(A + 1, B, 1) : 0) - c.G1(A + 1, B + 1, N);
        const int c0 = -c.G1(A, B + 1, N) - (te ? c.G2(A + 1, B + N, 1) : 0);
        int best = std::max(c0, e0);
        int bestj = 0;
        for (int j = 1; j <= N; ++j) {
            const int ps = table ? table[static_cast<std::size_t>(A) * c.L2 + B + j - 1]
                                 : sparse_pscore(w.p1.row(A + 1), w.p2_nonzero, B + j);
            const int v = ps - c.G1(A, B + 1, j - 1) - c.G1(A + 1, B + j + 1, N - j);
            if (v > best) {
                best = v;
                bestj = j;
            }
        }
        if (bestj == 0) {
            out.remove(1);
            out.insert(N);
        } else {
            if (bestj > 1) out.insert(bestj - 1);
            out.match();
            if (bestj < N) out.insert(N - bestj);
        }
        return best;
    }

    std::int32_t* __restrict HH = rows.HH.data();
    std::int32_t* __restrict DD = rows.DD.data();
    std::int32_t* __restrict RR = rows.RR.data();
    std::int32_t* __restrict SS = rows.SS.data();
    std::int32_t* __restrict GS = rows.GS.data();
    const int* __restrict open2 = w.p2.open.data();
    const int* __restrict ext2 = w.p2.ext.data();

    // Rows in vector bands when the pscores come from the table or are
    // gathered (profile 2 of one entry per row, without a table) and the
    // rows are long enough to repay a band's start and end.
    const bool gather = !table && pscores_gathered(w);
    const BandKernels bands = table || gather ? band_kernels(w.kernel, N) : BandKernels{};
    const bool use_bands = bands.lanes > 0 && N >= 2 * bands.lanes;
    const SparseRows& sparse2 = w.p2_nonzero;

    // Forward half: profile-1 rows A+1..A+midi.
    auto forward_half = [&](std::int32_t* __restrict PS) {
    HH[0] = 0;
    int t = -c.O1(A, B + 1);
    int x = -c.E1(A, B + 1);
    for (int j = 1; j <= N; ++j) {
        t += x;
        HH[j] = t;
        DD[j] = t - c.O2(A + 1, B + j);
    }
    t = tb ? -c.O2(A + 1, B) : 0;
    x = -c.E2(A + 1, B);
    // The cost functions, unrolled for one profile-1 row: O1/E1 vanish on an
    // end row of profile 1, O2/E2 at profile-2 row L2 (row 0 is not reached
    // here) when end gaps are free.
    const int end2 = w.end_gap_penalties ? -1 : c.L2;
    auto forward_row = [&](int i) {
        int s = HH[0];
        t += x;
        int h = t;
        HH[0] = t;
        int f = t - c.O1(A + i, B + 1);
        const int* p1_row = w.p1.row(A + i);
        const int live1 = c.end_row1(A + i) ? 0 : 1;
        const int open1 = w.p1.open[A + i];
        const int ext1 = w.p1.ext[A + i];
        const std::int32_t* ps = PS;
        if (table)
            ps = table + static_cast<std::size_t>(A + i - 1) * c.L2 + B;
        else
            for (int j = 1; j <= N; ++j) PS[j - 1] = sparse_pscore(p1_row, w.p2_nonzero, B + j);
        RowState st{f, h, s, 0};
        const bool last_free = B + N == end2;
        const int main_end = last_free ? N - 1 : N;
        if (live1) {
            forward_cells<true, true>(1, main_end, B, st, open1, ext1, open2, ext2, ps, HH, DD);
            if (last_free) forward_cells<true, false>(N, N, B, st, open1, ext1, open2, ext2, ps, HH, DD);
        } else {
            forward_cells<false, true>(1, main_end, B, st, open1, ext1, open2, ext2, ps, HH, DD);
            if (last_free) forward_cells<false, false>(N, N, B, st, open1, ext1, open2, ext2, ps, HH, DD);
        }
    };
    if (!use_bands) {
        for (int i = 1; i <= midi; ++i) forward_row(i);
    } else {
        // Column terms of cell cols_at - m at index m (cells 1..N, else 0).
        const int K = bands.lanes;
        const int cols_at = N + K - 1;
        const std::size_t span = static_cast<std::size_t>(N) + 2 * K;
        const std::size_t skew_size = gather ? 0 : static_cast<std::size_t>(N + K) * K;
        const std::size_t arrays = gather ? 5 : 3;
        if (rows.forward_band.size() < arrays * span + skew_size)
            rows.forward_band.resize(arrays * span + skew_size);
        std::int32_t* open2_at = rows.forward_band.data();
        std::int32_t* ext2_at = open2_at + span;
        std::int32_t* live2_at = ext2_at + span;
        std::int32_t* skew = live2_at + span;
        GatheredPscores gathered;
        if (gather)
            gathered = gathered_columns(w.p1, sparse2, span, live2_at + span, live2_at + 2 * span, [&](int m) {
                const int j = cols_at - m;
                return j >= 1 && j <= N ? B + j : 0;
            });
        for (int m = 0; m < static_cast<int>(span); ++m) {
            const int j = cols_at - m;
            const bool cell = j >= 1 && j <= N;
            open2_at[m] = cell ? open2[B + j] : 0;
            ext2_at[m] = cell ? ext2[B + j] : 0;
            live2_at[m] = cell && B + j != end2 ? -1 : 0;
        }
        const std::int32_t* ps_rows[MAX_LANES];
        for (int i = 1; i <= midi; i += K) {
            const int rows = std::min(K, midi - i + 1);
            BandRows b{};
            for (int k = 0; k < K; ++k) {
                if (k >= rows) {
                    b.through[k] = -1;
                    continue;
                }
                const int row = A + i + k;
                t += x;
                b.h0[k] = t;
                b.f0[k] = t - c.O1(row, B + 1);
                b.open1[k] = w.p1.open[row];
                b.ext1[k] = w.p1.ext[row];
                b.live1[k] = c.end_row1(row) ? 0 : -1;
                if (gather)
                    b.row1[k] = row * w.p1.width;
                else
                    ps_rows[k] = table + static_cast<std::size_t>(row - 1) * c.L2 + B;  // [j - 1]: cell j
            }
            if (!gather) skew_band(N, K, rows, ps_rows, 1, skew);
            bands.forward(N, b, skew, gather ? &gathered : nullptr, open2_at, ext2_at, live2_at, cols_at, HH, DD);
        }
    }
    DD[0] = HH[0];
    };

    // Reverse half: profile-1 rows A+M..A+midi+1.
    auto reverse_half = [&](std::int32_t* __restrict PS) {
    RR[N] = 0;
    int x = 0;
    for (int j = N - 1; j >= 0; --j) {
        x -= c.E1(A + M, B + j + 1);
        RR[j] = -c.O1(A + M, B + j + 1) + x;
        SS[j] = RR[j] - c.O2(A + M, B + j);
        GS[j] = c.O2(A + M, B + j);
    }
    x = 0;
    const int start2 = w.end_gap_penalties ? -1 : 0;
    auto reverse_row_at = [&](int i) {
        int s = RR[N];
        x -= c.E2(A + i + 1, B + N);
        int h = te ? x - c.O2(A + i + 1, B + N) : x;
        RR[N] = h;
        int p = c.O1(A + i, B + N);
        int f = h - p;
        const int* p1_row = w.p1.row(A + i + 1);
        // O1/E1 of profile-1 row A+i; O2/E2 of rows A+i+1 (and A+i+2), which
        // vanish at profile-2 row 0 (row L2 is not reached here) when end
        // gaps are free.
        const int live1 = c.end_row1(A + i) ? 0 : 1;
        const int open1 = w.p1.open[A + i];
        const int open1_next = w.p1.open[A + i + 1];
        const int ext1_next = w.p1.ext[A + i + 1];
        const int open1_after = i == M - 1 ? 0 : w.p1.open[A + i + 2];
        const std::int32_t* ps = PS;
        if (table)
            ps = table + static_cast<std::size_t>(A + i) * c.L2 + B;
        else
            for (int j = 0; j < N; ++j) PS[j] = sparse_pscore(p1_row, w.p2_nonzero, B + j + 1);
        RowState st{f, h, s, p};
        const bool first_free = B == start2;
        if (live1) {
            if (i == M - 1)
                reverse_row<true, true>(N, B, first_free, st, open1, open1_next, ext1_next, open1_after, open2, ext2,
                                        ps, RR, SS, GS);
            else
                reverse_row<true, false>(N, B, first_free, st, open1, open1_next, ext1_next, open1_after, open2,
                                         ext2, ps, RR, SS, GS);
        } else {
            if (i == M - 1)
                reverse_row<false, true>(N, B, first_free, st, open1, open1_next, ext1_next, open1_after, open2,
                                         ext2, ps, RR, SS, GS);
            else
                reverse_row<false, false>(N, B, first_free, st, open1, open1_next, ext1_next, open1_after, open2,
                                          ext2, ps, RR, SS, GS);
        }
    };
    // The segment's last row runs alone (its deletion term differs).
    reverse_row_at(M - 1);
    if (!use_bands) {
        for (int i = M - 2; i >= midi; --i) reverse_row_at(i);
    } else if (M - 2 >= midi) {
        // Column terms of cell m - (K-1) at index m (cells 0..N-1, else 0).
        const int K = bands.lanes;
        const int cols_at = N + K - 1;
        const std::size_t span = static_cast<std::size_t>(N) + 2 * K;
        const std::size_t skew_size = gather ? 0 : static_cast<std::size_t>(N + K) * K;
        const std::size_t arrays = gather ? 6 : 4;
        if (rows.reverse_band.size() < arrays * span + skew_size)
            rows.reverse_band.resize(arrays * span + skew_size);
        std::int32_t* open2_next_at = rows.reverse_band.data();
        std::int32_t* ext2_next_at = open2_next_at + span;
        std::int32_t* open2_at = ext2_next_at + span;
        std::int32_t* live2_at = open2_at + span;
        std::int32_t* skew = live2_at + span;
        GatheredPscores gathered;
        if (gather)
            gathered = gathered_columns(w.p1, sparse2, span, live2_at + span, live2_at + 2 * span, [&](int m) {
                const int j = m - (K - 1);
                return j >= 0 && j < N ? B + j + 1 : 0;
            });
        for (int m = 0; m < static_cast<int>(span); ++m) {
            const int j = m - (K - 1);
            const bool cell = j >= 0 && j < N;
            open2_next_at[m] = cell ? open2[B + j + 1] : 0;
            ext2_next_at[m] = cell ? ext2[B + j + 1] : 0;
            open2_at[m] = cell ? open2[B + j] : 0;
            live2_at[m] = cell && B + j != start2 ? -1 : 0;
        }
        const std::int32_t* ps_rows[MAX_LANES];
        for (int top = M - 2; top >= midi; top -= K) {
            const int rows = std::min(K, top - midi + 1);
            BandRows b{};
            for (int k = 0; k < K; ++k) {
                if (k >= rows) {
                    b.through[k] = -1;
                    continue;
                }
                const int i = top - k;
                x -= c.E2(A + i + 1, B + N);
                b.h0[k] = te ? x - c.O2(A + i + 1, B + N) : x;
                b.p0[k] = c.O1(A + i, B + N);
                b.f0[k] = b.h0[k] - b.p0[k];
                b.open1[k] = w.p1.open[A + i];
                b.open1_next[k] = w.p1.open[A + i + 1];
                b.open1_after[k] = w.p1.open[A + i + 2];
                b.ext1[k] = w.p1.ext[A + i + 1];
                b.live1[k] = c.end_row1(A + i) ? 0 : -1;
                if (gather)
                    b.row1[k] = (A + i + 1) * w.p1.width;
                else
                    ps_rows[k] = table + static_cast<std::size_t>(A + i) * c.L2 + B + N;  // [-q]: cell N-q
            }
            if (!gather) skew_band(N, K, rows, ps_rows, -1, skew);
            bands.reverse(N, b, skew, gather ? &gathered : nullptr, open2_next_at, ext2_next_at, open2_at, live2_at,
                          cols_at, RR, SS);
        }
        // The type 2 terms of the last row run, row midi.
        for (int j = 0; j < N; ++j) GS[j] = (w.p1.open[A + midi + 1] + open2[B + j]) & live2_at[j + K - 1];
    }
    SS[N] = RR[N];
    GS[N] = te ? c.O2(A + midi + 1, B + N) : 0;
    };

    // The halves share nothing they write: on two threads when the step is
    // large enough to repay them.
    const bool large = static_cast<long long>(M) * N >= w.parallel_cells;
    if (threads >= 2 && large) {
        parallel_for(2, 2, [&](int item, int) {
            if (item == 0)
                forward_half(rows.PS.data());
            else
                reverse_half(rows.PS_reverse.data());
        });
    } else {
        forward_half(rows.PS.data());
        reverse_half(rows.PS.data());
    }

    // Midpoint: a match crossing (type 1) or a gap in profile 2 spanning rows
    // midi and midi+1 (type 2).
    int best = HH[0] + RR[0];
    int bestj = 0;
    int type = 1;
    for (int j = 0; j <= N; ++j) {
        const int v = HH[j] + RR[j];
        if (v > best || (v == best && HH[j] != DD[j] && RR[j] == SS[j])) {
            best = v;
            bestj = j;
        }
    }
    for (int j = N; j >= 0; --j) {
        const int v = DD[j] + SS[j] + GS[j];
        if (v > best) {
            best = v;
            bestj = j;
            type = 2;
        }
    }

    // The two parts: rows A+1..A+midi (type 2: A+midi-1) with the first
    // bestj rows of profile 2, then the rest.
    const int M1 = type == 1 ? midi : midi - 1;
    const int A2 = type == 1 ? A + midi : A + midi + 1;
    const int M2 = type == 1 ? M - midi : M - midi - 1;
    const bool te1 = type == 1, tb2 = type == 1;
    auto first_part = [&](Recorder to, int part_threads) {
        if (w.debug >= 3) print("Type %d,1: midj %d\n", type, bestj);
        recurse(w, rows, to, part_threads, A, B, M1, bestj, true, te1);
        if (type == 2) to.remove(2);
    };
    auto second_part = [&](RecursionRows& part_rows, Recorder to, int part_threads) {
        if (w.debug >= 3) print("Type %d,2: midj %d\n", type, bestj);
        recurse(w, part_rows, to, part_threads, A2, B + bestj, M2, N - bestj, tb2, true);
    };
    if (threads >= 2 && large) {
        // The parts write different rows, and the second records its calls
        // apart; messages come out in part order.
        std::unique_ptr<RecursionRows> part_rows = take_rows(w);
        std::vector<int> recorded;
        const int first_threads = threads - threads / 2;
        parallel_for(2, 2, [&](int item, int) {
            if (item == 0)
                first_part(out, first_threads);
            else
                second_part(*part_rows, Recorder{nullptr, &recorded}, threads / 2);
        });
        out.replay(recorded);
        give_back_rows(w, std::move(part_rows));
    } else {
        first_part(out, threads);
        second_part(rows, out, threads);
    }
    return best;
}

}  // namespace

int profile_recursion(RecursionWork& w, int A, int B, int M, int N, bool tb, bool te) {
    if (!w.table_built && !pscores_gathered(w)) build_pscore_table(w);
    return recurse(w, w.rows, Recorder{&w.path, nullptr}, std::max(1, w.threads), A, B, M, N, tb, te);
}

}  // namespace veralin
