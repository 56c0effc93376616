// Residue words and the alphabet table: see residue_words.h.
#include "sequences/residue_words.h"

#include <cctype>

#include "base/messages.h"

namespace veralin {

namespace {

// Turns the characters of sequence lines into fixed-size residue words, and the words into numeric
// codes that are positions in the alphabet table. add_line_words extends the table with the new
// letter words of a line, read_line_words collects a line's words in normalised form, and
// words_to_codes looks them up. The table and its key index grow together through append, which
// leaves the gap codes alone, so fix_gap_codes has to run after the last addition and before
// coding. Comparison ignores case, and '?' matches any character.
inline char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
inline bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline bool line_ended(std::string_view line, std::size_t col) { return col >= line.size() || line[col] == '\n'; }

// A key that identifies a word up to case, or 0 when it has a wildcard (such
// words need the scan, since '?' matches anything).
std::uint64_t word_key(const ResidueWord& w, int size) {
    // The leading 1 keeps a short word's key apart from the 0 that signals a wildcard: with size
    // 1, both 'A' and 'a' give 1 * 256 + 97 = 353.
    std::uint64_t key = 1;
    for (int i = 0; i < size; ++i) {
        if (w[i] == '?') return 0;
        key = (key << 8) | static_cast<unsigned char>(lower(w[i]));
    }
    return key;
}

}  // namespace

void Alphabet::clear() {
    table.clear();
    index.clear();
    wildcard_entries = false;
    fix_gap_codes();
}

// Does not look for an existing match, so callers search first. The new code is the old count,
// which keeps codes equal to table positions.
int Alphabet::append(const ResidueWord& normalised) {
    if (count() >= MAX_ALPHABET_COUNT) fatal("Too many different residue words (more than %d)\n", MAX_ALPHABET_COUNT);
    int code = count();
    table.push_back(normalised);
    std::uint64_t key = word_key(normalised, size);
    if (key)
        index.emplace(key, code);
    else
        wildcard_entries = true;
    return code;
}

// Gap codes sit just past the residue codes: with 20 entries the residues are 0 to 19, GAP_ALIGN
// is 20 and GAP_INPUT is 21. They go stale as soon as the table grows.
void Alphabet::fix_gap_codes() {
    GAP_ALIGN = static_cast<ResidueCode>(count());
    GAP_INPUT = static_cast<ResidueCode>(count() + 1);
}

// With size 3, "aLA" becomes "Ala"; characters that are not letters stay as they are.
ResidueWord normalise_word(const ResidueWord& word, int size) {
    ResidueWord out{};
    for (int i = 0; i < size; ++i) {
        char c = word[i];
        if (i == 0)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (std::isupper(static_cast<unsigned char>(c)))
            c = lower(c);
        out[i] = c;
    }
    return out;
}

bool words_match(const ResidueWord& a, const ResidueWord& b, int size) {
    for (int i = 0; i < size; ++i) {
        if (a[i] == '?' || b[i] == '?') continue;
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

ResidueWord gap_word(int size) {
    ResidueWord w{};
    for (int i = 0; i < size; ++i) w[i] = '-';
    return w;
}

int chars_to_words(std::string_view text, std::vector<ResidueWord>& out) {
    out.clear();
    for (char c : text) {
        ResidueWord w{};
        w[0] = c;
        out.push_back(w);
    }
    return static_cast<int>(text.size());
}

int find_word_code(const Alphabet& alphabet, const ResidueWord& word) {
    // Entries never match each other (a word is added only when no entry
    // matches it), so for a word without wildcards the index gives exactly the
    // first entry the scan would find.
    std::uint64_t key = word_key(word, alphabet.size);
    if (key) {
        auto it = alphabet.index.find(key);
        if (it != alphabet.index.end()) return it->second;
        // Without wildcard entries a miss in the index is final. Otherwise an entry holding '?'
        // may still match, and only the scan can find it.
        if (!alphabet.wildcard_entries) return UNKNOWN_WORD;
    }
    for (int code = 0; code < alphabet.count(); ++code)
        if (words_match(alphabet.table[code], word, alphabet.size)) return code;
    return UNKNOWN_WORD;
}

// Text shorter than size leaves zero bytes at the end, which is where word_text stops.
ResidueWord make_word(std::string_view text, int size) {
    ResidueWord w{};
    for (int i = 0; i < size && i < static_cast<int>(text.size()); ++i) w[i] = text[i];
    return w;
}

std::string word_text(const ResidueWord& word, int size) {
    std::string s;
    for (int i = 0; i < size && word[i]; ++i) s += word[i];
    return s;
}

// Returns 1 on success, also for a line without words, and -1 after a reported error. Words added
// before the error stay in the table.
int add_line_words(Alphabet& alphabet, std::string_view line, std::size_t start, int line_number) {
    const int size = alphabet.size;
    std::size_t col = start;
    while (!line_ended(line, col)) {
        // Skip to the first character of a letter word or a gap word.
        while (!line_ended(line, col) && !is_letter(line[col]) && !is_gap_character(line[col])) ++col;
        if (line_ended(line, col)) return 1;
        ResidueWord w{};
        bool letter_word = is_letter(line[col]);
        w[0] = line[col++];
        int got = 1;
        while (got < size && !line_ended(line, col)) {
            char c = line[col];
            // Blanks may split a word: with size 3, "A la" is read as "Ala".
            if (is_space(c)) {
                ++col;
                continue;
            }
            bool fits = letter_word ? is_letter(c) : is_gap_character(c);
            if (!fits) {
                error("Wrong format in line number: %d\nSequences are not compatible with alphabet size\n",
                      line_number);
                return -1;
            }
            w[got++] = c;
            ++col;
        }
        if (got < size) return 1;  // cut short by the line end: not used
        // Gap words are checked for form but get no table entry, since gaps have codes of their
        // own.
        if (!letter_word) continue;
        if (find_word_code(alphabet, w) == UNKNOWN_WORD) {
            // Checked here so that a full table gives an error with the line number, before append
            // would call fatal.
            if (alphabet.count() >= MAX_ALPHABET_COUNT) {
                error("Too many different residue words in line number: %d (at most %d)\n", line_number,
                      MAX_ALPHABET_COUNT);
                return -1;
            }
            alphabet.append(normalise_word(w, size));
        }
    }
    return 1;
}

// Adds to the end of out without clearing it, so a sequence can be gathered over several lines.
void read_line_words(int size, std::string_view line, std::size_t start, std::vector<ResidueWord>& out) {
    std::size_t col = start;
    while (true) {
        ResidueWord w{};
        int got = 0;
        while (got < size) {
            if (line_ended(line, col)) return;  // partial word dropped
            char c = line[col++];
            if (is_space(c)) continue;
            w[got++] = c;
        }
        // The first character alone decides the kind of word. A digit drops the whole group, so
        // with size 1 "10 AC" yields just A and C; any other non-letter makes a gap word.
        if (is_letter(w[0]))
            out.push_back(normalise_word(w, size));
        else if (std::isdigit(static_cast<unsigned char>(w[0])))
            continue;
        else
            out.push_back(gap_word(size));
    }
}

// Codes are 1-based: three words give five slots, with 0 in slot 0, the codes in 1 to 3 and
// END_MARK in 4.
void words_to_codes(const Alphabet& alphabet, const std::vector<ResidueWord>& words,
                    std::vector<ResidueCode>& out) {
    out.assign(words.size() + 2, 0);
    for (std::size_t p = 0; p < words.size(); ++p) {
        const ResidueWord& w = words[p];
        out[p + 1] = w[0] == '-' ? alphabet.GAP_INPUT : static_cast<ResidueCode>(find_word_code(alphabet, w));
    }
    out[words.size() + 1] = END_MARK;
}

}  // namespace veralin
