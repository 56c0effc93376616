// Small stores for the pairwise tests: sequences given as text, one letter
// per residue ('-' a gap read from a file, '_' a gap made by an alignment),
// and random protein families grown from a seed.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "sequences/store.h"

namespace veralin::testing {

/// A store of the given sequences over an alphabet of size 1.  The alphabet
/// table holds `letters` first (in that order), then any other letter met.
inline Alignment make_store(const std::vector<std::string>& seqs, const std::string& letters = "") {
    Alignment store;
    store.alphabet.size = 1;
    auto add = [&](char c) {
        ResidueWord w = normalise_word(make_word(std::string(1, c), 1), 1);
        if (find_word_code(store.alphabet, w) == UNKNOWN_WORD) store.alphabet.append(w);
    };
    for (char c : letters) add(c);
    for (const auto& s : seqs)
        for (char c : s)
            if (c != '-' && c != '_') add(c);
    store.alphabet.fix_gap_codes();
    store_create(store, static_cast<int>(seqs.size()));
    for (int i = 1; i <= store.nseqs; ++i) {
        const std::string& s = seqs[i - 1];
        int len = static_cast<int>(s.size());
        allocate_residues(store, i, len);
        for (int p = 1; p <= len; ++p) {
            char c = s[p - 1];
            ResidueCode code = c == '-'   ? store.alphabet.GAP_INPUT
                               : c == '_' ? store.alphabet.GAP_ALIGN
                                          : static_cast<ResidueCode>(find_word_code(
                                                store.alphabet, normalise_word(make_word(std::string(1, c), 1), 1)));
            store.seq_residues[i][p] = code;
        }
        store.seq_lengths[i] = len;
        store.seq_names[i] = "seq" + std::to_string(i);
    }
    update_store_sizes(store);
    return store;
}

inline const std::string AMINO = "ARNDCQEGHILKMFPSTWYV";

/// `count` related protein sequences of about `length` residues: an ancestor
/// with point substitutions and short insertions and deletions per member.
inline std::vector<std::string> random_family(int count, int length, unsigned seed, double change = 0.25) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> aa(0, 19);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string ancestor;
    for (int p = 0; p < length; ++p) ancestor += AMINO[aa(rng)];
    std::vector<std::string> out;
    for (int s = 0; s < count; ++s) {
        std::string seq;
        for (char c : ancestor) {
            double r = u(rng);
            if (r < change * 0.08) continue;                       // deletion
            if (r < change) c = AMINO[aa(rng)];                    // substitution
            seq += c;
            if (u(rng) < change * 0.04) seq += AMINO[aa(rng)];     // insertion
        }
        out.push_back(seq);
    }
    return out;
}

}  // namespace veralin::testing
