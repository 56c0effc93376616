// The profile alignment engine: see profile_align.h.
//
// Contents: profile scores (code counts over blocks of columns, passing over
// GAP_ALIGN); runs of columns from the path; rewriting sequences and masks in
// place; thread counts of a step's passes; residue counts of rows;
// align_profiles.
#include "align/profile_align.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/messages.h"
#include "base/parallel.h"

namespace veralin {

namespace {

// Profile scores are built a block of columns at a time: the rows are read
// one after the other over the block, each adding its weight to the count of
// its code in that column, so every row is read in order and the counts of
// the block stay in the second-level cache.  Blocks are independent, so they
// go to the workers as they come; every column's scores are formed from its
// counts exactly as they would be alone.

// The least columns of a block, and the count entries it may hold: the
// counts of a block stay in the second-level cache, and a row's part of a
// block is long enough for its reads to stream.
constexpr int MIN_BLOCK = 8;
constexpr int BLOCK_COUNTS = 1 << 16;

// Counting every position (CountKernel::dense) keeps a block's counts in
// the first-level cache instead, in blocks of at most this many columns.
constexpr int DENSE_BLOCK = 64;
constexpr int DENSE_BLOCK_COUNTS = 4096;

// Columns per block for rows of `width` codes and `length` columns on
// `threads` workers: two blocks per worker when there are several, so that
// a worker late to start leaves its share to the others (a few with
// `dense`).
int column_block(int width, int length, int threads, bool dense) {
    if (dense) {
        int block = std::clamp(DENSE_BLOCK_COUNTS / std::max(1, width), 1, DENSE_BLOCK);
        if (threads > 1) block = std::min(block, std::max(MIN_BLOCK, length / (4 * threads)));
        return std::max(1, block);
    }
    int block = std::max(1, BLOCK_COUNTS / std::max(1, width));
    if (threads > 1) block = std::min(block, std::max(MIN_BLOCK, (length + 2 * threads - 1) / (2 * threads)));
    return std::max(1, block);
}

// Per-worker space of the counts of one block, a row of sums and the
// weights of the block's codes counted nowhere.
std::size_t worker_counts(int width, int block) { return static_cast<std::size_t>(block + 1) * width + block; }

// Counting passes over runs of positions holding GAP_ALIGN, most of a large
// aligned group's: a column's GAP_ALIGN count is formed at the end as what
// is left of the total weight, so whether a GAP_ALIGN position was counted
// or not changes nothing, and dense stretches are counted position by
// position without a test.  Codes outside 0..width-1 count nowhere, so their
// weights are kept apart per column to be taken off that total as well.
// Integer sums: the counts are those of counting every position.

// Adds weight w at position c of row p (column c - first of the counts).
[[gnu::always_inline]] inline void count_position(const ResidueCode* p, int c, std::int64_t w, int first, int width,
                                                  std::int64_t* __restrict counts,
                                                  std::int64_t* __restrict uncounted) {
    const auto code = static_cast<std::uint16_t>(p[c]);
    if (code < width)
        counts[static_cast<std::size_t>(c - first) * width + code] += w;
    else
        uncounted[c - first] += w;
}

// Positions c..end-1 of row p that do not hold gap_align, four codes to a
// word: a word of four gaps is passed over in one test.
void count_row_words(const ResidueCode* p, std::int64_t w, int c, int end, int first, int width,
                     ResidueCode gap_align, std::int64_t* __restrict counts, std::int64_t* __restrict uncounted) {
    const std::uint64_t gaps = 0x0001000100010001ULL * static_cast<std::uint16_t>(gap_align);
    for (; c + 4 <= end; c += 4) {
        std::uint64_t word;
        std::memcpy(&word, p + c, sizeof word);
        if (word == gaps) continue;
        for (int k = c; k < c + 4; ++k) count_position(p, k, w, first, width, counts, uncounted);
    }
    for (; c < end; ++c) count_position(p, c, w, first, width, counts, uncounted);
}

#if defined(__x86_64__) || defined(__i386__)
// The same 32 codes at a time: the codes to count and their positions are
// packed side by side, a stretch of the row at a time, and then counted in
// one loop, without a test per 32 codes (a large group's rows hold a few
// residues in most stretches of 32).
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) void count_row_avx512(
    const ResidueCode* p, std::int64_t w, int c, int end, int first, int width, ResidueCode gap_align,
    std::int64_t* __restrict counts, std::int64_t* __restrict uncounted) {
    constexpr int STRETCH = 1024;
    alignas(64) std::uint16_t code_at[STRETCH + 32], position[STRETCH + 32];
    const __m512i gaps = _mm512_set1_epi16(gap_align);
    const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (; c < end; c += STRETCH) {
        const int stretch_end = std::min(end, c + STRETCH);
        int packed = 0;
        for (int at = c; at < stretch_end; at += 32) {
            const int left = stretch_end - at;
            const __mmask32 in = left >= 32 ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
            const __m512i codes = _mm512_maskz_loadu_epi16(in, p + at);
            const __mmask32 m = _mm512_mask_cmpneq_epi16_mask(in, codes, gaps);
            const __m512i where = _mm512_add_epi16(lanes, _mm512_set1_epi16(static_cast<short>(at - c)));
            _mm512_storeu_si512(code_at + packed, _mm512_maskz_compress_epi16(m, codes));
            _mm512_storeu_si512(position + packed, _mm512_maskz_compress_epi16(m, where));
            packed += __builtin_popcount(m);
        }
        const int base = c - first;
        for (int k = 0; k < packed; ++k) {
            const int code = code_at[k], column = base + position[k];
            if (code < width)
                counts[static_cast<std::size_t>(column) * width + code] += w;
            else
                uncounted[column] += w;
        }
    }
}
#endif

using CountRow = void (*)(const ResidueCode*, std::int64_t, int, int, int, int, ResidueCode, std::int64_t*,
                          std::int64_t*);

CountRow count_row_kernel(CountKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == CountKernel::best && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2"))
        return count_row_avx512;
#else
    (void)kernel;
#endif
    return count_row_words;
}

// counts[(c - first) * width + code] = the sum of the weights of the rows
// whose code at column c is `code`, for columns first..last-1 and codes
// 0..width-1 (others are not counted); past a row's end its code is
// GAP_ALIGN (`gap_align`).  `uncounted` holds last - first entries of work
// space; `total` is the sum of all the weights.
void count_codes(std::span<const ProfileRow> rows, std::span<const int> weights, std::int64_t total, int first,
                 int last, int width, ResidueCode gap_align, CountRow count_row, std::int64_t* counts,
                 std::int64_t* uncounted) {
    const int columns = last - first;
    std::fill(counts, counts + static_cast<std::size_t>(columns) * width, 0);
    std::fill(uncounted, uncounted + columns, 0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int end = std::clamp(static_cast<int>(rows[k].size()), first, last);
        if (weights[k] != 0)
            count_row(rows[k].data(), weights[k], first, end, first, width, gap_align, counts, uncounted);
    }
    for (int c = 0; c < columns; ++c) {
        std::int64_t* column = counts + static_cast<std::size_t>(c) * width;
        std::int64_t rest = total - uncounted[c];
        for (int x = 0; x < width; ++x)
            if (x != gap_align) rest -= column[x];
        column[gap_align] = rest;
    }
}

// Every position of row p in columns c..last-1 adds weight w at its code to
// the counts from `column` on; the row's codes end at column `end`, after
// which it counts at `gap_align`.
inline void count_row_dense(const ResidueCode* p, std::int64_t w, int c, int end, int last, int width,
                            int gap_align, std::int64_t* column) {
    for (; c < end; ++c, column += width) {
        const auto code = static_cast<std::uint16_t>(p[c]);
        if (code < width) column[code] += w;
    }
    for (; c < last; ++c, column += width) column[gap_align] += w;
}

// The counts of count_codes with every position counted, for rows mostly
// of residues.  Rows go in pairs whose updates interleave: more of them are
// in flight at once than along one row, where neighbouring rows of an
// aligned group often hit the same count.
void count_codes_dense(std::span<const ProfileRow> rows, std::span<const int> weights, int first, int last,
                       int width, int gap_align, std::int64_t* counts) {
    const int columns = last - first;
    std::fill(counts, counts + static_cast<std::size_t>(columns) * width, 0);
    const std::size_t nrows = rows.size();
    std::size_t k = 0;
    for (; k + 1 < nrows; k += 2) {
        const std::int64_t w0 = weights[k], w1 = weights[k + 1];
        const ResidueCode* p0 = rows[k].data();
        const ResidueCode* p1 = rows[k + 1].data();
        const int end0 = std::clamp(static_cast<int>(rows[k].size()), first, last);
        const int end1 = std::clamp(static_cast<int>(rows[k + 1].size()), first, last);
        const int both = std::min(end0, end1);
        std::int64_t* column = counts;
        int c = first;
        for (; c < both; ++c, column += width) {
            const auto a = static_cast<std::uint16_t>(p0[c]);
            const auto b = static_cast<std::uint16_t>(p1[c]);
            if (a < width) column[a] += w0;
            if (b < width) column[b] += w1;
        }
        count_row_dense(p0, w0, c, end0, last, width, gap_align, column);
        count_row_dense(p1, w1, c, end1, last, width, gap_align, column);
    }
    if (k < nrows) {
        const int end = std::clamp(static_cast<int>(rows[k].size()), first, last);
        count_row_dense(rows[k].data(), weights[k], first, end, last, width, gap_align, counts);
    }
}

std::int64_t weight_sum(std::span<const int> weights) {
    std::int64_t total = 0;
    for (int w : weights) total += w;
    return total;
}

// Calls work(first, last, worker) for the blocks of columns of `length`, on
// up to `threads` workers, after making room in `scratch` for each worker's
// counts of a block (counts_size) and a row of sums (`width` entries).
template <typename Work>
void for_column_blocks(int length, int width, int threads, bool dense, ProfileScoreWork& scratch,
                       std::size_t& counts_size, Work&& work) {
    threads = std::max(1, threads);
    const int block = column_block(width, length, threads, dense);
    const int blocks = (length + block - 1) / block;
    const int workers = std::max(1, std::min(threads, blocks));
    counts_size = worker_counts(width, block);
    if (scratch.counts.size() < counts_size * workers) scratch.counts.resize(counts_size * workers);
    if (scratch.sums.size() < static_cast<std::size_t>(width) * workers)
        scratch.sums.resize(static_cast<std::size_t>(width) * workers);
    auto run = [&](int item, int worker) {
        const int first = item * block;
        work(first, std::min(length, first + block), worker);
    };
    if (workers == 1) {
        for (int item = 0; item < blocks; ++item) run(item, 0);
        return;
    }
    parallel_for(blocks, workers, run);
}

// The largest widths whose matrix is copied as reals.
constexpr int MAX_REAL_WIDTH = 1024;

// True when every sum of matrix entries (codes 0..width-1) times code counts
// of these weights is an integer below 2^53 in magnitude, so that sums of
// reals form it exactly whatever their order.
bool sums_exact_as_reals(const ScoreMatrix& matrix, int width, std::span<const int> weights) {
    if (width > MAX_REAL_WIDTH) return false;
    std::int64_t largest = 0;
    for (int r = 0; r < width; ++r) {
        const int* m = matrix.row(r);
        for (int x = 0; x < width; ++x) largest = std::max<std::int64_t>(largest, m[x] < 0 ? -std::int64_t{m[x]} : m[x]);
    }
    std::int64_t weight = 0;
    for (int w : weights) weight += w < 0 ? -std::int64_t{w} : w;
    constexpr std::int64_t limit = std::int64_t{1} << 53;
    return largest == 0 || weight <= limit / largest;
}

void profile1_fill(std::span<const ProfileRow> rows, std::span<const int> weights,
                   const std::vector<int>& gap_counts, const ScoreMatrix& matrix, int n, Profile& out, int threads,
                   ProfileScoreWork& scratch, CountKernel kernel) {
    const CountRow count_row = count_row_kernel(kernel);
    const int width = n + 2;
    const int nrows = static_cast<int>(rows.size());
    const std::int64_t total_weight = weight_sum(weights);
    const double total = static_cast<double>(total_weight);
    // T[x] = the sum over codes r of M[r][x] x count[r] is an integer, the
    // same in any order; with reals (two to a vector lane) when they hold it
    // exactly.
    const bool reals = sums_exact_as_reals(matrix, width, weights);
    if (reals) {
        scratch.matrix.resize(static_cast<std::size_t>(width) * width);
        for (int r = 0; r < width; ++r)
            for (int x = 0; x < width; ++x)
                scratch.matrix[static_cast<std::size_t>(r) * width + x] = matrix(r, x);
    }
    std::size_t counts_size = 0;
    const bool dense = kernel == CountKernel::dense;
    for_column_blocks(out.length, width, threads, dense, scratch, counts_size, [&](int first, int last, int worker) {
        std::int64_t* counts = scratch.counts.data() + counts_size * worker;
        if (total_weight != 0 && dense)
            count_codes_dense(rows, weights, first, last, width, n, counts);
        else if (total_weight != 0)
            count_codes(rows, weights, total_weight, first, last, width, static_cast<ResidueCode>(n), count_row,
                        counts, counts + counts_size - (last - first));
        std::int64_t* T = counts + static_cast<std::size_t>(last - first) * width;
        double* real_T = scratch.sums.data() + static_cast<std::size_t>(width) * worker;
        for (int c = first; c < last; ++c) {
            int* s = out.row(c + 1);
            const int gap_count = c < static_cast<int>(gap_counts.size()) ? gap_counts[c] : 0;
            if (gap_count == nrows) {
                for (int r = 0; r < n; ++r) s[r] = matrix(r, n);
                s[n] = matrix(n, n);
                s[n + 1] = matrix(n + 1, n);
                continue;
            }
            if (total_weight == 0) {
                std::fill(s, s + width, 0);
                continue;
            }
            const std::int64_t* cnt = counts + static_cast<std::size_t>(c - first) * width;
            const double f = static_cast<float>(static_cast<double>(nrows - gap_count) / nrows);
            if (reals) {
                std::fill(real_T, real_T + width, 0.0);
                for (int r = 0; r < width; ++r) {
                    if (cnt[r] == 0) continue;
                    const double weight = static_cast<double>(cnt[r]);
                    const double* m = scratch.matrix.data() + static_cast<std::size_t>(r) * width;
                    for (int x = 0; x < width; ++x) real_T[x] += m[x] * weight;
                }
                for (int x = 0; x < width; ++x) s[x] = static_cast<int>(f * real_T[x] / total);
                continue;
            }
            std::fill(T, T + width, 0);
            for (int r = 0; r < width; ++r) {
                const std::int64_t weight = cnt[r];
                if (weight == 0) continue;
                const int* m = matrix.row(r);
                for (int x = 0; x < width; ++x) T[x] += m[x] * weight;
            }
            for (int x = 0; x < width; ++x) s[x] = static_cast<int>(f * static_cast<double>(T[x]) / total);
        }
    });
}

void profile2_fill(std::span<const ProfileRow> rows, std::span<const int> weights, int n, Profile& out,
                   int threads, ProfileScoreWork& scratch, CountKernel kernel) {
    const CountRow count_row = count_row_kernel(kernel);
    const int width = n + 2;
    const std::int64_t total_weight = weight_sum(weights);
    const double total = static_cast<double>(total_weight);
    std::size_t counts_size = 0;
    const bool dense = kernel == CountKernel::dense;
    for_column_blocks(out.length, width, threads, dense, scratch, counts_size, [&](int first, int last, int worker) {
        if (total_weight == 0) {
            std::fill(out.row(first + 1), out.row(last + 1), 0);
            return;
        }
        std::int64_t* counts = scratch.counts.data() + counts_size * worker;
        if (dense)
            count_codes_dense(rows, weights, first, last, width, n, counts);
        else
            count_codes(rows, weights, total_weight, first, last, width, static_cast<ResidueCode>(n), count_row,
                        counts, counts + counts_size - (last - first));
        for (int c = first; c < last; ++c) {
            int* s = out.row(c + 1);
            const std::int64_t* cnt = counts + static_cast<std::size_t>(c - first) * width;
            for (int x = 0; x < width; ++x)
                s[x] = cnt[x] == 0 ? 0 : static_cast<int>(10.0 * static_cast<double>(cnt[x]) / total);
        }
    });
}

}  // namespace

