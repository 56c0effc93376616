// Neighbour-joining and the tree text formats: see nj_tree.h.
//
// Contents: TreeSink; JoinTable; the joining (report lines, pair search,
// build_nj_tree); the tree text writer (split, write_tree_text); the
// distance matrix writer; write_guide_tree.
#include "trees/nj_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veralin {

// ---------------------------------------------------------------------------
// TreeSink, JoinTable

void TreeSink::write(std::string_view text) {
    if (file_) {
        std::fwrite(text.data(), 1, text.size(), file_);
    } else if (text_) {
        text_->append(text);
    }
}

void TreeSink::format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        write(std::string_view(buffer, static_cast<std::size_t>(length)));
    } else {
        std::string big(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, copy);
        big.resize(static_cast<std::size_t>(length));
        write(big);
    }
    va_end(copy);
}

void JoinTable::reset(int n) {
    int rows = n >= 3 ? n - 1 : 1;  // rows 0..n-2
    width_ = static_cast<std::size_t>(n > 0 ? n + 1 : 1);
    cells_.assign(static_cast<std::size_t>(rows) * width_, 0);
}

// ---------------------------------------------------------------------------
// The joining

namespace {

constexpr double TINY_BRANCH = 0.0001;  // shorter branches are written as 0

double zero_tiny(double length) { return std::fabs(length) < TINY_BRANCH ? 0.0 : length; }

void write_report_heading(TreeSink& report) {
    report.write("\n\n\t\t\tNeighbor-joining Method\n");
    report.write("\n Saitou, N. and Nei, M. (1987)");
    report.write(" The Neighbor-joining Method:");
    report.write("\n A New Method for Reconstructing Phylogenetic Trees.");
    report.write("\n Mol. Biol. Evol., 4(4), 406-425\n");
    report.write("\n\n This is an UNROOTED tree\n");
    report.write("\n Numbers in parentheses are branch lengths\n\n");
}

// The first row, searching from row `from` down to 1, whose cell `item` is
// 1; 0 when there is none.
int cluster_row(const JoinTable& table, int from, int item) {
    for (int row = from; row >= 1; --row) {
        if (table(row, item) == 1) return row;
    }
    return 0;
}

// The working distances of one joining, kept in the caller's matrix: slot s
// is row and column s+1 of its storage.  Slots keep the order of the items
// they hold, so every scan and every sum meets the items in ascending order
// exactly as the method does.  Rows and columns of absorbed items are 0, so
// sums may run over whole rows.  When many items have been absorbed the live
// ones are moved to the lowest slots, which keeps the part of each row that
// the scans read short and dense; nothing outside rows and columns 1..n of
// the matrix is ever written.
class NjWork {
public:
    // Items 1..n are slots 0..n-1.
    NjWork(DistanceMatrix& d, int n)
        : base_(&d(1, 1)), stride_(static_cast<std::size_t>(d.last()) + 1), width_(n) {
        for (int s = 0; s < n; ++s) {
            live_.push_back(s);
            item_.push_back(s + 1);
        }
    }

    double* row(int slot) { return base_ + static_cast<std::size_t>(slot) * stride_; }
    double& at(int slot, int other) { return row(slot)[other]; }
    int item(int slot) const { return item_[static_cast<std::size_t>(slot)]; }
    const std::vector<int>& live() const { return live_; }
    int width() const { return width_; }

    void kill(int slot) { std::erase(live_, slot); }

