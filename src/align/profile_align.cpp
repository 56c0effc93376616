// The profile alignment engine: see profile_align.h.
//
// Contents: profile scores; working rows; path to column flags; rebuilding
// rows and masks; align_profiles.
#include "align/profile_align.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/messages.h"
#include "base/parallel.h"

namespace veralin {

namespace {

// The code of a row at column c, GAP_ALIGN past the row's end.
inline int code_at(ProfileRow row, int c, int gap_align) {
    return c < static_cast<int>(row.size()) ? row[c] : gap_align;
}

// Column flags of the alignment built from the path.
constexpr std::uint8_t FLAG_GAP = 1;      // a gap column inserted into this profile
constexpr std::uint8_t FLAG_RESIDUE = 2;  // the profile's next column

}  // namespace

void profile1_scores(std::span<const ProfileRow> rows, std::span<const int> weights,
                     const std::vector<int>& gap_counts, const ScoreMatrix& matrix, int n, Profile& out,
                     int threads) {
    const int width = n + 2;
    const int nrows = static_cast<int>(rows.size());
    std::int64_t total_weight = 0;
    for (int w : weights) total_weight += w;

    // Columns are independent: blocks of them go to the workers, each with
    // its own counts.
    constexpr int BLOCK = 16;
    const int blocks = (out.length + BLOCK - 1) / BLOCK;
    threads = std::max(1, threads);
    struct Counts {
        std::vector<std::int64_t> cnt, T;
        std::vector<int> present;
    };
    std::vector<Counts> work(static_cast<std::size_t>(std::max(1, std::min(threads, blocks))));
    for (Counts& w : work) {
        w.cnt.assign(width, 0);
        w.T.assign(width, 0);
        w.present.reserve(width);
    }
    parallel_for(blocks, threads, [&](int block, int worker) {
        std::vector<std::int64_t>& cnt = work[worker].cnt;
        std::vector<std::int64_t>& T = work[worker].T;
        std::vector<int>& present = work[worker].present;
        const int last = std::min(out.length, (block + 1) * BLOCK);
        for (int c = block * BLOCK; c < last; ++c) {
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
            present.clear();
            for (int k = 0; k < nrows; ++k) {
                const int code = code_at(rows[k], c, n);
                if (code < 0 || code >= width) continue;
                if (cnt[code] == 0) present.push_back(code);
                cnt[code] += weights[k];
            }
            std::fill(T.begin(), T.end(), 0);
            for (int r : present) {
                const int* m = matrix.row(r);
                const std::int64_t weight = cnt[r];
                for (int x = 0; x < width; ++x) T[x] += m[x] * weight;
                cnt[r] = 0;
            }
            const float f = static_cast<float>(static_cast<double>(nrows - gap_count) / nrows);
            for (int x = 0; x < width; ++x)
                s[x] = static_cast<int>(static_cast<double>(f) * static_cast<double>(T[x]) /
                                        static_cast<double>(total_weight));
        }
    });
}

void profile2_scores(std::span<const ProfileRow> rows, std::span<const int> weights, int n, Profile& out) {
    const int width = n + 2;
    std::int64_t total_weight = 0;
    for (int w : weights) total_weight += w;
    std::vector<std::int64_t> cnt(width, 0);
    for (int c = 0; c < out.length; ++c) {
        int* s = out.row(c + 1);
        std::fill(s, s + width, 0);
        if (total_weight == 0) continue;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int code = code_at(rows[k], c, n);
            if (code >= 0 && code < width) cnt[code] += weights[k];
        }
        for (int x = 0; x < width; ++x) {
            if (cnt[x] == 0) continue;
            s[x] = static_cast<int>(10.0 * static_cast<double>(cnt[x]) / static_cast<double>(total_weight));
            cnt[x] = 0;
        }
    }
}

