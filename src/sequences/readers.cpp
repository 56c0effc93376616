// Sequence file input: see readers.h.
//
// Contents: the file as lines and the line classes; format detection; the
// counting passes (sequences counted, alphabet table built); the reading
// passes (one Entry per sequence); the two gap penalty mask readers;
// read_sequences, load_sequences, load_profile.
//
// The whole file is read into memory once and cut into lines of any length.
// The interleaved formats (VERALIN, GCG/MSF) are indexed into blocks first,
// so sequence k's lines are found without rescanning the file for every
// sequence.
#include "sequences/readers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "base/messages.h"
#include "base/text_input.h"

namespace veralin {

namespace {

// Applied before the clean-up of a name. Names that differ only after the 30th character become
// equal and are then refused as duplicates by read_sequences.
constexpr std::size_t NAME_LIMIT = 30;
// Used for PIR titles, the one format here whose title line is kept.
constexpr std::size_t TITLE_LIMIT = 60;
constexpr std::size_t GDE_MASK_NAME_LIMIT = 27;

// ---------------------------------------------------------------------------
// The file as lines.

struct LineFile {
    // The views in `lines` point into `text`. Changing `text` after the cut, or copying the struct
    // and dropping the original, would leave them dangling, so the readers take it by const
    // reference.
    std::string text;
    std::vector<std::string_view> lines;  // without "\n" and without a final "\r"

    std::size_t size() const { return lines.size(); }
    std::string_view operator[](std::size_t i) const { return lines[i]; }
};

// Reads the whole file; false when it cannot be opened or read.
bool read_line_file(const std::string& name, LineFile& file) {
    std::FILE* fp = open_input_file(name);
    if (!fp) return false;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, fp)) > 0) file.text.append(buffer, got);
    // Asked before fclose, after which the stream may no longer be used. It separates a read error
    // from the end of the file.
    bool failed = std::ferror(fp) != 0;
    std::fclose(fp);
    if (failed) return false;
    // Must happen before the lines are cut: the mark would hide a leading '>' or "ID" from
    // detect_format, and erasing it later would shift the text under the views.
    if (file.text.starts_with(BYTE_ORDER_MARK)) file.text.erase(0, BYTE_ORDER_MARK.size());
    std::string_view all(file.text);
    std::size_t start = 0;
    while (start < all.size()) {
        // A last line without "\n" is still kept, while a final "\n" adds no empty line:
        // "A\r\n\nB" gives "A", "" and "B".
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        file.lines.push_back(line);
        start = end + 1;
    }
    return true;
}

// The cast matters because isspace is undefined for negative values, which plain char can hold for
// bytes above 127.
inline bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_with_two_dots(std::string_view line) {
    return line.size() >= 2 && line[line.size() - 1] == '.' && line[line.size() - 2] == '.';
}

// The VERALIN no-content test: '#' also counts, and so does any line whose
// first character is '!'.
bool is_veralin_no_content_line(std::string_view line) {
    // Covers the mask lines that start with '!', so interleaved_lines never counts them as
    // sequences.
    if (!line.empty() && line[0] == '!') return true;
    // "  10 * : ." has no content, but one letter anywhere, or a '-', gives the line content.
    for (char c : line)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || is_space(c) || c == '*' || c == ':' || c == '.' ||
              c == '#'))
            return false;
    return true;
}

// An empty line counts too. read_veralin_mask uses this to find the gap between two blocks, where
// marker lines also begin with a blank.
bool begins_with_white_space(std::string_view line) { return line.empty() || is_space(line[0]); }

bool is_gde_header(std::string_view line) { return !line.empty() && (line[0] == '%' || line[0] == '#'); }
bool ends_gde_entry(std::string_view line) { return is_gde_header(line) || (!line.empty() && line[0] == '"'); }

