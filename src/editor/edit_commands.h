// The Edit menu's work without the toolkit: the cut buffer, cutting and
// pasting whole sequences, the selection commands, merging profile 2 into
// profile 1 and the two gap removals.
//
// A command gets the store, the cut buffer and what it needs of the
// displays (DisplayRows: which store sequences a display shows and which of
// its rows are selected) and returns the changes the window must make to its
// displays, in order (EditResult).  Messages go through the message
// functions of base/messages.h:
//   - status lines ("Cut 2 sequences.") through info(): the status line;
//   - information boxes ("Select sequences to be cut by clicking on the
//     names.") through notice(): the window shows them in a message box with
//     an OK button and the text as it stands;
//   - errors ("Profile 2 not loaded") through error(): an error box;
//   - questions through question() / ask(): a Yes/No box, No ('n')
//     ends the command with nothing changed.
//
// Display ids: 0 the multiple display, 1 profile 1, 2 profile 2.
//
// Contents: CutEntry, CutBuffer; DisplayRows, StoreRows, display_store_rows; DisplayAction,
// display_action, EditResult; cut_sequences, paste_sequences, select_display_rows,
// clear_sequence_selection, clear_range_selection,
// add_profile2_to_profile1, remove_all_gaps, remove_gap_only_columns,
// remove_gap_columns; store helpers shared with the alignment commands:
// ensure_store_entries, set_store_count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequences/store.h"

namespace veralin {

/// One sequence held by the cut buffer.
struct CutEntry {
    std::string name;                   ///< at most 30 characters
    std::string title;                  ///< at most 60 characters
    int length = 0;                     ///< positions 1..length
    std::vector<ResidueCode> residues;  ///< [1..length] codes, [length+1] END_MARK
    int weight = 100;                   ///< the sequence weight it had
};

/// The cut buffer: a stack whose top (entries.back()) is the uppermost
/// sequence of the last cut.  Emptied by a paste, by loading files and by
/// reorder_store.
struct CutBuffer {
    std::vector<CutEntry> entries;  ///< bottom first
    int capacity = 0;               ///< rows of the display the last cut came from

    /// `cut_count`: the number of sequences held.
    int cut_count() const { return static_cast<int>(entries.size()); }
    /// Empties the buffer.
    void clear() { entries.clear(); }
};

/// What an edit command needs of one display.
struct DisplayRows {
    int id = 0;                              ///< 0 multiple, 1 profile 1, 2 profile 2
    std::vector<std::uint8_t> selected_rows; ///< names panel: 1 = row selected
    int seq_rows = 0;                        ///< sequence rows that fit (scroll reset after a cut)
    int range_start = -1, range_end = -1;    ///< sequence panel: selected columns (0-based), -1 none
    int max_len = 0;                         ///< sequence panel: longest sequence shown
};

/// The store sequences display `id` shows: first (0-based, = `first_seq`)
/// and count, from the store's counts (profile 2: after profile 1).
struct StoreRows {
    int first = 0;
    int count = 0;
};
StoreRows display_store_rows(const Alignment& store, int id);

/// One change the window makes to a display after a command.
struct DisplayAction {
    enum class Kind {
        refresh,       ///< refresh_display(display, first, last, reset_scroll): store sequences first+1..last+1
        select_rows,   ///< select rows first..last (0-based) and redraw the names
        select_all,    ///< every row selected and redrawn
        clear_rows,    ///< every row unselected and redrawn
        clear_range,   ///< column range cleared (-1) and redrawn without highlight
        set_range,     ///< column range first..last (0-based), highlighted
        make_current,  ///< the display becomes the `current display`
        set_modified,  ///< the display's `modified` flag is set
    };
    Kind kind = Kind::refresh;
    int display = 0;
    int first = 0;
    int last = -1;
    bool reset_scroll = false;

    bool operator==(const DisplayAction&) const = default;
};

/// A display action, its fields in declaration order.
inline DisplayAction display_action(DisplayAction::Kind kind, int display, int first = 0, int last = -1,
                                    bool reset_scroll = false) {
    return {kind, display, first, last, reset_scroll};
}

/// What a command changed.
struct EditResult {
    std::vector<DisplayAction> actions;  ///< in the order the window applies them
    bool done = false;                   ///< the command ran (false: a precondition or No stopped it)
    int reading_profile = -1;            ///< >= 0: the new reading profile number
};

/// Cut Sequences from display `current`: the selected rows go onto the cut
/// buffer (asking first when it already holds sequences); the rest move up.
/// Notices: "No file loaded.", "Select sequences to be cut by clicking on the
/// names."; status "Cut %d sequences.".
EditResult cut_sequences(Alignment& store, CutBuffer& cut, const DisplayRows& current);

/// Paste Sequences into display `current` after its last selected row (at
/// its start when it has no rows).  Notices: "No sequences available for
/// pasting.\n Cut selected sequences first.", "Select a sequence by clicking
/// on the name.\n Cut sequences will be pasted after this one."; status
/// "Pasted %d sequences.".
EditResult paste_sequences(Alignment& store, CutBuffer& cut, const DisplayRows& current);

/// Select All Sequences / Select Profile 1 / Select Profile 2 for display
/// `id`: every row selected and the display made current (nothing when it
/// has no rows).
EditResult select_display_rows(const Alignment& store, int id);

/// Clear Sequence Selection: the multiple display, or profile 2 then profile 1.
EditResult clear_sequence_selection(bool profile_mode);

/// Clear Range Selection: the multiple display, or profile 2 then profile 1.
EditResult clear_range_selection(bool profile_mode);

/// Add Profile 2 to Profile 1: every sequence becomes profile 1.  Error
/// "Profile 2 not loaded"; status "Added Profile 2 to Profile 1.".
EditResult add_profile2_to_profile1(Alignment& store);

/// Remove All Gaps from the selected sequences of `current` (after the
/// question "Remove gaps from selected sequences ?").  Notices "No file
/// loaded.", "Select sequences by clicking on the names."; status "Gaps in
/// selected sequences removed.".
EditResult remove_all_gaps(Alignment& store, const DisplayRows& current);

/// Remove Gap-Only Columns (after the question "Remove positions that
/// contain gaps in all sequences ?"): over all sequences in multiple mode,
/// each profile on its own in profile mode (with the profile's gap penalty
/// mask kept in step).  Notice "No file loaded."; status "Gap positions
/// removed.".
EditResult remove_gap_only_columns(Alignment& store, bool profile_mode);

/// Removes every column that holds GAP_ALIGN or GAP_INPUT in all sequences
/// first..last (store numbers; a sequence shorter than a column has no gap
/// there), and the same cell of `mask` when given.  Nothing for first > last.
/// Returns the number of columns removed.
int remove_gap_columns(Alignment& store, int first, int last, GapMask* mask = nullptr);

/// Makes the per-sequence arrays hold at least sequences 1..count without
/// changing nseqs (new entries empty, weight 100).
void ensure_store_entries(Alignment& store, int count);

/// Sets nseqs to `count`, releases entries beyond it, sets the output order
/// to the store order and updates name_width and max_seq_length.
void set_store_count(Alignment& store, int count);

}  // namespace veralin
