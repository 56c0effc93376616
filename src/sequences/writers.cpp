// Alignment output formats: see writers.h.
//
// Contents: the buffered output and the window of the store (words, gaps,
// the end of a sequence, mask characters); the VERALIN, GCG/MSF, PHYLIP,
// NBRF/PIR and GDE writers; write_selected.
#include "sequences/writers.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "base/messages.h"

namespace veralin {

namespace {

// Text collected in memory and handed to the file in large pieces.
class Output {
public:
    explicit Output(std::FILE* file) : file_(file) {}
    // The last piece reaches the FILE when a writer returns, which is why write_formats can flush
    // the file itself straight after the call.
    ~Output() { flush(); }
    // A copy would hold the same pending text and write it a second time.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string& text() { return text_; }
    void put(std::string_view s) { text_.append(s); }
    void put(char c) { text_.push_back(c); }
    void put(int count, char c) {
        // padded passes a negative count when the text is wider than its field; without this test
        // the cast would turn it into a huge length.
        if (count > 0) text_.append(static_cast<std::size_t>(count), c);
    }
    // "%-*s": the text, then blanks up to `width`.
    void padded(std::string_view s, int width) {
        put(s);
        put(width - static_cast<int>(s.size()), ' ');
    }
    void format(const std::string& s) { put(s); }
    // Called at line ends: keeps memory use flat on large alignments.
    void maybe_flush() {
        if (text_.size() >= (1u << 16)) flush();
    }
    void flush() {
        // With a null file the collected text is simply dropped.
        if (file_ && !text_.empty()) std::fwrite(text_.data(), 1, text_.size(), file_);
        text_.clear();
    }

private:
    std::FILE* file_;
    std::string text_;
};

// The store as the writers see it: words by code, gap words, rows.
class Window {
public:
    // Keeps a reference, so the store must outlive the window. gap_ is built from size_, which
    // works because size_ is declared before it.
    Window(const Alignment& store) : store_(store), size_(store.alphabet.size), gap_(gap_word(size_)) {
        const int n = store.alphabet.count();
        words_.reserve(static_cast<std::size_t>(n) * size_);
        for (int code = 0; code < n; ++code) {
            ResidueWord w = normalise_word(store.alphabet.table[code], size_);
            // All words are packed into one string at a fixed width, so word() can find a code by
            // multiplication: with size 3, code 2 occupies characters 6 to 8. A zero character
            // becomes a blank to keep that width.
            for (int c = 0; c < size_; ++c) words_.push_back(w[c] ? w[c] : ' ');
        }
    }

    int size() const { return size_; }

    // The sequence written in row r, or 0 when the row holds none.
    int sequence(int row) const {
        // Rows come from the caller and may lie beyond the output order, and an entry may name a
        // sequence outside 1..nseqs. Both give 0, which ended() treats as a sequence with no
        // positions.
        if (row < 1 || row >= static_cast<int>(store_.output_order.size())) return 0;
        int s = store_.output_order[row];
        return s >= 1 && s <= store_.nseqs ? s : 0;
    }

    // True when sequence s has ended before position p.
    bool ended(int s, int p) const {
        // The end is found from the recorded length, from the size of the code array or from
        // END_MARK, whichever comes first. code() and word() index without a check, so callers ask
        // ended() before them.
        if (s == 0 || p < 1 || p > store_.seq_lengths[s]) return true;
        const auto& codes = store_.seq_residues[s];
        return p >= static_cast<int>(codes.size()) || codes[p] == END_MARK;
    }
    ResidueCode code(int s, int p) const { return store_.seq_residues[s][p]; }
    bool is_residue(ResidueCode code) const { return store_.alphabet.is_residue(code); }

    // The word of position p (the gap word for any code outside the table).
    std::string_view word(int s, int p) const {
        ResidueCode c = code(s, p);
        if (!is_residue(c)) return gap();
        // The view points into words_ and is valid only while the window lives.
        return std::string_view(words_).substr(static_cast<std::size_t>(c) * size_, size_);
    }
    std::string_view gap() const { return std::string_view(gap_.data(), static_cast<std::size_t>(size_)); }

