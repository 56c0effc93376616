// Scoring matrices: see matrices.h.
//
// Contents: line helpers; reading BLAST matrices and rule files
// (read_matrix_file); rule matching; building the working score matrix
// (build_score_matrix and its per-kind fillers); slots and the option value.
#include "scoring/matrices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/data_files.h"
#include "base/messages.h"
#include "base/text_input.h"

namespace veralin {

namespace {

// ---- line helpers --------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A line is insignificant when it starts with '#' or holds only white space.
bool insignificant(const std::string& line) {
    // The '#' must stand in the first column; behind leading blanks it makes the line significant.
    // An empty line skips the loop below and counts as insignificant.
    if (!line.empty() && line[0] == '#') return true;
    for (char c : line)
        if (!is_blank(c)) return false;
    return true;
}

// A BLAST data line holding nothing but white space, '*', ':' and '.'.
bool blank_data_line(const std::string& line) {
    // An empty line passes as well. read_blast_matrix skips such lines without advancing its row
    // counter, so separators and marker lines between rows do no harm.
    for (char c : line)
        if (!is_blank(c) && c != '*' && c != ':' && c != '.') return false;
    return true;
}

// Reads every line of `f` (without its line end; over-long lines cut).
std::vector<std::string> read_lines(std::FILE* f) {
    // The vector doubles as the first-line flag: `lines.empty()` in the loop condition is true for
    // the first line read and false from then on.
    std::vector<std::string> lines;
    std::string line;
    while (read_text_line(f, line, LONG_LINE_KEEP, lines.empty()) != LineEnd::none) lines.push_back(line);
    return lines;
}

// Stops after `most` tokens and ignores the rest of the line. With a limit of 2, "A$ 5 remark"
// gives "A$" and "5". A token holds at least one character, so callers may look at its first
// character unchecked.
std::vector<std::string> split_tokens(const std::string& line, std::size_t most) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size() && tokens.size() < most) {
        while (i < line.size() && is_blank(line[i])) ++i;
        // Trailing white space ends here; without this test it would add an empty token.
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// value x multiplier, truncated toward zero.  Decimal fractions such as 0.29
// are not exact in binary; without the nudge 0.29 x 100 would become 28.
long scaled_truncate(double value, double multiplier) {
    // 0.29 x 100 comes out just below 29. The nudge is then about 2.9e-8, which lifts the product
    // just over 29, and truncation gives 29.
    double product = value * multiplier;
    // The nudge grows with the product, because the rounding error of a double does too. Products
    // of size 1 or less get a fixed 1e-9.
    double nudge = 1e-9 * (std::fabs(product) > 1.0 ? std::fabs(product) : 1.0);
    // The nudge points away from zero on both sides, so -0.29 x 100 gives -29 just as the positive
    // value gives 29.
    product += product >= 0 ? nudge : -nudge;
    // The tests are written as negations so that a NaN, which fails every comparison, returns here
    // instead of reaching the cast. The bounds of two thousand million fit a 32-bit long, so the
    // cast below cannot overflow.
    if (!(product > -2e9)) return -2000000000L;
    if (!(product < 2e9)) return 2000000000L;
    return static_cast<long>(std::trunc(product));
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t clamp16(long v) {
    if (v < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(v);
}

// ---- reading -------------------------------------------------------------

// Splits a rule pattern into its elements.  False for a '[' without ']'.
bool parse_pattern(const std::string& text, MatrixRule& rule) {
    // The rule's width is the sum of its elements' widths: "A[CG:TT]?" covers 1 + 2 + 1 = 4 word
    // positions. After a false return the rule is only partly filled, and read_rule_file drops it.
    rule.elements.clear();
    rule.width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        PatternElement e;
        char c = text[i];
        if (c == '[') {
            // The group ends at the first ']' after the bracket. Characters such as '?', '$' or a
            // further '[' inside it are plain text of an alternative.
            std::size_t close = text.find(']', i + 1);
            if (close == std::string::npos) return false;
            e.kind = PatternElement::Kind::group;
            e.text = text.substr(i, close - i + 1);
            std::string inner = text.substr(i + 1, close - i - 1);
            std::size_t from = 0;
            // Cuts the inner text at the colons: "AC:GT" gives "AC" and "GT". Empty parts are
            // kept, so "[]" yields one empty alternative and the width 0.
            for (;;) {
                std::size_t colon = inner.find(':', from);
                e.alternatives.push_back(inner.substr(from, colon == std::string::npos ? std::string::npos
                                                                                       : colon - from));
                if (colon == std::string::npos) break;
                from = colon + 1;
            }
            // The last alternative sets the width. group_matches passes over alternatives of
            // another length, so in "[AB:C]" the width is 1 and just "C" can match.
            e.width = static_cast<int>(e.alternatives.back().size());
            // Leaves i on the ']' so that the loop's increment moves on to the character after the
            // group.
            i = close;
        } else if (c == '?') {
            e.kind = PatternElement::Kind::any;
        } else if (c == '$') {
            e.kind = PatternElement::Kind::same;
        } else {
            e.kind = PatternElement::Kind::literal;
            e.literal = c;
        }
        rule.width += e.width;
        rule.elements.push_back(std::move(e));
    }
    return true;
}

// Takes the lines after the "$matrix" line, one rule per line as pattern and score. The first bad
// line rejects the whole file, so a returned matrix has at least one rule and its rules share the
// alphabet's word length.
std::optional<LoadedMatrix> read_rule_file(const std::vector<std::string>& lines, std::size_t matrix_line,
                                           const std::string& path, int alphabet_size) {
    LoadedMatrix m;
    m.kind = LoadedMatrix::Kind::rules;
    m.path = path;
    for (std::size_t li = matrix_line + 1; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        int number = static_cast<int>(li - matrix_line);
        if (insignificant(line)) continue;
        auto tokens = split_tokens(line, 2);
        bool ok = tokens.size() == 2;
        double score = 0.0;
        if (ok) {
            char* end = nullptr;
            // strtod must use up at least one character, so a word in place of the score is
            // refused while "5x" reads as 5. The isfinite test refuses "inf" and "nan", which
            // strtod accepts.
            score = std::strtod(tokens[1].c_str(), &end);
            ok = end != tokens[1].c_str() && std::isfinite(score);
        }
        MatrixRule rule;
        if (ok) ok = parse_pattern(tokens[0], rule);
        if (!ok) {
            error("Wrong format in matrix rule file, line %d\n", number);
            return std::nullopt;
        }
        rule.score = score;
        // The first rule is held against the alphabet and later ones against the first. That fixes
        // the width of them all and tells the two mistakes apart in the messages.
        if (m.rules.empty()) {
            if (rule.width != alphabet_size) {
                error("matrix patterns are not the same size as the sequence alphabet\n");
                return std::nullopt;
            }
        } else if (rule.width != m.rules.front().width) {
            error("matrix patterns are not all the same size\n");
            return std::nullopt;
        }
        m.rules.push_back(std::move(rule));
    }
    if (m.rules.empty()) {
        error("matrix rule file %s holds no rules\n", path.c_str());
        return std::nullopt;
    }
    return m;
}

// Finds the header, takes the words from its letters, then reads up to one data row per word. Only
// the lower triangle of the table is kept.
std::optional<LoadedMatrix> read_blast_matrix(const std::vector<std::string>& lines, const std::string& path) {
    LoadedMatrix m;
    m.kind = LoadedMatrix::Kind::blast;
    m.path = path;
    std::size_t li = 0;
    while (li < lines.size() && insignificant(lines[li])) ++li;
    if (li < lines.size()) {
        // Each letter found also uses up the character behind it: "A  R  N  *" gives the words A,
        // R and N, and "AB C" gives A and C. The '*' is not a letter and adds no word.
        const std::string& header = lines[li];
        // A letter is a word; the character after it is not looked at.
        for (std::size_t i = 0; i < header.size(); ++i)
            if (std::isalpha(static_cast<unsigned char>(header[i]))) m.words.push_back(header[i++]);
        ++li;
    }
    if (m.words.empty()) {
        error("wrong format in matrix %s", path.c_str());
        return std::nullopt;
    }
    const std::size_t k = m.words.size();
    // A lower triangle with its diagonal: 4 words need 4 x 5 / 2 = 10 cells. The cells start at 0,
    // so rows absent from the file score 0.
    m.values.assign(k * (k + 1) / 2, 0);
    std::size_t row = 0;
    // Ends once there is a row for each header word; later lines, such as a row for '*', are not
    // read.
    for (; li < lines.size() && row < k; ++li) {
        const std::string& line = lines[li];
        // Once the header has been read, a '#' line is no longer a skipped remark: it ends the
        // table, as does a '!' line.
        if (!line.empty() && (line[0] == '#' || line[0] == '!')) break;
        if (blank_data_line(line)) continue;
        auto tokens = split_tokens(line, k + 2);
        std::size_t first = 0;
        // The row label is optional and known by its starting letter. A row that begins with a
        // number is taken as values from its first token on.
        if (!tokens.empty() && std::isalpha(static_cast<unsigned char>(tokens[0][0]))) first = 1;
        // A row needs k tokens, and its own j+1 values after any label.
        if (tokens.size() < k || tokens.size() - first < row + 1) {
            error("wrong format in matrix %s", path.c_str());
            return std::nullopt;
        }
        // The first value decides for its whole row: with a '.' in it the row is multiplied by 10,
        // so "0.5 1.2" is stored as 5 and 12.
        double multiplier = tokens[first].find('.') != std::string::npos ? 10.0 : 1.0;
        for (std::size_t j = 0; j <= row; ++j) {
            // A token that is no number reads as 0, and infinities and NaN are turned into 0, so
            // odd entries do not stop the reading.
            double v = std::strtod(tokens[first + j].c_str(), nullptr);
            if (!std::isfinite(v)) v = 0.0;
            // Row 2, column 1 goes to cell 2 x 3 / 2 + 1 = 4, the place LoadedMatrix::value looks
            // it up. Values to the right of the diagonal are ignored.
            m.values[row * (row + 1) / 2 + j] = clamp16(scaled_truncate(v, multiplier));
        }
        ++row;
    }
    return m;
}

// ---- rule matching -------------------------------------------------------

bool group_matches(const PatternElement& e, const ResidueWord& w, int at) {
    // One matching alternative is enough. rule_matches has already checked that `at + e.width`
    // stays inside the word, which the indexing below relies on. The two words are tested
    // separately, so they may match different alternatives.
    for (const std::string& alt : e.alternatives) {
        if (static_cast<int>(alt.size()) != e.width) continue;
        bool same = true;
        for (int t = 0; t < e.width && same; ++t) same = w[at + t] == alt[t];
        if (same) return true;
    }
    return false;
}

// ---- building ------------------------------------------------------------

int fill_identity(const Alphabet& alphabet, int scale, ScoreMatrix& out) {
    // Writes just the diagonal and relies on the caller's reset for the zeros elsewhere. With
    // scale 100 a match scores 1000.
    for (int a = 0; a < alphabet.count(); ++a) out.at(a, a) = 10 * scale;
    return alphabet.count();
}

// Returns -1 for an alphabet of longer words and 0 for a residue without a header word; both count
// as failure. Header words that the alphabet lacks are allowed.
int fill_blast(const LoadedMatrix& m, const Alphabet& alphabet, int scale, ScoreMatrix& out) {
    if (alphabet.size > 1) {
        error("Cannot read blast matrix for alphabet length = %d\n", alphabet.size);
        return -1;
    }
    const int n = alphabet.count();
    const int k = static_cast<int>(m.words.size());
    std::vector<ResidueWord> words(k);
    for (int i = 0; i < k; ++i) {
        ResidueWord w{};
        w[0] = m.words[i];
        words[i] = normalise_word(w, 1);
    }
    // Checks the whole alphabet before a cell is written, since a residue without a row would
    // otherwise silently score 0 against everything.
    for (int a = 0; a < n; ++a) {
        ResidueWord residue = normalise_word(alphabet.table[a], 1);
        bool found = false;
        for (int i = 0; i < k && !found; ++i) found = words_match(residue, words[i], 1);
        if (!found) {
            error("residue %s not found in user matrix", word_text(alphabet.table[a], 1).c_str());
            return 0;
        }
    }
    // Maps header positions to residue codes; -1 marks a word that no residue uses, and its row
    // and column are skipped below. If two words map to one code, the later row's values overwrite
    // the earlier ones.
    std::vector<int> code(k, -1);
    for (int i = 0; i < k; ++i)
        for (int a = 0; a < n; ++a)
            if (words_match(normalise_word(alphabet.table[a], 1), words[i], 1)) {
                code[i] = a;
                break;
            }
    for (int i = 0; i < k; ++i) {
        if (code[i] < 0) continue;
        for (int j = 0; j <= i; ++j) {
            if (code[j] < 0) continue;
            int v = m.value(i, j) * scale;
            out.at(code[i], code[j]) = v;
            out.at(code[j], code[i]) = v;
        }
    }
    // Returns the header's word count, not the alphabet's: finish_user_matrix divides by this k.
    return k;
}

int fill_rules(const LoadedMatrix& m, const Alphabet& alphabet, int scale, ScoreMatrix& out, int debug) {
    // The width was checked when the file was read, but a slot outlives that moment and may meet
    // another alphabet here.
    if (m.rules.empty() || m.rules.front().width != alphabet.size) {
        error("matrix patterns are not the same size as the sequence alphabet\n");
        return -1;
    }
    const int n = alphabet.count();
    // The scores are scaled once up front, because the loops below visit them for each pair of
    // residues.
    std::vector<long> scaled(m.rules.size());
    // Held to what a 16-bit BLAST value times the scale can reach, so the
    // alignments' sums stay within 32 bits.
    const long limit = 32767L * std::max(scale, 1);
    for (std::size_t r = 0; r < m.rules.size(); ++r)
        scaled[r] = std::clamp(scaled_truncate(m.rules[r].score, scale), -limit, limit);
    // The highest matching score wins, whatever the order of the rules: 2 and 5 both matching give
    // 5. Cells start at 0, so a rule scaled to 0 or less changes nothing. A rule treats its two
    // words alike, so testing b >= a and mirroring the result is enough.
    for (int a = 0; a < n; ++a)
        for (int b = a; b < n; ++b)
            for (std::size_t r = 0; r < m.rules.size(); ++r) {
                if (out(a, b) >= scaled[r] || !rule_matches(m.rules[r], alphabet.table[a], alphabet.table[b]))
                    continue;
                out.at(a, b) = static_cast<int>(scaled[r]);
                out.at(b, a) = static_cast<int>(scaled[r]);
            }
    // The table runs to index n, one past the residues. That row and column still show 0, because
    // build_score_matrix sets the gap entries later.
    if (debug >= 1) {
        std::string text = "alphabet\n";
        for (int a = 0; a <= n; ++a) text += (a < n ? word_text(alphabet.table[a], alphabet.size) : "") + " ";
        text += "\n";
        for (int a = 0; a <= n; ++a) {
            for (int b = 0; b <= n; ++b) text += format_text("%4d ", out(a, b));
            text += "\n";
        }
        print("%s", text.c_str());
    }
    return n;
}

// Averages, the optional raise and the mismatch penalty of a user matrix of
// size k over the n residue codes of the alphabet.
void finish_user_matrix(int k, int n, bool keep_negatives, int debug, ScoreMatrix& out, ScoreMatrixBuild& build) {
    // The sums cover the lower triangle of the n codes, while the divisors come from k. For k = 4
    // these are 8 for the average score, 4 for matches and 6 for mismatches.
    long long diagonal = 0, off_diagonal = 0;
    int lowest = 0, highest = 0;
    bool any = false;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b <= a; ++b) {
            int v = out(a, b);
            if (a == b)
                diagonal += v;
            else
                off_diagonal += v;
            // `any` makes the first cell set both extremes, so a matrix of purely positive or
            // negative scores does not report 0 as an extreme.
            if (!any || v < lowest) lowest = v;
            if (!any || v > highest) highest = v;
            any = true;
        }
    long long total = diagonal + off_diagonal;
    long long kk = static_cast<long long>(k) * k;
    // A one-word matrix has no pairs to average over; its averages are 0.
    build.average_score = kk / 2 > 0 ? static_cast<int>(total / (kk / 2)) : 0;
    build.average_match = k > 0 ? static_cast<int>(diagonal / k) : 0;
    long long mismatch_pairs = (kk - k) / 2;
    build.average_mismatch =
        mismatch_pairs > 0 ? static_cast<int>(std::trunc(static_cast<double>(off_diagonal) / mismatch_pairs)) : 0;
    if (debug >= 2) {
        print("average mismatch score %d\n", build.average_mismatch);
        print("average match score %d\n", build.average_match);
        print("average score %d\n", build.average_score);
    }
    // A lowest score of -4 adds 4 to each residue pair. The loops stop before code n, so the gap
    // rows keep out of the raise.
    if (!keep_negatives) {
        if (debug >= 2) print("min %d max %d\n", lowest, highest);
        if (lowest < 0)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) out.at(a, b) -= lowest;
    }
    // Uses the average from before the raise: an average mismatch of -3 gives a penalty of 3 even
    // when the matrix itself no longer holds negatives.
    build.mismatch_penalty = -build.average_mismatch;
}

}  // namespace