    // Moves the live slots to slots 0..count-1 when they fill less than
    // three quarters of the table.  Gives true when the slots changed.
    bool compact_if_sparse(std::vector<int>& old_live) {
        if (4 * live_.size() >= 3 * static_cast<std::size_t>(width_)) return false;
        old_live = live_;
        const int count = static_cast<int>(live_.size());
        // Row r takes row live[r] >= r and column c takes column live[c] >= c,
        // so no cell is written before it has been read.
        for (int r = 0; r < count; ++r) {
            const double* from = row(live_[static_cast<std::size_t>(r)]);
            double* to = row(r);
            for (int c = 0; c < count; ++c) to[c] = from[live_[static_cast<std::size_t>(c)]];
        }
        std::vector<int> items(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) items[static_cast<std::size_t>(r)] = item(live_[static_cast<std::size_t>(r)]);
        item_ = std::move(items);
        for (int r = 0; r < count; ++r) live_[static_cast<std::size_t>(r)] = r;
        width_ = count;
        return true;
    }

private:
    double* base_;
    const std::size_t stride_;
    int width_;
    std::vector<int> live_;  // live slots, ascending
    std::vector<int> item_;  // item held by each slot
};

// Numerators of the criterion for the pairs (i, j), i < j, of one row:
// A = Ri + Rj - 2d, B = S - d - A, A + m d + 2B, computed in the order the
// method states.  A plain loop over arrays, so the compiler can use vector
// instructions; each lane computes exactly what the scalar code would.
void row_numerators(double* __restrict nums, const double* __restrict sums, const double* __restrict row_j,
                    int j, double rj, double total, double m) {
    for (int i = 0; i < j; ++i) {
        const double dij = row_j[i];
        const double a = sums[i] + rj - 2.0 * dij;
        const double b = total - dij - a;
        nums[i] = a + m * dij + 2.0 * b;
    }
}

// The pair of live slots (a, b), a < b, with the smallest criterion
// Q = (A + m d + 2B) / 2m, scanning b ascending and a ascending below it;
// the first pair met wins ties.  `start_best` is the value a pair must beat.
// Gives false when no pair beats it.
//
// The division is monotonic, so a pair can beat the best so far only when
// its numerator is below every numerator met before; only then is Q itself
// computed and compared, which gives exactly the pair the plain scan gives.
// `sums` holds +inf for absorbed slots, which makes their numerators NaN, so
// the scan may run over every slot below b.  `nums` is scratch of width().
bool best_pair(NjWork& work, const std::vector<double>& sums, std::vector<double>& nums, double total, double m,
               double start_best, int& best_a, int& best_b) {
    const double two_m = 2.0 * m;
    double best = start_best;
    double least = std::numeric_limits<double>::infinity();  // smallest numerator met
    bool found = false;
    auto consider = [&](int i, int j, double num) {
        if (num < least) {
            least = num;
            const double q = num / two_m;
            if (q < best) {
                best = q;
                best_a = i;
                best_b = j;
                found = true;
            }
        }
    };
    const double* v = nums.data();
    for (int j : work.live()) {
        row_numerators(nums.data(), sums.data(), work.row(j), j, sums[static_cast<std::size_t>(j)], total, m);
        int i = 0;
        // Blocks of four are looked at only when one of them is below the
        // least numerator; the block is then taken in order.
        for (; i + 4 <= j; i += 4) {
            const bool below = (v[i] < least) | (v[i + 1] < least) | (v[i + 2] < least) | (v[i + 3] < least);
            if (!below) continue;
            for (int t = i; t < i + 4; ++t) consider(t, j, v[t]);
        }
        for (; i < j; ++i) consider(i, j, v[i]);
    }
    return found;
}

// Column sums over all rows in row order, as the method states, and the sum
// S of the upper triangle in row-major order.  Rows of absorbed slots are 0
// and are skipped, which changes no sum; absorbed slots get +inf.
double column_sums(NjWork& work, std::vector<double>& sums, const std::vector<char>& absorbed) {
    const int width = work.width();
    std::fill(sums.begin(), sums.end(), 0.0);
    double* __restrict out = sums.data();
    double total = 0.0;
    for (int k : work.live()) {
        const double* __restrict row = work.row(k);
        for (int i = 0; i <= k; ++i) out[i] += row[i];
        for (int i = k + 1; i < width; ++i) {
            out[i] += row[i];
            total += row[i];
        }
    }
    for (int i = 0; i < width; ++i) {
        if (absorbed[static_cast<std::size_t>(i)]) out[i] = std::numeric_limits<double>::infinity();
    }
    return total;
}

// Double-double running sum: hi + lo holds the sum of every value added
// with an error far below one rounding of a double.
struct TwoSum {
    double hi = 0.0, lo = 0.0;
    void add(double x) {
        const double s = hi + x;
        const double bp = s - hi;
        lo += (hi - (s - bp)) + (x - bp);
        hi = s;
    }
    double value() const { return hi + lo; }
};

// The pair search without the cycle's column sums.  Rounding aside, the
// numerator of the criterion is 2S + m d(i,j) - Ri - Rj, and S is the same
// for every pair; so the pair is the one with the least key m d(i,j) - Ri -
// Rj, with Ri kept up to date from cycle to cycle instead of summed again.
// The key differs from the numerator the plain search computes by less than
// a bound that follows from the rounding of its sums and steps; when one
// pair's key is lower than every other's by more than twice that bound and
// its criterion is surely below the start value, it is the pair the plain
// search finds, and only its two column sums are formed, in the plain order.
// Otherwise (ties, near ties, huge or undefined distances) the cycle does
// the plain search.
class QuickSearch {
public:
    QuickSearch(NjWork& work, int n)
        : sums_(static_cast<std::size_t>(n)), keys_(static_cast<std::size_t>(n)), blocks_((n + BLOCK - 1) / BLOCK),
          block_keys_(static_cast<std::size_t>(blocks_)),
          least_distance_(static_cast<std::size_t>(n) * static_cast<std::size_t>(blocks_)) {
        usable_ = true;
        for (int k : work.live()) {
            const double* row = work.row(k);
            for (int i : work.live()) {
                const double v = row[i];
                if (!std::isfinite(v)) usable_ = false;
                largest_ = std::max(largest_, std::fabs(v));
                sums_[static_cast<std::size_t>(k)].add(v);
                if (i > k) total_.add(v);
            }
        }
        // Sums of magnitudes this large could overflow: leave it to the
        // plain search.
        if (largest_ > 1e100) usable_ = false;
        for (int j : work.live()) block_least_distances(work, j);
    }

