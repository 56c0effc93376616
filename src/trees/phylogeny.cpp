// Phylogenetic trees of an alignment: see phylogeny.h.
//
// Contents: column_map, gap_columns, check_tree_alignment; TreeSites (the
// packed codes, weigh, the pair kernel, distances); compute_tree_distances;
// make_phylogenetic_tree.
#include "trees/phylogeny.h"

#include <algorithm>

#include "base/messages.h"
#include "base/parallel.h"

namespace veralin {

namespace {

// Both gap codes count as one here, so the column flags of gap_columns and the packed codes of
// TreeSites agree on what a gap is.
bool is_gap(const Alphabet& alphabet, ResidueCode code) {
    return code == alphabet.GAP_ALIGN || code == alphabet.GAP_INPUT;
}

// Packed form of a code: -1 for a gap, every other code (residue words and
// anything else the store may hold) moved above it so that codes stay
// distinct and (a | b) >= 0 tells that neither is a gap.
std::int16_t packed_code(const Alphabet& alphabet, ResidueCode code) {
    // The shift leaves room for negative codes: -4 becomes 0 and still passes the sign test, while
    // a code below -4 would read as a gap.
    return is_gap(alphabet, code) ? std::int16_t{-1} : static_cast<std::int16_t>(code + 4);
}

// Columns copied into the compact area at a time.
constexpr int SITE_BLOCK = 1024;

// Weighted totals of one pair. The differences are a subset of the sites, so their quotient stays
// within 0 to 1.
struct PairCount {
    int sites = 0;
    int differences = 0;
};

// Sites and differences of two packed sequences over columns 0..length-1,
// each column counted `weights[c]` times.  Branch-free so that it vectorises.
PairCount count_pair(const std::int16_t* a, const std::int16_t* b, const int* weights, int length) {
    int sites = 0, differences = 0;
    for (int c = 0; c < length; ++c) {
        // The sign bit of the OR is set as soon as one code is -1, so `both` is 0 or 1 and -both
        // is a mask of all zeros or all ones. With weight 3, codes 4 and 6 add 3 to both totals;
        // codes 4 and -1 add nothing to either.
        const int both = (a[c] | b[c]) >= 0;
        const int w = weights[c] & -both;
        sites += w;
        differences += w & -static_cast<int>(a[c] != b[c]);
    }
    return {sites, differences};
}

}  // namespace

std::vector<int> column_map(int length) {
    // Slot 0 is a placeholder, so the map is 1-based like the alignment columns; a length of 0 or
    // less gives just that slot. Being the identity, it makes weigh count each column once.
    std::vector<int> map(static_cast<std::size_t>(length > 0 ? length : 0) + 1, 0);
    for (int k = 1; k <= length; ++k) map[static_cast<std::size_t>(k)] = k;
    return map;
}

std::vector<std::uint8_t> gap_columns(const Alignment& store, int length) {
    std::vector<std::uint8_t> gaps(static_cast<std::size_t>(length > 0 ? length : 0) + 1, 0);
    for (int i = 1; i <= store.nseqs; ++i) {
        const auto& residues = store.seq_residues[static_cast<std::size_t>(i)];
        // Columns past a sequence's own end are not read and so set no flag.
        const int reach = std::min(length, store.seq_lengths[static_cast<std::size_t>(i)]);
        for (int c = 1; c <= reach; ++c) {
            if (is_gap(store.alphabet, residues[static_cast<std::size_t>(c)])) gaps[static_cast<std::size_t>(c)] = 1;
        }
    }
    return gaps;
}

// The count is tested before sequence 1 is looked at, so `fewest` has to be at least 1. A sequence
// longer than the first passes, because TreeSites takes its length from sequence 1 and ignores the
// surplus.
bool check_tree_alignment(const Alignment& store, int fewest) {
    if (store.store_empty) {
        error("You must load an alignment first");
        return false;
    }
    if (store.nseqs < fewest) {
        error("Alignment has only %d sequences", store.nseqs);
        return false;
    }
    const int length = store.seq_lengths[1];
    for (int i = 2; i <= store.nseqs; ++i) {
        const int own = store.seq_lengths[static_cast<std::size_t>(i)];
        if (own < length) {
            error("Sequence %d [%s] has %d positions, sequence 1 has %d: the sequences are not aligned",
                  i, store.seq_names[static_cast<std::size_t>(i)].c_str(), own, length);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// TreeSites

TreeSites::TreeSites(const Alignment& store, bool tossgaps)
    : nseqs_(store.nseqs), length_(store.nseqs >= 1 ? store.seq_lengths[1] : 0), tossgaps_(tossgaps) {
    gap_columns_ = gap_columns(store, length_);
    stride_ = static_cast<std::size_t>(length_);
    // Sequence i has row i - 1 and column c has cell c - 1. Starting from -1 makes cells beyond a
    // short sequence's end count as gaps in the pair kernel.
    codes_.assign(static_cast<std::size_t>(nseqs_) * stride_, -1);
    for (int i = 1; i <= nseqs_; ++i) {
        const auto& residues = store.seq_residues[static_cast<std::size_t>(i)];
        const int reach = std::min(length_, store.seq_lengths[static_cast<std::size_t>(i)]);
        std::int16_t* row = codes_.data() + static_cast<std::size_t>(i - 1) * stride_;
        for (int c = 1; c <= reach; ++c)
            row[c - 1] = packed_code(store.alphabet, residues[static_cast<std::size_t>(c)]);
    }
}

// A column's weight is the number of times the map names it. For length 4 and the map {0, 2, 2,
// 5}, column 2 gets weight 2 and the entry 5 is skipped as out of range; entry 0 of the map is
// never read.
void TreeSites::weigh(std::span<const int> column_map, std::vector<int>& weights) const {
    weights.assign(static_cast<std::size_t>(length_) + 1, 0);
    const std::size_t sites = std::min(column_map.size(), static_cast<std::size_t>(length_) + 1);
    for (std::size_t k = 1; k < sites; ++k) {
        const int c = column_map[k];
        if (c < 1 || c > length_) continue;
        if (tossgaps_ && gap_columns_[static_cast<std::size_t>(c)]) continue;
        ++weights[static_cast<std::size_t>(c)];
    }
}

void TreeSites::distances(std::span<const int> weights, DistanceMatrix& d, TreeSink* report,
                          int threads) const {
    const int n = nseqs_;
    d.grow(n);  // its cells made here, before the workers write them

    // Only the columns used take part, each once with its weight; they are
    // copied block by block into a compact area that stays in cache while
    // every pair runs over it.
    std::vector<int> used, used_weights;
    // `weights` is 1-based, but `used` holds 0-based cells of a packed row; `used_weights` runs
    // parallel to it.
    for (int c = 1; c <= length_ && static_cast<std::size_t>(c) < weights.size(); ++c) {
        if (weights[static_cast<std::size_t>(c)] <= 0) continue;
        used.push_back(c - 1);
        used_weights.push_back(weights[static_cast<std::size_t>(c)]);
    }
    const int count = static_cast<int>(used.size());
    // With no usable column the block is 0, but then the loop below does not run at all, so its
    // zero step does no harm.
    const int block = std::min(count, SITE_BLOCK);
    std::vector<std::int16_t> codes(static_cast<std::size_t>(n) * static_cast<std::size_t>(block));
    // Pair (i, j), i < j, at row_start[i] + j - i - 1.
    std::vector<std::size_t> row_start(static_cast<std::size_t>(n) + 1, 0);
    // For n = 4 the rows start at 0, 3 and 5, pair (2, 4) lies at 3 + 4 - 2 - 1 = 4, and `counts`
    // gets 5 + 1 = 6 cells, one per pair.
    for (int i = 2; i <= n; ++i)
        row_start[static_cast<std::size_t>(i)] = row_start[static_cast<std::size_t>(i - 1)] + static_cast<std::size_t>(n - i + 1);
    std::vector<PairCount> counts(n > 1 ? row_start[static_cast<std::size_t>(n - 1)] + 1 : 0);

    for (int first = 0; first < count; first += block) {
        // The last block may be narrower: 2500 columns run as 1024, 1024 and 452. Rows stay
        // `block` cells apart all the same.
        const int width = std::min(block, count - first);
        for (int i = 1; i <= n; ++i) {
            const std::int16_t* row = codes_.data() + static_cast<std::size_t>(i - 1) * stride_;
            std::int16_t* out = codes.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(block);
            for (int t = 0; t < width; ++t) out[t] = row[used[static_cast<std::size_t>(first + t)]];
        }
        const int* block_weights = used_weights.data() + first;
        // Row i adds only to its own stretch of `counts` and merely reads `codes`, so rows can run
        // at the same time without locks. The totals build up over the blocks, hence +=.
        auto pair_row = [&](int i) {
            const std::int16_t* a = codes.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(block);
            PairCount* row_counts = counts.data() + row_start[static_cast<std::size_t>(i)];
            for (int j = i + 1; j <= n; ++j) {
                const std::int16_t* b = codes.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(block);
                const PairCount c = count_pair(a, b, block_weights, width);
                row_counts[j - i - 1].sites += c.sites;
                row_counts[j - i - 1].differences += c.differences;
            }
        };
        // Two sequences have a single row, so threads would gain nothing. All rows must be
        // finished before the next block overwrites `codes`.
        if (threads > 1 && n > 2) {
            parallel_for(n - 1, threads, [&](int item, int) { pair_row(item + 1); });
        } else {
            for (int i = 1; i < n; ++i) pair_row(i);
        }
    }

    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const PairCount& c = counts[row_start[static_cast<std::size_t>(i)] + static_cast<std::size_t>(j - i - 1)];
            // A difference implies a site, so the divisor is never 0 here; 3 differences over 12
            // sites give 0.25. A pair without a shared site gets 0.0, just as an identical pair
            // does.
            const double distance = c.differences > 0 ? static_cast<double>(c.differences) / c.sites : 0.0;
            // Both halves are filled because write_distance_matrix prints each as stored; the
            // diagonal is not touched here.
            d(i, j) = distance;
            d(j, i) = distance;
        }
    }

    if (!report) return;
    report->write("\n");
    report->write("\n DIST   = percentage divergence (/100)");
    report->write("\n Length = number of sites used in comparison");
    report->write("\n\n");
    if (tossgaps_) {
        report->write("\n All sites with gaps (in any sequence) deleted");
        report->write("\n");
    }
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            // The length shown is the weighted count, so a column named twice by the map counts
            // twice.
            report->format("%4d vs.%4d  DIST = %6.4f;  length = %6.0f\n", i, j, d(i, j),
                           static_cast<double>(counts[row_start[static_cast<std::size_t>(i)] +
                                                      static_cast<std::size_t>(j - i - 1)].sites));
        }
    }
}

