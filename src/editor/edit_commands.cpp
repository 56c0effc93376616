// Edit menu commands: see edit_commands.h.
#include "editor/edit_commands.h"

#include <algorithm>
#include <utility>

#include "base/messages.h"

namespace veralin {

namespace {

using Kind = DisplayAction::Kind;

// Refresh of display `id` for store sequences first+1..first+count.
DisplayAction refresh(int id, int first, int count, bool reset) {
    // Turns a start and a count into inclusive bounds. A count of 0 gives last = first - 1, such
    // as 8..7, which rebuild_display shows as no rows.
    return display_action(Kind::refresh, id, first, first + count - 1, reset);
}

// The rows of `rows` (a display of `count` rows) that are selected.
std::vector<int> selected(const DisplayRows& rows, int count) {
    // Rows come out in ascending order; cut and paste rely on it when they take front() as the
    // uppermost and back() as the lowest selected row.
    std::vector<int> out;
    // The smaller of the two sizes keeps the loop inside the selection flags and inside the
    // store's rows when they differ.
    const int n = std::min<int>(count, static_cast<int>(rows.selected_rows.size()));
    for (int r = 0; r < n; ++r)
        if (rows.selected_rows[r]) out.push_back(r);
    return out;
}

// Moves the texts and residues out, so store entry s is hollow afterwards and must be overwritten
// or dropped by the caller.
CutEntry take_sequence(Alignment& store, int s) {
    CutEntry e;
    e.name = std::move(store.seq_names[s]);
    e.title = std::move(store.seq_titles[s]);
    e.length = store.seq_lengths[s];
    e.residues = std::move(store.seq_residues[s]);
    // Residues sit at 1..length with the end mark at length + 1, so a length of 4 needs 6 slots,
    // 0..5. The resize makes room for the mark and cuts off anything behind it.
    e.residues.resize(static_cast<std::size_t>(e.length) + 2, 0);
    e.residues[e.length + 1] = END_MARK;
    e.weight = store.seq_weights[s];
    return e;
}

// Overwrites entry s, which must exist already; paste makes room with ensure_store_entries first.
void put_sequence(Alignment& store, int s, CutEntry&& e) {
    store.seq_names[s] = std::move(e.name);
    store.seq_titles[s] = std::move(e.title);
    store.seq_lengths[s] = e.length;
    store.seq_residues[s] = std::move(e.residues);
    store.seq_weights[s] = e.weight;
}

// Entry `to` is lost and entry `from` is left hollow, so callers must move in an order where `to`
// has already been emptied: cut works from the front, paste from the back.
void move_sequence(Alignment& store, int from, int to) {
    store.seq_names[to] = std::move(store.seq_names[from]);
    store.seq_titles[to] = std::move(store.seq_titles[from]);
    store.seq_lengths[to] = store.seq_lengths[from];
    store.seq_residues[to] = std::move(store.seq_residues[from]);
    store.seq_weights[to] = store.seq_weights[from];
}

bool is_gap(const Alphabet& alphabet, ResidueCode c) {
    return c == alphabet.GAP_ALIGN || c == alphabet.GAP_INPUT;
}

}  // namespace

// Profile 1 is the first profile1_nseqs sequences of the store and profile 2 the rest: with 8
// sequences and a boundary of 5, display 2 gets {5, 3}. Row r of a display is store sequence first
// + r + 1. The clamps keep counts from going negative.
StoreRows display_store_rows(const Alignment& store, int id) {
    const int nseqs = std::max(store.nseqs, 0);
    const int p1 = std::clamp(store.profile1_nseqs, 0, nseqs);
    switch (id) {
        case 1: return {0, p1};
        case 2: return {p1, nseqs - p1};
        default: return {0, nseqs};
    }
}

// Only grows the arrays, so existing entries survive. The extra entry is there because sequences
// are numbered from 1. New sequences start with weight 100.
void ensure_store_entries(Alignment& store, int count) {
    const std::size_t n = static_cast<std::size_t>(count) + 1;
    if (store.seq_names.size() < n) store.seq_names.resize(n);
    if (store.seq_titles.size() < n) store.seq_titles.resize(n);
    if (store.seq_lengths.size() < n) store.seq_lengths.resize(n, 0);
    if (store.seq_residues.size() < n) store.seq_residues.resize(n);
    if (store.seq_weights.size() < n) store.seq_weights.resize(n, 100);
    if (store.output_order.size() < n) store.output_order.resize(n, 0);
    store.distance_matrix.grow(count);
}

// Sets the exact size after cut and paste have put the entries in place. Growing through
// ensure_store_entries comes first because a plain resize would give new entries weight 0 instead
// of 100.
void set_store_count(Alignment& store, int count) {
    count = std::max(count, 0);
    ensure_store_entries(store, count);
    const std::size_t n = static_cast<std::size_t>(count) + 1;
    store.seq_names.resize(n);
    store.seq_titles.resize(n);
    store.seq_lengths.resize(n);
    store.seq_residues.resize(n);
    store.seq_weights.resize(n);
    store.output_order.resize(n);
    // The output order returns to store order, since the old one could name sequences that have
    // moved or gone.
    for (int i = 0; i <= count; ++i) store.output_order[i] = i;
    store.distance_matrix.resize(count);
    store.nseqs = count;
    update_store_sizes(store);
}

// All checks and questions come before the first change, so an early return leaves both the store
// and the cut buffer as they were.
EditResult cut_sequences(Alignment& store, CutBuffer& cut, const DisplayRows& current) {
    EditResult result;
    if (store.nseqs <= 0) {
        notice("No file loaded.");
        return result;
    }
    const StoreRows shown = display_store_rows(store, current.id);
    const std::vector<int> rows = selected(current, shown.count);
    if (rows.empty()) {
        notice("Select sequences to be cut by clicking on the names.");
        return result;
    }
    const int first_selected = rows.front();
    // Asked only when the buffer holds something, because the clear below discards it.
    if (cut.cut_count() > 0 &&
        question("The previously cut sequences will be lost", "Do you want to continue") == 'n')
        return result;

    cut.clear();
    cut.capacity = shown.count;
    // Pushed from the bottom row up, so the uppermost cut sequence is on top.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) cut.entries.push_back(take_sequence(store, shown.first + *r + 1));
    // Every later sequence of the store moves up over the gaps left.
    std::vector<std::uint8_t> gone(static_cast<std::size_t>(store.nseqs) + 1, 0);
    for (int r : rows) gone[shown.first + r + 1] = 1;
    int to = shown.first + 1;
    // `to` trails `s`, so a target has always been cut or moved out before it is written. Cutting
    // 2 and 3 of 5 moves 4 to 2 and 5 to 3. The loop runs to the end of the store, so a cut in
    // profile 1 shifts profile 2 as well.
    for (int s = shown.first + 1; s <= store.nseqs; ++s) {
        if (gone[s]) continue;
        if (s != to) move_sequence(store, s, to);
        ++to;
    }
    const int n = cut.cut_count();
    // Drops the n hollow entries that the moves left at the end.
    set_store_count(store, store.nseqs - n);
    if (store.nseqs < 1) store.store_empty = true;

    const int left = shown.count - n;
    switch (current.id) {
        case 1:
            // The boundary moves up with the cut. Profile 2 keeps its sequences but they now have
            // lower store numbers, so its display is refreshed too.
            store.profile1_nseqs -= n;
            if (store.profile1_nseqs <= 0) store.profile1_empty = true;
            // The scroll position is reset only when the remaining rows all fit the panel, as when
            // 18 rows are left for 20 visible ones.
            result.actions.push_back(refresh(1, 0, store.profile1_nseqs, store.profile1_nseqs <= current.seq_rows));
            if (!store.profile2_empty)
                result.actions.push_back(refresh(2, store.profile1_nseqs, store.nseqs - store.profile1_nseqs, false));
            break;
        case 2:
            if (store.nseqs - store.profile1_nseqs < 1) store.profile2_empty = true;
            result.actions.push_back(refresh(2, store.profile1_nseqs, left, left <= current.seq_rows));
            break;
        default:
            result.actions.push_back(refresh(0, 0, store.nseqs, store.nseqs <= current.seq_rows));
            break;
    }
    // The selection marks the sequence that now follows the cut position.
    if (left > 0) {
        // This is a display row, counted after the cut. Cutting rows 3 and 4 of 8 marks row 3;
        // cutting the last row, 7, marks row 6, the new last one.
        const int row = std::min(first_selected, left - 1);
        result.actions.push_back(display_action(Kind::select_rows, current.id, row, row));
    }
    result.actions.push_back(display_action(Kind::set_modified, current.id));
    info("Cut %d sequences.", n);
    result.done = true;
    return result;
}

// Inserts the buffer after the lowest selected row of the current display, or at the start of an
// empty display, where no selection is needed. The buffer is emptied, so a second paste needs a
// new cut.
EditResult paste_sequences(Alignment& store, CutBuffer& cut, const DisplayRows& current) {
    EditResult result;
    const int n = cut.cut_count();
    if (n == 0) {
        notice("No sequences available for pasting.\n Cut selected sequences first.");
        return result;
    }
    const StoreRows shown = display_store_rows(store, current.id);
    int p = -1;  // the row the block goes after; -1: the start of the display
    if (shown.count > 0) {
        const std::vector<int> rows = selected(current, shown.count);
        if (rows.empty()) {
            notice("Select a sequence by clicking on the name.\n Cut sequences will be pasted after this one.");
            return result;
        }
        p = rows.back();
    }
    // With profile 2 starting after 5 sequences and its row 1 selected, p becomes 6 and the block
    // starts at store sequence 8, just behind sequence 7, the selected one.
    p += shown.first;  // store numbering: the block starts at store sequence p + 2

    // Every later sequence of the store moves n places down (profile 2 too
    // when pasting into profile 1, so none is written over).
    const int old_nseqs = store.nseqs;
    // Room for the moved entries must exist before the loop; nseqs itself changes only in
    // set_store_count.
    ensure_store_entries(store, old_nseqs + n);
    // Goes from the end down so no entry is overwritten before it has moved. Inserting 2 at
    // position 3 of 5 moves 5 to 7, 4 to 6 and 3 to 5.
    for (int j = old_nseqs; j >= p + 2; --j) move_sequence(store, j, j + n);
    for (int k = 0; k < n; ++k) {
        // The cut pushed the bottom row first, so taking entries from the back restores their
        // former order.
        put_sequence(store, p + 2 + k, std::move(cut.entries.back()));
        cut.entries.pop_back();
    }
    cut.clear();
    set_store_count(store, old_nseqs + n);
    if (store.nseqs > 0) store.store_empty = false;

    switch (current.id) {
        case 1:
            // shown.count dates from before the paste, so adding n gives the new boundary between
            // the profiles.
            store.profile1_nseqs = shown.count + n;
            if (store.profile1_nseqs > 0) store.profile1_empty = false;
            result.actions.push_back(refresh(1, 0, store.profile1_nseqs, false));
            if (!store.profile2_empty)
                result.actions.push_back(refresh(2, store.profile1_nseqs, store.nseqs - store.profile1_nseqs, false));
            break;
        case 2:
            // The boundary stays put here, so the added sequences all count as profile 2.
            if (store.nseqs > store.profile1_nseqs) store.profile2_empty = false;
            result.actions.push_back(refresh(2, store.profile1_nseqs, store.nseqs - store.profile1_nseqs, false));
            break;
        default:
            result.actions.push_back(refresh(0, 0, store.nseqs, false));
            break;
    }
    result.actions.push_back(display_action(Kind::set_modified, current.id));
    info("Pasted %d sequences.", n);
    result.done = true;
    return result;
}

// An empty display yields no actions, so the current display does not change, yet the command
// still counts as done.
EditResult select_display_rows(const Alignment& store, int id) {
    EditResult result;
    if (display_store_rows(store, id).count > 0) {
        result.actions.push_back(display_action(Kind::select_all, id));
        result.actions.push_back(display_action(Kind::make_current, id));
    }
    result.done = true;
    return result;
}

namespace {

// `kind` for the multiple display, or in profile mode for profile 2 and then
// profile 1.
EditResult clear_in_mode(Kind kind, bool profile_mode) {
    EditResult result;
    if (profile_mode) {
        result.actions.push_back(display_action(kind, 2));
        result.actions.push_back(display_action(kind, 1));
    } else {
        result.actions.push_back(display_action(kind, 0));
    }
    result.done = true;
    return result;
}

}  // namespace

EditResult clear_sequence_selection(bool profile_mode) { return clear_in_mode(Kind::clear_rows, profile_mode); }

EditResult clear_range_selection(bool profile_mode) { return clear_in_mode(Kind::clear_range, profile_mode); }

// No sequence is moved: profile 2 already follows profile 1 in the store, so raising the boundary
// to nseqs joins them. With 5 and 3 sequences the boundary goes from 5 to 8, and display 2 is
// refreshed with a count of 0.
EditResult add_profile2_to_profile1(Alignment& store) {
    EditResult result;
    if (store.profile2_empty) {
        error("Profile 2 not loaded");
        return result;
    }
    result.reading_profile = 1;
    store.profile1_nseqs = store.nseqs;
    if (store.profile1_nseqs > 0) store.profile1_empty = false;
    store.profile2_empty = true;
    result.actions.push_back(refresh(1, 0, store.nseqs, false));
    result.actions.push_back(refresh(2, store.nseqs, 0, false));
    result.actions.push_back(display_action(Kind::make_current, 1));
    info("Added Profile 2 to Profile 1.");
    result.done = true;
    return result;
}

// Closes up each selected sequence on its own, so its residues shift against the other rows and
// columns lined up before may no longer match.
EditResult remove_all_gaps(Alignment& store, const DisplayRows& current) {
    EditResult result;
    if (store.nseqs <= 0) {
        notice("No file loaded.");
        return result;
    }
    const StoreRows shown = display_store_rows(store, current.id);
    const std::vector<int> rows = selected(current, shown.count);
    if (rows.empty()) {
        notice("Select sequences by clicking on the names.");
        return result;
    }
    if (ask("Remove gaps from selected sequences ?") == 'n') return result;
    for (int r : rows) {
        const int s = shown.first + r + 1;
        auto& codes = store.seq_residues[s];
        int kept = 0;
        // Compacts in place: kept never passes p, so no code is overwritten before it is read.
        // Residue, gap, residue, gap ends with kept = 2 and the end mark at 3.
        for (int p = 1; p <= store.seq_lengths[s]; ++p)
            if (!is_gap(store.alphabet, codes[p])) codes[++kept] = codes[p];
        store.seq_lengths[s] = kept;
        codes.resize(static_cast<std::size_t>(kept) + 2);
        codes[kept + 1] = END_MARK;
    }
    result.actions.push_back(refresh(current.id, shown.first, shown.count, false));
    result.actions.push_back(display_action(Kind::set_modified, current.id));
    info("Gaps in selected sequences removed.");
    result.done = true;
    return result;
}

// Takes inclusive store numbers counted from 1 and returns how many columns went. An empty range
// returns 0 before any length is read; a null mask is skipped.
int remove_gap_columns(Alignment& store, int first, int last, GapMask* mask) {
    first = std::max(first, 1);
    last = std::min(last, store.nseqs);
    if (first > last) return 0;
    // A column goes when every sequence has a gap there; removing a column
    // from all of them keeps the others lined up, so one pass decides.
    const int width = store.seq_lengths[first];
    // Each column starts as removable, and a single non-gap code clears its flag. Entry 0 matches
    // no column.
    std::vector<std::uint8_t> drop(static_cast<std::size_t>(width) + 1, 1);
    drop[0] = 0;
    for (int s = first; s <= last; ++s) {
        const auto& codes = store.seq_residues[s];
        const int n = std::min(width, store.seq_lengths[s]);
        for (int c = 1; c <= n; ++c)
            if (!is_gap(store.alphabet, codes[c])) drop[c] = 0;
        // Columns a shorter sequence lacks are not counted as gaps: if one sequence has 8 of 10
        // columns, columns 9 and 10 stay.
        for (int c = n + 1; c <= width; ++c) drop[c] = 0;
    }
    int removed = 0;
    for (int c = 1; c <= width; ++c) removed += drop[c];
    if (removed == 0) return 0;
    for (int s = first; s <= last; ++s) {
        auto& codes = store.seq_residues[s];
        const int length = store.seq_lengths[s];
        int kept = 0;
        // The same flags apply to each sequence, so dropping columns 2 and 5 of 6 turns 1, 3, 4, 6
        // into 1..4 in all of them.
        for (int c = 1; c <= length; ++c)
            if (c > width || !drop[c]) codes[++kept] = codes[c];
        store.seq_lengths[s] = kept;
        codes.resize(static_cast<std::size_t>(kept) + 2);
        codes[kept + 1] = END_MARK;
    }
    if (mask) {
        // Mask cells count from 0 and columns from 1, so cell c belongs to column c + 1. The mask
        // loses the same columns and stays in step with its profile.
        const int cells = static_cast<int>(mask->size());
        int kept = 0;
        for (int c = 0; c < cells; ++c)
            if (c + 1 > width || !drop[c + 1]) (*mask)[kept++] = (*mask)[c];
        mask->resize(static_cast<std::size_t>(kept));
    }
    return removed;
}

EditResult remove_gap_only_columns(Alignment& store, bool profile_mode) {
    EditResult result;
    if (store.nseqs <= 0) {
        notice("No file loaded.");
        return result;
    }
    if (ask("Remove positions that contain gaps in all sequences ?") == 'n') return result;
    // Each profile is judged alone, so a column can go from profile 1 while profile 2 has residues
    // there. The row ranges can be taken once for both, since removing columns leaves the number
    // of sequences unchanged.
    if (profile_mode) {
        const StoreRows p1 = display_store_rows(store, 1), p2 = display_store_rows(store, 2);
        // The mask is passed only when its kind is nonzero. An empty profile gives a reversed
        // range, for which the call returns 0.
        remove_gap_columns(store, 1, p1.count, store.gap_mask1_kind ? &store.gap_mask1 : nullptr);
        result.actions.push_back(refresh(1, p1.first, p1.count, false));
        remove_gap_columns(store, p2.first + 1, p2.first + p2.count, store.gap_mask2_kind ? &store.gap_mask2 : nullptr);
        result.actions.push_back(refresh(2, p2.first, p2.count, false));
    } else {
        remove_gap_columns(store, 1, store.nseqs);
        result.actions.push_back(refresh(0, 0, store.nseqs, false));
    }
    info("Gap positions removed.");
    result.done = true;
    return result;
}

}  // namespace veralin
