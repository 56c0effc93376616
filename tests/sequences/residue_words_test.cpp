// Residue words, the alphabet table and the store's allocation.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "sequences/residue_words.h"
#include "sequences/store.h"

namespace veralin {
namespace {

// Checks how text is cut into residue words of the alphabet's size, how new words enter the
// alphabet table, how words match with wildcards and mixed case, and how a store grows. Most tests
// feed literal lines through add_line_words or read_line_words and turn the result back into text.
// The table is read in its own order, and a word's code is its index there, so an expected list
// fixes both the spelling and the codes.
std::vector<std::string> table_words(const Alphabet& a) {
    std::vector<std::string> out;
    for (const auto& w : a.table) out.push_back(word_text(w, a.size));
    return out;
}

TEST(AlphabetTable, SizeOneIsCaseInsensitiveInFirstAppearanceOrder) {
    Alphabet a;
    a.size = 1;
    // The result is not a count of words: this line enters four words and the next one none, yet
    // both give 1.
    ASSERT_EQ(add_line_words(a, "acgt\n", 0, 1), 1);
    ASSERT_EQ(add_line_words(a, "ACGT TTGA\n", 0, 2), 1);
    EXPECT_EQ(table_words(a), (std::vector<std::string>{"A", "C", "G", "T"}));
}

TEST(AlphabetTable, SizeThreeSkipsBlanksInsideWords) {
    Alphabet a, b;
    a.size = b.size = 3;
    add_line_words(a, "ALA GLY", 0, 1);
    add_line_words(b, "A L A G L Y", 0, 1);
    EXPECT_EQ(table_words(a), (std::vector<std::string>{"Ala", "Gly"}));
    EXPECT_EQ(table_words(b), table_words(a));
}

TEST(AlphabetTable, WordNotFittingTheSizeIsAnError) {
    Alphabet a;
    a.size = 3;
    ScopedCapture cap;
    // The last argument, 7, is the line number that the message repeats.
    EXPECT_EQ(add_line_words(a, "AL1\n", 0, 7), -1);
    EXPECT_EQ(cap.text,
              "ERROR: Wrong format in line number: 7\nSequences are not compatible with alphabet size\n");
}

TEST(AlphabetTable, GapWordsOfMixedGapCharactersAreNotEntered) {
    Alphabet a;
    a.size = 3;
    EXPECT_EQ(add_line_words(a, "--- -.~ ALA", 0, 1), 1);
    EXPECT_EQ(table_words(a), (std::vector<std::string>{"Ala"}));
}

TEST(ReadLineWords, TrailingPartialWordIsDropped) {
    std::vector<ResidueWord> out;
    read_line_words(2, "ACG\n", 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(word_text(out[0], 2), "Ac");
}

TEST(ReadLineWords, DigitWordsSkippedOtherWordsAreGaps) {
    std::vector<ResidueWord> out;
    // The digit leaves nothing behind while the asterisk takes a position as a gap, so four
    // characters give three words.
    read_line_words(1, "a1*c", 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(word_text(out[0], 1), "A");
    EXPECT_EQ(word_text(out[1], 1), "-");
    EXPECT_EQ(word_text(out[2], 1), "C");
}

TEST(Words, MatchWithWildcardAndCase) {
    EXPECT_TRUE(words_match(make_word("A?", 2), make_word("Ac", 2), 2));
    EXPECT_TRUE(words_match(make_word("ac", 2), make_word("AC", 2), 2));
    EXPECT_FALSE(words_match(make_word("ac", 2), make_word("AG", 2), 2));
    for (const char* spelling : {"ALA", "ala", "aLA"})
        EXPECT_EQ(word_text(normalise_word(make_word(spelling, 3), 3), 3), "Ala");
}

TEST(Words, FindWordCodeUsesFirstMatchAndWildcards) {
    Alphabet a;
    a.size = 2;
    add_line_words(a, "Ac Ag Tt", 0, 1);
    // Codes follow the table: Ac is 0, Ag 1 and Tt 2. The pattern A? fits both Ac and Ag, and the
    // lower code, 0, wins.
    EXPECT_EQ(find_word_code(a, make_word("ag", 2)), 1);
    EXPECT_EQ(find_word_code(a, make_word("A?", 2)), 0);
    EXPECT_EQ(find_word_code(a, make_word("?t", 2)), 2);
    EXPECT_EQ(find_word_code(a, make_word("Gg", 2)), UNKNOWN_WORD);
}

TEST(Store, ExtendGivesNewSequencesWeightAndZeroDistances) {
    Alignment s;
    store_create(s, 3);
    s.distance_matrix(1, 2) = 0.5;
    store_extend(s, 4, 2);
    EXPECT_EQ(s.nseqs, 5);
    EXPECT_EQ(s.seq_weights[4], 100);
    EXPECT_EQ(s.seq_weights[5], 100);
    EXPECT_EQ(s.distance_matrix(1, 2), 0.5);
    // Index 0 is read too, although sequences count from 1.
    for (int j = 0; j <= 5; ++j) {
        EXPECT_EQ(s.distance_matrix(4, j), 0.0);
        EXPECT_EQ(s.distance_matrix(j, 5), 0.0);
    }
}

}  // namespace
}  // namespace veralin
