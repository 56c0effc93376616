// One case of the colour file fuzzer, shared by the libFuzzer target and the
// replay test in tests/quality/.
//
// The first byte chooses the residue word size (1..3), whether background
// colouring is on and how the rest is split; the second the alignment
// coloured.  The rest is a colour parameter file and a printer colour file:
// split at the first line "@@print" when there is one, otherwise the same
// bytes serve as both.  The colour file is loaded, a small alignment
// coloured, the printer file loaded over the table, and the Colors menu's
// Black and White and Background Coloring applied; every table, rule and
// colour index must stay within its limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "quality/colors.h"
#include "sequences/store.h"

namespace veralin::fuzzing {

/// A store of five sequences over a few words of `size` characters, with
/// gaps and unequal lengths, chosen by `selector`.
inline Alignment color_case_store(int size, unsigned selector) {
    static const char* const pool[] = {"Ala", "Cys", "Gly", "Leu", "Lys", "Asp", "Ser", "Trp",
                                       "W?a", "his", "Pro", "Glu"};
    Alignment store;
    store.alphabet.size = size;
    for (const char* p : pool) {
        const ResidueWord w = normalise_word(make_word(p, size), size);
        if (find_word_code(store.alphabet, w) == UNKNOWN_WORD) store.alphabet.append(w);
    }
    store.alphabet.fix_gap_codes();
    const int n = store.alphabet.count();
    const int nseqs = 5;
    store_create(store, nseqs);
    for (int s = 1; s <= nseqs; ++s) {
        const int length = 6 + static_cast<int>((selector >> s) & 3);
        allocate_residues(store, s, length);
        store.seq_lengths[s] = length;
        store.seq_names[s] = "seq" + std::to_string(s);
        for (int j = 1; j <= length; ++j) {
            const unsigned v = (selector * 7u + static_cast<unsigned>(s * 3 + j * (1 + (selector & 1)))) % (n + 2);
            store.seq_residues[s][j] = static_cast<ResidueCode>(v);  // n and n+1 are the gap codes
        }
    }
    store.store_empty = false;
    update_store_sizes(store);
    return store;
}

/// `loaded`: right after a load, when every rule's colour lies in the table
/// (Black and White keeps the rules but uses none of them).
inline void check_color_state(const ColorState& colors, bool loaded) {
    if (colors.color_count < 1 || colors.color_count > MAX_COLORS) invariant_broken("colour count");
    for (int i = 0; i < colors.color_count; ++i) {
        const RgbEntry& e = colors.rgb_index[i];
        if (e.name.size() > static_cast<std::size_t>(MAX_COLOR_NAME)) invariant_broken("colour name length");
        for (int v : {e.screen_red, e.screen_green, e.screen_blue})
            if (v < 0 || v > 255) invariant_broken("screen colour outside 0..255");
        for (float v : {e.red, e.green, e.blue, e.print_red, e.print_green, e.print_blue})
            if (!(v >= 0.0f && v <= 1.0f)) invariant_broken("colour component outside 0..1");
    }
    if (colors.consensus_rules.size() > static_cast<std::size_t>(MAX_COLOR_RULES)) invariant_broken("consensus rules");
    if (colors.color_rules.size() > static_cast<std::size_t>(MAX_COLOR_RULES)) invariant_broken("colour rules");
    for (const ConsensusRule& r : colors.consensus_rules)
        if (r.words.size() > static_cast<std::size_t>(MAX_RULE_WORDS)) invariant_broken("consensus words");
    for (const ColorRule& r : colors.color_rules) {
        if (r.symbols.size() > static_cast<std::size_t>(MAX_RULE_WORDS)) invariant_broken("rule symbols");
        if (r.kind != 1 && r.kind != 2) invariant_broken("rule kind");
        if (r.kind == 1 && !r.symbols.empty()) invariant_broken("symbols on an unconditional rule");
        if (r.color < 0 || r.color >= (loaded ? colors.color_count : MAX_COLORS)) invariant_broken("rule colour outside the table");
    }
}

inline void check_colouring(const ColorState& colors, const Alignment& store, const PanelRange& panel,
                            bool expect_plain) {
    const std::vector<std::uint8_t> cells = color_residues(colors, store, panel);
    if (cells.size() != panel.cells()) invariant_broken("colour cells");
    for (int r = 0; r < panel.count; ++r)
        for (int c = 1; c <= panel.columns; ++c) {
            const std::uint8_t v = cells[static_cast<std::size_t>(r) * panel.columns + c - 1];
            if (v >= colors.color_count && v != 0) invariant_broken("colour index outside the table");
            if (v != 0 && (expect_plain || !store.alphabet.is_residue(panel_code(store, panel.first + 1 + r, c))))
                invariant_broken("a colour where none belongs");
        }
    if (column_consensus(colors, store, panel).size() != static_cast<std::size_t>(panel.columns))
        invariant_broken("consensus columns");
}

inline void run_color_case(const std::uint8_t* data, std::size_t size, const std::string& dir) {
    if (size < 2) return;
    const unsigned selector = data[0];
    const int word_size = 1 + static_cast<int>(selector % 3);
    const bool background = (selector & 4) == 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string_view color_text = body, print_text = body;
    const std::size_t split = body.find("@@print\n");
    if (split != std::string_view::npos && (split == 0 || body[split - 1] == '\n')) {
        color_text = body.substr(0, split);
        print_text = body.substr(split + 8);
    }
    const std::string color_path = dir + "/case.par";
    const std::string print_path = dir + "/print.par";
    write_case_file(color_path, color_text);
    write_case_file(print_path, print_text);

    SilentScope quiet;
    const Alignment store = color_case_store(word_size, data[1]);
    const PanelRange whole = panel_range(store, 0, store.nseqs);
    const PanelRange part = panel_range(store, 1 + (data[1] & 1), 2);

    ColorState colors;
    set_background_colouring(colors, background);
    load_color_file(colors, color_path, word_size);
    check_color_state(colors, true);
    if (colors.color_count < 2) invariant_broken("a file that loads leaves no colours");
    check_colouring(colors, store, whole, false);
    check_colouring(colors, store, part, false);

    if (!load_print_colors(colors, print_path)) invariant_broken("a readable printer file failed");
    check_color_state(colors, true);
    std::vector<PrintColour> colours = print_colours(colors);
    if (colours.size() != static_cast<std::size_t>(colors.color_count)) invariant_broken("print colour count");
    if (!print_colour_loader(colors)(print_path, colours)) invariant_broken("the printer loader failed");
    for (const PrintColour& c : colours)
        for (float v : {c.red, c.green, c.blue})
            if (!(v >= 0.0f && v <= 1.0f)) invariant_broken("print colour outside 0..1");

    toggle_background_colouring(colors);
    check_color_state(colors, true);
    choose_black_and_white(colors);
    toggle_background_colouring(colors);
    check_color_state(colors, false);
    check_colouring(colors, store, whole, true);
}

}  // namespace veralin::fuzzing
