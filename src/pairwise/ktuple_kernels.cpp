// Byte passes of the k-tuple kernel (see ktuple.h): diagonal counts and the
// matches on marked diagonals, over tuple numbers packed in bytes.
//
// The first sequence holds 254 where a tuple is not valid, the second 255,
// and so do their paddings: a byte of one never equals a byte of the other
// unless both are the same valid tuple, so a vector may run past either end
// of a diagonal without a test.
//
// Contents: ktuple_kernel_available, best_ktuple_kernel; the scalar, AVX2
// and AVX-512 passes; top_count_without_sort and sort_top_diagonals by
// kernel, chain_by_scores, count_diagonals, mirror_column, chain_rows,
// collect_matches.
#include <algorithm>
#include <bit>
#include <climits>

#include "pairwise/ktuple.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERALIN_KTUPLE_VECTORS 1
#endif

namespace veralin {

bool ktuple_kernel_available(KtupleKernel kernel) {
    switch (kernel) {
#ifdef VERALIN_KTUPLE_VECTORS
        case KtupleKernel::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                   __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
        case KtupleKernel::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2");
#else
        case KtupleKernel::avx2:
        case KtupleKernel::avx512:
            return false;
#endif
        default:
            return true;
    }
}

KtupleKernel best_ktuple_kernel() {
    // Without vectors the index beats the byte pass (which compares every
    // place of a window), so it is the one to run.
    static const KtupleKernel best = ktuple_kernel_available(KtupleKernel::avx512) ? KtupleKernel::avx512
                                     : ktuple_kernel_available(KtupleKernel::avx2) ? KtupleKernel::avx2
                                                                                   : KtupleKernel::index;
    return best;
}

namespace {

// Diagonal d = i - j + n2 starts at i0 = max(1, d - n2 + 1), j0 = i0 - d + n2
// and holds min(last1 - i0, last2 - j0) + 1 tuple pairs.
struct DiagonalStart {
    int i0, j0, length;
};
inline DiagonalStart diagonal_start(int d, int n2, int last1, int last2) {
    const int i0 = d - n2 + 1 > 1 ? d - n2 + 1 : 1;
    const int j0 = i0 - d + n2;
    const int a = last1 - i0, b = last2 - j0;
    return {i0, j0, (a < b ? a : b) + 1};
}

// Appends the matches of row i1 in one window, whose bits say which places
// match: bit b is position base + b of the second sequence, taken highest
// first.  The first four are written whether they exist or not (the output
// has room past `limit`), which spares a branch per match in the common
// case.  Returns false when the output is full.
inline bool take_bits(std::uint64_t bits, int i1, int base, KtupleMatch* out, int& found, int limit) {
    const int count = std::popcount(bits);
    KtupleMatch* at = out + found;
    if (count > limit - found) {
        while (found < limit) {
            const int b = 63 - std::countl_zero(bits);
            bits &= ~(std::uint64_t{1} << b);
            out[found++] = {i1, base + b};
        }
        return false;
    }
    for (int r = 0; r < 4; ++r) {
        const int b = 63 - std::countl_zero(bits | 1);
        at[r] = {i1, base + b};
        bits &= ~(std::uint64_t{1} << b);
    }
    for (int r = 4; r < count; ++r) {
        const int b = 63 - std::countl_zero(bits);
        at[r] = {i1, base + b};
        bits &= ~(std::uint64_t{1} << b);
    }
    found += count;
    return found < limit;
}

template <int K>
void count_scalar(const unsigned char* row, int last1, const unsigned char* column, int n2, int last2, int m,
                  int* counts) {
    for (int d = 1; d <= m; ++d) {
        const DiagonalStart s = diagonal_start(d, n2, last1, last2);
        int c = 0;
        const unsigned char* a = row + s.i0;
        const unsigned char* b = column + s.j0;
        for (int x = 0; x < s.length; ++x) c += a[x] == b[x] && (K == 1 || a[x + 1] == b[x + 1]);
        counts[d] = c;
    }
}

template <int K>
int matches_scalar(const unsigned char* row, int last1, const unsigned char* column, int n2,
                   const MatchWindow* windows, int window_count, int limit, KtupleMatch* out) {
    int found = 0;
    for (int i1 = 1; i1 <= last1; ++i1) {
        const unsigned char t = row[i1], u = row[i1 + 1];
        if (t >= BYTE_GROUPS || (K == 2 && u >= BYTE_GROUPS)) continue;
        for (int w = 0; w < window_count; ++w) {
            const int base = i1 - windows[w].top + n2;
            std::uint64_t bits = 0;
            for (int b = 0; b < 64; ++b)
                bits |= static_cast<std::uint64_t>(column[base + b] == t && (K == 1 || column[base + b + 1] == u)) << b;
            if (!take_bits(bits & windows[w].marks, i1, base, out, found, limit)) return found;
        }
    }
    return found;
}

// The chaining by scores (see chain_by_scores) over `prefix`, which answers
// query(q), the highest score of the entries with pos1 <= i1 - k and
// pos2 <= q, and takes raise(p, value) for a new entry at pos2 p.  With
// k = 1 entries go in as soon as they are made (the later matches of a row
// look only below its pos2); longer tuples wait until pos1 is k behind.
template <class Prefix>
[[gnu::always_inline]] inline int chain_body(const KtupleSettings& settings, const KtupleMatch* match, int count,
                                              int n2, KtupleEntry* E, int* last_entry, Prefix& prefix,
                                              bool& partial) {
    const int k = settings.ktuple;
    const int step = k - settings.pairgap;
    // Entry 0 (no last entry on a diagonal) extends to k like any entry
    // more than k behind, without a branch.
    E[0] = KtupleEntry{0, -(1 << 29), 0};
    int counter = 0, added = 0, best_score = 0, row = 0;
    for (int x = 0; x < count; ++x) {
        const int i1 = match[x].pos1, j1 = match[x].pos2;
        if (k > 1 && i1 != row) {
            row = i1;
            for (; added < counter && E[added + 1].pos1 <= i1 - k; ++added)
                prefix.raise(E[added + 1].pos2, E[added + 1].score);
        }
        const int d = i1 - j1 + n2;
        const int M = prefix.query(j1 - k > 0 ? j1 - k : 0);
        const int L = last_entry[d];
        const int behind = i1 - E[L].pos1;
        const int extension = E[L].score + (behind < k ? behind : k);
        const int score = extension > M + step ? extension : M + step;
        if (++counter >= settings.entry_limit) {
            partial = true;
            break;
        }
        last_entry[d] = counter;
        E[counter] = KtupleEntry{score, i1, j1};
        best_score = best_score > score ? best_score : score;
        if (k == 1) prefix.raise(j1, score);
    }
    return best_score;
}

// The same for single tuples, a match ahead.  With k = 1 a match's
// compatible entries are all the earlier ones below its pos2 (those of its
// own row lie above it), and its diagonal's last entry is always an
// extension by 1, so `last_entry` holds the diagonal's last score instead of
// its number and no entries are written.  Each match's two loads are made
// before the match in front of it stores its score, which is taken into
// them afterwards: it raised the prefix from its own pos2 on, and it is the
// last score of its own diagonal.  So a load never waits for the stores of
// the score just made.
template <class Prefix>
[[gnu::always_inline]] inline int chain_single(const KtupleSettings& settings, const KtupleMatch* match, int count,
                                                int n2, int* last_score, Prefix& prefix, bool& partial) {
    if (count == 0) return 0;
    const int step = 1 - settings.pairgap;
    int best_score = 0;
    // The previous match's pos2, diagonal and score (none at first).
    int before_j = INT_MAX, before_d = -1, before_score = 0;
    int j1 = match[0].pos2, d = match[0].pos1 - j1 + n2;
    int early_M = prefix.query(j1 - 1), early_last = last_score[d];
    for (int x = 0; x < count; ++x) {
        const int raised = j1 - 1 >= before_j ? before_score : 0;
        const int M = early_M > raised ? early_M : raised;
        const int last = d == before_d ? before_score : early_last;
        const int score = last + 1 > M + step ? last + 1 : M + step;
        if (x + 1 >= settings.entry_limit) {
            partial = true;
            break;
        }
        best_score = best_score > score ? best_score : score;
        // The next match's loads, then this one's stores.
        const KtupleMatch& next = match[x + 1 < count ? x + 1 : x];
        const int next_j = next.pos2, next_d = next.pos1 - next_j + n2;
        early_M = prefix.query(next_j - 1);
        early_last = last_score[next_d];
        last_score[d] = score;
        prefix.raise(j1, score);
        before_j = j1, before_d = d, before_score = score;
        j1 = next_j, d = next_d;
    }
    return best_score;
}

// best[q] for q = 0..n2 holds the highest score with pos2 <= q, rising with
// q; best[n2 + 1..n2 + 16] hold INT_MAX, which ends every raise.
struct FlatPrefix {
    int* best;
    FlatPrefix(int* b, int n2) : best(b) {
        std::fill(best, best + n2 + 1, 0);
        std::fill(best + n2 + 1, best + n2 + 17, INT_MAX);
    }
    int query(int q) const { return best[q]; }
};

struct ScalarPrefix : FlatPrefix {
    using FlatPrefix::FlatPrefix;
    void raise(int q, int value) {
        for (; best[q] < value; ++q) best[q] = value;
    }
};

int chain_scalar(const KtupleSettings& settings, const KtupleMatch* match, int count, int n2, KtupleEntry* E,
                 int* last_entry, int* best, bool& partial) {
    ScalarPrefix prefix(best, n2);
    return settings.ktuple == 1 ? chain_single(settings, match, count, n2, last_entry, prefix, partial)
                                : chain_body(settings, match, count, n2, E, last_entry, prefix, partial);
}

#ifdef VERALIN_KTUPLE_VECTORS

#define VERALIN_KTUPLE_AVX2 __attribute__((target("avx2,popcnt,bmi,bmi2")))
#define VERALIN_KTUPLE_AVX512 __attribute__((target("avx512f,avx512bw,popcnt,bmi,bmi2")))
#define VERALIN_KTUPLE_AVX2_LAMBDA __attribute__((target("avx2,popcnt,bmi,bmi2"), always_inline))

VERALIN_KTUPLE_AVX2 inline __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

template <int K>
VERALIN_KTUPLE_AVX2 void count_avx2(const unsigned char* row, int last1, const unsigned char* column, int n2,
                                    int last2, int m, int* counts) {
    for (int d = 1; d <= m; ++d) {
        const DiagonalStart s = diagonal_start(d, n2, last1, last2);
        int c = 0;
        const unsigned char* a = row + s.i0;
        const unsigned char* b = column + s.j0;
        for (int x = 0; x < s.length; x += 32) {
            unsigned eq = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(a + x), load32(b + x))));
            if constexpr (K == 2) eq &= eq >> 1 | static_cast<unsigned>(a[x + 32] == b[x + 32]) << 31;
            c += __builtin_popcount(eq);
        }
        counts[d] = c;
    }
}

