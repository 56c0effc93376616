// Batch operations: see batch.h.
#include "frontend/batch.h"

#include <algorithm>

#include "frontend/messages.h"

namespace veralin {

namespace {

// Removes from positions 1..length of sequence i every code for which
// `drop` holds; END_MARK follows the last position kept.
template <class Drop>
void squeeze_sequence(Alignment& store, int i, Drop drop) {
    auto& r = store.seq_residues[i];
    // Compacts in place: kept never exceeds p, so a write cannot overwrite a code still to be
    // read.
    int kept = 0;
    for (int p = 1; p <= store.seq_lengths[i]; ++p)
        if (!drop(r[p])) r[++kept] = r[p];
    store.seq_lengths[i] = kept;
    // Two extra slots cover the unused index 0 and END_MARK. With length 5 and 2 codes dropped,
    // kept is 3, the size becomes 5 and the mark lands at index 4.
    r.resize(static_cast<std::size_t>(kept) + 2);
    r[kept + 1] = END_MARK;
}

// Unlike residues, mask columns count from 0. The mask keeps its size: vacated columns are zeroed,
// and those at or past `length` stay untouched.
template <class Drop>
void squeeze_mask(GapMask& mask, int length, Drop drop) {
    int kept = 0;
    int n = std::min<int>(length, static_cast<int>(mask.size()));
    for (int c = 0; c < n; ++c)
        if (!drop(mask[c])) mask[kept++] = mask[c];
    for (int c = kept; c < n; ++c) mask[c] = 0;
}

}  // namespace

void reset_gaps(Alignment& store, const Parameters& params, GapRange range) {
    if (!params.reset_new_gaps && !params.reset_all_gaps) return;
    const ResidueCode ga = store.alphabet.GAP_ALIGN, gi = store.alphabet.GAP_INPUT;
    const bool all = params.reset_all_gaps;
    // GAP_ALIGN codes go under either flag, GAP_INPUT codes only under reset_all_gaps.
    auto drop = [&](ResidueCode c) { return c == ga || (all && c == gi); };
    // With 5 sequences and profile1_nseqs 2, profile1 covers 1..2 and profile2 covers 3..5.
    int first = 1, last = store.nseqs;
    if (range == GapRange::profile1) last = store.profile1_nseqs;
    if (range == GapRange::profile2) first = store.profile1_nseqs + 1;
    // An empty range must leave before seq_lengths[first] is read.
    if (first > last) return;
    // A profile's mask spans the columns of its first sequence.
    int mask_length = store.seq_lengths[first];
    // Masks need the length from before the loop below shortens the sequences.
    if (range == GapRange::profile1 && store.gap_mask1_kind) squeeze_mask(store.gap_mask1, mask_length, drop);
    if (range == GapRange::profile2 && store.gap_mask2_kind) squeeze_mask(store.gap_mask2, mask_length, drop);
    for (int i = first; i <= last; ++i) squeeze_sequence(store, i, drop);
}

// Recodes in place, so lengths hold. Afterwards reset_gaps removes these gaps only under
// reset_all_gaps.
void convert_alignment_gaps(Alignment& store) {
    const ResidueCode ga = store.alphabet.GAP_ALIGN, gi = store.alphabet.GAP_INPUT;
    for (int i = 1; i <= store.nseqs; ++i)
        for (int p = 1; p <= store.seq_lengths[i]; ++p)
            if (store.seq_residues[i][p] == ga) store.seq_residues[i][p] = gi;
    for (GapMask* mask : {&store.gap_mask1, &store.gap_mask2})
        for (auto& c : *mask)
            if (c == ga) c = gi;
}

namespace {
// The constant false lets each caller below report and return in one expression.
bool not_yet(const char* what) {
    error("%s is not available yet\n", what);
    return false;
}
}  // namespace

bool complete_alignment(ProcessState&, TreeRequests&) { return not_yet("Complete alignment"); }
bool guide_tree_only(ProcessState&, TreeRequests&) { return not_yet("Guide tree building"); }
bool align_from_tree(ProcessState&, TreeRequests&) { return not_yet("Alignment from a guide tree"); }
bool sequences_to_profile(ProcessState&, TreeRequests&) { return not_yet("Sequences to profile alignment"); }
bool profile_to_profile(ProcessState&, TreeRequests&) { return not_yet("Profile to profile alignment"); }

}  // namespace veralin