    const std::string& name(int s) const { return store_.seq_names[s]; }

private:
    const Alignment& store_;
    int size_;
    ResidueWord gap_;
    std::string words_;
};

// A gap penalty mask to be written, with its name.
struct MaskToWrite {
    const GapMask* mask;
    const std::string* name;
};

// The entries point into the store, so they must be used while its masks and names stay in place.
// A mask is listed only if the output mode is 1 or 2, its kind is not 0 and its own use switch is
// on.
std::vector<MaskToWrite> masks_to_write(const Alignment& store, const Parameters& params) {
    std::vector<MaskToWrite> masks;
    if (params.mask_output_mode != 1 && params.mask_output_mode != 2) return masks;
    if (store.gap_mask1_kind != 0 && params.use_mask1) masks.push_back({&store.gap_mask1, &store.gap_mask1_name});
    if (store.gap_mask2_kind != 0 && params.use_mask2) masks.push_back({&store.gap_mask2, &store.gap_mask2_name});
    return masks;
}

// The mask character of store position p.  Cells an alignment inserted hold a
// gap code and are written as '-'; so is any cell that is not a printable
// character (a gap code turned into GAP_INPUT).  Past the mask's end: '1'.
char mask_character(const GapMask& mask, int p, ResidueCode gap_align) {
    if (p < 1 || p > static_cast<int>(mask.size())) return '1';
    ResidueCode cell = mask[static_cast<std::size_t>(p) - 1];
    // Example: with 20 words GAP_ALIGN is 20 and an inserted cell holds 20 + 256 = 276, written as
    // '-'. A cell read as '5' has the value 53 and passes through unchanged.
    if (cell == mask_gap_cell(gap_align) || cell < 33 || cell > 126) return '-';
    return static_cast<char>(cell);
}

// Line width in words of the NBRF/PIR and GDE formats.
int sequential_line_width(int name_width) {
    // Integer division rounds down to whole tens: a name width of 33 leaves 47, giving 40 words.
    // The clamp handles the ends: width 10 would give 70 and is held to 60, and a width above 70
    // would give 0 or less and is raised to 10, so the callers' modulo by w has a positive
    // divisor.
    int w = (80 - name_width) / 10 * 10;
    return std::clamp(w, 10, 60);
}

// Words of sequence s over window columns 1..ncols until it ends, a line end
// after every w-th word and after the last.
void sequential_words(Output& out, const Window& window, int s, int first_col, int ncols, int w) {
    int written = 0;
    for (int c = 1; c <= ncols; ++c) {
        int p = first_col + c - 1;
        // No padding follows the end of a sequence, so entries in these formats may differ in
        // length.
        if (window.ended(s, p)) break;
        out.put(window.word(s, p));
        if (++written % w == 0) {
            out.put('\n');
            out.maybe_flush();
        }
    }
    // Closes a partial last line only. With w = 60, 130 words give lines of 60, 60 and 10, while
    // 120 words end on the line break already written; no words give no line.
    if (written % w != 0) out.put('\n');
}

// Consensus symbol of one column over the rows: '#' when one word is held by
// at least 0.8 N sequences; otherwise the first word (lowest code) held by at
// least 0.2 N sets '*', ':' or '.' for 0.6 N, 0.4 N, 0.2 N.
class Consensus {
public:
    // n_ is the number the thresholds are taken from. write_veralin passes the whole store's
    // nseqs, so a selection of few rows is still measured against all sequences.
    Consensus(int words, int nseqs) : counts_(static_cast<std::size_t>(words), 0), n_(nseqs) {}