template <int K>
VERALIN_KTUPLE_AVX2 int matches_avx2(const unsigned char* row, int last1, const unsigned char* column, int n2,
                                     const MatchWindow* windows, int window_count, int limit, KtupleMatch* out) {
    int found = 0;
    for (int i1 = 1; i1 <= last1; ++i1) {
        const unsigned char t = row[i1], u = row[i1 + 1];
        if (t >= BYTE_GROUPS || (K == 2 && u >= BYTE_GROUPS)) continue;
        const __m256i tv = _mm256_set1_epi8(static_cast<char>(t)), uv = _mm256_set1_epi8(static_cast<char>(u));
        auto half = [&](const unsigned char* p) VERALIN_KTUPLE_AVX2_LAMBDA {
            __m256i eq = _mm256_cmpeq_epi8(load32(p), tv);
            if constexpr (K == 2) eq = _mm256_and_si256(eq, _mm256_cmpeq_epi8(load32(p + 1), uv));
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(eq)));
        };
        for (int w = 0; w < window_count; ++w) {
            const int base = i1 - windows[w].top + n2;
            const unsigned char* p = column + base;
            const std::uint64_t low = half(p), high = half(p + 32);
            if (!take_bits((low | high << 32) & windows[w].marks, i1, base, out, found, limit)) return found;
        }
    }
    return found;
}