// The whitespace-separated fields of a line.
std::vector<std::string_view> split_fields(std::string_view line) {
    // The fields are views into the line and stay valid as long as the file's text does. Leading
    // and trailing white space gives no empty fields.
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Removes trailing white space and replaces the characters that would break
// output formats.
std::string clean_name(std::string name) {
    // A NUL would cut the name in some outputs (the guide tree) and not in
    // others: it becomes '_' like the other characters that break formats.
    std::replace(name.begin(), name.end(), '\0', '_');
    remove_trailing_space(name);
    replace_name_punctuation(name);
    return name;
}

// From column `from`, skips blanks and takes up to 30 characters, cut at the
// first blank when `cut_at_blank` (and also at `also_cut_at` when given);
// then the clean-up.
std::string take_name(std::string_view line, std::size_t from, bool cut_at_blank, char also_cut_at = 0) {
    // The start is held to the line's length, so a bare "ID" or ">" line gives an empty name
    // instead of an out-of-range substr.
    std::size_t i = std::min(from, line.size());
    while (i < line.size() && is_blank(line[i])) ++i;
    std::string_view rest = line.substr(i, NAME_LIMIT);
    if (cut_at_blank) {
        // `also_cut_at` 0 means no extra cut. "ID   ABC1; SV 1" from column 2 with ';' gives
        // "ABC1".
        std::size_t end = 0;
        while (end < rest.size() && !is_space(rest[end]) && (also_cut_at == 0 || rest[end] != also_cut_at)) ++end;
        rest = rest.substr(0, end);
    }
    return clean_name(std::string(rest));
}

// ---------------------------------------------------------------------------
// Format detection.

SequenceFormat detect_format(const LineFile& file, std::size_t& first_line) {
    std::size_t i = 0;
    while (i < file.size() && is_no_content_line(file[i])) ++i;
    // `first_line` is left alone in this case; callers may use it only with a known format.
    if (i == file.size()) return SequenceFormat::unknown;
    first_line = i;
    // Works on a copy, because the trimming and upper-casing below must not touch the file's text.
    std::string line(file[i]);
    // Drops trailing blanks and control characters; otherwise the MSF test for two dots at the
    // very end would fail.
    while (!line.empty() && !(std::isalnum(static_cast<unsigned char>(line.back())) ||
                              std::ispunct(static_cast<unsigned char>(line.back()))))
        line.pop_back();
    // Seven characters are enough to accept "VERALIN" in any case. Text beyond them is compared as
    // written, so the tail of "!!AA_MULTIPLE_ALIGNMENT" must be in capitals.
    for (std::size_t j = 0; j < 7 && j < line.size(); ++j)
        line[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[j])));
    // The first match decides. A line that starts with "ID" is taken as EMBL even if it also
    // mentions MSF and ends in two dots.
    if (starts_with(line, "ID")) return SequenceFormat::embl;
    if (starts_with(line, "VERALIN")) return SequenceFormat::veralin;
    if (starts_with(line, "PILEUP") || starts_with(line, "!!AA_MULTIPLE_ALIGNMENT") ||
        starts_with(line, "!!NA_MULTIPLE_ALIGNMENT") ||
        (line.find("MSF") != std::string::npos && ends_with_two_dots(line)))
        return SequenceFormat::msf;
    if (starts_with(line, "!!RICH_SEQUENCE")) return SequenceFormat::rsf;
    // In ">P1;NAME" the ';' stands at index 3, which marks PIR. Other '>' lines are Pearson.
    if (!line.empty() && line[0] == '>') return line.size() > 3 && line[3] == ';' ? SequenceFormat::pir
                                                                                 : SequenceFormat::pearson;
    if (!line.empty() && (line[0] == '"' || line[0] == '%' || line[0] == '#')) return SequenceFormat::gde;
    return SequenceFormat::unknown;
}

// ---------------------------------------------------------------------------
// The interleaved formats (VERALIN, GCG/MSF): blocks are runs of content
// lines; sequence k is the k-th line of every block, the first block giving
// the number of sequences.  Result: for each sequence, its lines in block
// order (lines past the first block's count belong to no sequence).

using SequenceLines = std::vector<std::vector<std::size_t>>;

// With a first block of three lines and a second of four, three sequences get two lines each and
// the fourth line is ignored. A sequence in the result has at least one line, since the first
// block adds the list and its line together.
SequenceLines interleaved_lines(const LineFile& file, std::size_t from, bool veralin) {
    SequenceLines lines;
    bool first_block = true, in_block = false;
    std::size_t k = 0;
    for (std::size_t i = from; i < file.size(); ++i) {
        bool empty = veralin ? is_veralin_no_content_line(file[i]) : is_no_content_line(file[i]);
        if (empty) {
            // The first block ends at the first empty line after content; empty lines before it
            // change nothing.
            if (in_block) first_block = false;
            in_block = false;
            continue;
        }
        // Lines are matched to sequences by position alone. The names in later blocks are not
        // compared, so a line left out shifts those after it to the wrong sequence.
        if (!in_block) k = 0;
        in_block = true;
        if (first_block) lines.emplace_back();
        // Drops surplus lines of later blocks, which would otherwise index past the list.
        if (k < lines.size()) lines[k].push_back(i);
        ++k;
    }
    return lines;
}

// GCG/MSF: the first line beginning with "//", or file.size().
std::size_t msf_data_start(const LineFile& file, std::size_t from) {
    // Callers must compare the result with file.size() before going on, since a file without "//"
    // has no data part.
    std::size_t i = from;
    while (i < file.size() && !starts_with(file[i], "//")) ++i;
    return i;
}

// GCG/MSF line: the name token and the column after it.
std::string_view msf_name_token(std::string_view line, std::size_t& rest) {
    std::size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // A column of the full line, not of the token, so callers pass it on with the original line
    // and error columns need no shift.
    rest = i;
    return line.substr(start, i - start);
}

// RSF: the first line that ends with two dots, or file.size().
std::size_t rsf_header_end(const LineFile& file, std::size_t from) {
    std::size_t i = from;
    while (i < file.size() && !ends_with_two_dots(file[i])) ++i;
    return i;
}

// ---------------------------------------------------------------------------
// Counting passes: the number of sequences, and every residue line given to
// the alphabet table builder.  -1 after the builder's error.

class Counter {
public:
    // The alphabet is the caller's and grows while counting. read_sequences hands in a copy, so a
    // failed count costs the store nothing.
    Counter(const LineFile& file, Alphabet& alphabet) : file_(file), alphabet_(alphabet) {}

