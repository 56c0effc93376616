// Small fixtures of the editor command tests: stores built from texts,
// display selections, and rows of a store as texts.
#pragma once

#include <string>
#include <vector>

#include "align/align_fixtures.h"
#include "editor/edit_commands.h"

namespace veralin::command_test {

using align_test::make_store;
using align_test::row_text;

constexpr int MULTIPLE = 0;
constexpr int PROFILE1 = 1;
constexpr int PROFILE2 = 2;

/// Display `id` of a store with the 0-based `rows` selected.
inline DisplayRows rows_of(const Alignment& store, int id, const std::vector<int>& rows, int seq_rows = 20) {
    DisplayRows d;
    d.id = id;
    d.seq_rows = seq_rows;
    d.selected_rows.assign(static_cast<std::size_t>(display_store_rows(store, id).count), 0);
    for (int r : rows) d.selected_rows[static_cast<std::size_t>(r)] = 1;
    return d;
}

/// The names of store sequences 1..nseqs.
inline std::vector<std::string> names(const Alignment& store) {
    std::vector<std::string> out;
    for (int s = 1; s <= store.nseqs; ++s) out.push_back(store.seq_names[s]);
    return out;
}

/// Every sequence's text, in store order.
inline std::vector<std::string> texts(const Alignment& store) {
    std::vector<std::string> out;
    for (int s = 1; s <= store.nseqs; ++s) out.push_back(row_text(store, s));
    return out;
}

/// A store split into profile 1 (the first `p1` sequences) and profile 2.
inline Alignment make_profiles(const std::vector<std::string>& texts, int p1) {
    Alignment store = make_store(texts);
    store.profile1_nseqs = p1;
    store.profile1_empty = p1 == 0;
    store.profile2_empty = store.nseqs - p1 <= 0;
    return store;
}

inline DisplayAction act(DisplayAction::Kind kind, int display, int first = 0, int last = -1, bool reset = false) {
    DisplayAction a;
    a.kind = kind;
    a.display = display;
    a.first = first;
    a.last = last;
    a.reset_scroll = reset;
    return a;
}

}  // namespace veralin::command_test