// 64 diagonals at a time: for each row the 64 places of the second sequence
// those diagonals meet are compared with the row's residue, and the matches
// counted in bytes, which are added to the counts every 255 rows.  A 2-tuple
// matches where the residue matches in this row and the next one on the
// same lane (the next place of the same diagonal), so one compare a row
// serves either tuple length.
template <int K>
VERALIN_KTUPLE_AVX512 void count_rows_avx512(const unsigned char* row, int last1, const unsigned char* column,
                                             int n2, int last2, int m, int* counts) {
    std::fill(counts + 1, counts + m + 1, 0);
    const __m512i one = _mm512_set1_epi8(1);
    // Byte b of each 128-bit lane to byte 15 - b.
    const __m512i reverse_in_lanes = _mm512_set_epi8(
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int top = 64; top - 63 <= m; top += 64) {
        // Lane b is diagonal top - b, place i - top + n2 + b of the second
        // sequence; rows outside these meet only padding.
        const int first = std::max(1, top - n2 - 62), last = std::min(last1, top - n2 + last2);
        // Bytes 16q+15..16q are the counts of diagonals top-16q-15..top-16q:
        // each group of 16 reversed, widened and added, held to 1..m.
        auto add = [&](__m512i bytes) VERALIN_KTUPLE_AVX512 {
            alignas(64) unsigned char held[64];
            _mm512_store_si512(held, _mm512_shuffle_epi8(bytes, reverse_in_lanes));
            for (int q = 0; q < 4; ++q) {
                const int d = top - 16 * q - 15;
                const int low = d < 1 ? 1 - d : 0, high = m - d + 1;
                if (low >= 16 || high <= 0) continue;
                const __mmask16 lanes =
                    static_cast<__mmask16>((0xffffu << low) & (high >= 16 ? 0xffffu : (1u << high) - 1));
                const __m512i part =
                    _mm512_maskz_cvtepu8_epi32(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(held + 16 * q)));
                _mm512_mask_storeu_epi32(counts + d, lanes,
                                         _mm512_add_epi32(_mm512_maskz_loadu_epi32(lanes, counts + d), part));
            }
        };
        if (first > last) continue;
        const unsigned char* at = column - top + n2;
        auto eq = [&](int i) VERALIN_KTUPLE_AVX512 {
            return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at + i), _mm512_set1_epi8(static_cast<char>(row[i])));
        };
        __mmask64 next = K == 2 ? eq(first) : 0;
        auto hit = [&](int i) VERALIN_KTUPLE_AVX512 {
            if constexpr (K == 2) {
                const __mmask64 here = next;
                next = eq(i + 1);
                return _kand_mask64(here, next);
            } else {
                return eq(i);
            }
        };
        // Runs of at most 255 rows, two at a time into two sums.
        for (int from = first; from <= last; from += 255) {
            const int to = std::min(last, from + 254);
            __m512i even = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
            int i = from;
            for (; i + 1 <= to; i += 2) {
                even = _mm512_mask_add_epi8(even, hit(i), even, one);
                odd = _mm512_mask_add_epi8(odd, hit(i + 1), odd, one);
            }
            if (i <= to) even = _mm512_mask_add_epi8(even, hit(i), even, one);
            add(_mm512_add_epi8(even, odd));
        }
    }
}

// take_bits for bits in the other order: bit b is position high - b of the
// second sequence, so the highest position is the lowest bit, found and
// cleared in a step each (tzcnt gives 64 for no bit, without a branch).
VERALIN_KTUPLE_AVX512 inline bool take_low_bits(std::uint64_t bits, int i1, int high, KtupleMatch* out, int& found,
                                                int limit) {
    const int count = static_cast<int>(_mm_popcnt_u64(bits));
    if (count > limit - found) {
        while (found < limit) {
            out[found++] = {i1, high - static_cast<int>(_tzcnt_u64(bits))};
            bits = _blsr_u64(bits);
        }
        return false;
    }
    KtupleMatch* at = out + found;
    for (int r = 0; r < 4; ++r) {
        at[r] = {i1, high - static_cast<int>(_tzcnt_u64(bits))};
        bits = _blsr_u64(bits);
    }
    for (int r = 4; r < count; ++r) {
        at[r] = {i1, high - static_cast<int>(_tzcnt_u64(bits))};
        bits = _blsr_u64(bits);
    }
    found += count;
    return found < limit;
}