std::optional<LoadedMatrix> read_matrix_file(const std::string& path, int alphabet_size) {
    if (path.empty()) {
        error("comparison matrix not specified");
        return std::nullopt;
    }
    std::FILE* f = open_input_file(path);
    if (!f) {
        error("cannot open %s", path.c_str());
        return std::nullopt;
    }
    // The file is read completely and closed before parsing, so the readers' error returns have no
    // handle to release.
    std::vector<std::string> lines = read_lines(f);
    std::fclose(f);
    std::size_t first = 0;
    while (first < lines.size() && insignificant(lines[first])) ++first;
    // A case-sensitive test of the first seven characters, so text after "$matrix" is ignored.
    // Shorter lines compare unequal without harm.
    if (first < lines.size() && lines[first].compare(0, 7, "$matrix") == 0)
        return read_rule_file(lines, first, path, alphabet_size);
    if (alphabet_size > 1) {
        error("blast matrix %s is not compatible with alphabet size %d\n", path.c_str(), alphabet_size);
        return std::nullopt;
    }
    return read_blast_matrix(lines, path);
}

bool rule_matches(const MatrixRule& rule, const ResidueWord& a, const ResidueWord& b) {
    // Walks both words in step, each element covering the same positions in both. "A$?" matches
    // "ACG" with "ACT": A in both, an equal C, then a free position.
    int at = 0;
    for (const PatternElement& e : rule.elements) {
        // Refuses a pattern that would run past the word's storage, before an element reads from
        // it.
        if (at + e.width > static_cast<int>(a.size())) return false;
        switch (e.kind) {
            case PatternElement::Kind::any:
                break;
            case PatternElement::Kind::same:
                if (a[at] != b[at]) return false;
                break;
            case PatternElement::Kind::literal:
                if (a[at] != e.literal || b[at] != e.literal) return false;
                break;
            case PatternElement::Kind::group:
                if (!group_matches(e, a, at) || !group_matches(e, b, at)) return false;
                break;
        }
        at += e.width;
    }
    return true;
}

