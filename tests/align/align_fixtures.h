// Small fixtures shared by the alignment tests: stores built from texts,
// rows of a store as texts, and single-sequence profiles built by hand.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "align/profile_recursion.h"
#include "sequences/store.h"

namespace veralin::align_test {

inline const char* const AMINO = "ACDEFGHIKLMNPQRSTVWY";

/// A store of one-letter sequences named s1, s2, ...: letters are residues
/// (the alphabet holds `letters` in that order), '-' is GAP_INPUT and '.'
/// GAP_ALIGN.  Every weight is 100, every distance 0.
inline Alignment make_store(const std::vector<std::string>& texts, const std::string& letters = AMINO) {
    Alignment store;
    store.alphabet.size = 1;
    for (char c : letters) store.alphabet.append(make_word(std::string(1, c), 1));
    store.alphabet.fix_gap_codes();
    store_create(store, static_cast<int>(texts.size()));
    for (int s = 1; s <= store.nseqs; ++s) {
        const std::string& t = texts[s - 1];
        store.seq_names[s] = std::to_string(s);
        store.seq_names[s].insert(0, 1, 's');
        store.seq_lengths[s] = static_cast<int>(t.size());
        allocate_residues(store, s, static_cast<int>(t.size()));
        for (std::size_t k = 0; k < t.size(); ++k) {
            ResidueCode code;
            if (t[k] == '-')
                code = store.alphabet.GAP_INPUT;
            else if (t[k] == '.')
                code = store.alphabet.GAP_ALIGN;
            else
                code = static_cast<ResidueCode>(find_word_code(store.alphabet, make_word(std::string(1, t[k]), 1)));
            store.seq_residues[s][k + 1] = code;
        }
    }
    store.store_empty = store.nseqs == 0;
    update_store_sizes(store);
    return store;
}

/// Sequence s as text: residue words, '-' for GAP_INPUT, '.' for GAP_ALIGN,
/// '?' for anything else.
inline std::string row_text(const Alignment& store, int s) {
    std::string out;
    for (int k = 1; k <= store.seq_lengths[s]; ++k) {
        const int c = store.seq_residues[s][k];
        if (store.alphabet.is_residue(c))
            out += word_text(store.alphabet.table[c], store.alphabet.size);
        else if (c == store.alphabet.GAP_INPUT)
            out += '-';
        else if (c == store.alphabet.GAP_ALIGN)
            out += '.';
        else
            out += '?';
    }
    return out;
}

/// The text without gap characters.
inline std::string ungapped(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '-' && c != '.') out += c;
    return out;
}

/// A profile of one sequence over `letters` built as the engine would with
/// the identity matrix at scale 10: profile 1 rows hold 100 at the residue
/// (`first`), profile 2 rows hold 10.  Every row gets opening `open` and
/// extension `ext`, except rows 0 and L which get 0 unless `penalise_ends`.
inline Profile single_profile(const std::string& seq, bool first, int open, int ext, bool penalise_ends = false,
                              const std::string& letters = AMINO) {
    Profile p;
    const int n = static_cast<int>(letters.size());
    const int L = static_cast<int>(seq.size());
    p.reset(L, n + 2);
    for (int c = 0; c < L; ++c) {
        const int code = static_cast<int>(letters.find(seq[c]));
        p.row(c + 1)[code] = first ? 100 : 10;
    }
    for (int r = 0; r <= L; ++r) {
        p.open[r] = open;
        p.ext[r] = ext;
    }
    if (!penalise_ends) p.open[0] = p.ext[0] = p.open[L] = p.ext[L] = 0;
    return p;
}

/// A random family from `seed`: an ancestor of `length` residues, each
/// member with about `substitution` of its residues changed and a few
/// insertions and deletions of 1..`max_indel` residues.
inline std::vector<std::string> random_family(unsigned seed, int members, int length, double substitution,
                                              int indels, int max_indel) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> letter(0, 19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string ancestor;
    for (int k = 0; k < length; ++k) ancestor += AMINO[letter(rng)];
    std::vector<std::string> family;
    for (int m = 0; m < members; ++m) {
        std::string s = ancestor;
        for (char& c : s)
            if (unit(rng) < substitution) c = AMINO[letter(rng)];
        for (int e = 0; e < indels; ++e) {
            const int size = 1 + static_cast<int>(unit(rng) * max_indel) % max_indel;
            const int at = static_cast<int>(unit(rng) * static_cast<double>(s.size()));
            if (unit(rng) < 0.5) {
                std::string insert;
                for (int k = 0; k < size; ++k) insert += AMINO[letter(rng)];
                s.insert(static_cast<std::size_t>(at), insert);
            } else if (static_cast<int>(s.size()) > size + 10) {
                s.erase(static_cast<std::size_t>(std::min(at, static_cast<int>(s.size()) - size)),
                        static_cast<std::size_t>(size));
            }
        }
        family.push_back(s);
    }
    return family;
}

}  // namespace veralin::align_test
