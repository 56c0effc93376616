// Alignment quality: see quality.h.
//
// Contents: parameters and labels; column scores and exceptional residues;
// panel weights through a private temporary tree file; low-scoring
// segments; filter_segments; the quality scores file.
#include "quality/quality.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/messages.h"
#include "trees/guide_tree.h"
#include "trees/nj_tree.h"

namespace veralin {

// ---- Parameters ------------------------------------------------------------

namespace {
// The setters below refuse rather than clamp. Both bounds are inclusive, and on a refused value
// the field keeps what it held, so the caller can go by the result alone.
bool set_in_range(int& field, int value, int low, int high) {
    if (value < low || value > high) return false;
    field = value;
    return true;
}
}  // namespace

bool set_score_plot_scale(QualityParameters& params, int value) {
    return set_in_range(params.score_plot_scale, value, MIN_PLOT_SCALE, MAX_PLOT_SCALE);
}

bool set_exception_cutoff(QualityParameters& params, int value) {
    return set_in_range(params.exception_cutoff, value, MIN_EXCEPTION_CUTOFF, MAX_EXCEPTION_CUTOFF);
}

bool set_min_segment_length(QualityParameters& params, int value) {
    return set_in_range(params.min_segment_length, value, MIN_SEGMENT_LENGTH, MAX_SEGMENT_LENGTH);
}

// The value is padded to a fixed width, three places here and two in the labels below, so 5 and 10
// give labels of equal length.
std::string slider_label(const char* label, int value) { return format_text("%s   %3d", label, value); }
std::string plot_scale_label(int value) { return format_text("Score Plot Scale:   %2d", value); }
std::string exception_cutoff_label(int value) { return format_text("Residue Exception Cutoff:   %2d", value); }
std::string segment_length_label(int value) { return format_text("Minimum Length of Segments:   %2d", value); }

// The identity choice ignores `slots` and gives a default-constructed slot. The result is a copy,
// so changing it does not alter the stored slots.
MatrixSlot quality_matrix_slot(const MatrixSlots& slots, MatrixSlotId slot, QualityMatrix choice) {
    if (choice == QualityMatrix::identity) return MatrixSlot{};
    return slots[slot];
}

// ---- Column scores ---------------------------------------------------------

namespace {

// The column score of m residues among n sequences at mean distance `mean`.
int column_score(float mean, int m, int n, int plot_scale) {
    double factor;
    // The two branches give one decay that slows as the scale grows: the distance is multiplied by
    // 5/4 at scale 1 and 1/4 at scale 5, then divided by 8 at scale 6 and 24 at scale 10. A mean
    // of 2 gives exp(-0.5) = 0.607 at scale 5 and exp(-0.25) = 0.779 at scale 6.
    if (plot_scale <= 5)
        factor = std::exp(-mean * (6 - plot_scale) / 4.0f);
    else
        factor = std::exp(-mean / static_cast<float>((plot_scale - 4) * 4));
    // The share m / n lowers the score of gapped columns. The product is evaluated in double from
    // the left, so m / n is never an integer division. With factor 0.607, m = 8 and n = 10 the
    // result is 48.5, truncated to 48; only distance 0 in a column without gaps reaches 100.
    return static_cast<int>(factor * 100.0 * m / n);
}

// The distance above which a residue of the column is exceptional, from the
// m distances sorted in descending order.
float exception_limit(const float* d, int m, int cutoff) {
    // With fewer than four residues the limit is the greatest distance itself. As the caller tests
    // for strictly greater, no residue of such a column is marked.
    if (m < 4) return d[0];
    // q is a multiple of 0.25, which a float holds exactly at ordinary column depths, so the test
    // for 0.5 below is reliable. It holds when m is a multiple of 4 (m = 8 gives 2.5), and then
    // two neighbouring distances are averaged.
    const float q = static_cast<float>(m) / 4.0f + 0.5f;
    const int k = static_cast<int>(q);
    const float frac = q - static_cast<float>(k);
    float a, b;
    if (frac == 0.5f) {
        a = (d[k] + d[k + 1]) / 2.0f;
        b = (d[m - k] + d[m - k - 1]) / 2.0f;
    } else if (frac > 0.5f) {
        a = d[k + 1];
        b = d[m - k - 1];
    } else {
        a = d[k];
        b = d[m - k];
    }
    // The distances descend, so a - b is the spread and is not negative. A larger cutoff moves the
    // limit further out and marks fewer residues: a = 3, b = 1 and cutoff 5 give 3 + 2 x 2.5 = 8.
    return a + (a - b) * static_cast<float>(cutoff) / 2.0f;
}

}  // namespace

// Each column is handled alone: count its residue codes, build a profile from them, measure each
// code's distance from it, then derive the score and the exceptional marks. A matrix that cannot
// be built returns false before `quality` is touched. An empty panel or alphabet succeeds, with
// scores and marks at zero.
bool compute_column_scores(const Alignment& store, const PanelRange& panel, const MatrixSlot& slot,
                           const QualityParameters& params, PanelQuality& quality) {
    const Alphabet& alphabet = store.alphabet;
    const int codes = alphabet.count();
    ScoreMatrix matrix;
    // Without residue words every column scores 0 whatever the matrix.
    if (codes > 0 && build_score_matrix(slot, alphabet, false, 100, matrix).size < 1) return false;

    const int n = panel.count;
    quality.rows = panel.count;
    quality.columns = panel.columns;
    quality.column_scores.assign(static_cast<std::size_t>(panel.columns), 0);
    quality.exceptional.assign(panel.cells(), 0);
    if (n == 0 || codes == 0) return true;

    // Work arrays for one column, reused.
    std::vector<int> count(static_cast<std::size_t>(codes), 0);
    // The codes present in the current column, each once. The loops run over this list instead of
    // the rows, and it tells which counters to clear afterwards.
    std::vector<int> distinct;
    distinct.reserve(static_cast<std::size_t>(n));
    std::vector<long long> profile(static_cast<std::size_t>(codes), 0);
    std::vector<float> distance_of(static_cast<std::size_t>(codes), 0.0f);
    std::vector<float> row_distance(static_cast<std::size_t>(n), 0.0f);
    std::vector<float> sorted(static_cast<std::size_t>(n), 0.0f);

    for (int c = 1; c <= panel.columns; ++c) {
        distinct.clear();
        for (int r = 0; r < n; ++r) {
            const int code = panel_code(store, panel.first + 1 + r, c);
            if (alphabet.is_residue(code) && count[code]++ == 0) distinct.push_back(code);
        }
        const int m = [&] {
            int total = 0;
            for (int code : distinct) total += count[code];
            return total;
        }();
        if (m > 0) {
            // Profile over every residue code, truncated.
            for (int k = 0; k < codes; ++k) {
                // The sum is divided by all n rows, not the m residues, so gaps pull the profile
                // towards zero: two residues scoring 1000 and two gaps give 2000 / 4 = 500.
                long long sum = 0;
                for (int r : distinct) sum += static_cast<long long>(count[r]) * matrix(r, k);
                profile[k] = sum / n;
            }
            // Each residue's distance from the profile: its column of the matrix.
            for (int x : distinct) {
                float sum = 0.0f;
                for (int k = 0; k < codes; ++k) {
                    // Scaled down by 1000 before squaring: a profile value of 500 against a matrix
                    // value of 1000 gives -0.5 and adds 0.25 to the sum.
                    const float diff = static_cast<float>(profile[k] - matrix(k, x)) / 1000.0f;
                    sum += diff * diff;
                }
                distance_of[x] = std::sqrt(sum);
            }
            int held = 0;
            float total = 0.0f;
            for (int r = 0; r < n; ++r) {
                const int code = panel_code(store, panel.first + 1 + r, c);
                if (!alphabet.is_residue(code)) continue;
                // Only residue rows are written, so the other rows still hold distances of earlier
                // columns. The marking loop below must therefore test is_residue before it reads
                // row_distance.
                row_distance[r] = distance_of[code];
                sorted[held++] = distance_of[code];
                total += distance_of[code];
            }
            const float mean = total / static_cast<float>(m);
            quality.column_scores[c - 1] = column_score(mean, m, n, params.score_plot_scale);

            // Only the first m entries belong to this column; anything after them is left from
            // deeper columns. exception_limit relies on the descending order.
            std::sort(sorted.begin(), sorted.begin() + m, std::greater<float>());
            const float limit = exception_limit(sorted.data(), m, params.exception_cutoff);
            for (int r = 0; r < n; ++r) {
                const int code = panel_code(store, panel.first + 1 + r, c);
                if (alphabet.is_residue(code) && row_distance[r] > limit)
                    quality.exceptional[static_cast<std::size_t>(r) * panel.columns + c - 1] = 1;
            }
        }
        // Clears only the counters that were used. The first-sight test at the top of the loop
        // needs every counter at zero when the next column starts.
        for (int code : distinct) count[code] = 0;
    }
    return true;
}

// ---- Panel weights ---------------------------------------------------------

namespace {

// A file made for this process alone in the system's temporary directory,
// removed when the object goes away.
class PrivateTempFile {
public:
    PrivateTempFile() {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
        if (ec) dir = "/tmp";
        path_ = (dir / "veralin-tree-XXXXXX").string();
        // mkstemp replaces the X's in path_ itself, so path_ holds the real name from here on. It
        // creates the file exclusively, so an existing file is not reused.
        const int fd = mkstemp(path_.data());
        if (fd < 0) {
            error("Cannot open output file [%s]", path_.c_str());
            // No file was made, and an empty path keeps the destructor from removing anything.
            path_.clear();
            return;
        }
        file_ = fdopen(fd, "w");
        if (!file_) {
            // No stream owns the descriptor yet, so it is closed by hand. path_ stays set here,
            // because the file exists and the destructor has to remove it.
            close(fd);
            error("Cannot open output file [%s]", path_.c_str());
        }
    }
    ~PrivateTempFile() {
        if (file_) std::fclose(file_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // A copy would close the same stream and remove the same file twice.
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }
    /// Closes the file for reading back; false (after the message) when the
    /// text could not be written.
    bool finish() {
        // Needs an open stream, so test file() first and call this once. The stream is closed even
        // after a failed flush, and file_ is then cleared so that the destructor does not close it
        // again. The file itself stays until the object goes away.
        const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!ok || !closed) error("Cannot write output file [%s]", path_.c_str());
        return ok && closed;
    }
private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

// The distances become a neighbour-joining tree, which is written out as text and read back as a
// guide tree, from which the weights are taken. The result has one weight per panel row. An empty
// panel, or a failure of the temporary file or of reading the tree, gives nullopt.
std::optional<std::vector<int>> compute_panel_weights(const Alignment& store, const PanelRange& panel) {
    const int n = panel.count;
    if (n < 1) return std::nullopt;
    info("Calculating sequence weights...");
    // A single sequence has no tree to weigh it by, so it gets a fixed weight.
    if (n == 1) {
        info("Done.");
        return std::vector<int>{100};
    }
    // The panel's distances at positions 1..n of a matrix of its own, so the
    // store's distance matrix stays as the last alignment left it.
    DistanceMatrix distances;
    distances.reset(n);
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            // Percent identity becomes a distance from 0 to 1: 75 percent identical gives 0.25.
            const double d = (100.0 - percent_identity(store, panel.first + i, panel.first + j)) / 100.0;
            distances(i, j) = distances(j, i) = d;
        }
    NjTree nj;
    build_nj_tree(distances, n, nj, nullptr, store.nseqs);

