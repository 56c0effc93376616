// PostScript output of one alignment display: see postscript.h.
//
// Contents: page geometry; the string and number emitters; the prolog, the
// page start and the rows; the two layouts (blocks, one line);
// postscript_text, write_postscript; write_file_replacing.
#include "quality/postscript.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <ctime>

#include "base/messages.h"
#include "base/safe_output.h"

namespace veralin {

// Gives the number of columns in a block for a paper size and orientation: A4 goes from 80 to 150
// when turned, A3 from 150 to 250. The layout code below doesn't call it; Printer::run takes the
// length from the settings.
int block_length_rule(PageSize size, Orientation orientation) {
    if (orientation == Orientation::landscape) return size == PageSize::a4 ? 150 : 250;
    return size == PageSize::a4 ? 80 : 150;
}

namespace {

// Page width and height in points, landscape pages already turned.
struct PageGeometry {
    int width;
    int height;
};

PageGeometry page_geometry(PageSize size, Orientation orientation) {
    const bool a4 = size == PageSize::a4;
    if (orientation == Orientation::portrait) return a4 ? PageGeometry{564, 800} : PageGeometry{832, 1159};
    return a4 ? PageGeometry{800, 564} : PageGeometry{1159, 832};
}

// printf-style append of short numeric texts (never more than a line).
void emit(std::string& out, const char* format, ...) VERALIN_PRINTF(2, 3);
// Formats into a fixed buffer and appends the result to `out`. vsnprintf returns the length the
// full text would have had, so the count is limited to 255 to keep append inside the buffer. A
// negative return, a formatting error, adds nothing.
void emit(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// One character inside a PostScript string: the delimiters and the escape
// character are escaped, anything unprintable is written in octal, so no
// name or residue can end a string early or break the document.
void put_string_char(std::string& out, char c) {
    // Without the unsigned cast a byte above 127 could be negative where char is signed, and it
    // would miss the range test and print as a long octal number. Byte 233 becomes \351 and a
    // newline becomes \012. The fixed three digits keep a digit that follows from being read as
    // part of the escape.
    const auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
        out += '\\';
        out += c;
    } else if (u < 32 || u > 126) {
        emit(out, "\\%03o", u);
    } else {
        out += c;
    }
}

void put_string_text(std::string& out, std::string_view text) {
    for (char c : text) put_string_char(out, c);
}

// Everything the layouts need, read once from the input and the settings.
class Printer {
public:
    // Keeps references to all four arguments, so they must outlive the Printer. Output is appended
    // to `out`, whose earlier content stays.
    Printer(const PostscriptInput& input, const PostscriptSettings& settings, const std::vector<PrintColour>& colours,
            std::string& out)
        : in_(input), set_(settings), colours_(colours), out_(out) {}

    // Checks the range, derives the geometry and scale, then writes the whole document. On false
    // an error has been reported, and `out` may already hold the prolog.
    bool run(const std::string& file_name, const std::string& date);

private:
    // A cell's characters; spaces past the end of the text.
    char cell_char(const std::string& text, int column, int k) const {
        // Cells are packed size_ characters apiece with columns counted from 1: with size_ 2,
        // column 3 and k 1 give index 2 * 2 + 1 = 5. Rows may therefore differ in length without
        // being padded first.
        std::size_t at = static_cast<std::size_t>(column - 1) * size_ + static_cast<std::size_t>(k);
        return at < text.size() ? text[at] : ' ';
    }
    // A cell counts as a residue when its first character is a letter, so gaps and the spaces past
    // a row's end don't advance the sequence numbers.
    bool is_residue(int row, int column) const {
        return std::isalpha(static_cast<unsigned char>(cell_char(in_.rows[row], column, 0))) != 0;
    }
    template <typename T>
    static T cell_value(const std::vector<std::vector<T>>& table, int row, int column) {
        // Tables may be empty or shorter than the alignment. A missing row or column reads as T{},
        // which means no mark in the mark tables and colour index 0 in the colour table.
        if (row >= static_cast<int>(table.size())) return T{};
        const auto& values = table[row];
        return column - 1 < static_cast<int>(values.size()) ? values[column - 1] : T{};
    }
    const PrintColour& colour_of(int row, int column) const {
        // Used when the colour table is empty. It is static because the function returns a
        // reference, which must stay valid after the call.
        static const PrintColour white;
        int index = cell_value(in_.colour_index, row, column);
        if (index >= 0 && index < static_cast<int>(colours_.size())) return colours_[index];
        return colours_.empty() ? white : colours_[0];
    }