    bool usable() const { return usable_; }

    // After a compaction: slot r takes what slot old_live[r] held.
    void remap(NjWork& work, const std::vector<int>& old_live) {
        for (std::size_t r = 0; r < old_live.size(); ++r) sums_[r] = sums_[static_cast<std::size_t>(old_live[r])];
        blocks_ = (work.width() + BLOCK - 1) / BLOCK;
        for (int j : work.live()) block_least_distances(work, j);
    }

    // The pair (a, b), a < b, of live slots the plain search would take,
    // when it is surely known; false otherwise.
    bool find(NjWork& work, double m, int& best_a, int& best_b) {
        const int width = work.width();
        const double inf = std::numeric_limits<double>::infinity();
        double* key = keys_.data();
        std::fill(key, key + width, inf);
        for (int k : work.live()) key[k] = -sums_[static_cast<std::size_t>(k)].value();
        double* block_key = block_keys_.data();
        for (int blk = 0; blk < blocks_; ++blk) {
            double least = inf;
            for (int i = blk * BLOCK, end = std::min(width, i + BLOCK); i < end; ++i) least = std::min(least, key[i]);
            block_key[blk] = least;
        }

        const double r = static_cast<double>(work.live().size());
        const double u = std::numeric_limits<double>::epsilon() / 2.0;
        const double width_d = width;
        // Bounds, for magnitudes up to `largest_`: the plain column sums
        // against the kept ones, the plain numerator's steps, and the final
        // division's rounding.  Keys within twice `bound` of the least could
        // be the plain search's pair.
        const double sum_error = 1.01 * (r + 2.0) * u * r * largest_;
        const double step_error = 24.0 * u * largest_ * (r * r + 6.0 * r + 16.0);
        const double bound = step_error + 2.0 * sum_error + 1e-300;

        // The least key over all pairs (i < j), block by block: m times a
        // block's least distance plus its least key plus the row's key is
        // no more than any key in it (the steps round the same way), so a
        // block whose bound is above the least found so far, with the
        // margin, is passed by.  The blocks looked at are kept with their
        // least key.
        double least = inf;
        near_.clear();
        for (int j : work.live()) {
            const double* row = work.row(j);
            const double* low = least_distance_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(blocks_);
            for (int blk = 0, first = 0; first < j; ++blk, first += BLOCK) {
                if (m * low[blk] + block_key[blk] + key[j] > least + 2.0 * bound) continue;
                const double v = least_in_range(row, key, first, std::min(j, first + BLOCK), m) + key[j];
                if (v < least) least = v;
                near_.push_back({j, first, v});
            }
        }
        if (!std::isfinite(least)) return false;
        const double limit = least + 2.0 * bound;

        // Every pair within the limit: there must be exactly one.  A block
        // passed by above has no key within it.
        int found = 0;
        for (const NearBlock& block : near_) {
            if (block.least > limit) continue;
            const int j = block.row;
            const double* row = work.row(j);
            for (int i = block.first, end = std::min(j, block.first + BLOCK); i < end; ++i) {
                if (m * row[i] + key[i] + key[j] <= limit) {
                    if (++found > 1) return false;
                    best_a = i;
                    best_b = j;
                }
            }
        }
        if (found != 1) return false;

        // The criterion must be below the start value 99999 whatever the
        // rounding of the plain sum S over the upper triangle.
        const double total_error = 1.01 * (width_d * width_d / 2.0 + 2.0) * u * (r * r / 2.0) * largest_;
        const double q = (2.0 * total_.value() + least) / (2.0 * m);
        const double q_error = (bound + 2.0 * total_error) / (2.0 * m) + 4.0 * u * std::fabs(q);
        return q + q_error < 99999.0;
    }