ScoreMatrixBuild build_score_matrix(const MatrixSlot& slot, const Alphabet& alphabet, bool keep_negatives,
                                    int scale, ScoreMatrix& out, int debug) {
    ScoreMatrixBuild build;
    const int n = alphabet.count();
    // The reset must come first: the fillers write only some cells, and fill_rules compares
    // against the zeros already there.
    out.reset(n);
    // A slot without loaded contents is treated as identity even if its kind says file, so the
    // branches below can use the pointer freely. Identity skips the averaging, and its penalty
    // stays 0.
    if (slot.kind == MatrixKind::identity || !slot.matrix) {
        build.size = fill_identity(alphabet, scale, out);
    } else if (slot.matrix->kind == LoadedMatrix::Kind::blast) {
        build.size = fill_blast(*slot.matrix, alphabet, scale, out);
        if (build.size > 0)
            finish_user_matrix(build.size, n, keep_negatives, debug, out, build);
    } else {
        build.size = fill_rules(*slot.matrix, alphabet, scale, out, debug);
        if (build.size > 0)
            finish_user_matrix(build.size, n, keep_negatives, debug, out, build);
    }
    // After a failed fill the gap entries are not set either, so callers must look at `size`
    // before using `out`.
    if (build.size < 1) return build;
    // Follows the raise, so residue/gap entries are 0 and gap/gap entries 1 whatever the residue
    // scores were.
    const int gap_align = n, gap_input = n + 1;
    for (int a = 0; a < n; ++a) {
        out.at(a, gap_align) = out.at(gap_align, a) = 0;
        out.at(a, gap_input) = out.at(gap_input, a) = 0;
    }
    out.at(gap_align, gap_align) = out.at(gap_align, gap_input) = 1;
    out.at(gap_input, gap_align) = out.at(gap_input, gap_input) = 1;
    return build;
}

