// Residue words, residue codes and the alphabet table.
//
// A residue is a word of `size` characters (1..6).  The distinct words of the
// input form the alphabet table, in order of first appearance and in
// normalised spelling; a sequence holds the index of each of its words.  Gap
// codes sit just above the table.
//
// Contents: ResidueWord, the code constants, Alphabet; normalise_word,
// words_match, gap_word, chars_to_words, find_word_code, is_gap_character;
// add_line_words (first reading pass) and read_line_words (second pass).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veralin {

/// Six characters; the first `size` are the word, then a zero character when
/// size is below 6.
using ResidueWord = std::array<char, 6>;

/// Residue code: 0..n-1 words, n GAP_ALIGN, n+1 GAP_INPUT, -1 unknown, -3 END_MARK.
using ResidueCode = std::int16_t;

constexpr ResidueCode UNKNOWN_WORD = -1;  ///< a word not in the table
constexpr ResidueCode END_MARK = -3;      ///< stored after the last position

/// Most distinct words a table may hold: codes n..n+3 must stay 16-bit.
constexpr int MAX_ALPHABET_COUNT = 32000;

/// The process-wide alphabet table with its word size and gap codes.
struct Alphabet {
    int size = 1;                      ///< characters per word, 1..6
    std::vector<ResidueWord> table;    ///< `alphabet_table`: normalised words, first appearance order
    ResidueCode GAP_ALIGN = 0;         ///< a gap made by an alignment (= count)
    ResidueCode GAP_INPUT = 1;         ///< a gap read from a file (= count + 1)

    /// `alphabet_count`: the number of words in the table.
    int count() const { return static_cast<int>(table.size()); }
    /// Empties the table (reading without appending).
    void clear();
    /// Appends a word already known to match no entry; returns its code.
    int append(const ResidueWord& normalised);
    /// Sets GAP_ALIGN and GAP_INPUT from the current count.
    void fix_gap_codes();
    /// True for the codes of residue words (0..n-1).
    bool is_residue(int code) const { return code >= 0 && code < count(); }

    /// Lower-cased key of a word without wildcards -> first matching code.
    std::unordered_map<std::uint64_t, int> index;
    /// Some entry holds a '?' (then lookups must scan).
    bool wildcard_entries = false;
};

/// First character upper case, further upper-case letters lower case.
ResidueWord normalise_word(const ResidueWord& word, int size);
/// True when at every position either has '?' or both agree ignoring case.
bool words_match(const ResidueWord& a, const ResidueWord& b, int size);
/// `size` '-' characters.
ResidueWord gap_word(int size);
/// One word per character of `text`, the character first and zeros after.
int chars_to_words(std::string_view text, std::vector<ResidueWord>& out);
/// The first table entry matching `word`, or UNKNOWN_WORD.
int find_word_code(const Alphabet& alphabet, const ResidueWord& word);
/// '-', '.' and '~'.
inline bool is_gap_character(char c) { return c == '-' || c == '.' || c == '~'; }
/// A word from the first `size` characters of `text` (shorter text: zero-padded).
ResidueWord make_word(std::string_view text, int size);
/// The word's characters as text (up to `size`, stopping at a zero).
std::string word_text(const ResidueWord& word, int size);

/// First reading pass: enters the new letter words of `line` from column
/// `start` into the table.  Returns 1, or -1 after the wrong-format error
/// (naming `line_number`) when a word does not fit the alphabet size, or
/// after an error when the table already holds MAX_ALPHABET_COUNT words.
int add_line_words(Alphabet& alphabet, std::string_view line, std::size_t start, int line_number);

/// Second reading pass: appends the words of `line` from column `start` to
/// `out`: letter words normalised, words starting with a digit skipped, any
/// other word as the gap word.  A word cut short by the line end is dropped.
void read_line_words(int size, std::string_view line, std::size_t start, std::vector<ResidueWord>& out);

/// Codes for words 1..count: GAP_INPUT for a word starting with '-', else
/// find_word_code.  `out` gets index 0 unused, positions 1..count, END_MARK.
void words_to_codes(const Alphabet& alphabet, const std::vector<ResidueWord>& words,
                    std::vector<ResidueCode>& out);

}  // namespace veralin