    // counts_ is kept between columns and must be all zero on entry. touched_ remembers which
    // codes were counted, so only those are reset rather than the whole table.
    char symbol(const Window& window, const std::vector<int>& rows, int p) {
        touched_.clear();
        for (int s : rows) {
            if (window.ended(s, p)) continue;
            ResidueCode c = window.code(s, p);
            // Gaps and unknown words are left out of the counts but still weigh against the
            // symbol, since n_ does not drop.
            if (!window.is_residue(c)) continue;
            if (counts_[c]++ == 0) touched_.push_back(c);
        }
        bool full = false;
        int first_code = -1, first_count = 0;
        for (int c : touched_) {
            int count = counts_[c];
            if (count >= 0.8 * n_) full = true;
            // touched_ follows the rows rather than the codes, so the lowest code has to be
            // searched for. Example with 10 sequences: code 0 held by 3 and code 4 by 6 gives '.',
            // because code 0 passes 0.2 N first and its own count of 3 stays below 4.
            if (count >= 0.2 * n_ && (first_code < 0 || c < first_code)) first_code = c, first_count = count;
            counts_[c] = 0;
        }
        // Tested first, so a word reaching 0.8 N wins even when a lower code also passed 0.2 N.
        if (full) return '#';
        if (first_code < 0) return ' ';
        if (first_count >= 0.6 * n_) return '*';
        if (first_count >= 0.4 * n_) return ':';
        return '.';
    }

private:
    std::vector<int> counts_;
    std::vector<int> touched_;
    int n_;
};

// Rows without a sequence are dropped, so an index into the result is not a row number. Writers
// keep their per-row arrays parallel to this list.
std::vector<int> row_sequences(const Window& window, int first_row, int last_row) {
    std::vector<int> rows;
    for (int r = first_row; r <= last_row; ++r)
        if (int s = window.sequence(r)) rows.push_back(s);
    return rows;
}

}  // namespace

bool format_switched_on(const Parameters& params, AlignmentFormat format) {
    switch (format) {
        case AlignmentFormat::veralin: return params.output_veralin;
        case AlignmentFormat::pir: return params.output_pir;
        case AlignmentFormat::gcg: return params.output_gcg;
        case AlignmentFormat::phylip: return params.output_phylip;
        case AlignmentFormat::gde: return params.output_gde;
    }
    return false;
}

bool write_veralin(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
                   int first_row, int last_row) {
    Output out(file);
    out.put("VERALIN (1.1) multiple sequence alignment\n\n");
    // outlen is the step of the block loop below, so a value of 0 would never advance it. On the
    // false result write_formats discards the file, heading included.
    if (params.outlen < 1 || params.outlen > 1000) {
        out.flush();
        error("Output line width out of range (1-1000)\n");
        return false;
    }
    const Window window(store);
    const std::vector<int> rows = row_sequences(window, first_row, last_row);
    const std::vector<MaskToWrite> masks = masks_to_write(store, params);
    const int size = window.size();
    const int nw = store.name_width;

    // The running residue numbers start with the residues before first_col, so a window that
    // begins inside the alignment still shows positions counted from the start of each sequence.
    std::vector<int> residues(rows.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int p = 1; p < first_col && !window.ended(rows[r], p); ++p)
            if (window.is_residue(window.code(rows[r], p))) ++residues[r];

    Consensus consensus(store.alphabet.count(), store.nseqs);
    for (int start = 1; start <= ncols; start += params.outlen) {
        // Example: 130 columns at outlen 60 give blocks 1..60, 61..120 and 121..130.
        const int end = std::min(ncols, start + params.outlen - 1);
        out.put('\n');
        for (const MaskToWrite& m : masks) {
            // These four characters, the padded name and two blanks make nw + 6, the same margin
            // as the sequence rows (nw + 5 and a blank) and the consensus line, so the columns
            // line up.
            out.put("!GM_");
            out.padded(*m.name, nw);
            out.put("  ");
            // Each mask character fills its column's width, as the reader groups them.
            for (int c = start; c <= end; ++c)
                out.put(size, mask_character(*m.mask, first_col + c - 1, store.alphabet.GAP_ALIGN));
            out.put('\n');
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const int s = rows[r];
            out.padded(window.name(s), nw + 5);
            out.put(' ');
            bool had_residue = false;
            for (int c = start; c <= end; ++c) {
                int p = first_col + c - 1;
                if (window.ended(s, p)) {
                    // A sequence that has ended is filled with gap words, which keeps its row as
                    // wide as the others.
                    out.put(window.gap());
                    continue;
                }
                out.put(window.word(s, p));
                if (window.is_residue(window.code(s, p))) {
                    ++residues[r];
                    had_residue = true;
                }
            }
            // The number is the residue count up to the end of this block; a row holding only gaps
            // in the block gets none.
            if (params.seqnos && had_residue) out.format(format_text(" %d", residues[r]));
            out.put('\n');
            out.maybe_flush();
        }
        out.put(nw + 6, ' ');
        for (int c = start; c <= end; ++c) {
            out.put(consensus.symbol(window, rows, first_col + c - 1));
            // The symbol stands over the first character of its column and blanks fill the rest;
            // with one-character words nothing is added.
            out.put(size - 1, ' ');
        }
        out.put('\n');
    }
    return true;
}

long gcg_check(std::string_view characters, int size) {
    long check = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // All characters of a word share one weight, which runs 1 to 57 and starts again. "AC"
        // with size 1 gives 1 * 65 + 2 * 67 = 199, but as one word of size 2 it gives 65 + 67 =
        // 132.
        long w = static_cast<long>(i / static_cast<std::size_t>(size));
        // Upper-casing makes the check independent of case, and the cast is needed because toupper
        // is undefined for negative char values.
        check += (w % 57 + 1) * std::toupper(static_cast<unsigned char>(characters[i]));
    }
    return check % 10000;
}