    // Gives the number of sequences, 0 when none are found or the format is unusable, and -1 when
    // a residue line was refused. EntryReader::read later follows the same line rules with this
    // number as its limit.
    int count(SequenceFormat format, std::size_t first) {
        switch (format) {
            case SequenceFormat::embl: return embl(first);
            case SequenceFormat::pir: return pir(first);
            case SequenceFormat::pearson: return pearson(first);
            case SequenceFormat::gde: return gde(first);
            case SequenceFormat::veralin: return veralin(first);
            case SequenceFormat::msf: return msf(first);
            case SequenceFormat::rsf: return rsf(first);
            case SequenceFormat::unknown: break;
        }
        return 0;
    }

private:
    bool words(std::size_t i, std::string_view text, std::size_t start = 0) {
        // Line indexes start at 0 while the builder is given line numbers from 1. A negative
        // result means failure.
        return add_line_words(alphabet_, text, start, static_cast<int>(i + 1)) >= 0;
    }
    bool words(std::size_t i) { return words(i, file_[i]); }

    int embl(std::size_t first) {
        int count = 0;
        bool in_sequence = false;
        for (std::size_t i = first; i < file_.size(); ++i) {
            std::string_view line = file_[i];
            if (starts_with(line, "ID")) {
                ++count;
                // An entry's annotation follows its "ID" line, so residues are not taken again
                // before the next "SQ".
                in_sequence = false;
            } else if (in_sequence) {
                // Lines ending in two dots are headings rather than residues; the reading pass
                // leaves them out too.
                if (!ends_with_two_dots(line) && !is_no_content_line(line) && !words(i)) return -1;
            } else if (starts_with(line, "SQ")) {
                in_sequence = true;
            }
        }
        return count;
    }

    // Every entry must reach its end marker '*' before the next '>' line (a
    // '*' in the title line does not count).  Only the part of the marker's
    // line before the '*' is residues.
    int pir(std::size_t first) {
        int count = 0;
        std::size_t i = first;
        while (i < file_.size()) {
            std::size_t header = i;
            bool found_end = false;
            for (i = header + 1; i < file_.size(); ++i) {
                std::string_view line = file_[i];
                // Reaching the next '>' without a '*' leaves found_end false, and the file is
                // refused below.
                if (!line.empty() && line[0] == '>') break;
                if (i == header + 1) continue;  // the title
                // Without a '*' the position is npos and substr returns the whole line. With
                // "ACDE*" only "ACDE" reaches the table.
                std::size_t star = line.find('*');
                if (!words(i, line.substr(0, star))) return -1;
                if (star != std::string_view::npos) {
                    found_end = true;
                    ++i;
                    break;
                }
            }
            // One unfinished entry rejects the whole file, even after good ones. The 0 makes the
            // callers add their own message about no sequences.
            if (!found_end) {
                if (count == 0)
                    error("PIR format sequence end marker '*'\nmissing for one or more sequences.");
                else
                    error("PIR format sequence end marker '*' missing for one or more sequences.");
                return 0;
            }
            // Text between the '*' and the next '>' line is skipped below and does not enter the
            // table.
            ++count;
            while (i < file_.size() && !(!file_[i].empty() && file_[i][0] == '>')) ++i;
        }
        return count;
    }

    int pearson(std::size_t first) {
        int count = 0;
        for (std::size_t i = first; i < file_.size(); ++i) {
            // The '>' lines are counted and kept from the table, as the letters of a name would
            // otherwise become residues.
            if (!file_[i].empty() && file_[i][0] == '>')
                ++count;
            else if (count > 0 && !words(i))
                return -1;
        }
        return count;
    }

    // Entries begin with '%' or '#'; '"' lines begin text entries, which are
    // not sequences.
    int gde(std::size_t first) {
        int count = 0;
        bool in_sequence = false;
        for (std::size_t i = first; i < file_.size(); ++i) {
            std::string_view line = file_[i];
            // The header test must come first, because ends_gde_entry is also true for headers and
            // would switch the sequence off.
            if (is_gde_header(line)) {
                ++count;
                in_sequence = true;
            } else if (ends_gde_entry(line)) {
                in_sequence = false;
            } else if (in_sequence && !words(i)) {
                return -1;
            }
        }
        return count;
    }

    int veralin(std::size_t first) {
        // Starts after the heading line, whose letters would otherwise make it the first block
        // with a single sequence.
        SequenceLines lines = interleaved_lines(file_, first + 1, true);
        for (const auto& sequence : lines)
            for (std::size_t i : sequence) {
                // Field 0 is the name and field 1 the residues; further fields, such as a running
                // count, are ignored. A line with one field adds nothing.
                auto fields = split_fields(file_[i]);
                if (fields.size() >= 2 && !words(i, fields[1])) return -1;
            }
        return static_cast<int>(lines.size());
    }

    int msf(std::size_t first) {
        std::size_t start = msf_data_start(file_, first);
        // Without the "//" line the names of the header part could not be told from alignment
        // lines, so the count is 0.
        if (start >= file_.size()) return 0;
        SequenceLines lines = interleaved_lines(file_, start + 1, false);
        for (const auto& sequence : lines)
            for (std::size_t i : sequence) {
                // Residues may contain blanks in this format, so the rest of the line is passed on
                // whole, from the column after the name.
                std::size_t rest;
                msf_name_token(file_[i], rest);
                if (!words(i, file_[i], rest)) return -1;
            }
        return static_cast<int>(lines.size());
    }