// The second sequence mirrored (see mirror_column), 64 places at a time.
VERALIN_KTUPLE_AVX512 void mirror_avx512(const unsigned char* column, int n2, int last1, unsigned char* room) {
    const int pad = last1 + BYTE_PAD + 2;
    unsigned char* mirror = room + pad;
    std::fill(room, mirror + 1, static_cast<unsigned char>(BYTE_GROUPS + 1));
    // Bytes of each 128-bit lane reversed, then the lanes.
    const __m512i reverse_in_lanes = _mm512_set_epi8(
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i reverse_lanes = _mm512_set_epi64(1, 0, 3, 2, 5, 4, 7, 6);
    // mirror[y..y+63] from column[n2-62-y..n2+1-y]; past n2 they meet the
    // column's padding.
    for (int y = 1; y <= n2; y += 64) {
        const __m512i v = _mm512_shuffle_epi8(_mm512_loadu_si512(column + n2 - 62 - y), reverse_in_lanes);
        _mm512_storeu_si512(mirror + y, _mm512_maskz_permutexvar_epi64(0xff, reverse_lanes, v));
    }
    std::fill(mirror + n2 + 1, mirror + n2 + 1 + pad, static_cast<unsigned char>(BYTE_GROUPS + 1));
}

// The matches over the second sequence mirrored in `room` (mirror_column):
// lane b of a window compares the position on diagonal top - 63 + b, and
// the highest position of the second sequence is the lowest bit.
template <int K>
VERALIN_KTUPLE_AVX512 int matches_avx512(const unsigned char* row, int last1, int n2, const MatchWindow* windows,
                                         int window_count, int limit, KtupleMatch* out, const unsigned char* room) {
    const unsigned char* mirror = room + last1 + BYTE_PAD + 2;
    int found = 0;
    for (int i1 = 1; i1 <= last1; ++i1) {
        const unsigned char t = row[i1], u = row[i1 + 1];
        if (t >= BYTE_GROUPS || (K == 2 && u >= BYTE_GROUPS)) continue;
        const __m512i tv = _mm512_set1_epi8(static_cast<char>(t)), uv = _mm512_set1_epi8(static_cast<char>(u));
        for (int w = 0; w < window_count; ++w) {
            // Lane b: diagonal top - 63 + b, position high - b.
            const int y = windows[w].top - i1 - 62, high = i1 - windows[w].top + n2 + 63;
            __mmask64 eq = _mm512_mask_cmpeq_epi8_mask(windows[w].low_marks, _mm512_loadu_si512(mirror + y), tv);
            if constexpr (K == 2) eq = _mm512_mask_cmpeq_epi8_mask(eq, _mm512_loadu_si512(mirror + y - 1), uv);
            if (!take_low_bits(eq, i1, high, out, found, limit)) return found;
        }
    }
    return found;
}

// The vector prefixes work on whole aligned vectors (`best` is aligned to
// 64 bytes), so that a later load of any of their places finds the whole
// vector in one store.

// AVX2: the flat prefix, raised 8 places at a time up to the first place
// already as high; most raises change nothing and end at the first place.
struct Avx2Prefix : FlatPrefix {
    using FlatPrefix::FlatPrefix;
    VERALIN_KTUPLE_AVX2 void raise(int q, int value) {
        if (best[q] >= value) return;
        const __m256i v = _mm256_set1_epi32(value);
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        int a = q & ~7;
        __m256i valid = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(q - a - 1));
        for (;; a += 8) {
            __m256i* p = reinterpret_cast<__m256i*>(best + a);
            const __m256i x = _mm256_load_si256(p);
            const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi32(v, x), valid);
            _mm256_store_si256(p, _mm256_blendv_epi8(x, v, lower));
            if (_mm256_movemask_epi8(_mm256_xor_si256(lower, valid)) != 0) return;
            valid = _mm256_set1_epi32(-1);
        }
    }
};

// AVX-512: two levels of 16 places.  inner[q] holds the highest score with
// pos2 in q's block of 16 up to q, outer[b] the highest in blocks below b;
// a query takes the larger, a raise lifts the rest of its block and the
// blocks after it: a fixed few vectors, with no scan to end.
struct Avx512Prefix {
    int *inner, *outer;
    int blocks;  // blocks 0..blocks-1 hold places 0..n2
    VERALIN_KTUPLE_AVX512 Avx512Prefix(int* b, int n2) : inner(b), blocks((n2 >> 4) + 1) {
        outer = inner + 16 * blocks;
        std::fill(inner, outer + 16 * ((blocks >> 4) + 1), 0);
    }
    int query(int q) const { return std::max(inner[q], outer[q >> 4]); }
    VERALIN_KTUPLE_AVX512 void raise(int q, int value) {
        const __m512i v = _mm512_set1_epi32(value);
        const int a = q & ~15;
        // Whole vectors stored, the lanes to keep raised to 0 (see
        // Avx512ShortPrefix::raise).
        const __mmask16 rest = static_cast<__mmask16>(0xffff << (q - a));
        _mm512_store_si512(inner + a, _mm512_maskz_max_epi32(0xffff, _mm512_load_si512(inner + a), _mm512_maskz_mov_epi32(rest, v)));
        // outer[b + 1 .. blocks - 1] for b = q >> 4.
        const int from = (q >> 4) + 1;
        for (int c = from & ~15; c < blocks; c += 16) {
            const int low = from > c ? from - c : 0, high = blocks - c < 16 ? blocks - c : 16;
            const __mmask16 lanes = static_cast<__mmask16>((0xffffu << low) & (0xffffu >> (16 - high)));
            _mm512_store_si512(outer + c, _mm512_maskz_max_epi32(0xffff, _mm512_load_si512(outer + c), _mm512_maskz_mov_epi32(lanes, v)));
        }
    }
};

