// Small aligned stores for the phylogenetic tree and bootstrap tests: one
// letter per residue, '-' a gap read from a file, '_' a gap made by an
// alignment; sequences are named A, B, C, ...
#pragma once

#include <random>
#include <string>
#include <vector>

#include "sequences/store.h"

namespace veralin::phylotest {

inline Alignment aligned_store(const std::vector<std::string>& rows) {
    Alignment store;
    store.alphabet.size = 1;
    for (const auto& row : rows) {
        for (char c : row) {
            if (c == '-' || c == '_') continue;
            ResidueWord w = normalise_word(make_word(std::string(1, c), 1), 1);
            if (find_word_code(store.alphabet, w) == UNKNOWN_WORD) store.alphabet.append(w);
        }
    }
    store.alphabet.fix_gap_codes();
    store_create(store, static_cast<int>(rows.size()));
    for (int i = 1; i <= store.nseqs; ++i) {
        const std::string& row = rows[static_cast<std::size_t>(i - 1)];
        const int length = static_cast<int>(row.size());
        allocate_residues(store, i, length);
        for (int p = 1; p <= length; ++p) {
            const char c = row[static_cast<std::size_t>(p - 1)];
            store.seq_residues[i][p] =
                c == '-'   ? store.alphabet.GAP_INPUT
                : c == '_' ? store.alphabet.GAP_ALIGN
                           : static_cast<ResidueCode>(find_word_code(
                                 store.alphabet, normalise_word(make_word(std::string(1, c), 1), 1)));
        }
        store.seq_lengths[i] = length;
        store.seq_names[i] = std::string(1, static_cast<char>('A' + (i - 1) % 26)) +
                             (i > 26 ? std::to_string(i) : std::string());
    }
    update_store_sizes(store);
    store.store_empty = false;
    return store;
}

/// `count` aligned rows of `length` columns: an ancestor of four letters
/// with substitutions and, at rate `gaps`, gap columns per row.  Rows come
/// in related pairs so that trees have well supported groups.
inline std::vector<std::string> aligned_family(int count, int length, unsigned seed, double gaps = 0.05) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::string letters = "ACGT";
    std::string ancestor;
    for (int c = 0; c < length; ++c) ancestor += letters[static_cast<std::size_t>(letter(rng))];
    std::vector<std::string> rows;
    std::string parent;
    for (int s = 0; s < count; ++s) {
        if (s % 2 == 0) {
            parent = ancestor;
            for (char& c : parent)
                if (u(rng) < 0.3) c = letters[static_cast<std::size_t>(letter(rng))];
        }
        std::string row = parent;
        for (char& c : row) {
            const double r = u(rng);
            if (r < gaps) c = '-';
            else if (r < gaps + 0.08) c = letters[static_cast<std::size_t>(letter(rng))];
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace veralin::phylotest