    // Slot b joins slot a: new distances new_k = (old_a,k + old_b,k) / 2
    // for the live slots k other than a and b.  Called before the rows
    // change.
    void before_join(NjWork& work, int a, int b) {
        const double* row_a = work.row(a);
        const double* row_b = work.row(b);
        TwoSum joined;
        for (int k : work.live()) {
            if (k == a || k == b) continue;
            const double next = (row_a[k] + row_b[k]) / 2.0;
            TwoSum& sum = sums_[static_cast<std::size_t>(k)];
            sum.add(next);
            sum.add(-row_a[k]);
            sum.add(-row_b[k]);
            total_.add(next);
            total_.add(-row_a[k]);
            total_.add(-row_b[k]);
            joined.add(next);
        }
        total_.add(-row_a[b]);
        sums_[static_cast<std::size_t>(a)] = joined;
        sums_[static_cast<std::size_t>(b)] = TwoSum{};
    }

    // After the rows have changed (b absorbed, a's distances new): a's
    // blocks again; in the rows above a, a's block takes the new distance
    // when it is lower (a bound left lower than it need be stays a bound).
    void after_join(NjWork& work, int a, int /*b*/) {
        block_least_distances(work, a);
        const std::size_t blk = static_cast<std::size_t>(a / BLOCK);
        for (int j : work.live()) {
            if (j <= a) continue;
            double& low = least_distance_[static_cast<std::size_t>(j) * static_cast<std::size_t>(blocks_) + blk];
            low = std::min(low, work.at(j, a));
        }
    }

    // The least distance of row j to the live slots below it, per block.
    void block_least_distances(NjWork& work, int j) {
        const double* row = work.row(j);
        double* low = least_distance_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(blocks_);
        std::fill(low, low + blocks_, std::numeric_limits<double>::infinity());
        for (int i : work.live()) {
            if (i >= j) break;
            low[i / BLOCK] = std::min(low[i / BLOCK], row[i]);
        }
    }

private:
    static constexpr int BLOCK = 32;

