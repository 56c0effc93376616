// One case of the sequence file fuzzer, shared by the libFuzzer target and
// the replay test that runs every saved crash input as a normal test.
//
// The first byte chooses the alphabet size (1, 3 or 6), a format keyword put
// before the rest so that every reader is reached, how the file is read
// (plain, profile 1 with its mask, or profile 1 then the second half of the
// input as profile 2) and the answer to mask questions.  After a read the
// store must hold together (check_store); then every writer runs over it.
// A broken invariant aborts, which the fuzzer reports as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/params.h"
#include "sequences/readers.h"
#include "sequences/writers.h"

namespace veralin::fuzzing {

/// Swallows every message; questions get a fixed answer.
class QuietSink : public MessageSink {
public:
    char answer = 'y';
    void fatal(std::string_view) override {}
    void error(std::string_view) override {}
    void warning(std::string_view) override {}
    void info(std::string_view) override {}
    void print(std::string_view) override {}
    char question(std::string_view) override { return answer; }
};

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "store invariant broken: %s\n", what);
    std::abort();
}

/// The invariants every successful read leaves in the store.
inline void check_store(const Alignment& s) {
    const int n = s.alphabet.count();
    if (s.alphabet.GAP_ALIGN != n || s.alphabet.GAP_INPUT != n + 1) broken("gap codes");
    if (static_cast<int>(s.seq_lengths.size()) != s.nseqs + 1 || static_cast<int>(s.seq_residues.size()) != s.nseqs + 1 ||
        static_cast<int>(s.seq_names.size()) != s.nseqs + 1 || static_cast<int>(s.output_order.size()) != s.nseqs + 1)
        broken("array sizes");
    if (s.distance_matrix.last() != s.nseqs) broken("distance matrix size");
    int longest = 0, width = 10;
    std::vector<bool> seen(static_cast<std::size_t>(s.nseqs) + 1, false);
    for (int i = 1; i <= s.nseqs; ++i) {
        const int len = s.seq_lengths[i];
        if (len < 1) broken("empty sequence stored");
        if (static_cast<int>(s.seq_residues[i].size()) != len + 2 || s.seq_residues[i][len + 1] != END_MARK)
            broken("end mark");
        for (int p = 1; p <= len; ++p) {
            ResidueCode c = s.seq_residues[i][p];
            if (c != UNKNOWN_WORD && (c < 0 || c > n + 1)) broken("residue code out of range");
        }
        if (s.seq_names[i].size() > 30 || s.seq_titles[i].size() > 60) broken("name or title too long");
        longest = std::max(longest, len);
        width = std::max(width, static_cast<int>(s.seq_names[i].size()));
        int r = s.output_order[i];
        if (r < 1 || r > s.nseqs || seen[r]) broken("output order");
        seen[r] = true;
    }
    if (s.max_seq_length != 2 * longest || s.name_width != width) broken("sizes");
    for (const auto& w : s.alphabet.table)
        for (int c = 0; c < s.alphabet.size; ++c)
            if (!w[c]) broken("short word in table");
    if (s.gap_mask1_kind && s.gap_mask1.empty()) broken("mask 1 kind without mask");
    if (s.gap_mask2_kind && s.gap_mask2.empty()) broken("mask 2 kind without mask");
}

/// Every sequence as words, gaps as '-' words: what must survive an append.
inline std::vector<std::string> rendered(const Alignment& s, int last) {
    std::vector<std::string> out;
    for (int i = 1; i <= last && i <= s.nseqs; ++i) {
        std::string text;
        for (int p = 1; p <= s.seq_lengths[i]; ++p) {
            ResidueCode c = s.seq_residues[i][p];
            text += s.alphabet.is_residue(c) ? word_text(s.alphabet.table[c], s.alphabet.size)
                                             : std::string(static_cast<std::size_t>(s.alphabet.size), '-');
        }
        out.push_back(text);
    }
    return out;
}

inline void write_all_formats(const Alignment& store, std::FILE* sink) {
    if (store.nseqs < 1) return;
    Parameters params;
    params.seqnos = true;
    params.mask_output_mode = 2;
    int ncols = 0;
    for (int i = 1; i <= store.nseqs; ++i) ncols = std::max(ncols, store.seq_lengths[i]);
    write_veralin(sink, store, params, 1, ncols, 1, store.nseqs);
    write_gcg_msf(sink, store, params, 1, ncols, 1, store.nseqs);
    write_phylip(sink, store, params, 1, ncols, 1, store.nseqs);
    write_pir(sink, store, params, 1, ncols, 1, store.nseqs);
    write_gde(sink, store, params, 1, ncols, 1, store.nseqs);
    // A window inside the alignment.
    if (ncols > 2) write_veralin(sink, store, params, 2, ncols - 2, 1, store.nseqs);
}

inline void write_bytes(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) broken("cannot write the case file");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

/// Runs one input; `dir` is a writable directory for the case files.
inline void run_case(const std::uint8_t* data, std::size_t size, const std::string& dir) {
    if (size < 1) return;
    static const int sizes[] = {1, 3, 6};
    static const char* const keywords[] = {"",  "ID   ", ">P1;", ">",         "%",
                                           "#", "VERALIN\n", "PileUp\n", "!!RICH_SEQUENCE\n..\n"};
    const unsigned selector = data[0];
    const int alphabet_size = sizes[selector % 3];
    const char* keyword = keywords[(selector / 3) % 9];
    const int mode = static_cast<int>((selector / 27) % 3);  // 0 plain, 1 profile 1, 2 both profiles
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    QuietSink sink;
    sink.answer = (selector & 0x80) ? 'n' : 'y';
    MessageSink* previous = set_message_sink(&sink);
    ReadOptions options{(selector & 0x40) != 0, 0};

    std::string_view first = rest, second;
    if (mode == 2) {
        first = rest.substr(0, rest.size() / 2);
        second = rest.substr(rest.size() / 2);
    }
    const std::string path1 = dir + "/case1.seq", path2 = dir + "/case2.seq";
    write_bytes(path1, std::string(keyword) + std::string(first));

    Alignment store;
    store.sequence_file_name = path1;
    store.alphabet.size = alphabet_size;
    int result = mode == 0 ? load_sequences(store, false, options) : load_profile(store, 1, options);
    std::FILE* null_file = std::fopen("/dev/null", "w");
    if (result > 0) {
        check_store(store);
        if (null_file) write_all_formats(store, null_file);
        if (mode == 2) {
            const int kept = store.profile1_nseqs;
            const std::vector<std::string> before = rendered(store, kept);
            write_bytes(path2, std::string(keyword) + std::string(second));
            store.sequence_file_name = path2;
            int total = load_profile(store, 2, options);
            // Whatever the outcome, the store holds together and profile 1
            // reads as before (its gap codes moved with the table).
            check_store(store);
            if (total > 0 && null_file) write_all_formats(store, null_file);
            if (rendered(store, kept) != before) broken("profile 1 changed by reading profile 2");
        }
    }
    if (null_file) std::fclose(null_file);
    set_message_sink(previous);
}

}  // namespace veralin::fuzzing