void write_gcg_msf(std::FILE* file, const Alignment& store, const Parameters&, int first_col, int ncols,
                   int first_row, int last_row) {
    Output out(file);
    const Window window(store);
    const std::vector<int> rows = row_sequences(window, first_row, last_row);
    const int nw = store.name_width;

    // Ended sequences yield gap words, so the checksum, the Len field and the printed rows all
    // cover the same ncols columns.
    auto column_word = [&](int s, int c) {
        int p = first_col + c - 1;
        return window.ended(s, p) ? window.gap() : window.word(s, p);
    };
    // The header lists the checksums ahead of the sequences, so they are computed in a first pass
    // over all columns and held in row order.
    std::vector<long> checks;
    long total = 0;
    for (int s : rows) {
        std::string characters;
        characters.reserve(static_cast<std::size_t>(ncols) * window.size());
        for (int c = 1; c <= ncols; ++c) characters.append(column_word(s, c));
        checks.push_back(gcg_check(characters, window.size()));
        total += checks.back();
    }
    // The total is brought back below 10000 like the single checks: 9000 + 4500 is written as
    // 3500.
    total %= 10000;

    out.put("PileUp\n\n");
    out.format(format_text("\n\n   MSF:%5d  Type: ", ncols));
    out.put("P");
    out.format(format_text("    Check:%6ld   .. \n\n", total));
    for (std::size_t r = 0; r < rows.size(); ++r)
        out.format(format_text(" Name: %s oo  Len:%5d  Check:%6ld  Weight:  %.1f\n", window.name(rows[r]).c_str(),
                               ncols, checks[r], static_cast<double>(store.seq_weights[rows[r]])));
    out.put("\n//\n");
    for (int start = 1; start <= ncols; start += 50) {
        const int end = std::min(ncols, start + 49);
        out.put("\n\n");
        for (int s : rows) {
            out.put('\n');
            out.padded(window.name(s), nw + 5);
            out.put(' ');
            for (int c = start; c <= end; ++c) {
                out.put(column_word(s, c));
                // c counts from the start of the window and blocks start at 1, 51, 101, so the
                // groups of ten fall at the same places in each block.
                if (c % 10 == 0) out.put(' ');
            }
            out.maybe_flush();
        }
    }
    out.put("\n\n");
}

void write_phylip(std::FILE* file, const Alignment& store, const Parameters&, int first_col, int ncols,
                  int first_row, int last_row) {
    Output out(file);
    const Window window(store);
    const std::vector<int> rows = row_sequences(window, first_row, last_row);

    std::vector<std::string> names;
    bool cut = false;
    // Names are cut before anything is written, so that clashes can be looked for across all rows.
    for (int s : rows) {
        if (window.name(s).size() > 10) cut = true;
        names.push_back(window.name(s).substr(0, 10));
    }
    if (cut) {
        // The set drops repeats, so fewer entries than names means two have become equal:
        // "sequence_1a" and "sequence_1b" both end as "sequence_1".
        std::set<std::string> distinct(names.begin(), names.end());
        if (distinct.size() < names.size())
            warning("Truncating sequence names to 10 characters for PHYLIP output.\n"
                    "Names in the PHYLIP format file are NOT unambiguous.");
        else
            warning("Truncating sequence names to 10 characters for PHYLIP output.");
    }

    // The second number counts characters, as PHYLIP readers expect: with
    // words of several characters each column holds alphabet-size of them.
    out.format(format_text("%6d %6d", static_cast<int>(rows.size()), ncols * store.alphabet.size));
    for (int start = 1; start <= ncols; start += 50) {
        const int end = std::min(ncols, start + 49);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out.put('\n');
            // Only the first block carries names. Later blocks put 11 blanks there, the ten name
            // characters and the separator, so the words stay aligned.
            if (start == 1) {
                out.padded(names[r], 10);
                out.put(' ');
            } else {
                out.put(11, ' ');
            }
            for (int c = start; c <= end; ++c) {
                int p = first_col + c - 1;
                if (window.ended(rows[r], p)) break;
                out.put(window.word(rows[r], p));
                if (c % 10 == 0) out.put(' ');
            }
            out.maybe_flush();
        }
        out.put('\n');
    }
}