    int rsf(std::size_t first) {
        // If no line ends with two dots this is file.size(); the loop then does not run and the
        // count is 0.
        std::size_t header_end = rsf_header_end(file_, first);
        int count = 0;
        bool in_sequence = false;
        for (std::size_t i = header_end + 1; i < file_.size(); ++i) {
            std::string_view line = file_[i];
            // Stands before the test for "sequence", so that the keyword line itself is not read
            // as residues. The line that closes a sequence still goes on to the tests below.
            if (in_sequence) {
                if (line.empty() || line[0] == '}')
                    in_sequence = false;
                else if (!words(i))
                    return -1;
            }
            if (!line.empty() && line[0] == '{') ++count;
            if (first_word_is(line, "sequence")) in_sequence = true;
        }
        return count;
    }

    const LineFile& file_;
    Alphabet& alphabet_;
};

// ---------------------------------------------------------------------------
// Reading passes: one Entry per sequence, in file order.

struct Entry {
    // One sequence between file and store: still as words, because codes are given only after the
    // table has been moved into the store.
    std::string name;
    // Filled for PIR and left empty for the other formats.
    std::string title;
    std::vector<ResidueWord> words;
};

class EntryReader {
public:
    EntryReader(const LineFile& file, int size) : file_(file), size_(size) {}

    // May return fewer than `count` entries, as the per-format readers stop at the end of the
    // file. read_sequences therefore takes the size of the result as the number of sequences.
    std::vector<Entry> read(SequenceFormat format, std::size_t first, int count) {
        std::vector<Entry> entries;
        entries.reserve(static_cast<std::size_t>(count));
        switch (format) {
            case SequenceFormat::embl: embl(first, count, entries); break;
            case SequenceFormat::pir: pir(first, count, entries); break;
            case SequenceFormat::pearson: pearson(first, count, entries); break;
            case SequenceFormat::gde: gde(first, count, entries); break;
            case SequenceFormat::veralin: veralin(first, count, entries); break;
            case SequenceFormat::msf: msf(first, count, entries); break;
            case SequenceFormat::rsf: rsf(first, count, entries); break;
            case SequenceFormat::unknown: break;
        }
        return entries;
    }

private:
    // Includes the bounds and empty-line checks, so the loops below can call it for an index past
    // the end.
    bool at(std::size_t i, char c) const { return i < file_.size() && !file_[i].empty() && file_[i][0] == c; }
    void words(std::string_view text, std::size_t start, Entry& e) const {
        // `size_` is the residue word length of the finished table, so the cut into words here
        // agrees with the counting pass.
        read_line_words(size_, text, start, e.words);
    }

    // The name ends at a blank or, as on current "ID   name; SV 1; ..."
    // lines, at a ';'.  The entry's terminator line "//" is not part of the
    // sequence, and the search for "SQ" stops at the next entry.
    void embl(std::size_t first, int count, std::vector<Entry>& out) {
        std::size_t i = first;
        for (int k = 0; k < count; ++k) {
            while (i < file_.size() && !starts_with(file_[i], "ID")) ++i;
            if (i >= file_.size()) return;
            // Steps past the "ID" line before searching for "SQ"; otherwise that search would stop
            // at the entry's own "ID".
            Entry e;
            e.name = take_name(file_[i], 2, true, ';');
            ++i;
            while (i < file_.size() && !starts_with(file_[i], "SQ") && !starts_with(file_[i], "ID")) ++i;
            // An entry without "SQ" is still pushed, with no words. read_sequences then reports it
            // by number instead of giving it the next entry's residues.
            if (i < file_.size() && starts_with(file_[i], "SQ")) {
                for (++i; i < file_.size() && !starts_with(file_[i], "ID") && !starts_with(file_[i], "//"); ++i)
                    if (!ends_with_two_dots(file_[i])) words(file_[i], 0, e);
            }
            out.push_back(std::move(e));
        }
    }

    void pir(std::size_t first, int count, std::vector<Entry>& out) {
        std::size_t i = first;
        for (int k = 0; k < count; ++k) {
            while (i < file_.size() && !at(i, '>')) ++i;
            if (i >= file_.size()) return;
            Entry e;
            // Column 4 is the one after ">P1;". The name is not cut at blanks, so up to 30
            // characters of the line belong to it.
            e.name = take_name(file_[i], 4, false);
            ++i;
            // The comma joins both steps to the condition: the line is taken as the title and
            // passed over. A '>' here starts the next entry and must stay for it.
            if (i < file_.size() && !at(i, '>')) e.title = std::string(file_[i].substr(0, TITLE_LIMIT)), ++i;
            for (; i < file_.size() && !at(i, '>'); ++i) {
                // The same cut as in Counter::pir, so the words read here are those that were put
                // into the table.
                std::size_t star = file_[i].find('*');
                words(file_[i].substr(0, star), 0, e);
                if (star != std::string_view::npos) {
                    ++i;
                    break;
                }
            }
            out.push_back(std::move(e));
        }
    }

    void pearson(std::size_t first, int count, std::vector<Entry>& out) {
        std::size_t i = first;
        for (int k = 0; k < count; ++k) {
            while (i < file_.size() && !at(i, '>')) ++i;
            if (i >= file_.size()) return;
            Entry e;
            // Blanks after the '>' are skipped and the name ends at the next white space: ">  seq1
            // some text" gives "seq1".
            e.name = take_name(file_[i], 1, true);
            for (++i; i < file_.size() && !at(i, '>'); ++i) words(file_[i], 0, e);
            out.push_back(std::move(e));
        }
    }