bool load_matrix_slot(MatrixSlots& slots, MatrixSlotId slot, const std::string& path, const std::string& name,
                      int alphabet_size) {
    // Reads into a local first; the slot changes only when the whole file has been accepted.
    auto loaded = read_matrix_file(path, alphabet_size);
    if (!loaded) return false;
    MatrixSlot& s = slots[slot];
    s.kind = MatrixKind::file;
    s.name = name;
    // The contents are shared and constant. Copies of a slot point to the same matrix, and loading
    // another file here leaves theirs alive.
    s.matrix = std::make_shared<const LoadedMatrix>(std::move(*loaded));
    return true;
}

void set_identity_slot(MatrixSlots& slots, MatrixSlotId slot) { slots[slot] = MatrixSlot{}; }

bool apply_matrix_option(MatrixSlots& slots, MatrixSlotId slot, const std::string& value, MatrixChoice& choice,
                         int alphabet_size) {
    if (value.empty()) return true;
    std::string lower;
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Tested before the file search, so a file called "id" cannot be selected by that bare name.
    if (lower == "id") {
        set_identity_slot(slots, slot);
        choice.kind = MatrixKind::identity;
        choice.name = "id";
        return true;
    }
    // The three places are tried in order and the first hit wins. If the last search finds nothing
    // either, `path` stays empty and the message below is given.
    std::string path;
    if (file_readable(value))
        path = value;
    else if (std::string p = find_data_file("matrices/" + value); !p.empty())
        path = p;
    else
        path = find_data_file("matrices/" + lower);
    if (path.empty()) {
        error("Cannot find matrix file [%s]", value.c_str());
        return false;
    }
    // `choice` is updated after the slot, so on a bad file both keep their earlier values and
    // still agree.
    if (!load_matrix_slot(slots, slot, path, value, alphabet_size)) return false;
    choice.kind = MatrixKind::file;
    // Keeps the name as the user typed it, not the path where it was found.
    choice.name = value;
    return true;
}

}  // namespace veralin