    void prolog();
    void page_start(int page, int pages, const std::string& file_name, const std::string& date);
    // Undoes the `save` of page_start, so each page begins with the original coordinates, font and
    // colour. The two must be called in pairs.
    void page_end() { out_ += "\nshowpage\nrestore\n"; }
    void label_row(int y, const std::string& label, const std::string& text, int first, int last);
    void sequence_row(int row, int y, int first, int last);
    void quality_curve(int qbase, int first, int last);
    // Header rows, sequences first_row..last_row - 1, ruler and curve of one
    // block of columns first..last whose top row is at `top`.
    void block(int top, int first_row, int last_row, int first, int last);
    void scale_lines() const;

    const PostscriptInput& in_;
    const PostscriptSettings& set_;
    const std::vector<PrintColour>& colours_;
    std::string& out_;
    std::size_t size_ = 1;
    PageGeometry page_{};
    // All but n_ (the number of sequences) and x0_ (the x of the first alignment column) are
    // counted in text lines of 10 units. run() sets them before any row is written.
    int hdr_ = 0, n_ = 0, hrows_ = 0, frows_ = 0, qrows_ = 0, extra_ = 0, x0_ = 0;
    int tx_ = 0, ty_ = 0;
    // Applied after the translation by tx_ and ty_, so those two are in unscaled page points while
    // row and column positions are in scaled units.
    float scale_ = 1.0f;
    // Residues seen so far in each row. It carries over from block to block, so sequence_row must
    // be called for a row's blocks from left to right, once for each block.
    std::vector<int> residue_number_;
};

// Written once, ahead of the first page and outside any save/restore pair, so the procedures stay
// defined on all pages.
void Printer::prolog() {
    out_ += "%!PS-Adobe-1.0\n%%Creator: Corvane\n%%Title:Veralin Alignment\n%%EndComments\n";
    // The box is 6 wide and 10 high, from 3 below the baseline to 7 above it. That matches the
    // column step and line step used by the rows, so neighbouring boxes join without gaps.
    emit(out_, "/box { newpath\n\t-0 -3 moveto\n\t-0 %d lineto\n\t%d %d lineto\n\t%d -3 lineto\n", 7, 6, 7, 6);
    out_ += "\tclosepath\n      } def\n\n";
    out_ += "/color_char { gsave\n\tsetrgbcolor\n\tmoveto\n\tshow\n\tgrestore\n      } def\n\n";
    // Operands are taken from the top of the stack: colour, box position, text position, string.
    // Callers therefore write the position twice. The grestore brings back the earlier colour for
    // the letter but leaves the operand stack alone.
    out_ += "/color_inv { gsave\n\tsetrgbcolor\n\ttranslate\n\tbox fill\n\tgrestore\n\tmoveto\n\tshow\n      } def\n\n";
    // Takes a second colour for the letter, so the caller's order is string, text position, letter
    // colour, box position, box colour.
    out_ += "/white_inv { gsave\n\tsetrgbcolor\n\ttranslate\n\tbox fill\n\tgrestore\n\tgsave\n\tsetrgbcolor\n"
            "\tmoveto\n\tshow\n\tgrestore\n      } def\n\n";
    if (set_.page_size == PageSize::a3) out_ += "statusdict begin a3 end\n\n";
}

void Printer::page_start(int page, int pages, const std::string& file_name, const std::string& date) {
    emit(out_, "%%%%Page: P%d\n", page);
    out_ += "save\n\n";
    if (set_.orientation == Orientation::landscape) {
        // Turning by -90 degrees about the origin would put the page below the sheet. Moving up
        // first by the turned page's width, 800 points for A4, brings it back onto the paper.
        emit(out_, "0 %d translate\n", page_.width);
        emit(out_, "%d rotate\n", -90);
    }
    if (set_.header) {
        const std::string title = format_text("VERALIN %s MULTIPLE SEQUENCE ALIGNMENT", "(1.1)");
        // Centres the title by allowing 10 points a character: its 41 characters start at (564 -
        // 410) / 2 = 77 on an A4 portrait page.
        emit(out_, "%d %d moveto\n", (page_.width - 10 * static_cast<int>(title.size())) / 2, page_.height - 20);
        out_ += "/Times-Bold findfont 14 scalefont setfont\n(";
        put_string_text(out_, title);
        out_ += ") show\n\n";
        emit(out_, "%d %d moveto\n", 20, page_.height - 40);
        out_ += "(File: ";
        put_string_text(out_, file_name);
        out_ += ") show\n\n";
        // The date keeps its line end, as the C library gives it.
        const std::string dated = "Date: " + date;
        emit(out_, "%d %d moveto\n", page_.width - 8 * static_cast<int>(dated.size()) - 20, page_.height - 40);
        out_ += "(" + dated + ") show\n\n";
        emit(out_, "%d %d moveto\n", 20, page_.height - 54);
        emit(out_, "(Page %d of %d) show\n\n", page + 1, pages);
    }
    // The header is drawn before this point and so keeps its size whatever the scale. From here on
    // coordinates are scaled.
    emit(out_, "%d %d translate\n", tx_, ty_);
    emit(out_, "%#3.2f %#3.2f scale\n", static_cast<double>(scale_), static_cast<double>(scale_));
    out_ += "/Courier-Bold findfont 10 scalefont setfont\n";
}

// Writes a header or ruler row. Unlike sequence_row it shows all size_ characters of a cell, in
// black on a white box.
void Printer::label_row(int y, const std::string& label, const std::string& text, int first, int last) {
    emit(out_, "%d %d moveto\n", 20, y);
    out_ += '(';
    int kept = 0;
    for (char c : label) {
        // The limit counts only printable characters, since the others are dropped rather than
        // escaped here.
        if (kept >= in_.name_width) break;
        if (!std::isprint(static_cast<unsigned char>(c))) continue;
        put_string_char(out_, c);
        ++kept;
    }
    out_ += " ) show\n";
    for (int c = first; c <= last; ++c) {
        const int x = x0_ + 6 * (c - first);
        out_ += '(';
        for (std::size_t k = 0; k < size_; ++k) put_string_char(out_, cell_char(text, c, static_cast<int>(k)));
        out_ += ") ";
        emit(out_, "%d %d %d %d 1.0 1.0 1.0 color_inv\n", x, y, x, y);
    }
    out_ += '\n';
}

void Printer::sequence_row(int row, int y, int first, int last) {
    emit(out_, "%d %d moveto\n", 20, y);
    const std::string& name = row < static_cast<int>(in_.names.size()) ? in_.names[row] : std::string();
    out_ += '(';
    // Short names are padded on the left so that they end beside the alignment. The test also
    // keeps the unsigned subtraction from wrapping when a name is longer than name_width.
    if (static_cast<int>(name.size()) < in_.name_width)
        out_.append(static_cast<std::size_t>(in_.name_width) - name.size(), ' ');
    put_string_text(out_, name);
    out_ += " ) show\n";
    const std::string& text = in_.rows[row];
    for (int c = first; c <= last; ++c) {
        const int x = x0_ + 6 * (c - first);
        out_ += '(';
        put_string_char(out_, cell_char(text, c, 0));
        out_ += ") ";
        // Segment marks win over exceptional residues, and both win over the residue's own colour.
        // A mark whose display is switched off falls through to the next case.
        if (in_.show_segments && cell_value(in_.segment_marks, row, c) >= 1) {
            emit(out_, "%d %d %1.1f %1.1f %1.1f %d %d %1.1f %1.1f %1.1f white_inv\n", x, y, 1.0, 1.0, 1.0, x, y, 0.1,
                 0.1, 0.1);
        } else if (in_.show_exceptional && cell_value(in_.exceptional, row, c) == 1) {
            emit(out_, "%d %d %1.1f %1.1f %1.1f %d %d %1.1f %1.1f %1.1f white_inv\n", x, y, 1.0, 1.0, 1.0, x, y, 0.4,
                 0.4, 0.4);
        } else {
            const PrintColour& colour = colour_of(row, c);
            if (in_.background_colouring)
                emit(out_, "%d %d %d %d %1.1f %1.1f %1.1f color_inv\n", x, y, x, y, static_cast<double>(colour.red),
                     static_cast<double>(colour.green), static_cast<double>(colour.blue));
            else
                emit(out_, "%d %d %1.1f %1.1f %1.1f color_char\n", x, y, static_cast<double>(colour.red),
                     static_cast<double>(colour.green), static_cast<double>(colour.blue));
        }
    }
    if (set_.sequence_numbers) {
        for (int c = first; c <= last; ++c)
            if (is_residue(row, c)) ++residue_number_[row];
        // A row that has shown only gaps so far gets no number. Otherwise the count up to this
        // block's last column is printed in six characters after it.
        if (residue_number_[row] > 0) {
            emit(out_, "%d %d moveto\n", x0_ + 6 * (last - first + 1), y);
            emit(out_, "(%*d) show\n", 6, residue_number_[row]);
        }
    }
    out_ += '\n';
}

void Printer::quality_curve(int qbase, int first, int last) {
    // Columns without a score are left out. If none remain in this block, returning early avoids a
    // `stroke` with no path.
    last = std::min(last, static_cast<int>(in_.column_scores.size()));
    if (last < first) return;
    for (int c = first; c <= last; ++c) {
        const int x = x0_ + 3 + 6 * (c - first);
        const double score = in_.column_scores[c - 1];
        // A score of 100 lies on qbase and 0 lies 30 units below it, as the curve has three lines;
        // 50 gives qbase - 15. The x above is the middle of the 6-unit column.
        const int y = static_cast<int>(qbase - qrows_ * 10 * (1.0 - score / 100.0));
        emit(out_, c == first ? "%d %d moveto\n" : "%d %d lineto\n", x, y);
    }
    out_ += "stroke\n";
}

void Printer::block(int top, int first_row, int last_row, int first, int last) {
    for (int r = 0; r < hrows_; ++r) {
        const std::string& label = r < static_cast<int>(in_.header_labels.size()) ? in_.header_labels[r] : "";
        label_row(top - 10 * r, label, in_.header_rows[r], first, last);
    }
    const int seqtop = top - 10 * hrows_;
    for (int s = first_row; s < last_row; ++s) sequence_row(s, seqtop - 10 * (s - first_row), first, last);
    // The line just below the last sequence. The ruler takes it when there is one, and the curve
    // then starts one line further down.
    const int foot = seqtop - 10 * (last_row - first_row);
    if (frows_ > 0) label_row(foot, in_.footer_label, in_.footer_row, first, last);
    if (set_.quality_curve) quality_curve(foot - 10 * frows_, first, last);
}

bool Printer::run(const std::string& file_name, const std::string& date) {
    // Also keeps size_ from being 0, which the length calculation below divides by.
    size_ = static_cast<std::size_t>(std::clamp(in_.alphabet_size, 1, 6));
    page_ = page_geometry(set_.page_size, set_.orientation);
    n_ = static_cast<int>(in_.rows.size());
    int max_len = 0;
    // Rounds up, so a partly filled last cell counts: 7 characters with size_ 2 make 4 columns.
    for (const std::string& row : in_.rows)
        max_len = std::max(max_len, static_cast<int>((row.size() + size_ - 1) / size_));

    const int from = std::max(set_.from, 1);
    const int to = set_.to < 1 || set_.to > max_len ? max_len : set_.to;
    // True when the range starts past the longest row, and also when there are no rows or all are
    // empty, because `to` is then 0. Later code can rely on n_ and ncols being at least 1.
    if (to < from) {
        error("Bad range - cannot write postscript");
        return false;
    }
    const int ncols = to - from + 1;
    const int block_length = set_.block_length <= 0 || set_.block_length > ncols ? ncols : set_.block_length;

    residue_number_.assign(static_cast<std::size_t>(n_), 0);
    // Counts the residues left of the range, so that the printed numbers are positions in the full
    // sequence and not in the printed part.
    for (int s = 0; s < n_; ++s)
        for (int c = 1; c < from; ++c)
            if (is_residue(s, c)) ++residue_number_[s];

    hdr_ = set_.header ? 7 : 0;
    const int usable_width = page_.width - 40;
    const int top_h = page_.height - 10 * hdr_;
    hrows_ = static_cast<int>(in_.header_rows.size());
    frows_ = set_.ruler ? 1 : 0;
    qrows_ = set_.quality_curve ? 3 : 0;
    // The 2 adds blank lines that separate one block from the next.
    extra_ = hrows_ + frows_ + qrows_ + 2;
    // Width beside the alignment in characters: the name and a space, plus six for the number when
    // sequence numbers are on.
    const int name_chars = in_.name_width + (set_.sequence_numbers ? 7 : 1);
    x0_ = (in_.name_width + 1) * 6 + 20;

    const bool blocks = set_.resize && block_length < ncols;
    // With an A4 portrait page, 80 columns, 10-character names and numbers, this is 524 / ((80 +
    // 17) * 6), about 0.90.
    const float width_scale =
        static_cast<float>(usable_width) / static_cast<float>((static_cast<double>(block_length) + name_chars) * 6.0);
    if (blocks) {
        const int avail = top_h / 10 - extra_ - hdr_;
        const float height_scale = static_cast<float>(avail) / static_cast<float>(n_);
        // The smaller scale is taken so that neither the width nor the height estimate is
        // exceeded. A negative `avail` gives a negative scale, which the check below rejects.
        scale_ = width_scale < height_scale ? width_scale : height_scale;
    } else {
        scale_ = set_.resize ? width_scale : 1.0f;
    }
    // A scale of zero or below (no room for the rows at all) fits nothing.
    if (!(scale_ > 0.0f) || !std::isfinite(scale_)) {
        error("illegal combination of print parameters");
        return false;
    }
    // Chosen so that x = 20 stays at 20 points after scaling: at scale 0.5 the shift is 10, and 10
    // + 20 * 0.5 = 20. ty_ holds the top line at top_h in the same way.
    tx_ = static_cast<int>((1.0f - scale_) * 20.0f);
    if (set_.page_size == PageSize::a4 && set_.orientation == Orientation::landscape) tx_ -= 20;
    ty_ = static_cast<int>(static_cast<float>(top_h) * (1.0f - scale_));
    const float lines = static_cast<float>(page_.height / 10 - hdr_) / scale_;
    // A tiny scale gives a huge line count, and converting a float outside the range of int is
    // undefined, hence the cap.
    const int lines_per_page = static_cast<int>(std::min(lines, 1.0e8f));
    const int seq_lines_per_page = lines_per_page - extra_;

    prolog();
    if (blocks) {
        const int block_height = (n_ + extra_) * 10;
        // For 10 sequences with two header rows, ruler and curve, a block takes 10 + 8 = 18 lines.
        // A page of 81 lines then holds 4 blocks.
        const int blocks_per_page = lines_per_page / (n_ + extra_);
        if (blocks_per_page <= 0) {
            error("illegal combination of print parameters");
            return false;
        }
        // Counts a shorter last block too: columns 1 to 200 in blocks of 80 give 199 / 80 + 1 = 3.
        const int nb = (to - from) / block_length + 1;
        const int pages = (nb + blocks_per_page - 1) / blocks_per_page;
        for (int k = 0; k < nb; ++k) {
            const int page = k / blocks_per_page, m = k % blocks_per_page;
            if (m == 0) page_start(page, pages, file_name, date);
            const int first = from + k * block_length;
            block(top_h - block_height * m, 0, n_, first, std::min(first + block_length - 1, to));
            // The last block closes its page even when the page isn't full; otherwise its showpage
            // and restore would be missing.
            if (m == blocks_per_page - 1 || k == nb - 1) page_end();
        }
        return true;
    }
    // One line per sequence.  With resize on a short range can scale the
    // rows up until not one sequence line fits on a page.
    if (seq_lines_per_page <= 0) {
        error("illegal combination of print parameters");
        return false;
    }
    const int pages = (n_ + seq_lines_per_page - 1) / seq_lines_per_page;
    for (int page = 0; page < pages; ++page) {
        page_start(page, pages, file_name, date);
        const int first_row = page * seq_lines_per_page;
        block(top_h, first_row, std::min(first_row + seq_lines_per_page, n_), from, to);
        page_end();
    }
    return true;
}

// The text ends with a newline, as ctime's does. If the local time can't be had or formatted, the
// date is just that newline.
std::string current_date() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64];
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local) == 0)
        return "\n";
    return text;
}

}  // namespace