// AVX-512 for second sequences of fewer than 1024 places, whose scores fit
// 16 bits (an entry scores at most its pos2 + k - 1): blocks of 32 places,
// and the 32 blocks' maxima below each block in one vector.  A raise is one
// vector of its block and the vector of blocks, whatever q.
struct Avx512ShortPrefix {
    static constexpr int MOST = 1024;  // places 0..n2 of at most this many
    std::int16_t *inner, *outer;
    VERALIN_KTUPLE_AVX512 Avx512ShortPrefix(int* b, int n2) {
        inner = reinterpret_cast<std::int16_t*>(b);
        outer = inner + 32 * ((n2 >> 5) + 1);
        std::fill(inner, outer + 32, std::int16_t{0});
    }
    int query(int q) const { return std::max(inner[q], outer[q >> 5]); }
    VERALIN_KTUPLE_AVX512 void raise(int q, int value) {
        // Scores are never below 0, so the lanes to keep take the larger of
        // themselves and 0: every lane is stored, and a later query's load
        // takes its value straight from the store (a masked store would
        // leave it waiting until the store reaches the cache).
        const __m512i v = _mm512_set1_epi16(static_cast<short>(value));
        const int a = q & ~31;
        const __mmask32 rest = static_cast<__mmask32>(0xffffffffu << (q - a));
        const __mmask32 after = static_cast<__mmask32>(std::uint64_t{0xffffffff} << ((q >> 5) + 1));
        _mm512_store_si512(inner + a, _mm512_max_epi16(_mm512_load_si512(inner + a), _mm512_maskz_mov_epi16(rest, v)));
        _mm512_store_si512(outer, _mm512_max_epi16(_mm512_load_si512(outer), _mm512_maskz_mov_epi16(after, v)));
    }
};

// The wrappers flatten: chain_body and the prefix are compiled into them with
// their instruction set.
VERALIN_KTUPLE_AVX2 [[gnu::flatten]] int chain_avx2(const KtupleSettings& settings, const KtupleMatch* match,
                                                    int count, int n2, KtupleEntry* E, int* last_entry, int* best,
                                                    bool& partial) {
    Avx2Prefix prefix(best, n2);
    return settings.ktuple == 1 ? chain_single(settings, match, count, n2, last_entry, prefix, partial)
                                : chain_body(settings, match, count, n2, E, last_entry, prefix, partial);
}

VERALIN_KTUPLE_AVX512 [[gnu::flatten]] int chain_avx512(const KtupleSettings& settings, const KtupleMatch* match,
                                                        int count, int n2, KtupleEntry* E, int* last_entry,
                                                        int* best, bool& partial) {
    if (n2 < Avx512ShortPrefix::MOST) {
        Avx512ShortPrefix prefix(best, n2);
        return settings.ktuple == 1 ? chain_single(settings, match, count, n2, last_entry, prefix, partial)
                                    : chain_body(settings, match, count, n2, E, last_entry, prefix, partial);
    }
    Avx512Prefix prefix(best, n2);
    return settings.ktuple == 1 ? chain_single(settings, match, count, n2, last_entry, prefix, partial)
                                : chain_body(settings, match, count, n2, E, last_entry, prefix, partial);
}

// The places-th largest count by distinct values from the top: each sweep
// finds the largest value below the last one and how many diagonals hold it.
// Up to 5 places (the usual number of top diagonals) in one sweep: each lane
// keeps its five largest counts, in order, by exchanges down five vectors;
// the places-th largest of those 80 is the places-th largest of all, and a
// second sweep counts the diagonals holding at least it.
VERALIN_KTUPLE_AVX512 bool top_count_few_avx512(const int* counts, int m, int places, int& threshold) {
    const __m512i none = _mm512_set1_epi32(INT_MIN);
    __m512i top[5] = {none, none, none, none, none};
    for (int d = 1; d <= m; d += 16) {
        const int left = m - d + 1;
        const __mmask16 lanes = left >= 16 ? 0xffff : static_cast<__mmask16>((1u << left) - 1);
        __m512i v = _mm512_mask_loadu_epi32(none, lanes, counts + d);
        for (int level = 0; level < 4; ++level) {
            const __m512i high = _mm512_maskz_max_epi32(0xffff, top[level], v);
            v = _mm512_maskz_min_epi32(0xffff, top[level], v);
            top[level] = high;
        }
        top[4] = _mm512_maskz_max_epi32(0xffff, top[4], v);
    }
    alignas(64) int kept[80];
    for (int level = 0; level < 5; ++level) _mm512_store_si512(kept + 16 * level, top[level]);
    // The `places` largest of them, ascending, by insertion.
    int most[5];
    int held = 0;
    for (int c : kept) keep_largest(most, held, places, c);
    threshold = most[0];
    if (threshold <= 0) return true;
    const __m512i least = _mm512_set1_epi32(threshold);
    int at_least = 0;
    for (int d = 1; d <= m; d += 16) {
        const int left = m - d + 1;
        const __mmask16 lanes = left >= 16 ? 0xffff : static_cast<__mmask16>((1u << left) - 1);
        at_least += __builtin_popcount(_mm512_mask_cmpge_epi32_mask(lanes, _mm512_maskz_loadu_epi32(lanes, counts + d), least));
    }
    return at_least == places;
}