    PrivateTempFile tree_file;
    // The constructor has already reported the failure.
    if (!tree_file.file()) return std::nullopt;
    {
        // The inner block ends the sink's life before finish() closes the stream it writes to.
        TreeSink sink(tree_file.file());
        write_tree_text(nj, sink, store, panel.first + 1, TreeLabels::none);
    }
    if (!tree_file.finish()) return std::nullopt;

    GuideTree tree;
    if (!read_guide_tree(tree, tree_file.path(), store.seq_names, panel.first, panel.first + n))
        return std::nullopt;
    const std::vector<int> all = compute_sequence_weights(tree, panel.first, panel.first + n);
    clear_guide_tree(tree);
    // `all` is indexed by position in the whole alignment, so the panel's part is cut out: first =
    // 3 and n = 2 take elements 3 and 4.
    std::vector<int> weights(all.begin() + panel.first, all.begin() + panel.first + n);
    info("Done.");
    return weights;
}

// ---- Low-scoring segments --------------------------------------------------

bool compute_low_scoring_segments(const Alignment& store, const PanelRange& panel, const MatrixSlot& slot,
                                  int min_segment_length, PanelQuality& quality) {
    const int n = panel.count;
    if (n == 0) return false;
    // Weights already held are reused when their number fits the panel; their content is not
    // compared. Resetting panel_weights is what forces a new calculation.
    if (!quality.panel_weights || static_cast<int>(quality.panel_weights->size()) != n) {
        quality.panel_weights = compute_panel_weights(store, panel);
        if (!quality.panel_weights) return false;
    }
    const Alphabet& alphabet = store.alphabet;
    ScoreMatrix matrix;
    // On failure the marks stay as they were, but weights computed just above are kept for the
    // next call.
    if (build_score_matrix(slot, alphabet, true, 100, matrix).size < 1) return false;

    info("Calculating profile scores...");
    const int columns = panel.columns;
    quality.rows = n;
    quality.columns = columns;
    quality.segment_marks.assign(panel.cells(), 0);

    // Weights; all zero (many sequences without tree distances) would leave
    // no profile to score against, so they count alike then.
    std::vector<long long> weight(quality.panel_weights->begin(), quality.panel_weights->end());
    long long total_weight = 0;
    for (long long w : weight) total_weight += w;
    if (total_weight <= 0) {
        std::fill(weight.begin(), weight.end(), 1);
        total_weight = n;
    }

    // Per column: the fraction of residues, and each residue's profile
    // score P(c, x) - w x M(x, x) computed per distinct code.
    const int codes = alphabet.count();
    // Two codes past the alphabet's own also enter the profile, so their matrix rows count for or
    // against the residues of the column.
    const int gap_codes = codes + 2;
    std::vector<double> residue_fraction(static_cast<std::size_t>(columns) + 1, 0.0);
    std::vector<long long> profile_at(panel.cells(), 0);  // P(c, x) at each residue cell
    std::vector<long long> f(static_cast<std::size_t>(gap_codes), 0);
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(gap_codes), 0);
    std::vector<int> distinct;
    distinct.reserve(static_cast<std::size_t>(n));
    std::vector<long long> profile_of(static_cast<std::size_t>(codes), 0);
    for (int c = 1; c <= columns; ++c) {
        distinct.clear();
        int gaps = 0;
        for (int r = 0; r < n; ++r) {
            const int code = panel_code(store, panel.first + 1 + r, c);
            if (!alphabet.is_residue(code)) ++gaps;
            if (code < 0 || code >= gap_codes) continue;  // ended, or no code of the table
            f[code] += weight[r];
            // A separate flag is needed because a weight may be 0: testing f[code] for zero could
            // list the same code twice and count it twice in the profile.
            if (!seen[code]) {
                seen[code] = 1;
                distinct.push_back(code);
            }
        }
        // Rows that have already ended count as gaps here, although they add nothing to f. Four
        // residues among ten rows give 0.4, which later damps the scores of that column.
        residue_fraction[c] = static_cast<double>(n - gaps) / n;
        for (int x : distinct) {
            if (!alphabet.is_residue(x)) continue;
            long long p = 0;
            for (int r : distinct) p += f[r] * matrix(r, x);
            profile_of[x] = p;
        }
        for (int r = 0; r < n; ++r) {
            const int code = panel_code(store, panel.first + 1 + r, c);
            if (alphabet.is_residue(code)) profile_at[static_cast<std::size_t>(r) * columns + c - 1] = profile_of[code];
        }
        for (int code : distinct) {
            f[code] = 0;
            seen[code] = 0;
        }
    }