namespace {

// A group's mask when it is in use, else nullptr.
const GapMask* mask_in_use(const Alignment& store, const Parameters& params, int store_profile) {
    if (store_profile == 1)
        return store.gap_mask1_kind != 0 && params.use_mask1 ? &store.gap_mask1 : nullptr;
    return store.gap_mask2_kind != 0 && params.use_mask2 ? &store.gap_mask2 : nullptr;
}

// Rebuilds `row` over the columns: the row's next code where the profile has
// a column, GAP_ALIGN where a gap column was inserted.
void rebuild_row(std::vector<ResidueCode>& row, const std::vector<std::uint8_t>& flags, ResidueCode gap_align) {
    std::vector<ResidueCode> out;
    out.reserve(flags.size());
    std::size_t next = 0;
    for (std::uint8_t flag : flags) {
        if (flag == FLAG_RESIDUE)
            out.push_back(next < row.size() ? row[next++] : gap_align);
        else if (flag == FLAG_GAP)
            out.push_back(gap_align);
        else
            print("Error in aln_path\n");
    }
    row.swap(out);
}

// A mask realigned like its group's rows; cells past the old mask's end
// count as '1', the value every mask is filled with before it is read.
void rebuild_mask(GapMask& mask, const std::vector<std::uint8_t>& flags, ResidueCode gap_align) {
    GapMask out;
    out.reserve(flags.size());
    std::size_t next = 0;
    for (std::uint8_t flag : flags) {
        if (flag == FLAG_RESIDUE)
            out.push_back(next < mask.size() ? mask[next++] : static_cast<ResidueCode>('1'));
        else
            out.push_back(mask_gap_cell(gap_align));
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

int align_profiles(Alignment& store, Parameters& params, const MatrixSlots& matrices,
                   const std::vector<int>& group_of, const std::vector<char>& aligned,
                   const AlignSettings& settings) {
    const int nseqs = store.nseqs;
    const Alphabet& alphabet = store.alphabet;
    const int n = alphabet.count();
    const ResidueCode gap_align = alphabet.GAP_ALIGN;

    // 1-2. Taking part sequences; the larger group is profile 1.
    std::vector<int> groups(nseqs + 1, 0);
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

    // 3. The closest pair between the groups.
    double pcid = 0.0;
    for (int i = 1; i <= nseqs; ++i) {
        if (groups[i] != 1) continue;
        for (int j = 1; j <= nseqs; ++j)
            if (groups[j] == 2 && store.distance_matrix(i, j) > pcid) pcid = store.distance_matrix(i, j);
    }
    if (params.debug >= 1) {
        info("mean tmat %3.1f\n", pcid);
        print("pcid %3.1f scale %3.1f\n", pcid, 0.75);
    }

    // 4. The working score matrix at scale 10.
    ScoreMatrix matrix;
    matrix.reset(n);
    const ScoreMatrixBuild build =
        build_score_matrix(matrices[MatrixSlotId::multiple], alphabet, params.negative, 10, matrix, params.debug);
    if (build.size < 1) return -1;

    // 5. Working rows: group 1 first, then group 2, in sequence order, each
    // padded with GAP_ALIGN to its group's longest length.
    std::vector<int> members[2];
    for (int s = 1; s <= nseqs; ++s)
        if (groups[s] != 0) members[groups[s] - 1].push_back(s);
    int L[2] = {0, 0};
    for (int g = 0; g < 2; ++g)
        for (int s : members[g]) L[g] = std::max(L[g], store.seq_lengths[s]);
    std::vector<std::vector<ResidueCode>> codes[2];
    std::vector<ProfileRow> rows[2];
    std::vector<int> weights[2];
    for (int g = 0; g < 2; ++g) {
        if (params.debug >= 1) print(g == 0 ? "sequences profile 1:\n" : "sequences profile 2:\n");
        for (int s : members[g]) {
            if (params.debug >= 1) print("%s\n", store.seq_names[s].c_str());
            weights[g].push_back(store.seq_weights[s]);
        }
        codes[g].resize(members[g].size());
    }
    for (int g = 0; g < 2; ++g)
        for (std::size_t k = 0; k < members[g].size(); ++k) {
            const int s = members[g][k];
            std::vector<ResidueCode>& row = codes[g][k];
            row.assign(L[g], gap_align);
            const int len = store.seq_lengths[s];
            for (int p = 1; p <= len; ++p) row[p - 1] = store.seq_residues[s][p];
        }
    for (int g = 0; g < 2; ++g)
        for (const auto& row : codes[g]) rows[g].emplace_back(row.data(), row.size());

    // 6-7.
    store.max_seq_length = L[0] + L[1] + 2;
    if (params.debug >= 1) info("average: %d, %d\n", build.mismatch_penalty, matrix(0, 0));
    const BaseGapPenalties base = base_gap_penalties(rows[0], rows[1], alphabet, params, build.mismatch_penalty);

    // 8-9. The two profiles.  Store profile 1's mask goes with label 1.
    const GapMask* mask1 = mask_in_use(store, params, exchanged ? 2 : 1);
    const GapMask* mask2 = mask_in_use(store, params, exchanged ? 1 : 2);
    Profile profile[2];
    ProfilePenalties pen;
    for (int g = 0; g < 2; ++g) {
        profile_gap_penalties(rows[g], L[g], alphabet, g == 0 ? mask1 : mask2, g == 0 ? base.go1 : base.go2,
                              g == 0 ? base.ge1 : base.ge2, params, settings.end_gap_penalties, pen);
        profile[g].reset(L[g], n + 2);
        profile[g].open = pen.open;
        profile[g].ext = pen.ext;
        if (g == 0)
            profile1_scores(rows[0], weights[0], pen.gap_counts, matrix, n, profile[0],
                            static_cast<long long>(codes[0].size()) * L[0] >= settings.parallel_cells
                                ? settings.threads
                                : 1);
        else
            profile2_scores(rows[1], weights[1], n, profile[1]);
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

    // 11. Path to column flags.
    std::vector<std::uint8_t> flags[2];
    for (int entry : work.path.entries) {
        if (params.debug >= 2) print("%d ", entry);
        if (entry == 0) {
            flags[0].push_back(FLAG_RESIDUE);
            flags[1].push_back(FLAG_RESIDUE);
        } else if (entry < 0) {
            flags[0].insert(flags[0].end(), -entry, FLAG_RESIDUE);
            flags[1].insert(flags[1].end(), -entry, FLAG_GAP);
        } else {
            flags[0].insert(flags[0].end(), entry, FLAG_GAP);
            flags[1].insert(flags[1].end(), entry, FLAG_RESIDUE);
        }
    }
    if (params.debug >= 2) print("\n");
    const int length = static_cast<int>(flags[0].size());

    // Rebuild the rows and write them back; then the masks.
    for (int g = 0; g < 2; ++g)
        for (std::size_t k = 0; k < members[g].size(); ++k) {
            auto& row = codes[g][k];
            rebuild_row(row, flags[g], gap_align);
            const int s = members[g][k];
            store.seq_lengths[s] = length;
            allocate_residues(store, s, length);
            std::copy(row.begin(), row.end(), store.seq_residues[s].begin() + 1);
        }
    if (store.gap_mask1_kind != 0) rebuild_mask(store.gap_mask1, flags[exchanged ? 1 : 0], gap_align);
    if (store.gap_mask2_kind != 0) rebuild_mask(store.gap_mask2, flags[exchanged ? 0 : 1], gap_align);
    return score / 100;
}

}  // namespace veralin