    void gde(std::size_t first, int count, std::vector<Entry>& out) {
        std::size_t i = first;
        for (int k = 0; k < count; ++k) {
            while (i < file_.size() && !is_gde_header(file_[i])) ++i;
            if (i >= file_.size()) return;
            Entry e;
            // Takes the characters after the marker as they stand, without stopping at a blank.
            // The substr is valid because is_gde_header is true only for a line with a first
            // character.
            e.name = clean_name(std::string(file_[i].substr(1, NAME_LIMIT)));
            // Leaves i on the line that ended the entry. If that is a header, the next round uses
            // it; if it is a '"' line, its text is skipped by the search above.
            for (++i; i < file_.size() && !ends_gde_entry(file_[i]); ++i) words(file_[i], 0, e);
            out.push_back(std::move(e));
        }
    }

    void veralin(std::size_t first, int count, std::vector<Entry>& out) {
        SequenceLines lines = interleaved_lines(file_, first + 1, true);
        for (std::size_t k = 0; k < lines.size() && k < static_cast<std::size_t>(count); ++k) {
            Entry e;
            // The first block alone gives the name. Index 0 exists, since interleaved_lines stores
            // a line for each sequence it creates.
            auto fields = split_fields(file_[lines[k][0]]);
            if (!fields.empty()) e.name = take_name(fields[0], 0, true);
            for (std::size_t i : lines[k]) {
                // Uses the same second field as Counter::veralin, so both passes see the same
                // residues.
                auto f = split_fields(file_[i]);
                if (f.size() >= 2) words(f[1], 0, e);
            }
            out.push_back(std::move(e));
        }
    }

    void msf(std::size_t first, int count, std::vector<Entry>& out) {
        std::size_t start = msf_data_start(file_, first);
        if (start >= file_.size()) return;
        SequenceLines lines = interleaved_lines(file_, start + 1, false);
        for (std::size_t k = 0; k < lines.size() && k < static_cast<std::size_t>(count); ++k) {
            Entry e;
            std::size_t rest;
            // The token is already free of blanks; take_name is used for the 30-character limit
            // and the clean-up.
            e.name = take_name(msf_name_token(file_[lines[k][0]], rest), 0, true);
            for (std::size_t i : lines[k]) {
                // Called for the column it stores in `rest`; the token is not needed again.
                msf_name_token(file_[i], rest);
                words(file_[i], rest, e);
            }
            out.push_back(std::move(e));
        }
    }

    // The searches for "name" and "sequence" stay inside the entry.
    void rsf(std::size_t first, int count, std::vector<Entry>& out) {
        // The same starting point as the counting pass, so a '{' in the header part is not taken
        // for an entry.
        std::size_t i = rsf_header_end(file_, first) + 1;
        for (int k = 0; k < count; ++k) {
            while (i < file_.size() && !at(i, '{')) ++i;
            if (i >= file_.size()) return;
            Entry e;
            // Stopping at '{' as well keeps an unclosed entry from running into the next one and
            // taking its name or residues.
            for (++i; i < file_.size() && !at(i, '{') && !at(i, '}'); ++i) {
                std::string_view line = file_[i];
                if (first_word_is(line, "name")) {
                    // Starts behind the four letters of "name"; take_name then skips the blanks in
                    // between.
                    e.name = take_name(line, 4, true);
                } else if (first_word_is(line, "sequence")) {
                    // Residues run to an empty line or a '}'. The break after them means that a
                    // "name" line has to come before the "sequence" line to count.
                    for (++i; i < file_.size() && !file_[i].empty() && file_[i][0] != '}'; ++i)
                        words(file_[i], 0, e);
                    break;
                }
            }
            out.push_back(std::move(e));
        }
    }

    const LineFile& file_;
    int size_;
};

// ---------------------------------------------------------------------------
// Gap penalty masks.

bool take_offered_mask(const std::string& name, const ReadOptions& options) {
    // Without a user to ask, the first mask found is taken.
    if (!options.interactive) return true;
    std::string text = "Found gap penalty mask in alignment file: " + name;
    // Any answer other than 'n' accepts the mask.
    return question(text.c_str(), "Use it to set local gap penalties ") != 'n';
}

// Parses mask text into mask positions from `pos`: groups of `size`
// non-blank characters, a digit first giving that digit, anything else '-'.
void parse_veralin_mask_text(std::string_view text, int size, GapMask& mask, std::size_t& pos) {
    // With size 3, "1AA-BB" fills two positions, '1' and '-'; with size 1, "12.4" fills '1', '2',
    // '-' and '4'. `pos` belongs to the caller and runs on from block to block, and text beyond
    // the mask's end is ignored.
    std::size_t i = 0;
    while (pos < mask.size()) {
        char group_first = 0;
        int got = 0;
        while (got < size && i < text.size()) {
            char c = text[i++];
            if (is_space(c)) continue;
            if (got == 0) group_first = c;
            ++got;
        }
        // The leftover characters are dropped, not joined to the next line's text, so a block's
        // mask line should hold whole groups.
        if (got < size) return;  // a group cut short is not used
        mask[pos++] = std::isdigit(static_cast<unsigned char>(group_first)) ? group_first : '-';
    }
}