VERALIN_KTUPLE_AVX512 bool top_count_avx512(const int* counts, int m, int places, int& threshold) {
    if (places > 16 || places < 1 || places > m) return false;
    if (places <= 5) return top_count_few_avx512(counts, m, places, threshold);
    const __m512i one = _mm512_set1_epi32(1);
    int need = places, bound = INT_MAX;
    for (;;) {
        const __m512i below_bound = _mm512_set1_epi32(bound);
        __m512i most = _mm512_set1_epi32(INT_MIN), held = _mm512_setzero_si512();
        for (int d = 1; d <= m; d += 16) {
            const int left = m - d + 1;
            const __mmask16 lanes = left >= 16 ? 0xffff : static_cast<__mmask16>((1u << left) - 1);
            const __m512i v = _mm512_maskz_loadu_epi32(lanes, counts + d);
            const __mmask16 below = _mm512_mask_cmplt_epi32_mask(lanes, v, below_bound);
            const __mmask16 higher = _mm512_mask_cmpgt_epi32_mask(below, v, most);
            const __mmask16 same = _mm512_mask_cmpeq_epi32_mask(below, v, most);
            most = _mm512_mask_mov_epi32(most, higher, v);
            held = _mm512_mask_mov_epi32(held, higher, one);
            held = _mm512_mask_add_epi32(held, same, held, one);
        }
        alignas(64) int lane_most[16], lane_held[16];
        _mm512_store_si512(lane_most, most);
        _mm512_store_si512(lane_held, held);
        int value = INT_MIN, count = 0;
        for (int l = 0; l < 16; ++l) {
            if (lane_most[l] > value) value = lane_most[l], count = 0;
            if (lane_most[l] == value) count += lane_held[l];
        }
        if (count >= need) {
            threshold = value;
            return value <= 0 || places - need + count == places;
        }
        need -= count;
        bound = value;
    }
}

// One partition step of the diagonal sort over places low..high (pivot the
// value at high), giving exactly the exchanges of the two scans.  The left
// scan stops at the places holding at least the pivot, L, ascending; the
// right scan at those below high holding at most the pivot, R, descending.
// The k-th exchange swaps L[k] and R[k] for as long as L[k] < R[k]: the
// places between them are still as they were, so each scan meets the next
// of its own list.  After K exchanges the left scan ends at L[K] or, past
// R[K-1], at R[K-1], which now holds at least the pivot; that place takes the
// pivot.  Returns it.  `work` holds 2 * (high - low) + 64 ints.
VERALIN_KTUPLE_AVX512 int partition_avx512(int* counts, int* index, int low, int high, int* work) {
    const __m512i pivot = _mm512_set1_epi32(counts[high]);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int* L = work;
    int* R = work + (high - low) + 32;
    int held_L = 0, held_R = 0;
    for (int p = low; p <= high; p += 16) {
        const int left = high - p;  // places after p up to high
        const __mmask16 in = left >= 15 ? 0xffff : static_cast<__mmask16>((1u << (left + 1)) - 1);
        const __mmask16 below_high = left >= 16 ? 0xffff : static_cast<__mmask16>((1u << left) - 1);
        const __m512i v = _mm512_maskz_loadu_epi32(in, counts + p);
        const __m512i place = _mm512_add_epi32(lane, _mm512_set1_epi32(p));
        const __mmask16 at_least = _mm512_mask_cmpge_epi32_mask(in, v, pivot);
        const __mmask16 at_most = _mm512_mask_cmple_epi32_mask(below_high, v, pivot);
        _mm512_storeu_si512(L + held_L, _mm512_maskz_compress_epi32(at_least, place));
        held_L += __builtin_popcount(at_least);
        _mm512_storeu_si512(R + held_R, _mm512_maskz_compress_epi32(at_most, place));
        held_R += __builtin_popcount(at_most);
    }
    // L ends with high itself, above every place of R, so L[K] exists.
    int K = 0;
    for (; K < held_R && L[K] < R[held_R - 1 - K]; ++K) {
        const int a = L[K], b = R[held_R - 1 - K];
        std::swap(counts[a], counts[b]);
        std::swap(index[a], index[b]);
    }
    const int a = K > 0 && R[held_R - K] < L[K] ? R[held_R - K] : L[K];
    std::swap(counts[a], counts[high]);
    std::swap(index[a], index[high]);
    return a;
}

// The diagonal sort with long ranges partitioned a vector at a time; ranges
// of fewer places than a few vectors take the plain scans.  Flattened, so the
// ranges' loop and both partitions compile with the instruction set.
VERALIN_KTUPLE_AVX512 [[gnu::flatten]] void sort_top_avx512(int* counts, int* index, int m, int from, int* work) {
    sort_top_diagonals_by(m, from, [&](int low, int high) {
        return high - low < 32 ? partition_diagonals(counts, index, low, high)
                               : partition_avx512(counts, index, low, high, work);
    });
}

// diagonals_at_least a vector of counts at a time.
VERALIN_KTUPLE_AVX512 int at_least_avx512(const int* counts, int m, int least, int* out) {
    const __m512i bound = _mm512_set1_epi32(least);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int held = 0;
    for (int d = 1; d <= m; d += 16) {
        const int left = m - d + 1;
        const __mmask16 lanes = left >= 16 ? 0xffff : static_cast<__mmask16>((1u << left) - 1);
        const __mmask16 hit =
            _mm512_mask_cmpge_epi32_mask(lanes, _mm512_maskz_loadu_epi32(lanes, counts + d), bound);
        if (hit == 0) continue;
        _mm512_storeu_si512(out + held, _mm512_maskz_compress_epi32(hit, _mm512_add_epi32(lane, _mm512_set1_epi32(d))));
        held += __builtin_popcount(hit);
    }
    return held;
}