// An empty `date` means the current time; passing one makes the output repeatable.
bool postscript_text(const PostscriptInput& input, const PostscriptSettings& settings,
                     const std::vector<PrintColour>& colours, const std::string& file_name, const std::string& date,
                     std::string& out) {
    Printer printer(input, settings, colours, out);
    return printer.run(file_name, date.empty() ? current_date() : date);
}

bool write_postscript(const PostscriptInput& input, const PostscriptSettings& settings, const std::string& file_name,
                      const PrintColourLoader& loader, const std::string& date) {
    std::string text;
    ReplaceResult result = write_file_replacing(file_name, [&](std::FILE* file) {
        std::vector<PrintColour> colours = input.colours;
        // A loader may have changed some colours before giving false, so the table is copied again
        // from the input. An empty loader takes the same path.
        if (!loader || !loader(settings.colour_file, colours)) {
            warning("No PS Colors file: using default colors\n");
            colours = input.colours;
        }
        // Giving false here makes write_file_replacing discard the output instead of committing
        // it.
        if (!postscript_text(input, settings, colours, file_name, date, text)) return false;
        std::fwrite(text.data(), 1, text.size(), file);  // a short write shows in the stream's error flag
        return true;
    });
    switch (result) {
        case ReplaceResult::written: return true;
        case ReplaceResult::not_created: error("Cannot open file %s", file_name.c_str()); return false;
        // No message here, because Printer::run has already reported why it refused.
        case ReplaceResult::refused: return false;
        case ReplaceResult::write_failed:
            error("Cannot write output file [%s]", file_name.c_str());
            return false;
    }
    return false;
}

// Runs `write` on the opened output and commits only if it gives true. The four results let the
// caller tell a file that could not be opened, a refusal by `write` and a failed commit apart.
ReplaceResult write_file_replacing(const std::string& name, const std::function<bool(std::FILE*)>& write) {
    // SafeOutput keeps links, writes devices in place and removes its
    // temporary file on every failure and on interrupting signals.
    SafeOutput out;
    if (!out.open(name)) return ReplaceResult::not_created;
    if (!write(out.get())) {
        out.discard();
        return ReplaceResult::refused;
    }
    return out.commit() ? ReplaceResult::written : ReplaceResult::write_failed;
}

}  // namespace veralin