void profile1_scores(std::span<const ProfileRow> rows, std::span<const int> weights,
                     const std::vector<int>& gap_counts, const ScoreMatrix& matrix, int n, Profile& out,
                     int threads, CountKernel kernel) {
    ProfileScoreWork scratch;
    profile1_fill(rows, weights, gap_counts, matrix, n, out, threads, scratch, kernel);
}

void profile2_scores(std::span<const ProfileRow> rows, std::span<const int> weights, int n, Profile& out,
                     int threads, CountKernel kernel) {
    ProfileScoreWork scratch;
    profile2_fill(rows, weights, n, out, threads, scratch, kernel);
}

namespace {

// A group's mask when it is in use, else nullptr.
const GapMask* mask_in_use(const Alignment& store, const Parameters& params, int store_profile) {
    if (store_profile == 1)
        return store.gap_mask1_kind != 0 && params.use_mask1 ? &store.gap_mask1 : nullptr;
    return store.gap_mask2_kind != 0 && params.use_mask2 ? &store.gap_mask2 : nullptr;
}

// Appends k columns to runs: k > 0 of the profile's own, k < 0 inserted
// gaps; a run of the same kind as the last grows.
void add_run(std::vector<int>& runs, int k) {
    if (!runs.empty() && (runs.back() > 0) == (k > 0))
        runs.back() += k;
    else
        runs.push_back(k);
}

// The runs of both profiles from the path (0: a column of both; -k: k of
// profile 1 against gaps; k: k of profile 2 against gaps).
void path_runs(const AlignmentPath& path, std::vector<int> (&runs)[2], int debug) {
    runs[0].clear();
    runs[1].clear();
    for (int entry : path.entries) {
        if (debug >= 2) print("%d ", entry);
        if (entry == 0) {
            add_run(runs[0], 1);
            add_run(runs[1], 1);
        } else {
            add_run(runs[0], -entry);
            add_run(runs[1], entry);
        }
    }
    if (debug >= 2) print("\n");
}

int run_columns(const std::vector<int>& runs) {
    int columns = 0;
    for (int k : runs) columns += k > 0 ? k : -k;
    return columns;
}

// Sequence s rewritten in place over the runs as `length` positions: its
// next code where the profile has a column (GAP_ALIGN once its codes are
// used up), GAP_ALIGN where a gap column was inserted.  Filled from the end,
// where every code moves to a position at or after its own, so no code is
// overwritten before it is moved.
void rebuild_sequence(Alignment& store, int s, const std::vector<int>& runs, int length, ResidueCode gap_align) {
    std::vector<ResidueCode>& v = store.seq_residues[s];
    const int old_length = store.seq_lengths[s];
    v.resize(static_cast<std::size_t>(length) + 2);
    ResidueCode* codes = v.data() + 1;
    int from = 0;
    for (int k : runs)
        if (k > 0) from += k;
    int to = length;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        const int k = *it > 0 ? *it : -*it;
        to -= k;
        if (*it < 0) {
            std::fill(codes + to, codes + to + k, gap_align);
            continue;
        }
        from -= k;
        const int moved = std::clamp(old_length - from, 0, k);
        std::memmove(codes + to, codes + from, static_cast<std::size_t>(moved) * sizeof(ResidueCode));
        std::fill(codes + to + moved, codes + to + k, gap_align);
    }
    v[0] = 0;
    v[static_cast<std::size_t>(length) + 1] = END_MARK;
    store.seq_lengths[s] = length;
}

