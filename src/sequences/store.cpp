// The Alignment store: see store.h.
#include "sequences/store.h"

#include <algorithm>

namespace veralin {

// n is the highest index while n_ counts rows, so a matrix for 0..n needs n + 1 of them. resize
// leaves a matrix without cells as it is, so the cells are made afterwards, once and at the new
// size; a smaller n changes no size.
void DistanceMatrix::grow(int n) {
    if (n + 1 > n_) resize(n);
    if (cells_.empty()) make_cells();
}

void DistanceMatrix::resize(int n) {
    int new_n = n + 1;
    if (new_n == n_) return;
    // Without cells each read gives 0.0 anyway, so recording the new size is enough.
    if (cells_.empty()) {
        n_ = new_n;
        return;
    }
    // The row stride is part of the flat index, so cells have to move when the size changes: cell
    // (1,2) sits at 1 * 4 + 2 = 6 when n is 3 and at 1 * 6 + 2 = 8 when n is 5.
    std::vector<double> cells(static_cast<std::size_t>(new_n) * new_n, 0.0);
    int keep = std::min(n_, new_n);
    for (int i = 0; i < keep; ++i)
        for (int j = 0; j < keep; ++j) cells[static_cast<std::size_t>(i) * new_n + j] = (*this)(i, j);
    cells_.swap(cells);
    // Set only after the copy, because reading the old cells through (*this)(i, j) still needs the
    // old stride.
    n_ = new_n;
}

void store_create(Alignment& store, int count) {
    if (count < 0) count = 0;
    store.nseqs = count;
    store.seq_lengths.assign(count + 1, 0);
    store.seq_residues.assign(count + 1, {});
    store.seq_names.assign(count + 1, std::string());
    store.seq_titles.assign(count + 1, std::string());
    store.output_order.assign(count + 1, 0);
    for (int r = 1; r <= count; ++r) store.output_order[r] = r;
    store.seq_weights.assign(count + 1, 100);
    store.distance_matrix.reset(count);
}

void store_extend(Alignment& store, int first, int count) {
    int last = first + count - 1;
    // The store does not shrink here: with 10 sequences held, first 4 and count 3, last is raised
    // from 6 to 10. The loop below then resets residues, length, weight and row from first to
    // last, while names and titles already present stay.
    if (last < store.nseqs) last = store.nseqs;
    store.seq_lengths.resize(last + 1, 0);
    store.seq_residues.resize(last + 1);
    store.seq_names.resize(last + 1);
    store.seq_titles.resize(last + 1);
    store.output_order.resize(last + 1, 0);
    store.seq_weights.resize(last + 1, 100);
    for (int i = first; i <= last; ++i) {
        store.seq_residues[i].clear();
        store.seq_lengths[i] = 0;
        store.seq_weights[i] = 100;
        store.output_order[i] = i;
    }
    if (last > store.distance_matrix.last()) store.distance_matrix.resize(last);
    store.nseqs = last;
}

void store_destroy(Alignment& store, int count) {
    if (count <= 0) return;
    store.nseqs = 0;
    store.seq_lengths.clear();
    store.seq_residues.clear();
    store.seq_names.clear();
    store.seq_titles.clear();
    store.output_order.clear();
    store.seq_weights.clear();
    store.distance_matrix.reset(0);
}

void store_truncate(Alignment& store, int count) {
    if (count < 0) count = 0;
    if (count >= store.nseqs) return;
    store.seq_lengths.resize(count + 1);
    store.seq_residues.resize(count + 1);
    store.seq_names.resize(count + 1);
    store.seq_titles.resize(count + 1);
    // Rows keep their relative order among the sequences that remain.
    std::vector<int> order(1, 0);
    // Filtering keeps the row order: rows 3, 1, 4, 2 cut to count 2 become 1, 2. If the result
    // lacks a row, the order falls back to 1..count.
    for (std::size_t r = 1; r < store.output_order.size(); ++r)
        if (store.output_order[r] >= 1 && store.output_order[r] <= count) order.push_back(store.output_order[r]);
    if (static_cast<int>(order.size()) != count + 1) {
        order.resize(count + 1);
        for (int r = 0; r <= count; ++r) order[r] = r;
    }
    store.output_order.swap(order);
    store.seq_weights.resize(count + 1);
    store.distance_matrix.resize(count);
    store.nseqs = count;
}

// The two extra codes are the unused index 0 and the end mark. seq_lengths is left for the caller
// to set.
void allocate_residues(Alignment& store, int i, int length) {
    store.seq_residues[i].assign(static_cast<std::size_t>(length) + 2, 0);
    store.seq_residues[i][length + 1] = END_MARK;
}

void resize_residues(Alignment& store, int i, int length) {
    // Writes no END_MARK and moves none; a shorter length cuts the old mark off with the tail.
    store.seq_residues[i].resize(static_cast<std::size_t>(length) + 2, 0);
}

void free_residues(Alignment& store, int i) {
    store.seq_residues[i].clear();
    store.seq_residues[i].shrink_to_fit();
}

void update_store_sizes(Alignment& store) {
    int width = 10, longest = 0;
    for (int i = 1; i <= store.nseqs; ++i) {
        width = std::max(width, static_cast<int>(store.seq_names[i].size()));
        longest = std::max(longest, store.seq_lengths[i]);
    }
    store.name_width = width;
    store.max_seq_length = 2 * longest;
}

float percent_identity(const Alignment& store, int s, int t) {
    const int length = std::min(store.seq_lengths[s], store.seq_lengths[t]);
    int counted = 0, identical = 0;
    for (int k = 1; k <= length; ++k) {
        const int a = store.seq_residues[s][k];
        // Gaps in s are skipped, but a gap in t opposite a residue counts as a mismatch. For s =
        // AC-G and t = A--G the result is 2 of 3, about 66.7; with the arguments swapped it is 2
        // of 2, 100.
        if (!store.alphabet.is_residue(a)) continue;
        ++counted;
        if (a == store.seq_residues[t][k]) ++identical;
    }
    if (counted == 0) return 0.0f;
    return static_cast<float>(identical * 100.0 / counted);
}

}  // namespace veralin