void compute_tree_distances(const Alignment& store, std::span<const int> column_map, bool tossgaps,
                            DistanceMatrix& distances, TreeSink* report, int threads) {
    TreeSites sites(store, tossgaps);
    std::vector<int> weights;
    sites.weigh(column_map, weights);
    sites.distances(weights, distances, report, threads);
}

// ---------------------------------------------------------------------------
// The phylogenetic tree

bool make_phylogenetic_tree(Alignment& store, bool tossgaps, const TreeOutputs& outputs, int threads) {
    if (!check_tree_alignment(store, 2)) return false;
    // With no output wanted, the checks alone decide the result and the store's matrix is left
    // untouched.
    if (!outputs.nj_report && !outputs.phylip && !outputs.distances) return true;
    const int n = store.nseqs;
    DistanceMatrix& d = store.distance_matrix;

    // One computation serves every output: the distances do not depend on
    // which of them asked, and only the NJ report shows the section.
    compute_tree_distances(store, column_map(store.seq_lengths[1]), tossgaps, d, outputs.nj_report,
                           threads);
    // This has to come before build_nj_tree, which uses the same matrix as working storage and
    // destroys the distances.
    if (outputs.distances) write_distance_matrix(d, n, *outputs.distances, store, 1);
    if (outputs.nj_report || outputs.phylip) {
        NjTree tree;
        // The tree is built even when only the report is wanted, since the joining itself writes
        // the report after the distance section.
        build_nj_tree(d, n, tree, outputs.nj_report, store.nseqs);
        if (outputs.phylip) write_tree_text(tree, *outputs.phylip, store, 1, TreeLabels::none);
    }
    return true;
}

}  // namespace veralin