// "!GM" line: the mask text after the first 4 characters, split into a name
// and the text.
void split_mask_line(std::string_view line, std::string& name, std::string_view& text) {
    // "!GM_abc  1123" gives the name "abc" and the text "1123". The min keeps a bare "!GM" from
    // passing the end of the line; name and text are then empty.
    auto fields = split_fields(line.substr(std::min<std::size_t>(4, line.size())));
    name = fields.empty() ? std::string() : take_name(fields[0], 0, true);
    text = fields.size() >= 2 ? fields[1] : std::string_view();
}

// Looks for a mask among the '!' lines at the top of the first block, then collects its text from
// the following blocks. `found` stays empty when no mask is there or none is accepted.
void read_veralin_mask(const LineFile& file, std::size_t header, int size, std::size_t length,
                       const ReadOptions& options, FoundMask& found) {
    std::size_t i = header + 1;
    while (i < file.size() && is_no_content_line(file[i])) ++i;
    // Counts the masks refused so far. If the second one is taken, this is 1 and later blocks step
    // over one '!' line to reach it.
    int offered = 0;
    std::string name;
    std::string_view text;
    bool taken = false;
    for (; i < file.size() && !file[i].empty() && file[i][0] == '!'; ++i) {
        if (!starts_with(file[i], "!GM")) continue;
        split_mask_line(file[i], name, text);
        if (take_offered_mask(name, options)) {
            taken = true;
            break;
        }
        ++offered;
    }
    if (!taken) return;
    found.kind = 2;
    found.name = name;
    // Positions that the mask text does not reach keep '1', so a short mask still covers the full
    // length.
    found.mask.assign(length, '1');
    std::size_t pos = 0;
    parse_veralin_mask_text(text, size, found.mask, pos);
    // Every later block must carry the same mask line at the same place.
    const std::size_t k = static_cast<std::size_t>(offered);
    // Each round leaves the current block, skips the white-space lines behind it and reads the
    // mask line of the next block. Running out of lines there is the normal end.
    while (true) {
        while (i < file.size() && !begins_with_white_space(file[i])) ++i;
        while (i < file.size() && begins_with_white_space(file[i])) ++i;
        if (i >= file.size()) return;
        for (std::size_t j = 0; j < k; ++j, ++i) {
            if (i >= file.size() || file[i].empty() || file[i][0] != '!') {
                // Moving to the end of the file lets the one test below report this case as well.
                i = file.size();
                break;
            }
        }
        if (i >= file.size() || !starts_with(file[i], "!GM")) {
            error("bad gap penalty mask format");
            // Drops what has been collected, so no half-read mask is used. The sequences stay
            // loaded, as this function has no influence on read_sequences' result.
            found = FoundMask();
            return;
        }
        std::string block_name;
        // The name in later blocks is split off but not compared with the first one.
        split_mask_line(file[i], block_name, text);
        parse_veralin_mask_text(text, size, found.mask, pos);
        ++i;
    }
}

// Scans the whole file for '"' entries whose name begins with GM_ and copies the first accepted
// one. Unlike the Veralin reader it copies the characters unchanged, blanks included and without
// grouping.
void read_gde_mask(const LineFile& file, std::size_t length, const ReadOptions& options, FoundMask& found) {
    for (std::size_t i = 0; i < file.size(); ++i) {
        std::string_view line = file[i];
        if (!starts_with(line, "\"GM_")) continue;
        std::string_view rest = line.substr(4);
        std::size_t end = 0;
        while (end < rest.size() && end < GDE_MASK_NAME_LIMIT && rest[end] != '(') ++end;
        // "GM_abc(12) gives the name \"abc\" and a start at column 12, counted from 0. Without a
        // '(' the mask text starts at column 0."
        std::size_t start_col = 0;
        if (end < rest.size() && rest[end] == '(') {
            long value = 0;
            // The digits are capped at 1000000000, so a long number cannot overflow. Such a start
            // lies beyond normal lines, which then add nothing.
            for (std::size_t j = end + 1; j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j])); ++j)
                value = std::min(value * 10 + (rest[j] - '0'), 1000000000L);
            start_col = static_cast<std::size_t>(value);
        }
        std::string name = clean_name(std::string(rest.substr(0, end)));
        // A refused mask is passed over and the search goes on with the next one.
        if (!take_offered_mask(name, options)) continue;
        found.kind = 2;
        found.name = name;
        found.mask.assign(length, '1');
        std::size_t pos = 0;
        // The start column applies to each line again, not just to the first. Copying stops at the
        // next entry or when the mask is full, and a short text leaves the rest at '1'.
        for (++i; i < file.size() && !ends_gde_entry(file[i]) && pos < length; ++i)
            for (std::size_t c = start_col; c < file[i].size() && pos < length; ++c) found.mask[pos++] = file[i][c];
        return;
    }
}

// ---------------------------------------------------------------------------
// Store updates.