// chain_rows over W vectors of 32 diagonals, lane g of vector c being
// diagonal low + 32 c + g, rows first..last of the first sequence.  Per
// diagonal the last entry's score and pos1 (-32768 for none, whose
// extension is k); `high` holds the highest compatible score of each
// diagonal for the row at hand; `below` the maxima, from the top lane down,
// of the scores made k - 1 rows back, which join `high` a row later.
template <int K, int W>
VERALIN_KTUPLE_AVX512 int chain_rows_avx512(const KtupleSettings& settings, const unsigned char* row, int first,
                                            int last, int low, const std::uint64_t* marks,
                                            const unsigned char* mirror, bool& partial) {
    constexpr int LOADS = (W + 1) / 2;  // 64 diagonals a load
    const __m512i zero = _mm512_setzero_si512();
    __m512i high[W], last_score[W], last_pos[W], below[W];
    for (int c = 0; c < W; ++c) {
        high[c] = last_score[c] = below[c] = zero;
        last_pos[c] = _mm512_set1_epi16(-32768);
    }
    const int limit = std::max(settings.entry_limit, 1);
    int counter = 0;
    const __m512i k = _mm512_set1_epi16(K);
    const __m512i step = _mm512_set1_epi16(static_cast<short>(std::max(K - settings.pairgap, -32768)));
    // A match's jump scores at most the highest compatible score of its own
    // diagonal plus K - pairgap, and the diagonals below it already hold
    // that much k rows on (the highest compatible scores fall from lane to
    // lane and never fall from row to row along a diagonal).  So unless a
    // jump gains, only the extensions can raise them.
    const bool jumps_rise = settings.pairgap < K;
    // Lane g from lane g - 1: the lowest lane from the vector below, or, in
    // the lowest vector, from itself (every entry so far lies at or above
    // the lowest diagonal, so its highest compatible score is their maximum
    // at any row).
    const __m512i up = _mm512_set_epi16(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                        11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 63);
    const __m512i up_lowest = _mm512_set_epi16(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                               13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);
    const __m512i lane = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                          12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int i = first; i <= last; ++i) {
        // The row's matches: lane g meets position i - low - g + n2 of the
        // second sequence, place low + g - i + 1 of the mirror.
        const unsigned char* at = mirror + low - i + 1;
        const __m512i t = _mm512_set1_epi8(static_cast<char>(row[i]));
        const __m512i u = _mm512_set1_epi8(static_cast<char>(row[i + 1]));
        std::uint32_t hits[W];
        for (int h = 0; h < LOADS; ++h) {
            __mmask64 eq = _mm512_mask_cmpeq_epi8_mask(marks[h], _mm512_maskz_loadu_epi8(marks[h], at + 64 * h), t);
            if constexpr (K == 2) eq = _mm512_mask_cmpeq_epi8_mask(eq, _mm512_maskz_loadu_epi8(eq, at + 64 * h - 1), u);
            hits[2 * h] = static_cast<std::uint32_t>(eq);
            if (2 * h + 1 < W) hits[2 * h + 1] = static_cast<std::uint32_t>(eq >> 32);
        }
        // Every step runs whether the row has matches or not: a branch on
        // them would be missed about as often as taken in narrow bands.
        int total = 0;
        for (int c = 0; c < W; ++c) total += std::popcount(hits[c]);
        bool full = false;
        if (counter + total >= limit) [[unlikely]] {
            // The list ends inside this row: it takes the row's first
            // matches in chaining order (lowest diagonal first).
            int room = limit - 1 - counter;
            for (int c = 0; c < W; ++c) {
                const int held = std::popcount(hits[c]);
                hits[c] = held <= room ? hits[c] : _pdep_u32((std::uint32_t{1} << room) - 1, hits[c]);
                room -= std::min(held, room);
            }
            full = true;
        }
        counter += total;
        const __m512i here = _mm512_set1_epi16(static_cast<short>(i));
        __m512i scores[W];
        for (int c = 0; c < W; ++c) {
            const __m512i extension =
                _mm512_add_epi16(last_score[c], _mm512_min_epi16(_mm512_subs_epi16(here, last_pos[c]), k));
            const __m512i score = _mm512_max_epi16(extension, _mm512_adds_epi16(high[c], step));
            last_score[c] = _mm512_mask_mov_epi16(last_score[c], hits[c], score);
            last_pos[c] = _mm512_mask_mov_epi16(last_pos[c], hits[c], here);
            scores[c] = _mm512_maskz_mov_epi16(hits[c], jumps_rise ? score : extension);
        }
        if (full) [[unlikely]] {
            partial = true;
            break;
        }
        // Maxima from the top lane down: within each vector by steps of 1,
        // 2, 4, 8 and 16 lanes, then across the vectors.
        for (int c = 0; c < W; ++c) {
            __m512i x = scores[c];
            for (int s = 1; s < 32; s *= 2) {
                const __mmask32 keep = static_cast<__mmask32>(0xffffffffu >> s);
                x = _mm512_max_epi16(
                    x, _mm512_maskz_permutexvar_epi16(keep, _mm512_add_epi16(lane, _mm512_set1_epi16(static_cast<short>(s))), x));
            }
            scores[c] = x;
        }
        for (int c = W - 2; c >= 0; --c)
            scores[c] = _mm512_max_epi16(scores[c], _mm512_permutexvar_epi16(zero, scores[c + 1]));
        // The next row's highest compatible scores.
        for (int c = W - 1; c >= 1; --c) high[c] = _mm512_permutex2var_epi16(high[c], up, high[c - 1]);
        high[0] = _mm512_permutexvar_epi16(up_lowest, high[0]);
        for (int c = 0; c < W; ++c) {
            if constexpr (K == 1) {
                high[c] = _mm512_max_epi16(high[c], scores[c]);
            } else {
                high[c] = _mm512_max_epi16(high[c], below[c]);
                below[c] = scores[c];
            }
        }
    }
    // Scores rise along a diagonal: the best is the highest last score.
    __m512i best = zero;
    for (int c = 0; c < W; ++c) best = _mm512_max_epi16(best, last_score[c]);
    alignas(64) std::int16_t lanes[32];
    _mm512_store_si512(lanes, best);
    int most = 0;
    for (int v : lanes) most = std::max(most, v);
    return most;
}