    // min over i in [from, to) of m * row[i] + key[i]
    static double least_in_range(const double* row, const double* key, int from, int to, double m) {
        double result = std::numeric_limits<double>::infinity();
        int i = from;
#if defined(__SSE2__)
        __m128d l0 = _mm_set1_pd(result), l1 = l0, l2 = l0, l3 = l0;
        const __m128d mm = _mm_set1_pd(m);
        for (; i + 8 <= to; i += 8) {
            l0 = _mm_min_pd(_mm_add_pd(_mm_mul_pd(mm, _mm_loadu_pd(row + i)), _mm_loadu_pd(key + i)), l0);
            l1 = _mm_min_pd(_mm_add_pd(_mm_mul_pd(mm, _mm_loadu_pd(row + i + 2)), _mm_loadu_pd(key + i + 2)), l1);
            l2 = _mm_min_pd(_mm_add_pd(_mm_mul_pd(mm, _mm_loadu_pd(row + i + 4)), _mm_loadu_pd(key + i + 4)), l2);
            l3 = _mm_min_pd(_mm_add_pd(_mm_mul_pd(mm, _mm_loadu_pd(row + i + 6)), _mm_loadu_pd(key + i + 6)), l3);
        }
        const __m128d l = _mm_min_pd(_mm_min_pd(l0, l1), _mm_min_pd(l2, l3));
        double lanes[2];
        _mm_storeu_pd(lanes, l);
        result = std::min(lanes[0], lanes[1]);
#endif
        for (; i < to; ++i) {
            const double v = m * row[i] + key[i];
            result = v < result ? v : result;
        }
        return result;
    }

    struct NearBlock {
        int row, first;  // slots first.. of row
        double least;    // least key in it
    };

    std::vector<TwoSum> sums_;   // by slot: the column sum of each live slot
    TwoSum total_;               // the sum over the upper triangle
    std::vector<double> keys_;   // by slot: -column sum, +inf for absorbed slots
    int blocks_ = 0;             // blocks of BLOCK slots
    std::vector<double> block_keys_;      // by block: least key
    std::vector<double> least_distance_;  // by slot and block: no live distance below it is lower
    std::vector<NearBlock> near_;         // the blocks the search looked at
    double largest_ = 0.0;       // largest magnitude of any distance (joins only average)
    bool usable_ = false;
};

// The column sum of one slot over the live rows in row order, exactly as
// column_sums forms it.
double column_sum(NjWork& work, int slot) {
    double sum = 0.0;
    for (int k : work.live()) sum += work.at(k, slot);
    return sum;
}

}  // namespace