// A mask realigned like its group's rows; cells past the old mask's end
// count as '1', the value every mask is filled with before it is read.
void rebuild_mask(GapMask& mask, const std::vector<int>& runs, ResidueCode gap_align) {
    GapMask out;
    out.reserve(static_cast<std::size_t>(run_columns(runs)));
    std::size_t next = 0;
    for (int k : runs) {
        if (k < 0) {
            out.insert(out.end(), static_cast<std::size_t>(-k), mask_gap_cell(gap_align));
            continue;
        }
        for (int i = 0; i < k; ++i) out.push_back(next < mask.size() ? mask[next++] : static_cast<ResidueCode>('1'));
    }
    mask.swap(out);
}

}  // namespace

namespace {

// True when no cell of the recursion over these two profiles can leave the
// 32-bit range.  A cell lies between the best path's score (at most the
// largest pscore per aligned pair) and the cost of a path of gaps only (the
// openings and an extension per column of both profiles); a step adds at
// most a few openings, extensions and scores to that.
bool sums_fit(const Profile& p1, const Profile& p2) {
    auto largest = [](const std::vector<int>& values) {
        std::int64_t m = 0;
        for (int v : values) m = std::max<std::int64_t>(m, v < 0 ? -static_cast<std::int64_t>(v) : v);
        return m;
    };
    // |pscore| <= max |score of profile 1| x the largest row sum of profile 2, / 10.
    std::int64_t row_sum = 0;
    for (int r = 0; r < p2.length + 2; ++r) {
        std::int64_t sum = 0;
        const int* b = p2.row(r);
        for (int x = 0; x < p2.width; ++x) sum += b[x] < 0 ? -static_cast<std::int64_t>(b[x]) : b[x];
        row_sum = std::max(row_sum, sum);
    }
    const std::int64_t score = largest(p1.scores) * row_sum / 10 + 1;
    const std::int64_t open = largest(p1.open) + largest(p2.open);
    const std::int64_t ext = std::max(largest(p1.ext), largest(p2.ext));
    const std::int64_t pairs = std::min(p1.length, p2.length) + 1;
    const std::int64_t columns = static_cast<std::int64_t>(p1.length) + p2.length + 2;
    const std::int64_t reach = std::max(score * pairs, 2 * open + ext * columns);
    const std::int64_t step = 4 * (open + ext + score);
    // The products behind pscore must fit as well.
    return reach + step <= std::numeric_limits<std::int32_t>::max() &&
           largest(p1.scores) * row_sum <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

namespace {

// Workers for a pass over `cells` positions of a step's rows, each position
// costing 1 / `cheaper` of counting it for the profile scores: every worker
// gets at least settings.parallel_cells positions' worth of that, so small
// steps stay on one thread.
int step_threads(long long cells, long long cheaper, const AlignSettings& settings) {
    const long long share = std::max<long long>(1, settings.parallel_cells) * cheaper;
    return static_cast<int>(std::clamp<long long>(cells / share, 1, std::max(1, settings.threads)));
}

// The passes but the score counts, measured: the gap and residue counts
// read a position with a compare or two, the rewrite moves runs of them.
constexpr long long COUNT_PASS_CHEAPER = 2;
constexpr long long REWRITE_CHEAPER = 8;

long long row_cells(const std::vector<ProfileRow>& rows) {
    long long cells = 0;
    for (ProfileRow row : rows) cells += static_cast<long long>(row.size());
    return cells;
}

}  // namespace

namespace {

#if defined(__x86_64__) || defined(__i386__)
// residue_count 32 codes at a time.
__attribute__((target("avx512f,avx512bw"))) int residue_count_avx512(ProfileRow row, ResidueCode gap_align,
                                                                      ResidueCode gap_input) {
    const __m512i align = _mm512_set1_epi16(gap_align), input = _mm512_set1_epi16(gap_input);
    const ResidueCode* p = row.data();
    const int size = static_cast<int>(row.size());
    int count = 0;
    for (int c = 0; c < size; c += 32) {
        const int left = size - c;
        const __mmask32 in = left >= 32 ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
        const __m512i codes = _mm512_maskz_loadu_epi16(in, p + c);
        const __mmask32 not_align = _mm512_mask_cmpneq_epi16_mask(in, codes, align);
        const __mmask32 m = _mm512_mask_cmpneq_epi16_mask(not_align, codes, input);
        count += __builtin_popcount(m);
    }
    return count;
}
#endif

}  // namespace

int row_residues(ProfileRow row, const Alphabet& alphabet, CountKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == CountKernel::best && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return residue_count_avx512(row, alphabet.GAP_ALIGN, alphabet.GAP_INPUT);
#else
    (void)kernel;
#endif
    return residue_count(row, alphabet);
}

std::size_t most_residues(std::span<const ProfileRow> rows, const Alphabet& alphabet, CountKernel kernel,
                          long long* total) {
    std::size_t most = 0;
    int largest = -1;
    if (total) *total = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int count = row_residues(rows[k], alphabet, kernel);
        if (total) *total += count;
        if (count > largest) {
            largest = count;
            most = k;
        }
    }
    return most;
}

int align_profiles(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                   const std::vector<int>& group_of, const std::vector<char>& aligned,
                   const AlignSettings& settings) {
    AlignStepWork work;
    return align_profiles(store, params, matrices, group_of, aligned, settings, work);
}

int align_profiles(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                   const std::vector<int>& group_of, const std::vector<char>& aligned,
                   const AlignSettings& settings, AlignStepWork& step, const std::vector<int>* residues) {
    const int nseqs = store.nseqs;
    const Alphabet& alphabet = store.alphabet;
    const int n = alphabet.count();
    const ResidueCode gap_align = alphabet.GAP_ALIGN;

    // 1-2. Taking part sequences; the larger group is profile 1.
    std::vector<int>& groups = step.groups;
    groups.assign(nseqs + 1, 0);
    int count1 = 0, count2 = 0;
    for (int s = 1; s <= nseqs; ++s) {
        const int g = s < static_cast<int>(group_of.size()) ? group_of[s] : 0;
        const bool taking_part = s < static_cast<int>(aligned.size()) && aligned[s];
        groups[s] = taking_part && (g == 1 || g == 2) ? g : 0;
        if (groups[s] == 1) ++count1;
        if (groups[s] == 2) ++count2;
    }
    if (count1 == 0 || count2 == 0) return 0;
    const bool exchanged = count2 > count1;
    if (exchanged)
        for (int s = 1; s <= nseqs; ++s)
            if (groups[s] != 0) groups[s] = 3 - groups[s];

    // 3. The closest pair between the groups, only ever shown.
    if (params.debug >= 1) {
        double pcid = 0.0;
        for (int i = 1; i <= nseqs; ++i) {
            if (groups[i] != 1) continue;
            for (int j = 1; j <= nseqs; ++j)
                if (groups[j] == 2 && store.distance_matrix(i, j) > pcid) pcid = store.distance_matrix(i, j);
        }
        info("mean tmat %3.1f\n", pcid);
        print("pcid %3.1f scale %3.1f\n", pcid, 0.75);
    }

    // 4. The working score matrix at scale 10.
    ScoreMatrix& matrix = step.matrix;
    matrix.reset(n);
    const ScoreMatrixBuild build =
        build_score_matrix(matrices[MatrixSlotId::multiple], alphabet, params.negative, 10, matrix, params.debug);
    if (build.size < 1) return -1;

    // 5. Working rows: group 1 first, then group 2, in sequence order, each
    // the sequence's codes in the store; positions past a row's end read as
    // GAP_ALIGN up to its group's longest length.
    auto& members = step.members;
    auto& rows = step.rows;
    auto& weights = step.weights;
    for (int g = 0; g < 2; ++g) {
        members[g].clear();
        rows[g].clear();
        weights[g].clear();
    }
    for (int s = 1; s <= nseqs; ++s)
        if (groups[s] != 0) members[groups[s] - 1].push_back(s);
    int L[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
        if (params.debug >= 1) print(g == 0 ? "sequences profile 1:\n" : "sequences profile 2:\n");
        for (int s : members[g]) {
            if (params.debug >= 1) print("%s\n", store.seq_names[s].c_str());
            L[g] = std::max(L[g], store.seq_lengths[s]);
            rows[g].emplace_back(store.seq_residues[s].data() + 1, static_cast<std::size_t>(store.seq_lengths[s]));
            weights[g].push_back(store.seq_weights[s]);
        }
    }
    const long long cells[2] = {row_cells(rows[0]), row_cells(rows[1])};

    // 6-7.
    store.max_seq_length = L[0] + L[1] + 2;
    if (params.debug >= 1) info("average: %d, %d\n", build.mismatch_penalty, matrix(0, 0));
    // The base penalties read the largest residue count of each group: its
    // row stands for the group.
    std::size_t most[2] = {0, 0};
    long long residue_total[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
        if (!residues) {
            most[g] = most_residues(rows[g], alphabet, CountKernel::best, &residue_total[g]);
            continue;
        }
        for (std::size_t k = 0; k < members[g].size(); ++k) {
            residue_total[g] += (*residues)[members[g][k]];
            if ((*residues)[members[g][k]] > (*residues)[members[g][most[g]]]) most[g] = k;
        }
    }
    // Groups mostly of residues count every position; the others pass over
    // their gaps.
    const CountKernel counting[2] = {2 * residue_total[0] > cells[0] ? CountKernel::dense : CountKernel::best,
                                     2 * residue_total[1] > cells[1] ? CountKernel::dense : CountKernel::best};
    const BaseGapPenalties base = base_gap_penalties(std::span(rows[0]).subspan(most[0], 1),
                                                     std::span(rows[1]).subspan(most[1], 1), alphabet, params,
                                                     build.mismatch_penalty);

    // 8-9. The two profiles.  Store profile 1's mask goes with label 1.
    const GapMask* mask1 = mask_in_use(store, params, exchanged ? 2 : 1);
    const GapMask* mask2 = mask_in_use(store, params, exchanged ? 1 : 2);
    Profile* profile = step.profile;
    ProfilePenalties& pen = step.penalties;
    for (int g = 0; g < 2; ++g) {
        profile_gap_penalties(rows[g], L[g], alphabet, g == 0 ? mask1 : mask2, g == 0 ? base.go1 : base.go2,
                              g == 0 ? base.ge1 : base.ge2, params, settings.end_gap_penalties, pen,
                              step_threads(cells[g], COUNT_PASS_CHEAPER, settings));
        const int threads = step_threads(static_cast<long long>(rows[g].size()) * L[g], 1, settings);
        profile[g].reset(L[g], n + 2);
        profile[g].open.swap(pen.open);
        profile[g].ext.swap(pen.ext);
        if (g == 0)
            profile1_fill(rows[0], weights[0], pen.gap_counts, matrix, n, profile[0], threads, step.scores,
                          counting[0]);
        else
            profile2_fill(rows[1], weights[1], n, profile[1], threads, step.scores, counting[1]);
    }

    if (!sums_fit(profile[0], profile[1])) {
        error("The alignment matrix scores are too large for profiles of %d and %d columns\n", L[0], L[1]);
        return -1;
    }

    // 10. Align.
    RecursionWork work(profile[0], profile[1], settings.end_gap_penalties, params.debug);
    work.threads = settings.threads;
    work.parallel_cells = settings.parallel_cells;
    const bool tb = profile[0].open[0] != 0;
    const bool te = profile[0].open[L[0]] != 0;
    const int score = profile_recursion(work, 0, 0, L[0], L[1], tb, te);

    // 11. The path as runs of columns per profile; every sequence of both
    // groups is rewritten over them, then the masks.
    path_runs(work.path, step.runs, params.debug);
    const int length = run_columns(step.runs[0]);
    const int count = static_cast<int>(members[0].size() + members[1].size());
    const int threads = step_threads(static_cast<long long>(count) * length, REWRITE_CHEAPER, settings);
    auto rebuild = [&](int k) {
        const std::size_t first = members[0].size(), at = static_cast<std::size_t>(k);
        const int g = at < first ? 0 : 1;
        rebuild_sequence(store, members[g][g == 0 ? at : at - first], step.runs[g], length, gap_align);
    };
    if (threads <= 1) {
        for (int k = 0; k < count; ++k) rebuild(k);
    } else {
        const int per_item = std::max(1, count / (4 * threads));
        parallel_for((count + per_item - 1) / per_item, threads, [&](int item, int) {
            for (int k = item * per_item; k < std::min(count, (item + 1) * per_item); ++k) rebuild(k);
        });
    }
    if (store.gap_mask1_kind != 0) rebuild_mask(store.gap_mask1, step.runs[exchanged ? 1 : 0], gap_align);
    if (store.gap_mask2_kind != 0) rebuild_mask(store.gap_mask2, step.runs[exchanged ? 0 : 1], gap_align);
    return score / 100;
}

}  // namespace veralin