    // Shared by all rows without clearing: each row writes positions 1 to its own length before
    // reading them, and reads no further.
    std::vector<double> score(static_cast<std::size_t>(columns) + 2, 0.0);
    std::vector<double> fwd(score.size(), 0.0), bwd(score.size(), 0.0);
    for (int r = 0; r < n; ++r) {
        const int s = panel.first + 1 + r;
        const int length = std::min(store.seq_lengths[s], columns);
        const auto residue_at = [&](int j) { return alphabet.is_residue(store.seq_residues[s][j]); };
        for (int j = 1; j <= length; ++j) {
            const int x = store.seq_residues[s][j];
            if (!alphabet.is_residue(x)) {
                score[j] = 0.0;
                continue;
            }
            // The profile includes the row's own residue, which would vouch for itself, so its
            // share is taken out. Take weights of 100 for A, A, C, with M(A,A) = 5 and M(C,A) =
            // -2: the profile score of A is 200 x 5 - 100 x 2 = 800, less 100 x 5 leaves 300, and
            // divided by the total weight 300 the score is 1.
            const double against_others =
                static_cast<double>(profile_at[static_cast<std::size_t>(r) * columns + j - 1] -
                                    weight[r] * matrix(x, x));
            score[j] = against_others * residue_fraction[j] / static_cast<double>(total_weight);
        }
        // Running sums forwards and backwards, reset at gaps and when positive.
        double run = 0.0;
        // The run never rises above zero, so good stretches earn no credit to offset a later bad
        // one. Scores 2, -3, 1, -1 give running sums 0, -3, -2, -3.
        for (int j = 1; j <= length; ++j) {
            if (!residue_at(j)) {
                run = 0.0;
            } else {
                run += score[j];
                if (run > 0.0) run = 0.0;
            }
            fwd[j] = run;
        }
        // A negative sum lingers over good residues that follow a bad stretch. Walking back from
        // the end clears them until a negative score is met: scores -5, 1, 2 give sums -5, -4, -2,
        // which become -5, 0, 0.
        double prev = 0.0;
        for (int j = length; j >= 1; --j) {
            if (prev >= 0.0 && fwd[j] < 0.0 && score[j] >= 0.0) fwd[j] = 0.0;
            prev = fwd[j];
        }
        run = 0.0;
        for (int j = length; j >= 1; --j) {
            if (!residue_at(j)) {
                run = 0.0;
            } else {
                run += score[j];
                if (run > 0.0) run = 0.0;
            }
            bwd[j] = run;
        }
        // The same trimming for the backward sums, walking from the start, so that a segment does
        // not begin on residues that score zero or more.
        prev = 0.0;
        for (int j = 1; j <= length; ++j) {
            if (prev >= 0.0 && bwd[j] < 0.0 && score[j] >= 0.0) bwd[j] = 0.0;
            prev = bwd[j];
        }
        std::int16_t* marks = quality.segment_marks.data() + static_cast<std::size_t>(r) * columns;
        // Both sums must be negative. Scores -2, 1, -2 mark all three positions, as the weak 1 is
        // bridged, while -2, 3, -2 leave the middle one unmarked because the run returns to zero
        // there. Marks start as -1 and filter_segments decides which become 1.
        for (int j = 1; j <= length; ++j)
            if (fwd[j] < 0.0 && bwd[j] < 0.0 && residue_at(j)) marks[j - 1] = -1;
    }
    filter_segments(quality, min_segment_length);
    info("Done.");
    return true;
}

// A mark is 0 outside segments, 1 in a segment that is long enough and -1 in one that is too
// short. Short segments are kept as -1 and first turned back to 1, so a new minimum length can be
// applied without computing the scores again. With minimum 3, the row 1 1 0 1 1 1 becomes -1 -1 0
// 1 1 1; a later call with 2 restores the first pair.
void filter_segments(PanelQuality& quality, int min_segment_length) {
    for (std::int16_t& mark : quality.segment_marks)
        if (mark == -1) mark = 1;
    const int columns = quality.columns;
    if (columns <= 0) return;
    for (int r = 0; r < quality.rows; ++r) {
        std::int16_t* marks = quality.segment_marks.data() + static_cast<std::size_t>(r) * columns;
        int c = 0;
        while (c < columns) {
            if (marks[c] != 1) {
                ++c;
                continue;
            }
            int end = c;
            while (end < columns && marks[end] == 1) ++end;
            // A run of exactly the minimum length is kept.
            if (end - c < min_segment_length)
                for (int k = c; k < end; ++k) marks[k] = -1;
            c = end;
        }
    }
}

// ---- The quality scores file -----------------------------------------------

bool check_quality_scores_request(const Alignment& store, std::span<const int> selected) {
    if (store.store_empty || store.nseqs == 0) {
        error("No file loaded");
        return false;
    }
    if (selected.empty()) {
        warning("Select sequences to be written by clicking on the names.");
        return false;
    }
    return true;
}

// Writes one line per column in which at least one selected sequence has a residue, so line
// numbers need not match column numbers. Residues A and C with score 87 give "A C ", a tab and "
// 87". The selection is checked before anything is written, so an invalid number returns false
// with no output.
bool save_quality_scores(std::FILE* out, const Alignment& store, std::span<const int> selected,
                         std::span<const int> column_scores) {
    const Alphabet& alphabet = store.alphabet;
    const int size = alphabet.size;
    for (int s : selected)
        if (s < 1 || s > store.nseqs) return false;
    int longest = 0;
    for (int s : selected) longest = std::max(longest, store.seq_lengths[s]);
    const ResidueWord gap = gap_word(size);
    for (int c = 1; c <= longest; ++c) {
        bool any = false;
        for (int s : selected) any = any || alphabet.is_residue(panel_code(store, s, c));
        if (!any) continue;
        for (int s : selected) {
            const int code = panel_code(store, s, c);
            const ResidueWord& word = alphabet.is_residue(code) ? alphabet.table[code] : gap;
            // Every character is followed by a space, including those within a longer residue
            // word. Words shorter than `size` end at their zero character.
            for (int i = 0; i < size && word[i]; ++i) std::fprintf(out, "%c ", word[i]);
        }
        // Columns past the end of column_scores are written with score 0.
        const int score = c - 1 < static_cast<int>(column_scores.size()) ? column_scores[c - 1] : 0;
        std::fprintf(out, "\t%3d\n", score);
    }
    // Flushing brings out write errors still hidden in the buffer. The stream stays open for the
    // caller to close.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace veralin