void build_nj_tree(DistanceMatrix& d, int n, NjTree& tree, TreeSink* report, int store_nseqs) {
    tree.n = n < 0 ? 0 : n;
    tree.left_branch.assign(static_cast<std::size_t>(tree.n) + 1, 0.0);
    tree.right_branch.assign(static_cast<std::size_t>(tree.n) + 1, 0.0);
    if (n < 2) return;
    if (n > d.last()) fatal("Distance matrix holds %d items, a tree of %d was asked for\n", d.last(), n);
    if (store_nseqs <= 0) store_nseqs = n;

    if (report) write_report_heading(*report);
    if (n == 2) {
        double d12 = d(1, 2);
        tree.left_branch[1] = d12;
        if (report) {
            report->format("Cycle   1     =  SEQ:   1 (%9.5f) joins  SEQ:   2 (%9.5f)", d12, d12);
        }
        return;
    }

    JoinTable& join = tree.join_table;
    join.reset(n);
    std::vector<double> av(static_cast<std::size_t>(n) + 1, 0.0);  // by item
    // The lower triangle mirrors the upper one from here on; every later
    // change is written to both halves, which is the same as copying the
    // upper triangle down at the start of each cycle.
    for (int i = 1; i <= n; ++i) {
        d(i, i) = 0.0;
        for (int j = i + 1; j <= n; ++j) d(j, i) = d(i, j);
    }
    NjWork work(d, n);
    std::vector<double> sums(static_cast<std::size_t>(work.width()), 0.0);  // by slot
    std::vector<double> nums(sums.size(), 0.0);
    std::vector<char> absorbed(sums.size(), 0);

    QuickSearch quick(work, n);
    std::vector<int> old_live;

    double r = n;  // clusters still unjoined
    for (int c = 1; c <= n - 3; ++c) {
        if (work.compact_if_sparse(old_live)) {
            sums.assign(static_cast<std::size_t>(work.width()), 0.0);
            nums.assign(sums.size(), 0.0);
            absorbed.assign(sums.size(), 0);
            quick.remap(work, old_live);
        }
        const std::vector<int>& live = work.live();
        const double m = r - 2.0;
        int sa = 0, sb = 0;  // slots of the pair
        double sum_a = 0.0, sum_b = 0.0;
        if (quick.usable() && quick.find(work, m, sa, sb)) {
            sum_a = column_sum(work, sa);
            sum_b = column_sum(work, sb);
        } else {
            const double total = column_sums(work, sums, absorbed);
            if (!best_pair(work, sums, nums, total, m, 99999.0, sa, sb)) {
                // No criterion below the start value (huge or undefined
                // distances): take the smallest one, else the first pair.
                if (!best_pair(work, sums, nums, total, m, std::numeric_limits<double>::infinity(), sa, sb)) {
                    sa = live[0];
                    sb = live[1];
                }
            }
            sum_a = sums[static_cast<std::size_t>(sa)];
            sum_b = sums[static_cast<std::size_t>(sb)];
        }
        const int a = work.item(sa), b = work.item(sb);

        double dab = work.at(sa, sb);
        double ra = (sum_a - dab) / m;
        double rb = (sum_b - dab) / m;
        double la = (dab + ra - rb) / 2.0;
        double lb = dab - la;
        la -= av[static_cast<std::size_t>(a)];
        lb -= av[static_cast<std::size_t>(b)];
        const bool a_is_sequence = av[static_cast<std::size_t>(a)] <= 0.0;
        const bool b_is_sequence = av[static_cast<std::size_t>(b)] <= 0.0;
        la = zero_tiny(la);
        lb = zero_tiny(lb);
        tree.left_branch[static_cast<std::size_t>(c)] = la;
        tree.right_branch[static_cast<std::size_t>(c)] = lb;

        if (report) {
            report->format("\n Cycle%4d     = ", c);
            report->format(a_is_sequence ? " SEQ:%4d (%9.5f) joins " : "Node:%4d (%9.5f) joins ", a, la);
            report->format(b_is_sequence ? " SEQ:%4d (%9.5f)" : "Node:%4d (%9.5f)", b, lb);
            report->write("\n");
        }

        auto row_c = join.row(c);
        for (int item : {a, b}) {
            bool is_sequence = item == a ? a_is_sequence : b_is_sequence;
            if (is_sequence) {
                row_c[static_cast<std::size_t>(item)] = 1;
            } else if (int u = cluster_row(join, c - 1, item)) {
                auto row_u = join.row(u);
                for (int k = 1; k <= n; ++k) {
                    if (row_u[static_cast<std::size_t>(k)] == 1) row_c[static_cast<std::size_t>(k)] = 1;
                }
            }
        }
        int joined = 0;
        for (int k = 1; k <= n; ++k) joined += row_c[static_cast<std::size_t>(k)] == 1;
        info("Building tree, cycle %d joined %d sequences...", c, joined);

        if (dab <= 0.0) dab = 0.000001;
        av[static_cast<std::size_t>(a)] = dab / 2.0;
        r -= 1.0;
        if (quick.usable()) quick.before_join(work, sa, sb);
        work.kill(sb);
        absorbed[static_cast<std::size_t>(sb)] = 1;

        double* row_a = work.row(sa);
        double* row_b = work.row(sb);
        for (int k : work.live()) {
            if (k == sa) continue;
            double joined_distance = (row_a[k] + row_b[k]) / 2.0;
            row_a[k] = joined_distance;
            work.at(k, sa) = joined_distance;
        }
        for (int k = 0; k < work.width(); ++k) {
            row_b[k] = 0.0;
            work.at(k, sb) = 0.0;
        }
        if (quick.usable()) quick.after_join(work, sa, sb);
    }

    // Last cycle: the three clusters left form a trichotomy.
    const int c = n - 2;
    const std::vector<int>& live = work.live();
    const int s1 = live[0], s2 = live[1], s3 = live[2];
    const int l1 = work.item(s1), l2 = work.item(s2), l3 = work.item(s3);
    const double d12 = work.at(s1, s2), d13 = work.at(s1, s3), d23 = work.at(s2, s3);
    double b1 = (d12 + d13 - d23) / 2.0;
    double b2 = d12 - b1;
    double b3 = d13 - b1;
    b1 -= av[static_cast<std::size_t>(l1)];
    b2 -= av[static_cast<std::size_t>(l2)];
    b3 -= av[static_cast<std::size_t>(l3)];
    tree.left_branch[static_cast<std::size_t>(n - 2)] = zero_tiny(b1);
    tree.left_branch[static_cast<std::size_t>(n - 1)] = zero_tiny(b2);
    tree.left_branch[static_cast<std::size_t>(n)] = zero_tiny(b3);

    auto last_row = join.row(c);
    std::fill(last_row.begin(), last_row.end(), 0);
    if (report) report->format("\n Cycle%4d (Last cycle, trichotomy):\n", c);
    info("Building tree, cycle %d joined %d sequences...", c, store_nseqs);

    const int groups[3] = {l1, l2, l3};
    for (int g = 1; g <= 3; ++g) {
        const int item = groups[g - 1];
        const double length = tree.left_branch[static_cast<std::size_t>(n - 3 + g)];
        if (av[static_cast<std::size_t>(item)] > 0.0) {
            if (report) report->format("\n\t\t Node:%4d (%9.5f) ", item, length);
            if (int u = cluster_row(join, n - 3, item)) {
                auto row_u = join.row(u);
                for (int k = 1; k <= n; ++k) {
                    if (row_u[static_cast<std::size_t>(k)] == 1) last_row[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(g);
                }
            }
        } else {
            if (report) report->format("\n\t\t  SEQ:%4d (%9.5f) ", item, length);
            last_row[static_cast<std::size_t>(item)] = static_cast<std::uint8_t>(g);
        }
        if (report && g < 3) report->write("joins");
    }
    if (report) report->write("\n");
}

// ---------------------------------------------------------------------------
// Tree text

namespace {

struct TreeWriter {
    NjTree& tree;
    JoinTable& join;
    TreeSink& out;
    const Alignment& store;
    int first;
    TreeLabels labels;
    std::span<const int> boot_totals;

    int total(int row) const {
        return row >= 0 && static_cast<std::size_t>(row) < boot_totals.size() ? boot_totals[row] : 0;
    }
    void name(int item) {
        if (item < 1) return;
        const std::string& text = store.seq_names[static_cast<std::size_t>(first + item - 1)];
        out.format("%.*s", store.name_width, text.c_str());
    }
    int lowest_column(int row, int flag) const {
        auto cells = join.row(row);
        for (int k = 1; k <= tree.n; ++k) {
            if (cells[k] == flag) return k;
        }
        return 0;
    }
    // Clears in row t every cell that is 1 in both rows t and u.
    void clear_shared(int t, int u) {
        auto row_t = join.row(t);
        auto row_u = join.row(u);
        for (int k = 1; k <= tree.n; ++k) {
            if (row_t[k] == 1 && row_u[k] == 1) row_t[k] = 0;
        }
    }
    void branch_label(int u) {
        if (labels == TreeLabels::branch && total(u) > 0) out.format("[%d]", total(u));
    }

    // Writes the subtree of row t whose cells equal `flag`; gives back the
    // row written (0 for a single sequence at the top level).
    int split(int t, int flag) {
        const int top = tree.n - 2;
        if (t != top) out.write("(");

        int k = lowest_column(t, flag);
        int u = k ? cluster_row(join, t - 1, k) : 0;
        if (u == 0) {
            if (k) join(t, k) = 0;
            name(k);
            if (t == top) return 0;
            out.format(":%7.5f,\n", tree.left_branch[t]);
        } else {
            clear_shared(t, u);
            split(u, 1);
            if (t == top) return u;
            out.format(":%7.5f", tree.left_branch[t]);
            branch_label(u);
            out.write(",\n");
        }

        if (int again = lowest_column(t, flag)) k = again;
        u = k ? cluster_row(join, t - 1, k) : 0;
        if (u == 0) {
            if (k) join(t, k) = 0;
            name(k);
            out.format(":%7.5f)\n", tree.right_branch[t]);
        } else {
            clear_shared(t, u);
            split(u, 1);
            out.format(":%7.5f", tree.right_branch[t]);
            branch_label(u);
            out.write(")\n");
        }
        if (labels == TreeLabels::node && total(t) > 0) out.format("%d", total(t));
        return t;
    }
};

}  // namespace

void write_tree_text(NjTree& tree, TreeSink& out, const Alignment& store, int first,
                     TreeLabels labels, std::span<const int> boot_totals) {
    if (tree.n < 2) return;
    auto name_of = [&](int item) -> const std::string& {
        return store.seq_names[static_cast<std::size_t>(first + item - 1)];
    };
    if (tree.n == 2) {
        double d = tree.left_branch[1];
        out.format("(%.*s:%7.5f,%.*s:%7.5f);", store.name_width, name_of(1).c_str(), d,
                   store.name_width, name_of(2).c_str(), d);
        return;
    }
    TreeWriter writer{tree, tree.join_table, out, store, first, labels, boot_totals};
    const int n = tree.n;
    out.write("(");
    for (int g = 1; g <= 3; ++g) {
        int s = writer.split(n - 2, g);
        out.format(":%7.5f", tree.left_branch[n - 3 + g]);
        if (labels == TreeLabels::branch && s > 0 && writer.total(s) > 0) out.format("[%d]", writer.total(s));
        if (g < 3) out.write(",\n");
    }
    out.write(")");
    if (labels == TreeLabels::node) out.write("TRICHOTOMY");
    out.write(";\n");
}

// ---------------------------------------------------------------------------
// Distance matrix text

void write_distance_matrix(const DistanceMatrix& d, int n, TreeSink& out, const Alignment& store,
                           int first) {
    out.format("%6d", n);
    for (int i = 1; i <= n; ++i) {
        const std::string& name = store.seq_names[static_cast<std::size_t>(first + i - 1)];
        out.format("\n%-*s ", store.name_width, name.c_str());
        for (int j = 1; j <= n; ++j) {
            out.format("%6.3f ", d(i, j));
            if (j % 8 == 0 && j != n) out.write("\n          ");
        }
    }
}

// ---------------------------------------------------------------------------
// Guide tree

void write_guide_tree(TreeSink& out, Alignment& store, int first, int count) {
    if (count < 2) return;
    NjTree tree;
    build_nj_tree(store.distance_matrix, count, tree, nullptr, store.nseqs);
    write_tree_text(tree, out, store, first, TreeLabels::none);
}

void write_guide_tree(std::FILE* file, Alignment& store, int first, int count) {
    if (!file) return;
    TreeSink out(file);
    write_guide_tree(out, store, first, count);
    std::fclose(file);
}

}  // namespace veralin