// Gap codes of sequences and masks kept across an append move up with the
// table.  Mask cells of inserted columns hold mask_gap_cell(gap code), which
// no mask character can equal.
void move_gap_codes(Alignment& store, int last_kept, int old_count, int new_count) {
    // The gap codes are the two after the last word. When a table grows from 4 to 6 words they
    // move from 4 and 5 to 6 and 7, while the residue codes 0 to 3 stay. Without this step old
    // gaps would read as new residues.
    const int delta = new_count - old_count;
    if (delta == 0) return;
    // Sequences are numbered from 1; those after `last_kept` belong to the new file and are coded
    // with the new table.
    for (int i = 1; i <= last_kept && i < static_cast<int>(store.seq_residues.size()); ++i)
        for (ResidueCode& code : store.seq_residues[i])
            if (code >= old_count) code = static_cast<ResidueCode>(code + delta);
    // Both old values are computed before a cell changes and are tested together, so a cell moves
    // once at most. With a growth of 1, two separate passes could move the first gap cell twice.
    const ResidueCode old_align = mask_gap_cell(static_cast<ResidueCode>(old_count));
    const ResidueCode old_input = mask_gap_cell(static_cast<ResidueCode>(old_count + 1));
    for (GapMask* mask : {&store.gap_mask1, &store.gap_mask2})
        for (ResidueCode& cell : *mask)
            if (cell == old_align || cell == old_input) cell = static_cast<ResidueCode>(cell + delta);
}

// First duplicate by the order of its first appearance: the name reported.
const std::string* duplicate_name(const Alignment& store) {
    // The keys are views of the names in the store, which do not change in here. Counting first
    // and searching second makes A, B, B, A report A.
    std::unordered_map<std::string_view, int> seen;
    for (int i = 1; i <= store.nseqs; ++i) ++seen[store.seq_names[i]];
    for (int i = 1; i <= store.nseqs; ++i)
        if (seen[store.seq_names[i]] > 1) return &store.seq_names[i];
    return nullptr;
}

// Text, name and kind go together: a kind of 0 stands for no mask, and take_over_mask tests for
// just that.
void clear_mask(GapMask& mask, std::string& name, int& kind) {
    mask.clear();
    name.clear();
    kind = 0;
}

void take_over_mask(FoundMask& found, GapMask& mask, std::string& name, int& kind, int shown_length,
                    const ReadOptions& options) {
    // The old mask goes first, so a profile whose file offers no mask does not keep the one of its
    // predecessor.
    clear_mask(mask, name, kind);
    if (found.kind == 0) return;
    mask = std::move(found.mask);
    name = std::move(found.name);
    kind = found.kind;
    // Prints the mask as text, cut to the length the caller passes, which is that of the profile's
    // first sequence.
    if (options.debug > 0) {
        std::string text;
        for (int c = 0; c < shown_length && c < static_cast<int>(mask.size()); ++c)
            text += static_cast<char>(mask[c]);
        print("%s\n", text.c_str());
    }
}

// Lists from `from` to the end, so after profile 2 only the newly read sequences are shown.
void report_sequences(const Alignment& store, int from) {
    for (int i = from; i <= store.nseqs; ++i)
        info("Sequence %d: %-*s   %6.d", i, store.name_width, store.seq_names[i].c_str(), store.seq_lengths[i]);
}

}  // namespace

const char* format_name(SequenceFormat format) {
    switch (format) {
        case SequenceFormat::embl: return "EMBL/Swiss-Prot";
        case SequenceFormat::pir: return "PIR";
        case SequenceFormat::pearson: return "Pearson";
        case SequenceFormat::gde: return "GDE";
        case SequenceFormat::veralin: return "Veralin";
        case SequenceFormat::msf: return "Pileup/MSF";
        case SequenceFormat::rsf: return "RSF";
        case SequenceFormat::unknown: break;
    }
    return "unknown";
}

