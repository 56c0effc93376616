// The gap penalty model: see gap_penalties.h.
//
// Contents: base penalties; per-profile penalties (counts, gap positions,
// residue factors, penalties, masks, end rows); the penalty file reader.
#include "scoring/gap_penalties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "base/messages.h"
#include "base/parallel.h"
#include "base/text_input.h"

namespace veralin {

namespace {

// Parameters are single-precision reals; products are then formed in double.
double single(double value) { return static_cast<double>(static_cast<float>(value)); }
// Has no range check, unlike held(): it is used just where the factor is at most about 0.3 or 0.5,
// so the product is smaller than the int it came from.
int trunc_int(double value) { return static_cast<int>(value); }

// Truncation toward zero held to 0..limit (a NaN counts as 0), so absurd
// option values never reach an out-of-range conversion.
int held(double value, int limit) {
    // The test is written as a negation because every comparison with NaN is false; `value <= 0.0`
    // would let a NaN through to the cast.
    if (!(value > 0.0)) return 0;
    // Compared as doubles before the cast, since converting a double beyond int's range is
    // undefined.
    if (!(value < static_cast<double>(limit))) return limit;
    return static_cast<int>(value);
}

// True for a code that is not a residue word (a gap code, or outside the
// table): one unsigned compare, so that the row loops vectorise.
inline bool not_residue(ResidueCode code, int residues) {
    // A negative code wraps to a large unsigned value (-1 becomes 65535), so the single compare
    // rejects both ends of the range.
    return static_cast<std::uint16_t>(code) >= static_cast<std::uint16_t>(residues);
}

// Rows go to the workers in blocks of about this many positions.
constexpr long long ROW_BLOCK_CELLS = 1 << 14;

// Rows per work item for rows of up to `length` positions.
std::size_t rows_per_item(std::size_t rows, int length) {
    // Keeps the division below defined when all rows are empty.
    const long long per_row = std::max(1, length);
    // Rows of 1000 positions give 16384 / 1000 = 16 rows per item; rows of 20000 give 0, raised to
    // 1. The inner max keeps the upper bound from falling below the lower one when there are no
    // rows, which std::clamp requires.
    return static_cast<std::size_t>(
        std::clamp<long long>(ROW_BLOCK_CELLS / per_row, 1, static_cast<long long>(std::max<std::size_t>(1, rows))));
}

int longest_row(std::span<const ProfileRow> rows) {
    std::size_t longest = 0;
    for (ProfileRow row : rows) longest = std::max(longest, row.size());
    return static_cast<int>(longest);
}

// Calls work(first, last) for blocks of rows, on up to `threads` workers;
// worker numbers as parallel_for gives them.
template <typename Work>
void for_row_blocks(std::size_t rows, int length, int threads, Work&& work) {
    // The item count is rounded up so the last, shorter block is covered: 100 rows at 16 per item
    // make 7 items, the last holding rows 96..99.
    const std::size_t per_item = rows_per_item(rows, length);
    const int items = static_cast<int>((rows + per_item - 1) / per_item);
    if (threads <= 1 || items <= 1) {
        // Also taken for zero rows, so `work` must accept an empty range. The worker number is 0
        // here, so a caller's per-worker storage needs at least one slot.
        work(std::size_t{0}, rows, 0);
        return;
    }
    // One worker may be handed several items, so `work` has to accumulate into its worker's slot
    // rather than assign to it. Blocks do not overlap, which lets the callers merge the slots in
    // any order.
    parallel_for(items, threads, [&](int item, int worker) {
        const std::size_t first = static_cast<std::size_t>(item) * per_item;
        work(first, std::min(rows, first + per_item), worker);
    });
}

int largest_residue_count(std::span<const ProfileRow> rows, const Alphabet& alphabet, int threads) {
    threads = std::max(1, threads);
    // One running maximum per worker avoids locking. There is at least one slot, so the final
    // max_element has something to point at and an empty group yields 0.
    std::vector<int> best(static_cast<std::size_t>(threads), 0);
    for_row_blocks(rows.size(), longest_row(rows), threads, [&](std::size_t first, std::size_t last, int worker) {
        int& b = best[worker];
        for (std::size_t k = first; k < last; ++k) b = std::max(b, residue_count(rows[k], alphabet));
    });
    return *std::max_element(best.begin(), best.end());
}

// Adds the gaps of rows first..last-1 to count[0..L-1].  Positions past a
// row's end are gaps; unless `count_end_gaps`, those before a row's first
// residue and after its last are passed over.
void add_gap_counts(std::span<const ProfileRow> rows, std::size_t first_row, std::size_t last_row, int L,
                    int residues, bool count_end_gaps, int* count) {
    // Example with L = 6 and the row "-A-C": counting end gaps adds 1 to columns 0, 2, 4 and 5;
    // without them first = 1 and last = 3, so just column 2 is counted.
    for (std::size_t k = first_row; k < last_row; ++k) {
        const ResidueCode* p = rows[k].data();
        // A row longer than the profile is cut at L, so writes to `count` stay inside its L
        // entries.
        const int size = std::min(static_cast<int>(rows[k].size()), L);
        int first = 0, last = L - 1;
        if (!count_end_gaps) {
            while (first < size && not_residue(p[first], residues)) ++first;
            if (first == size) continue;  // no residue: every position is an end gap
            // The backward scan needs no lower bound: the forward scan found a residue at `first`,
            // and it stops there at the latest.
            last = size - 1;
            while (not_residue(p[last], residues)) --last;
        }
        // The range is split in two: stored codes are tested, then positions past the row's end
        // are counted without reading `p`. The second loop is empty when end gaps are passed over,
        // because `last` is then below `size`.
        const int inside = std::min(last, size - 1);
        for (int c = first; c <= inside; ++c) count[c] += not_residue(p[c], residues) ? 1 : 0;
        for (int c = std::max(first, size); c <= last; ++c) ++count[c];
    }
}

// Adds 180 - the file's value of every residue of rows first..last-1 to its
// column's sum[0..L-1].
void add_residue_factors(std::span<const ProfileRow> rows, std::size_t first_row, std::size_t last_row, int L,
                         int residues, const std::vector<int>& residue_penalties, long long* sum) {
    // A file value of 80 adds 100, which becomes a factor of 1.0 in profile_gap_penalties; 30 adds
    // 150 (factor 1.5), and a residue the file does not name has value 0 and adds 180 (factor
    // 1.8). Gaps and positions past the row's end add nothing.
    for (std::size_t k = first_row; k < last_row; ++k) {
        const ResidueCode* p = rows[k].data();
        const int size = std::min(static_cast<int>(rows[k].size()), L);
        for (int c = 0; c < size; ++c)
            if (!not_residue(p[c], residues)) sum[c] += 180LL - residue_penalties[p[c]];
    }
}

}  // namespace

int residue_count(ProfileRow row, const Alphabet& alphabet) {
    const ResidueCode gap_align = alphabet.GAP_ALIGN, gap_input = alphabet.GAP_INPUT;
    const ResidueCode* p = row.data();
    const std::size_t size = row.size();
    int n = 0;
    // The two tests are joined with & instead of && so the loop body has no branch. Just the two
    // gap codes are excluded; other codes count even if they lie outside the residue table, unlike
    // in not_residue().
    for (std::size_t k = 0; k < size; ++k) n += (p[k] != gap_align) & (p[k] != gap_input);
    return n;
}

BaseGapPenalties base_gap_penalties(std::span<const ProfileRow> group1, std::span<const ProfileRow> group2,
                                    const Alphabet& alphabet, const Parameters& params,
                                    int mismatch_penalty, int threads) {
    const int r1 = largest_residue_count(group1, alphabet, threads);
    const int r2 = largest_residue_count(group2, alphabet, threads);

    // Stays 1 when either group has no residues, which avoids both a division by zero and the log
    // of zero.
    double logdiff = 1.0;
    if (r1 > 0 && r2 > 0) {
        // Shorter over longer keeps the ratio in (0, 1], so `logdiff` is at least 1 whichever
        // group is longer.
        double ratio = static_cast<double>(std::min(r1, r2)) / static_cast<double>(std::max(r1, r2));
        logdiff = 1.0 - std::log(ratio);
        double below = std::floor(logdiff);
        // Rounds to the nearest whole number, with an exact half going down. Lengths 100 and 200
        // give 1 - ln 0.5 = 1.69, which becomes 2.
        logdiff = (logdiff - below > 0.5) ? below + 1.0 : below;
    }

    const double gapopen = single(params.gapopen);
    const double gapext = single(params.gapext);
    int go, ge;
    // With gapopen 10 the opening is 200 in the first case, 0.75 x 40 x 10 = 300 in the second for
    // a mismatch penalty of 40, and 75 in the third. The mismatch penalty scales openings but not
    // extensions.
    if (params.negative) {
        go = held(gapopen * 20.0, MAX_GAP_OPEN);
        ge = held(gapext * 20.0, MAX_GAP_EXTEND);
    } else if (mismatch_penalty > 0) {
        go = held(0.75 * mismatch_penalty * gapopen, MAX_GAP_OPEN);
        ge = held(0.75 * gapext, MAX_GAP_EXTEND);
    } else {
        go = held(7.5 * gapopen, MAX_GAP_OPEN);
        ge = held(7.5 * gapext, MAX_GAP_EXTEND);
    }

    BaseGapPenalties out{go, ge, go, ge};
    const int scaled_go = held(go * logdiff, MAX_GAP_OPEN);
    const int scaled_ge = held(ge * logdiff * 15.0, MAX_GAP_EXTEND);
    // On a tie profile 1 takes the scaled pair. With r1 = 100, r2 = 200, go = 75 and ge = 1,
    // profile 2 gets 75 x 2 = 150 and 1 x 2 x 15 = 30 while profile 1 keeps 75 and 1. The factor
    // 15 applies even when `logdiff` is 1.
    if (r1 >= r2) {
        out.go1 = scaled_go;
        out.ge1 = scaled_ge;
    } else {
        out.go2 = scaled_go;
        out.ge2 = scaled_ge;
    }

    if (params.debug >= 2) print("%d %d logmin %f   logdiff %f\n", r1, r2, 0.0, logdiff);
    if (params.debug >= 1) {
        info("Gap Open1 %d  Gap Open2 %d  Gap Extend1 %d   Gap Extend2 %d\n", out.go1, out.go2, out.ge1,
             out.ge2);
        info("Matrix  %s\n", params.matrix.name.c_str());
    }
    return out;
}

// Works in stages that depend on each other: gap counts, residue factors, gap positions derived
// from the counts, per-column penalties chosen by the sign of the position, and last the end rows,
// which overwrite column results.
void profile_gap_penalties(std::span<const ProfileRow> rows, int length, const Alphabet& alphabet,
                           const GapMask* mask, int go, int ge, Parameters& params,
                           bool end_gap_penalties, ProfilePenalties& out, int threads) {
    const int L = length < 0 ? 0 : length;
    const int nseqs = static_cast<int>(rows.size());

    // Settings of this profile.
    bool residue_factors = mask == nullptr && params.user_penalties;
    // A mask replaces both the separation distance and the residue factors; D = 0 makes the
    // positions a plain copy of the counts.
    const int D = mask != nullptr ? 0 : params.gapdist;
    std::vector<int> residue_penalties;
    // The file is read even when a mask keeps the factors from being used, so a bad file switches
    // the option off here too. The change is made in the caller's `params`, so later calls with it
    // do not try the file again.
    if (params.user_penalties) {
        if (!load_residue_penalties(params.chargapfile, alphabet, residue_penalties)) {
            params.user_penalties = false;
            residue_factors = false;
        }
    }

    // Gap counts; with several workers each adds its rows into counts of
    // its own, and the sums are the same in any order.
    const int residues = alphabet.count();
    const bool count_end_gaps = params.endgaps || end_gap_penalties;
    threads = std::max(1, threads);
    // Must be zeroed first, since the counting only adds and `out` may hold an earlier profile's
    // results.
    out.gap_counts.assign(L, 0);
    if (threads == 1) {
        add_gap_counts(rows, 0, rows.size(), L, residues, count_end_gaps, out.gap_counts.data());
    } else {
        // Laid out as one stretch of L counters per worker, so worker w writes to w * L .. w * L +
        // L - 1 and no two workers touch the same element.
        std::vector<int> partial(static_cast<std::size_t>(threads) * L, 0);
        for_row_blocks(rows.size(), L, threads, [&](std::size_t first, std::size_t last, int worker) {
            add_gap_counts(rows, first, last, L, residues, count_end_gaps,
                           partial.data() + static_cast<std::size_t>(worker) * L);
        });
        for (int w = 0; w < threads; ++w)
            for (int c = 0; c < L; ++c) out.gap_counts[c] += partial[static_cast<std::size_t>(w) * L + c];
    }

    // Residue factors, in hundredths; summed in 64 bits, since a file may
    // give any int as a residue's value.
    std::vector<long long> factors;
    if (residue_factors) {
        factors.assign(L, 0);
        if (nseqs > 0) {
            std::vector<long long> partial(static_cast<std::size_t>(threads) * L, 0);
            for_row_blocks(rows.size(), L, threads, [&](std::size_t first, std::size_t last, int worker) {
                add_residue_factors(rows, first, last, L, residues, residue_penalties,
                                    partial.data() + static_cast<std::size_t>(worker) * L);
            });
            for (int c = 0; c < L; ++c) {
                long long sum = 0;
                for (int w = 0; w < threads; ++w) sum += partial[static_cast<std::size_t>(w) * L + c];
                // Averaged over all rows, including those with a gap or no position in this
                // column; the integer division drops fractions of a hundredth.
                factors[c] = sum / nseqs;
            }
        }
    }

    // Gap positions: counts in gapped columns, -1..-D after a run and
    // -(D-1)..-1 before one.
    std::vector<int>& pos = out.gap_positions;
    const std::vector<int>& count = out.gap_counts;
    // No position is negative in this case, so the division by D in the penalty loop is not
    // reached with D = 0.
    if (D <= 0) {
        pos = count;
    } else {
        pos.assign(L, 0);
        int i = 0;
        // With D = 4 and a single gapped column 5, columns 2..4 get -3, -2, -1 and columns 6..9
        // get -1..-4. Between two runs the later one wins: with gaps at 5 and 8, columns 6 and 7
        // are first -1, -2 and then rewritten as -2, -1.
        while (i < L) {
            if (count[i] == 0) {
                pos[i] = 0;
                ++i;
                continue;
            }
            // Only columns from 0 on exist, so a huge D costs nothing extra.
            for (int j = std::max(-(D - 1), -i); j <= -1; ++j)
                if (count[i + j] == 0) pos[i + j] = j;
            int k = i;
            while (k < L && count[k] > 0) {
                pos[k] = count[k];
                ++k;
            }
            int t = 0;
            while (t < D && k + t < L && count[k + t] == 0) {
                pos[k + t] = -(t + 1);
                ++t;
            }
            // Nothing gapped is skipped: the loop above stops at the next column with gaps, which
            // then starts a new run.
            i = k + t;
        }
    }

    if (params.debug >= 2) {
        print("gap open %d gap ext %d\n", go, ge);
        print("gaps:\n");
        for (int c = 0; c < L; ++c) print("%d ", count[c]);
        print("\n");
        print("gap_pos:\n");
        for (int c = 0; c < L; ++c) print("%d ", pos[c]);
        print("\n");
    }

    // Penalties per column, row c+1 for column c.
    out.open.assign(L + 2, 0);
    out.ext.assign(L + 2, 0);
    for (int c = 0; c < L; ++c) {
        int opening, extension;
        if (pos[c] > 0) {
            // Opening is cheaper where more sequences already have a gap: 4 gaps in 10 sequences
            // give 0.3 x 6 / 10 = 0.18, so go = 100 becomes 18. A column of gaps alone gives 0,
            // raised to 1 below. `nseqs` cannot be 0 here, since a positive count needs a row.
            float x = static_cast<float>(static_cast<double>(0.3f) * (nseqs - count[c]) / nseqs);
            opening = trunc_int(go * static_cast<double>(x));
            extension = trunc_int(ge * 0.5);
        } else {
            opening = go;
            if (residue_factors) {
                float f = static_cast<float>(factors[c] / 100.0);
                opening = held(go * static_cast<double>(f), MAX_GAP_OPEN);
            }
            extension = ge;
            if (pos[c] < 0) {
                int d = -pos[c];
                // Discourages new gaps close to existing ones. With D = 4 and an opening of 100,
                // distances 1 to 4 give 350, 300, 250 and 200, and beyond D the opening stays at
                // 100. Any residue factor has already been applied.
                opening = held(opening * (2.0 + 2.0 * (D - d) / D), MAX_GAP_OPEN);
            }
        }
        // Columns past the mask's end, and mask characters other than '1'..'9', leave the
        // penalties unscaled. An opening within MAX_GAP_OPEN times 9 is about 151 million, which
        // still fits an int.
        if (mask != nullptr && c < static_cast<int>(mask->size())) {
            int m = (*mask)[c];
            if (m >= '1' && m <= '9') {
                opening *= m - '0';
                extension *= m - '0';
            }
        }
        // The lower bound of 1 keeps factors that truncate to zero from making a gap free; zero is
        // reserved for the end rows set after this loop.
        out.open[c + 1] = std::clamp(opening, 1, MAX_GAP_OPEN);
        out.ext[c + 1] = std::clamp(extension, 1, MAX_GAP_EXTEND);
    }

    // End rows.
    if (end_gap_penalties) {
        // Row L needs no assignment here: it belongs to the last column and keeps the value
        // computed for it.
        out.open[0] = go;
        out.ext[0] = ge;
    } else {
        out.open[0] = out.ext[0] = 0;
        // Row L is column L - 1, so this discards that column's penalty and has to follow the
        // loop. For an empty profile it is row 0 again.
        out.open[L] = out.ext[L] = 0;
    }

    if (params.debug >= 2) {
        print("Opening penalties:\n");
        for (int r = 0; r <= L; ++r) print(" %d:%d ", r, out.open[r]);
        print("\n");
        print("Extension penalties:\n");
        for (int r = 0; r <= L; ++r) print("%d:%d ", r, out.ext[r]);
        print("\n");
    }
}

// ---------------------------------------------------------------------------
// The user-defined penalty file.

namespace {

// The two failures are kept apart because the callers' messages differ: `word` is filled for
// bad_word and ok, but not for bad_format.
enum class LineParse { skip, ok, bad_format, bad_word };

// One line read as "%s%d" from its first 512 characters.
LineParse parse_penalty_line(std::string line, int alphabet_size, std::string& word, int& value) {
    // `line` is a copy, so cutting it leaves the caller's text whole for its warning.
    if (line.size() > 512) line.resize(512);
    if (is_no_content_line(line)) return LineParse::skip;
    std::vector<char> buffer(line.size() + 1, '\0');
    // The buffer is as long as the line plus its terminator, so the unbounded %s cannot overrun
    // it. Text after the integer is ignored.
    if (std::sscanf(line.c_str(), "%s%d", buffer.data(), &value) != 2) return LineParse::bad_format;
    word = buffer.data();
    if (static_cast<int>(word.size()) != alphabet_size) return LineParse::bad_word;
    return LineParse::ok;
}

// Fails just when the file cannot be opened; an empty file succeeds with no lines. Lines are
// appended, and `lines.empty()` is true for the first read alone, given that callers pass an empty
// vector.
bool read_lines(const std::string& path, std::vector<std::string>& lines) {
    std::FILE* f = open_input_file(path);
    if (!f) return false;
    std::string line;
    while (read_text_line(f, line, LONG_LINE_KEEP, lines.empty()) != LineEnd::none) {
        // Removes the carriage return left by CR LF line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::fclose(f);
    return true;
}

}  // namespace

// Stops at the first bad line. It tests form alone: a word of the right length that the alphabet
// lacks passes, as does a file with no content lines.
bool check_penalty_file(const std::string& path, int alphabet_size) {
    std::vector<std::string> lines;
    if (path.empty() || !read_lines(path, lines)) {
        error("Cannot find penalty file [%s]", path.c_str());
        return false;
    }
    for (const std::string& line : lines) {
        std::string word;
        int value = 0;
        switch (parse_penalty_line(line, alphabet_size, word, value)) {
            case LineParse::skip:
            case LineParse::ok:
                break;
            case LineParse::bad_format:
                error("Bad format in penalty file");
                return false;
            case LineParse::bad_word:
                error("Bad format in penalty file, %s", word.c_str());
                return false;
        }
    }
    return true;
}

bool load_residue_penalties(const std::string& path, const Alphabet& alphabet, std::vector<int>& table) {
    std::vector<std::string> lines;
    if (path.empty() || !read_lines(path, lines)) {
        warning("Cannot find penalty file [%s]\nSwitching off user defined penalties!", path.c_str());
        return false;
    }
    // Filled apart from `table`, so a bad line halfway through leaves the caller's values intact.
    // The size, alphabet.count(), is the bound not_residue() tests against, which keeps the lookup
    // in add_residue_factors() in range.
    std::vector<int> values(alphabet.count(), 0);
    for (const std::string& line : lines) {
        std::string word;
        int value = 0;
        switch (parse_penalty_line(line, alphabet.size, word, value)) {
            case LineParse::skip:
                continue;
            case LineParse::bad_format:
                warning("Bad format in penalty file [%s], %s: Switching off user defined penalties!",
                        path.c_str(), line.c_str());
                return false;
            case LineParse::bad_word:
                warning("Bad format in penalty file [%s], %s: Switching off user defined penalties!",
                        path.c_str(), word.c_str());
                return false;
            case LineParse::ok: {
                int code = find_word_code(alphabet, make_word(word, alphabet.size));
                // Words that are not residues of the alphabet are passed over without a message.
                // If a word occurs twice, the later line wins.
                if (alphabet.is_residue(code)) values[code] = value;
                break;
            }
        }
    }
    table.swap(values);
    return true;
}

}  // namespace veralin