template <int K>
VERALIN_KTUPLE_AVX512 int chain_rows_by_width(const KtupleSettings& settings, const unsigned char* row, int first,
                                              int last, int low, int lanes, const std::uint64_t* marks,
                                              const unsigned char* mirror, bool& partial) {
    switch ((lanes + 31) / 32) {
        case 1: return chain_rows_avx512<K, 1>(settings, row, first, last, low, marks, mirror, partial);
        case 2: return chain_rows_avx512<K, 2>(settings, row, first, last, low, marks, mirror, partial);
        case 3: return chain_rows_avx512<K, 3>(settings, row, first, last, low, marks, mirror, partial);
        case 4: return chain_rows_avx512<K, 4>(settings, row, first, last, low, marks, mirror, partial);
        case 5: return chain_rows_avx512<K, 5>(settings, row, first, last, low, marks, mirror, partial);
        case 6: return chain_rows_avx512<K, 6>(settings, row, first, last, low, marks, mirror, partial);
        case 7: return chain_rows_avx512<K, 7>(settings, row, first, last, low, marks, mirror, partial);
        default: return chain_rows_avx512<K, 8>(settings, row, first, last, low, marks, mirror, partial);
    }
}

#endif

}  // namespace

bool top_count_without_sort(KtupleKernel kernel, const int* counts, int m, int places, int& threshold) {
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512) return top_count_avx512(counts, m, places, threshold);
#endif
    (void)kernel;
    return top_count_without_sort(counts, m, places, threshold);
}

void sort_top_diagonals(KtupleKernel kernel, int* counts, int* index, int m, int from, int* work) {
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512) return sort_top_avx512(counts, index, m, from, work);
#endif
    (void)kernel;
    (void)work;
    sort_top_diagonals(counts, index, m, from);
}

int chain_by_scores(KtupleKernel kernel, const KtupleSettings& settings, const KtupleMatch* matches, int count,
                    int n2, KtupleEntry* entries, int* last_entry, int* best, bool& partial) {
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512)
        return chain_avx512(settings, matches, count, n2, entries, last_entry, best, partial);
    if (kernel == KtupleKernel::avx2) return chain_avx2(settings, matches, count, n2, entries, last_entry, best, partial);
#endif
    (void)kernel;
    return chain_scalar(settings, matches, count, n2, entries, last_entry, best, partial);
}

void count_diagonals(KtupleKernel kernel, int ktuple, const unsigned char* row, int last1,
                     const unsigned char* column, int n2, int last2, int m, int* counts) {
    const bool pairs = ktuple == 2;
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512)
        return pairs ? count_rows_avx512<2>(row, last1, column, n2, last2, m, counts)
                     : count_rows_avx512<1>(row, last1, column, n2, last2, m, counts);
    if (kernel == KtupleKernel::avx2)
        return pairs ? count_avx2<2>(row, last1, column, n2, last2, m, counts)
                     : count_avx2<1>(row, last1, column, n2, last2, m, counts);
#endif
    (void)kernel;
    pairs ? count_scalar<2>(row, last1, column, n2, last2, m, counts)
          : count_scalar<1>(row, last1, column, n2, last2, m, counts);
}

void mirror_column(KtupleKernel kernel, const unsigned char* column, int n2, int last1, unsigned char* room) {
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512) return mirror_avx512(column, n2, last1, room);
#endif
    const int pad = last1 + BYTE_PAD + 2;
    for (int y = 1 - pad; y <= n2 + pad; ++y)
        room[y + pad] = y >= 1 && y <= n2 ? column[n2 + 1 - y] : static_cast<unsigned char>(BYTE_GROUPS + 1);
}

int diagonals_at_least(KtupleKernel kernel, const int* counts, int m, int least, int* out) {
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512) return at_least_avx512(counts, m, least, out);
#endif
    (void)kernel;
    int held = 0;
    for (int d = 1; d <= m; ++d)
        if (counts[d] >= least) out[held++] = d;
    return held;
}

bool chain_rows_available(KtupleKernel kernel) {
    return kernel == KtupleKernel::avx512 && ktuple_kernel_available(kernel);
}

int chain_rows(KtupleKernel kernel, const KtupleSettings& settings, const unsigned char* row, int last1, int n2,
               int last2, int low, int lanes, const std::uint64_t* marks, const unsigned char* room, bool& partial) {
    // Rows before the first place of the lowest diagonal or past the last
    // of the highest meet only padding.
    const int first = std::max(1, low - n2 + 1), last = std::min(last1, low + lanes - 1 - n2 + last2);
    if (first > last) return 0;
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512) {
        const unsigned char* mirror = room + last1 + BYTE_PAD + 2;
        return settings.ktuple == 2 ? chain_rows_by_width<2>(settings, row, first, last, low, lanes, marks, mirror, partial)
                                    : chain_rows_by_width<1>(settings, row, first, last, low, lanes, marks, mirror, partial);
    }
#endif
    (void)kernel, (void)settings, (void)row, (void)marks, (void)room, (void)partial;
    return 0;
}

int collect_matches(KtupleKernel kernel, int ktuple, const unsigned char* row, int last1,
                    const unsigned char* column, int n2, const MatchWindow* windows, int window_count, int limit,
                    KtupleMatch* out, const unsigned char* room) {
    if (limit <= 0) return 0;
    const bool pairs = ktuple == 2;
#ifdef VERALIN_KTUPLE_VECTORS
    if (kernel == KtupleKernel::avx512)
        return pairs ? matches_avx512<2>(row, last1, n2, windows, window_count, limit, out, room)
                     : matches_avx512<1>(row, last1, n2, windows, window_count, limit, out, room);
    if (kernel == KtupleKernel::avx2)
        return pairs ? matches_avx2<2>(row, last1, column, n2, windows, window_count, limit, out)
                     : matches_avx2<1>(row, last1, column, n2, windows, window_count, limit, out);
#endif
    (void)kernel;
    (void)room;
    return pairs ? matches_scalar<2>(row, last1, column, n2, windows, window_count, limit, out)
                 : matches_scalar<1>(row, last1, column, n2, windows, window_count, limit, out);
}

}  // namespace veralin