int read_sequences(Alignment& store, int first, bool append, int profile_no, const ReadOptions& options,
                   FoundMask* mask) {
    // Cleared before the first return, so after a failure the caller finds kind 0 and no leftover
    // mask.
    if (mask) *mask = FoundMask();
    // Sequence numbers start at 1, and an append may begin no later than just after the last one,
    // which rules out holes. Without append the argument is ignored.
    first = append ? std::clamp(first, 1, store.nseqs + 1) : 1;

    LineFile file;
    if (!read_line_file(store.sequence_file_name, file)) {
        error("Could not open sequence file %s", store.sequence_file_name.c_str());
        return -1;
    }

    // Count and build the table into a copy, so that a file that fails here
    // leaves the store and its table as they were.
    std::size_t header = 0;
    SequenceFormat format = detect_format(file, header);
    Alphabet alphabet = store.alphabet;
    // When appending, the table keeps its words, so that the codes in the kept sequences stay
    // valid and new words only come after them.
    if (!append) alphabet.clear();
    // Remembered now because the store's table is replaced before the end; move_gap_codes needs
    // the old size to recognise old gap codes.
    const int old_count = store.alphabet.count();
    int count = Counter(file, alphabet).count(format, header);
    // Passes on 0 for no sequences and -1 for an error already reported; the loaders add their
    // message only for 0.
    if (count <= 0) return count;
    if (alphabet.count() == 0) return 0;

    info("Sequence format is %s", format_name(format));
    // The gap codes follow the last word, so they can be fixed only when the counting pass has
    // seen the whole file.
    alphabet.fix_gap_codes();

    std::vector<Entry> entries = EntryReader(file, alphabet.size).read(format, header, count);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // An empty sequence is refused while the store is still untouched. The number in the
        // message is the place in the file, not in the store.
        if (entries[k].words.empty()) {
            error("Sequence %d (%s) has no residues\n", static_cast<int>(k) + 1, entries[k].name.c_str());
            return -1;
        }
    }
    count = static_cast<int>(entries.size());
    if (count == 0) return 0;

    if (append) {
        // Removes what stood from `first` on, so loading a second profile again replaces the
        // earlier one.
        store_truncate(store, first - 1);
        // Must run before the next line, as the local table may no longer be read once it has been
        // moved from.
        move_gap_codes(store, first - 1, old_count, alphabet.count());
        store.alphabet = std::move(alphabet);
        store_extend(store, first, count);
    } else {
        store.alphabet = std::move(alphabet);
        store.name_width = 0;
        // The old sequences are released under the old count before room for the new ones is made.
        store_destroy(store, store.nseqs);
        store_create(store, count);
    }
    for (int k = 0; k < count; ++k) {
        // Entries count from 0 and the store from 1: with first = 4, entry 0 becomes sequence 4.
        int i = first + k;
        Entry& e = entries[static_cast<std::size_t>(k)];
        store.output_order[i] = i;
        store.seq_lengths[i] = static_cast<int>(e.words.size());
        store.seq_names[i] = std::move(e.name);
        store.seq_titles[i] = std::move(e.title);
        // Needs the new table in the store, as the codes are looked up there; hence the table is
        // moved in before this loop.
        words_to_codes(store.alphabet, e.words, store.seq_residues[i]);
        e.words = {};
    }
    // Set before the size update and the duplicate search, both of which concern the new sequences
    // too.
    store.nseqs = first + count - 1;
    update_store_sizes(store);

    // Covers the whole store, so appended names are compared with the kept ones as well. The store
    // is already filled at this point, so a caller must go by the -1, not by the store's contents.
    if (const std::string* name = duplicate_name(store)) {
        error("Multiple sequences found with same name, %s (first %d chars are significant)", name->c_str(),
              static_cast<int>(NAME_LIMIT));
        return -1;
    }

    // Masks are read for profiles only, and after the size update, because a mask is made as long
    // as the longest sequence in the store.
    if ((profile_no == 1 || profile_no == 2) && mask) {
        std::size_t length = static_cast<std::size_t>(store.max_seq_length);
        if (format == SequenceFormat::veralin)
            read_veralin_mask(file, header, store.alphabet.size, length, options, *mask);
        else if (format == SequenceFormat::gde)
            read_gde_mask(file, length, options, *mask);
    }
    return count;
}

int load_sequences(Alignment& store, bool append, const ReadOptions& options) {
    // Appended sequences go behind the last one, so nothing is replaced.
    int first = append ? store.nseqs + 1 : 1;
    int count = read_sequences(store, first, append, 0, options, nullptr);
    if (count == 0) {
        error("No sequences in file!  Bad format?");
        return 0;
    }
    if (count < 0) return -1;
    // Masks belong to profiles, so a plain load drops them, but only after the file has been read
    // successfully.
    clear_mask(store.gap_mask1, store.gap_mask1_name, store.gap_mask1_kind);
    clear_mask(store.gap_mask2, store.gap_mask2_name, store.gap_mask2_kind);
    store.store_empty = false;
    return count;
}

// Returns the number of sequences in the store, which for profile 2 includes those of profile 1. 0
// or -1 means failure, and the flags are then left unchanged.
int load_profile(Alignment& store, int profile_no, const ReadOptions& options) {
    FoundMask found;
    if (profile_no == 1) {
        int count = read_sequences(store, 1, false, 1, options, &found);
        if (count == 0) {
            error("No sequences in file!  Bad format?");
            return 0;
        }
        if (count < 0) return -1;
        // Profile 2 went with the store it belonged to.
        clear_mask(store.gap_mask2, store.gap_mask2_name, store.gap_mask2_kind);
        take_over_mask(found, store.gap_mask1, store.gap_mask1_name, store.gap_mask1_kind, store.seq_lengths[1],
                       options);
        // Marks where profile 1 ends; the second profile is later placed directly behind this
        // number.
        store.profile1_nseqs = store.nseqs = count;
        info("No. of seqs=%d", count);
        store.profile1_empty = false;
        // The read replaced the whole store, so a second profile loaded earlier is gone and has to
        // be read again.
        store.profile2_empty = true;
        report_sequences(store, 1);
        return store.nseqs;
    }
    // Profile 2 is placed and coded relative to profile 1, so it cannot come first.
    if (store.profile1_empty) {
        error("You must read in profile number 1 first");
        return 0;
    }
    // Counts from the end of profile 1, not of the store, so an earlier profile 2 is overwritten
    // instead of extended.
    int first = store.profile1_nseqs + 1;
    int count = read_sequences(store, first, true, 2, options, &found);
    if (count == 0) {
        error("No sequences in file!  Bad format?");
        return 0;
    }
    if (count < 0) return -1;
    // Just the second mask is replaced; that of profile 1 stays, with its gap cells moved by
    // read_sequences if the table grew.
    take_over_mask(found, store.gap_mask2, store.gap_mask2_name, store.gap_mask2_kind, store.seq_lengths[first],
                   options);
    info("No. of seqs in profile=%d", count);
    store.nseqs = store.profile1_nseqs + count;
    info("Total no. of seqs     =%d", store.nseqs);
    store.profile2_empty = false;
    // Set here and not in the branch for profile 1, so loading the first profile alone leaves
    // `store_empty` as it was.
    store.store_empty = false;
    report_sequences(store, first);
    return store.nseqs;
}

}  // namespace veralin
