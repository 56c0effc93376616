// Cases of the matrix file and penalty file fuzzers, shared by the libFuzzer
// targets and the replay test in tests/scoring/.
//
// Both take a small alphabet from a fixed pool of words: the first byte
// chooses the settings, the second which pool words the alphabet holds, and
// the rest is the file.
//
// Matrix case: alphabet size 1 or 3; read_matrix_file, then
// build_score_matrix at scale 10 or 100, keeping negatives or not, at debug
// level 0..2.  A built matrix must be symmetric, hold 0 between residues
// and gaps and 1 between gaps, stay within what the alignments' 32-bit sums
// allow, and have no negative entry unless negatives were kept.
//
// Penalty case: alphabet size 1..6; check_penalty_file, then
// load_residue_penalties (which must succeed whenever the check passed), then
// the penalties of a small profile that uses the loaded factors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/params.h"
#include "fuzz_support.h"
#include "scoring/gap_penalties.h"
#include "scoring/matrices.h"
#include "sequences/residue_words.h"

namespace veralin::fuzzing {

/// The pool words whose bits are set in `mask`, cut to `size` characters.
inline Alphabet pool_alphabet(int size, unsigned mask) {
    static const char* const pool[] = {"ACGTAC", "Cgtacg", "GGGGGG", "TTTTTT",
                                       "Alanin", "glycin", "A?CDEF", "WxyzWx"};
    Alphabet alphabet;
    alphabet.size = size;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(mask & (1u << i))) continue;
        ResidueWord w = normalise_word(make_word(pool[i], size), size);
        bool known = false;
        for (const ResidueWord& t : alphabet.table) known = known || t == w;
        if (!known) alphabet.append(w);
    }
    if (alphabet.table.empty()) alphabet.append(normalise_word(make_word(pool[0], size), size));
    alphabet.fix_gap_codes();
    return alphabet;
}

inline void run_matrix_case(const std::uint8_t* data, std::size_t size, const std::string& dir) {
    if (size < 2) return;
    const unsigned selector = data[0];
    const int alphabet_size = (selector & 1) ? 3 : 1;
    const bool keep_negatives = (selector & 2) != 0;
    const int scale = (selector & 4) ? 100 : 10;
    const int debug = static_cast<int>((selector >> 3) % 3);
    const Alphabet alphabet = pool_alphabet(alphabet_size, data[1]);
    const std::string path = dir + "/case.mat";
    write_case_file(path, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

    SilentScope quiet;
    std::optional<LoadedMatrix> loaded = read_matrix_file(path, alphabet_size);
    if (!loaded) return;
    if (loaded->kind == LoadedMatrix::Kind::blast) {
        const std::size_t k = loaded->words.size();
        if (alphabet_size != 1 || k == 0 || loaded->values.size() != k * (k + 1) / 2)
            invariant_broken("BLAST matrix shape");
    } else {
        if (loaded->rules.empty()) invariant_broken("rule file without rules");
        for (const MatrixRule& rule : loaded->rules)
            if (rule.width != alphabet_size) invariant_broken("rule width");
    }
    MatrixSlot slot;
    slot.kind = MatrixKind::file;
    slot.name = path;
    slot.matrix = std::make_shared<const LoadedMatrix>(std::move(*loaded));
    ScoreMatrix matrix;
    const ScoreMatrixBuild build = build_score_matrix(slot, alphabet, keep_negatives, scale, matrix, debug);
    if (build.size < 1) return;
    const int n = alphabet.count();
    if (matrix.dim() != n + 3) invariant_broken("matrix dimension");
    const long bound = 2L * 32768L * scale;
    for (int a = 0; a < n + 2; ++a)
        for (int b = 0; b < n + 2; ++b) {
            const int v = matrix(a, b);
            if (v != matrix(b, a)) invariant_broken("matrix not symmetric");
            const bool gap_a = a >= n, gap_b = b >= n;
            if (gap_a && gap_b && v != 1) invariant_broken("gap/gap entry");
            if (gap_a != gap_b && v != 0) invariant_broken("residue/gap entry");
            if (!gap_a && !gap_b) {
                if (v > bound || v < -bound) invariant_broken("score beyond the 32-bit budget");
                if (!keep_negatives && v < 0) invariant_broken("negative score left");
            }
        }
}

inline void run_penalty_case(const std::uint8_t* data, std::size_t size, const std::string& dir) {
    if (size < 2) return;
    const unsigned selector = data[0];
    const int alphabet_size = 1 + static_cast<int>(selector % 6);
    const Alphabet alphabet = pool_alphabet(alphabet_size, data[1]);
    const std::string path = dir + "/case.pen";
    write_case_file(path, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

    SilentScope quiet;
    const bool checked = check_penalty_file(path, alphabet_size);
    std::vector<int> table{7};
    const bool loaded = load_residue_penalties(path, alphabet, table);
    if (checked && !loaded) invariant_broken("a file that passes the check does not load");
    if (!loaded) {
        if (table != std::vector<int>{7}) invariant_broken("a failed load changed the table");
        return;
    }
    if (static_cast<int>(table.size()) != alphabet.count()) invariant_broken("penalty table size");

    // A profile of every residue and both gap codes, with the factors in use.
    const int n = alphabet.count();
    std::vector<std::vector<ResidueCode>> columns(2);
    for (int c = 0; c < n + 2; ++c) {
        columns[0].push_back(static_cast<ResidueCode>(c));
        columns[1].push_back(static_cast<ResidueCode>((c + 1) % (n + 2)));
    }
    const std::vector<ProfileRow> rows{ProfileRow(columns[0]), ProfileRow(columns[1])};
    Parameters params;
    params.user_penalties = true;
    params.chargapfile = path;
    params.debug = (selector / 6) % 3;
    ProfilePenalties out;
    profile_gap_penalties(rows, n + 2, alphabet, nullptr, 100, 20, params, (selector & 0x80) != 0, out);
    if (!params.user_penalties) invariant_broken("a loadable file switched the penalties off");
    if (out.open.size() != static_cast<std::size_t>(n + 4) || out.ext.size() != out.open.size())
        invariant_broken("penalty rows");
}

}  // namespace veralin::fuzzing
