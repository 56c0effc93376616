// The full pairwise DP kernel: see pair_dp.h.
//
// Contents: reserve; rows kept for the steps below (plan_kept, take_kept);
// path recording (insert, remove, match); the scalar halves of a recursion
// step and its scalar midpoint scan; forward pass; reverse pass; the
// linear-space recursion: its steps without a middle row (edge_step), its
// small steps (small_step) and the general step (recurse, each pass handing
// over to pair_dp_striped.h where it can); local_ends (pair_dp_batch.h);
// align.
#include "pairwise/pair_dp.h"

#include <algorithm>

namespace veralin {

namespace {
inline int max2(int a, int b) { return a > b ? a : b; }
inline int max3(int a, int b, int c) { return max2(max2(a, b), c); }

// Score of the first sequence's residue whose row is `row` against position
// j of the second: a profile row is indexed by position, a matrix row by code.
template <bool Profile>
inline int at(const int* row, const ResidueCode* s2, int j) {
    if constexpr (Profile)
        return row[j];
    else
        return row[s2[j]];
}

// Profiles of the second sequence are used when they are small and cheap to
// fill compared with the pair's cells.
constexpr std::size_t PROFILE_LIMIT = std::size_t{1} << 22;

// Vector passes run over at least two segments of columns and this many rows;
// shorter passes do not repay filling their striped score rows.  The 16-lane
// kernel fills no score rows and pays from about twelve columns and two rows.
constexpr int MIN_VECTOR_ROWS = 8;
// The vector scan of a middle row pays from about this many columns.
constexpr int MIN_VECTOR_MIDPOINT = 8;
inline bool vector_half(int lanes, int rows, int N) {
    return lanes >= 16 ? N >= 12 && rows >= 2 : N >= 2 * lanes && rows >= MIN_VECTOR_ROWS;
}
}  // namespace

void PairAligner::reserve(int longest) {
    if (longest <= longest_) return;
    longest_ = longest;
    std::size_t row = static_cast<std::size_t>(longest) + 2;
    HH_.assign(row, 0);
    DD_.assign(row, 0);
    RR_.assign(row, 0);
    SS_.assign(row, 0);
    rows1_.assign(row, nullptr);
    // Every entry consumes at least one position of either sequence.
    path_.assign(2 * row + 2, 0);
    // Each step has at most half its parent's rows, rounded up, and steps of
    // one row recurse no further.
    int depth = 4;
    for (int rows = longest; rows > 1; rows = (rows + 1) / 2) ++depth;
    kept_fwd_.resize(depth);
    kept_rev_.resize(depth);
    for (auto* kept : {&kept_fwd_, &kept_rev_})
        for (Kept& k : *kept) {
            k.slot.assign(row, -1);
            k.marked.clear();
        }
}

// ---- rows kept for the steps below ---------------------------------------

KeptRows PairAligner::plan_kept(Kept& kept, int R, int N, int lanes, bool forward, std::size_t limit,
                                bool small) {
    kept.lanes = lanes;
    kept.S = (N + lanes - 1) / lanes;
    for (int r : kept.marked) kept.slot[r] = -1;
    kept.marked.clear();
    // The part at the corner of the step below has lo..hi rows (and at most
    // N columns); once it is a small step, it and the steps below it ask
    // for none.
    int count = 0, lo = R - 1, hi = R;
    while (hi >= 2 && !(small && is_small_step(hi, N))) {
        const int from = std::max(lo, 2);
        const int rlo = forward ? from / 2 : from - from / 2, rhi = forward ? hi / 2 : hi - hi / 2;
        for (int r = rlo; r <= rhi; ++r)
            if (kept.slot[r] < 0) {
                kept.slot[r] = count++;
                kept.marked.push_back(r);
            }
        lo = rlo - 1;
        hi = rhi;
    }
    const std::size_t size = static_cast<std::size_t>(count) * 2 * kept.S * lanes;
    if (size > limit) {
        for (int r : kept.marked) kept.slot[r] = -1;
        kept.marked.clear();
        return {};
    }
    if (kept.rows.size() < size) kept.rows.resize(size);
    return KeptRows{kept.slot.data(), kept.rows.data()};
}

void PairAligner::take_kept(const Kept& kept, int r, int N, int edge, bool forward, int* C, int* D) {
    const std::size_t size = static_cast<std::size_t>(kept.S) * kept.lanes;
    const int* H = kept.rows.data() + static_cast<std::size_t>(kept.slot[r]) * 2 * size;
    const int* V = H + size;
    const int lanes = kept.lanes, S = kept.S;
    if (forward) {
        C[0] = D[0] = edge;
        for (int l = 0, k = 1; l < lanes; ++l)
            for (int seg = 0; seg < S && k <= N; ++seg, ++k) {
                C[k] = H[seg * lanes + l];
                D[k] = V[seg * lanes + l];
            }
    } else {
        C[N] = D[N] = edge;
        for (int l = 0, k = 1; l < lanes; ++l)
            for (int seg = 0; seg < S && k <= N; ++seg, ++k) {
                C[N - k] = H[seg * lanes + l];
                D[N - k] = V[seg * lanes + l];
            }
    }
}

// ---- path recording ------------------------------------------------------

// k positions of the second sequence against gaps.  A deletion just written
// stays after the insertions that follow it.
void PairAligner::insert(int k) {
    if (last_sign_ < 0) {
        path_[ptr_] = path_[ptr_ - 1];
        path_[ptr_ - 1] = k;
        ++ptr_;
    } else {
        path_[ptr_++] = k;
        last_sign_ = k > 0 ? 1 : (k < 0 ? -1 : 0);
    }
}

// k positions of the first sequence against gaps; consecutive deletions merge.
void PairAligner::remove(int k) {
    if (last_sign_ < 0)
        path_[ptr_ - 1] -= k;
    else
        path_[ptr_++] = -k;
    last_sign_ = -1;
}

void PairAligner::match() {
    path_[ptr_++] = 0;
    last_sign_ = 0;
}

namespace {

// Rows kept on the way (KeptRows, one lane) are the row's cells 1..N.
inline void keep_linear(KeptRows keep, int rows, const int* C, const int* D, int N) {
    int* out = keep.out + static_cast<std::size_t>(keep.slot[rows]) * 2 * N;
    std::copy(C + 1, C + N + 1, out);
    std::copy(D + 1, D + N + 1, out + N);
}

// The horizontal gap value of a row follows f' = max(f - ge, h - go - ge)
// with h = max(g, f), g the cell without it; that is max(f - fe, g - go - ge)
// with fe = min(ge, go + ge), which takes the cell off the chain from column
// to column.
inline int gap_decay(int go, int ge) { return std::min(ge, go + ge); }

// The rows of a half, each stored whole (a small step's halves), or with
// stride 0 each in place of the one before: rows 0..R from the half's
// corner, row r at C + r * stride and D + r * stride.  Forward rows
// are indexed by column from the step's left edge (0..N), with D[0] = C[0];
// reverse rows likewise, their corner at column N, with D[N] = C[N].
template <bool P>
void forward_rows(const int* const* rows1, const ResidueCode* s2_all, int A, int B, int R, int N, int tb, int go,
                  int ge, int* C, int* D, int stride, KeptRows keep = {}) {
    const int goe = go + ge, fe = gap_decay(go, ge);
    const ResidueCode* s2 = s2_all + B;
    C[0] = D[0] = 0;
    int t = -tb;
    for (int j = 1; j <= N; ++j) {
        t -= ge;
        C[j] = t;
        D[j] = t - go;
    }
    t = -tb;
    for (int i = 1; i <= R; ++i) {
        const int* pc = C + (i - 1) * stride;
        const int* pd = D + (i - 1) * stride;
        int* c = C + i * stride;
        int* d = D + i * stride;
        const int* row = rows1[A + i] + (P ? B : 0);
        int s = pc[0];
        t -= ge;
        c[0] = d[0] = t;
        int f = t - goe;
        for (int j = 1; j <= N; ++j) {
            const int e = max2(pd[j] - ge, pc[j] - goe);
            const int g = max2(s + at<P>(row, s2, j), e);
            s = pc[j];
            c[j] = max2(g, f);
            d[j] = e;
            f = max2(f - fe, g - goe);
        }
        if (keep.slot && i < R && keep.slot[i] >= 0) keep_linear(keep, i, c, d, N);
    }
}

// Reverse rows over first-sequence rows A+M, A+M-1, .. (R of them).  Both
// keep the rows before the last that `keep` asks for, counted from their
// corner.
template <bool P>
void reverse_rows(const int* const* rows1, const ResidueCode* s2_all, int A, int B, int M, int R, int N, int te,
                  int go, int ge, int* C, int* D, int stride, KeptRows keep = {}) {
    const int goe = go + ge, fe = gap_decay(go, ge);
    const ResidueCode* s2 = s2_all + B;
    C[N] = D[N] = 0;
    int t = -te;
    for (int j = N - 1; j >= 0; --j) {
        t -= ge;
        C[j] = t;
        D[j] = t - go;
    }
    t = -te;
    for (int r = 1; r <= R; ++r) {
        const int* pc = C + (r - 1) * stride;
        const int* pd = D + (r - 1) * stride;
        int* c = C + r * stride;
        int* d = D + r * stride;
        const int* row = rows1[A + M - r + 1] + (P ? B : 0);
        int s = pc[N];
        t -= ge;
        c[N] = d[N] = t;
        int f = t - goe;
        for (int j = N - 1; j >= 0; --j) {
            const int e = max2(pd[j] - ge, pc[j] - goe);
            const int g = max2(s + at<P>(row, s2, j + 1), e);
            s = pc[j];
            c[j] = max2(g, f);
            d[j] = e;
            f = max2(f - fe, g - goe);
        }
        // Kept rows run from the corner: column k is c[N - k].
        if (keep.slot && r < R && keep.slot[r] >= 0) {
            int* out = keep.out + static_cast<std::size_t>(keep.slot[r]) * 2 * N;
            for (int k = 1; k <= N; ++k) {
                out[k - 1] = c[N - k];
                out[N + k - 1] = d[N - k];
            }
        }
    }
}

// The two halves of a recursion step over first-sequence rows A+1..A+M and
// second-sequence columns B+1..B+N; rows1[p] is the score row of position p.
// Forward: rows 1..midi into CC, DD.  Reverse: rows M..midi+1 into RR, SS.
template <bool P>
void forward_half_rows(const int* const* rows1, const ResidueCode* s2_all, int A, int B, int midi, int N, int tb,
                       int go, int ge, int* CC, int* DD, KeptRows keep = {}) {
    forward_rows<P>(rows1, s2_all, A, B, midi, N, tb, go, ge, CC, DD, 0, keep);
}

template <bool P>
void reverse_half_rows(const int* const* rows1, const ResidueCode* s2_all, int A, int B, int M, int midi, int N,
                       int te, int go, int ge, int* RR, int* SS, KeptRows keep = {}) {
    reverse_rows<P>(rows1, s2_all, A, B, M, M - midi, N, te, go, ge, RR, SS, 0, keep);
}

// Score rows of s1[1..last] straight from the matrix.
std::vector<const int*> matrix_rows(const ScoreMatrix& matrix, const ResidueCode* s1, int last) {
    std::vector<const int*> rows(static_cast<std::size_t>(last) + 1, nullptr);
    for (int p = 1; p <= last; ++p) rows[p] = matrix.row(s1[p]);
    return rows;
}

}  // namespace

namespace {
// The scalar scans of a middle row (scalar_midpoint), inlined where the small
// steps call them.
inline Midpoint midpoint_scan(const int* CC, const int* DD, const int* RR, const int* SS, int N, int go) {
    Midpoint out{CC[0] + RR[0], 0, 1};
    for (int j = 0; j <= N; ++j) {
        int v = CC[j] + RR[j];
        if (v > out.score || (v == out.score && CC[j] != DD[j] && RR[j] == SS[j])) {
            out.score = v;
            out.column = j;
        }
    }
    for (int j = N; j >= 0; --j) {
        int v = DD[j] + SS[j] + go;
        if (v > out.score) {
            out.score = v;
            out.column = j;
            out.type = 2;
        }
    }
    return out;
}
}  // namespace

Midpoint scalar_midpoint(const int* CC, const int* DD, const int* RR, const int* SS, int N, int go) {
    return midpoint_scan(CC, DD, RR, SS, N, go);
}

void scalar_forward_half(const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2, int A, int B,
                         int midi, int N, int tb, int go, int ge, int* CC, int* DD) {
    auto rows = matrix_rows(matrix, s1, A + midi);
    forward_half_rows<false>(rows.data(), s2, A, B, midi, N, tb, go, ge, CC, DD);
}

void scalar_reverse_half(const ScoreMatrix& matrix, const ResidueCode* s1, const ResidueCode* s2, int A, int B,
                         int M, int midi, int N, int te, int go, int ge, int* RR, int* SS) {
    auto rows = matrix_rows(matrix, s1, A + M);
    reverse_half_rows<false>(rows.data(), s2, A, B, M, midi, N, te, go, ge, RR, SS);
}

// ---- passes --------------------------------------------------------------

// Local forward pass over the whole pair: the best score and the first cell
// (row by row) where it is reached.
template <bool P>
int PairAligner::forward_pass(int n, int m, int& se1, int& se2) {
    int* HH = HH_.data();
    int* DD = DD_.data();
    const ResidueCode* s2 = s2_;
    const int go = go_, ge = ge_, goe = go_ + ge_, fe = gap_decay(go, ge);
    int maxscore = 0;
    se1 = se2 = 0;
    for (int j = 0; j <= m; ++j) {
        HH[j] = 0;
        DD[j] = -go;
    }
    for (int i = 1; i <= n; ++i) {
        const int* row = rows1_[i];
        int p = 0, f = -goe, rowmax = 0;
        for (int j = 1; j <= m; ++j) {
            int d = max2(DD[j] - ge, HH[j] - goe);
            DD[j] = d;
            const int g = max2(p + at<P>(row, s2, j), max2(d, 0));
            const int h = max2(g, f);
            f = max2(f - fe, g - goe);
            p = HH[j];
            HH[j] = h;
            rowmax = max2(rowmax, h);
        }
        // The row's scores are in HH: the first cell holding a new maximum
        // is where a cell-by-cell strict comparison would have stopped.
        if (rowmax > maxscore) {
            maxscore = rowmax;
            se1 = i;
            int j = 1;
            while (HH[j] != rowmax) ++j;
            se2 = j;
        }
    }
    return maxscore;
}

// From the end point backwards, without the floor at 0, until the best local
// score is met again: that cell is the start of the local alignment.
template <bool P>
int PairAligner::reverse_pass(int se1, int se2, int maxscore, int& sb1, int& sb2) {
    int* HH = HH_.data();
    int* DD = DD_.data();
    const ResidueCode* s2 = s2_;
    const int ge = ge_, goe = go_ + ge_, fe = gap_decay(go_, ge_);
    int cost = 0;
    sb1 = sb2 = 0;
    for (int j = se2; j >= 1; --j) HH[j] = DD[j] = -1;
    for (int i = se1; i >= 1; --i) {
        const int* row = rows1_[i];
        int f = max2(-1 - ge, -1 - goe), p = i == se1 ? 0 : -1;
        for (int j = se2; j >= 1; --j) {
            int d = max2(DD[j] - ge, HH[j] - goe);
            DD[j] = d;
            const int g = max2(p + at<P>(row, s2, j), d);
            const int h = max2(g, f);
            f = max2(f - fe, g - goe);
            p = HH[j];
            HH[j] = h;
            if (h > cost) {
                cost = h;
                sb1 = i;
                sb2 = j;
                if (cost >= maxscore) break;
            }
        }
        if (cost >= maxscore) break;
    }
    return cost;
}

// A step without a middle row to split at: no rows or no columns, or a
// single row, whose best crossing is read off directly.
template <bool P>
int PairAligner::edge_step(int A, int B, int M, int N, int tb, int te) {
    const int ge = ge_;
    if (N <= 0) {
        if (M > 0) remove(M);
        return -gapcost(M, tb);
    }
    if (M <= 0) {
        insert(N);
        return -gapcost(N, tb);
    }
    int best = max2(-(tb + ge) - gapcost(N, te), -(te + ge) - gapcost(N, tb));
    int bestj = 0;
    const int* row = rows1_[A + 1];
    for (int j = 1; j <= N; ++j) {
        int s = at<P>(row, s2_, B + j) - gapcost(N - j, te) - gapcost(j - 1, tb);
        if (s > best) {
            best = s;
            bestj = j;
        }
    }
    if (bestj == 0) {
        remove(1);
        insert(N);
    } else {
        if (bestj > 1) insert(bestj - 1);
        match();
        if (bestj < N) insert(N - bestj);
    }
    return best;
}

// A step whose halves fit SMALL_CELLS each, and all the steps under it:
// the same halves, crossing and parts as recurse, with the scalar loops.
// Each half keeps all its rows, so a part sharing the corner of a half above
// reads its rows there (`fwd`, `rev`; null C when there is none) and
// computes only its other half.
template <bool P>
int PairAligner::small_step(int A, int B, int M, int N, int tb, int te, SmallRows fwd, SmallRows rev) {
    if (M <= 1 || N <= 0) return edge_step<P>(A, B, M, N, tb, te);
    const int go = go_, ge = ge_;
    const int midi = M / 2, stride = N + 1;
    int work[4 * SMALL_CELLS];
    if (!fwd.C) {
        fwd = {work, work + SMALL_CELLS, stride};
        forward_rows<P>(rows1_.data(), s2_, A, B, midi, N, tb, go, ge, work, work + SMALL_CELLS, stride);
    }
    if (!rev.C) {
        int* C = work + 2 * SMALL_CELLS;
        rev = {C, C + SMALL_CELLS, stride};
        reverse_rows<P>(rows1_.data(), s2_, A, B, M, M - midi, N, te, go, ge, C, C + SMALL_CELLS, stride);
    }
    const std::size_t f = static_cast<std::size_t>(midi) * fwd.stride;
    const std::size_t r = static_cast<std::size_t>(M - midi) * rev.stride;
    const Midpoint mid = midpoint_scan(fwd.C + f, fwd.D + f, rev.C + r, rev.D + r, N, go);
    const int bestj = mid.column;
    const SmallRows below{rev.C + bestj, rev.D + bestj, rev.stride};
    // Parts without a middle row go to edge_step straight away.
    auto part = [this](int A, int B, int M, int N, int tb, int te, SmallRows fwd, SmallRows rev) {
        if (M <= 1 || N <= 0)
            edge_step<P>(A, B, M, N, tb, te);
        else
            small_step<P>(A, B, M, N, tb, te, fwd, rev);
    };
    if (mid.type == 1) {
        part(A, B, midi, bestj, tb, go, fwd, {});
        part(A + midi, B + bestj, M - midi, N - bestj, go, te, {}, below);
    } else {
        part(A, B, midi - 1, bestj, tb, 0, fwd, {});
        remove(2);
        part(A + midi + 1, B + bestj, M - midi - 1, N - bestj, 0, te, {}, below);
    }
    return mid.score;
}

// Global alignment of first-sequence positions A+1..A+M with second-sequence
// positions B+1..B+N; tb and te are the opening costs of a gap touching the
// segment's start and end.  Records the path and returns the score.
//
// `fwd` (`rev`), when set, holds rows kept by a step above whose forward
// (reverse) half started from this step's top-left (bottom-right) corner
// with the same opening cost; `depth` picks where this step keeps its own.
template <bool P>
int PairAligner::recurse(int A, int B, int M, int N, int tb, int te, int depth, const Kept* fwd,
                         const Kept* rev) {
    if (M <= 1 || N <= 0) return edge_step<P>(A, B, M, N, tb, te);
    if (small_step_fits(M, N)) return small_step<P>(A, B, M, N, tb, te, {}, {});
    const int go = go_, ge = ge_;
    int* CC = HH_.data();
    int* DD = DD_.data();
    int* RR = RR_.data();
    int* SS = SS_.data();
    const int midi = M / 2;

    const bool vector = vectors_ && vector_half(striped_.lanes, midi, N);
    const int lanes = vector ? striped_.lanes : 1;
    // Only parts of two or more rows below ask for rows.
    const bool keep = keep_limit_ > 0 && M >= 3;
    if (fwd && fwd->has(midi)) {
        take_kept(*fwd, midi, N, -tb - midi * ge, true, CC, DD);
    } else {
        KeptRows k;
        if (keep) {
            k = plan_kept(kept_fwd_[depth], midi, N, lanes, true, keep_limit_, small_steps_);
            fwd = &kept_fwd_[depth];
        }
        if (vector)
            striped_forward_half(striped_, *matrix_, s1_, s2_, A, B, midi, N, tb, go, ge, CC, DD, k);
        else
            forward_half_rows<P>(rows1_.data(), s2_, A, B, midi, N, tb, go, ge, CC, DD, k);
    }
    if (rev && rev->has(M - midi)) {
        take_kept(*rev, M - midi, N, -te - (M - midi) * ge, false, RR, SS);
    } else if (from_pass_ && te == 0 && A + M == pass_end1_ && B + N == pass_end2_) {
        striped_pass_row(striped_, M - midi, N, -(M - midi) * ge, ge, RR, SS);
    } else {
        KeptRows k;
        if (keep) {
            k = plan_kept(kept_rev_[depth], M - midi, N, lanes, false, keep_limit_, small_steps_);
            rev = &kept_rev_[depth];
        }
        if (vector)
            striped_reverse_half(striped_, *matrix_, s1_, s2_, A, B, M, midi, N, te, go, ge, RR, SS, k);
        else
            reverse_half_rows<P>(rows1_.data(), s2_, A, B, M, midi, N, te, go, ge, RR, SS, k);
    }

    // Where the best path crosses the middle row.
    const Midpoint mid = vectors_ && striped_.kernel == PairKernel::avx512 && N >= MIN_VECTOR_MIDPOINT
                             ? striped_midpoint(CC, DD, RR, SS, N, go)
                             : scalar_midpoint(CC, DD, RR, SS, N, go);
    const int best = mid.score, bestj = mid.column, type = mid.type;

    if (type == 1) {
        recurse<P>(A, B, midi, bestj, tb, go, depth + 1, fwd, nullptr);
        recurse<P>(A + midi, B + bestj, M - midi, N - bestj, go, te, depth + 1, nullptr, rev);
    } else {
        recurse<P>(A, B, midi - 1, bestj, tb, 0, depth + 1, fwd, nullptr);
        remove(2);
        recurse<P>(A + midi + 1, B + bestj, M - midi - 1, N - bestj, 0, te, depth + 1, nullptr, rev);
    }
    return best;
}

bool PairAligner::local_ends(const ResidueCode* s1, int n, const ResidueCode* const* s2, const int* m,
                             const ScoreMatrix& matrix, const int* go, int ge, int count, LocalEnds* out) {
    const PairKernel kernel = kernel_ == PairKernel::best ? best_pair_kernel() : kernel_;
    return kernel == PairKernel::avx512 && local_ends_batch(batch_, matrix, s1, n, s2, m, go, ge, count, out);
}

PairPath PairAligner::align(const ResidueCode* s1, int n, const ResidueCode* s2, int m, const ScoreMatrix& matrix,
                            int go, int ge, const LocalEnds* ends) {
    reserve(std::max(n, m));
    s1_ = s1;
    s2_ = s2;
    matrix_ = &matrix;
    go_ = go;
    ge_ = ge;
    const int codes = matrix.dim();
    // The 8-lane vector passes keep striped score rows of the codes in use.
    const std::size_t striped_profile = static_cast<std::size_t>(std::min(codes, n)) * (m + 16);
    vectors_ = kernel_ != PairKernel::scalar && striped_profile <= PROFILE_LIMIT &&
               striped_prepare(striped_, kernel_, matrix, s1, n, s2, m, go, ge, ends != nullptr);
    // A profile row per code: profile_[a * stride + j] = score(a, s2[j]).  With
    // the vector passes only the small steps of the recursion would read it,
    // too few cells to repay filling it.
    const std::size_t stride = static_cast<std::size_t>(m) + 1;
    const bool profile = use_profiles_ && !vectors_ && codes <= n &&
                         static_cast<std::size_t>(codes) * stride <= PROFILE_LIMIT;
    if (profile) {
        if (profile_.size() < static_cast<std::size_t>(codes) * stride)
            profile_.resize(static_cast<std::size_t>(codes) * stride);
        for (int a = 0; a < codes; ++a) {
            const int* mrow = matrix.row(a);
            int* prow = profile_.data() + a * stride;
            for (int j = 1; j <= m; ++j) prow[j] = mrow[s2[j]];
        }
        for (int i = 1; i <= n; ++i) rows1_[i] = profile_.data() + s1[i] * stride;
    } else {
        for (int i = 1; i <= n; ++i) rows1_[i] = matrix.row(s1[i]);
    }
    ptr_ = 1;
    last_sign_ = 0;

    PairPath out;
    int se1 = 0, se2 = 0, sb1 = 0, sb2 = 0;
    from_pass_ = false;
    const int lanes = striped_.lanes;
    if (ends) {
        out.max_score = ends->max_score;
        se1 = ends->end1;
        se2 = ends->end2;
        sb1 = ends->start1;
        sb2 = ends->start2;
    } else if (vectors_ && m >= 2 * lanes && n >= MIN_VECTOR_ROWS)
        striped_forward_pass(striped_, matrix, s1, n, s2, m, go, ge, out.max_score, se1, se2);
    else
        out.max_score = profile ? forward_pass<true>(n, m, se1, se2) : forward_pass<false>(n, m, se1, se2);
    if (out.max_score > 0 && !ends) {
        if (vectors_ && se2 >= 2 * lanes && se1 >= MIN_VECTOR_ROWS) {
            // Its rows are the reverse halves of the recursion steps ending
            // at the end cell with end cost 0: the first and the parts at
            // its lower right corner, and theirs.
            const std::size_t entries = (static_cast<std::size_t>(se1 + 1) / 2 + 3) * 2 * ((se2 + 15) / 16 * 16);
            from_pass_ = reuse_pass_ && entries <= PASS_LIMIT &&
                         striped_reverse_pass_rows(striped_, matrix, s1, s2, se1, se2, out.max_score, go, ge, sb1,
                                                   sb2);
            pass_end1_ = se1;
            pass_end2_ = se2;
            if (!from_pass_)
                striped_reverse_pass(striped_, matrix, s1, s2, se1, se2, out.max_score, go, ge, sb1, sb2);
        }
        else if (profile)
            reverse_pass<true>(se1, se2, out.max_score, sb1, sb2);
        else
            reverse_pass<false>(se1, se2, out.max_score, sb1, sb2);
    }
    if (out.max_score > 0 && sb1 > 0 && sb2 > 0) {
        out.start1 = sb1;
        out.start2 = sb2;
        out.end1 = se1;
        out.end2 = se2;
        const int A = sb1 - 1, B = sb2 - 1, M = se1 - sb1 + 1, N = se2 - sb2 + 1;
        out.score = profile ? recurse<true>(A, B, M, N, 0, 0, 0, nullptr, nullptr)
                            : recurse<false>(A, B, M, N, 0, 0, 0, nullptr, nullptr);
    }
    out.path = std::span<const int>(path_.data() + 1, static_cast<std::size_t>(ptr_ - 1));
    return out;
}

}  // namespace veralin