void write_pir(std::FILE* file, const Alignment& store, const Parameters&, int first_col, int ncols, int first_row,
               int last_row) {
    Output out(file);
    const Window window(store);
    const int w = sequential_line_width(store.name_width);
    for (int s : row_sequences(window, first_row, last_row)) {
        out.put(">P1;");
        out.put(window.name(s));
        out.put('\n');
        out.put(store.seq_titles[s]);
        out.put('\n');
        sequential_words(out, window, s, first_col, ncols, w);
        // The star ends the entry. sequential_words has already closed its last line, so the star
        // stands on a line of its own.
        out.put("*\n");
        out.maybe_flush();
    }
}

void write_gde(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
               int first_row, int last_row) {
    Output out(file);
    const Window window(store);
    const int w = sequential_line_width(store.name_width);
    for (int s : row_sequences(window, first_row, last_row)) {
        out.put('%');
        out.put(window.name(s));
        out.put('\n');
        sequential_words(out, window, s, first_col, ncols, w);
        out.maybe_flush();
    }
    // Masks follow all sequences as entries of their own, opened by a double quote instead of '%'.
    // They have no end mark, so each runs over all ncols columns, with '1' past the mask's own
    // end.
    for (const MaskToWrite& m : masks_to_write(store, params)) {
        out.put("\"GM_");
        out.padded(*m.name, store.name_width);
        out.put('\n');
        int written = 0;
        for (int c = 1; c <= ncols; ++c) {
            out.put(mask_character(*m.mask, first_col + c - 1, store.alphabet.GAP_ALIGN));
            if (++written % w == 0) out.put('\n');
        }
        if (written % w != 0) out.put('\n');
    }
}

bool write_formats(const Alignment& store, const Parameters& params, AlignmentOutputs& outputs, int first_row,
                   int last_row) {
    const Window window(store);
    // The window is as wide as the longest selected sequence, so a longer one outside the chosen
    // rows does not widen the output.
    int ncols = 0;
    for (int s : row_sequences(window, first_row, last_row)) ncols = std::max(ncols, store.seq_lengths[s]);

    bool all_written = true;
    for (AlignmentFormat format : ALIGNMENT_FORMATS) {
        OutputFile& output = outputs[format];
        // commit_formats repeats this test, so both passes consider the same set of formats.
        if (!format_switched_on(params, format) || !output) continue;
        std::FILE* f = output.file.get();
        bool written = true;
        switch (format) {
            case AlignmentFormat::veralin:
                written = write_veralin(f, store, params, 1, ncols, first_row, last_row);
                break;
            case AlignmentFormat::pir: write_pir(f, store, params, 1, ncols, first_row, last_row); break;
            case AlignmentFormat::gcg: write_gcg_msf(f, store, params, 1, ncols, first_row, last_row); break;
            case AlignmentFormat::phylip: write_phylip(f, store, params, 1, ncols, first_row, last_row); break;
            case AlignmentFormat::gde: write_gde(f, store, params, 1, ncols, first_row, last_row); break;
        }
        if (!written) {
            // A failure discards this format's file only; the loop goes on, and the result reports
            // that something failed.
            output.file.discard();
            all_written = false;
        } else if (!output.file.flush()) {
            error("Cannot write output file [%s]", output.name.c_str());
            output.file.discard();
            all_written = false;
        }
    }
    return all_written;
}

bool commit_formats(const Parameters& params, AlignmentOutputs& outputs) {
    // Indexed by the numeric value of AlignmentFormat, so the messages must stay in the order of
    // that enumeration.
    static const char* const created[ALIGNMENT_FORMAT_COUNT] = {
        "VERALIN-Alignment file created  [%s]", "NBRF/PIR-Alignment file created [%s]",
        "GCG-Alignment file created      [%s]", "PHYLIP-Alignment file created   [%s]",
        "GDE-Alignment file created      [%s]"};
    bool all_committed = true;
    for (AlignmentFormat format : ALIGNMENT_FORMATS) {
        OutputFile& output = outputs[format];
        if (!format_switched_on(params, format) || !output) continue;
        if (!output.file.commit()) {
            error("Cannot write output file [%s]", output.name.c_str());
            // The remaining formats are still committed after a failure, so one bad file does not
            // hold back the others.
            all_committed = false;
        } else {
            info(created[static_cast<int>(format)], output.name.c_str());
        }
    }
    return all_committed;
}

bool write_selected(const Alignment& store, const Parameters& params, AlignmentOutputs& outputs, int first_row,
                    int last_row) {
    bool written = write_formats(store, params, outputs, first_row, last_row);
    // The commit stands first in the && on purpose: with written first, a single failed format
    // would short-circuit the call and leave the good files uncommitted.
    return commit_formats(params, outputs) && written;
}

}  // namespace veralin
