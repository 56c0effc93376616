// Helpers shared by the sequence file tests: loading text through the real
// readers and showing a stored sequence as text.
#pragma once

#include <string>
#include <vector>

#include "base/messages.h"
#include "sequences/readers.h"
#include "sequences/store.h"
#include "support/test_support.h"

namespace veralin::seqtest {

/// Sequence i as text: each residue word as normalised, each gap code as the
/// gap word, and '?' for any other code (which must never appear).
inline std::string sequence_text(const Alignment& store, int i) {
    std::string out;
    const int size = store.alphabet.size;
    for (int p = 1; p <= store.seq_lengths[i]; ++p) {
        ResidueCode c = store.seq_residues[i][p];
        if (store.alphabet.is_residue(c))
            out += word_text(store.alphabet.table[c], size);
        else if (c == store.alphabet.GAP_ALIGN || c == store.alphabet.GAP_INPUT)
            out += std::string(size, '-');
        else
            out += "?";
    }
    return out;
}

inline std::vector<std::string> all_sequences(const Alignment& store) {
    std::vector<std::string> out;
    for (int i = 1; i <= store.nseqs; ++i) out.push_back(sequence_text(store, i));
    return out;
}

inline std::vector<std::string> all_names(const Alignment& store) {
    std::vector<std::string> out;
    for (int i = 1; i <= store.nseqs; ++i) out.push_back(store.seq_names[i]);
    return out;
}

/// A mask as text, one character per cell.
inline std::string mask_text(const GapMask& mask, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length && i < mask.size(); ++i) out += static_cast<char>(mask[i]);
    return out;
}

/// Writes `text` to a file in `dir` and names it as the store's input.
inline void set_input(Alignment& store, const veralin::testing::TempDir& dir, const std::string& file_name,
                      const std::string& text, int alphabet_size) {
    std::string path = dir.file(file_name);
    veralin::testing::write_file(path, text);
    store.sequence_file_name = path;
    store.alphabet.size = alphabet_size;
}

}  // namespace veralin::seqtest
