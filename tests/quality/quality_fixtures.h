// Small alignments for the colouring and quality tests, written as text.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "sequences/store.h"

namespace veralin::testing {

/// A store of one sequence per row ("seq1", "seq2", ...).  Rows are words
/// separated by spaces, or for `size` 1 one word per character; "-" is a
/// gap (GAP_ALIGN).  A shorter row is a sequence that ends early.  The
/// alphabet holds the words in order of first appearance.
inline Alignment store_of(const std::vector<std::string>& rows, int size = 1) {
    Alignment store;
    store.alphabet.size = size;
    std::vector<std::vector<std::string>> words(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (size == 1) {
            for (char c : rows[r]) words[r].push_back(std::string(1, c));
        } else {
            std::istringstream in(rows[r]);
            for (std::string w; in >> w;) words[r].push_back(w);
        }
        for (const std::string& w : words[r]) {
            if (w[0] == '-') continue;
            const ResidueWord word = normalise_word(make_word(w, size), size);
            if (find_word_code(store.alphabet, word) == UNKNOWN_WORD) store.alphabet.append(word);
        }
    }
    store.alphabet.fix_gap_codes();
    const int nseqs = static_cast<int>(rows.size());
    store_create(store, nseqs);
    for (int s = 1; s <= nseqs; ++s) {
        const std::vector<std::string>& row = words[static_cast<std::size_t>(s - 1)];
        const int length = static_cast<int>(row.size());
        allocate_residues(store, s, length);
        store.seq_lengths[s] = length;
        store.seq_names[s] = "seq" + std::to_string(s);
        for (int j = 1; j <= length; ++j) {
            const std::string& w = row[static_cast<std::size_t>(j - 1)];
            store.seq_residues[s][j] =
                w[0] == '-' ? store.alphabet.GAP_ALIGN
                            : static_cast<ResidueCode>(find_word_code(store.alphabet, make_word(w, size)));
        }
    }
    store.store_empty = nseqs == 0;
    update_store_sizes(store);
    return store;
}

}  // namespace veralin::testing
