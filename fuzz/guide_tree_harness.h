// One case of the guide tree fuzzer, shared by the libFuzzer target and the
// replay test in tests/trees/.
//
// The first byte chooses the number of sequences (2..12), how many sequences
// sit before the range read (0..2, as for a second profile) and how the
// store's names are made; the rest is the tree file.  The names are taken
// from the leaf-like words of the file itself (so that most trees match),
// optionally reversed or with '_' written as ' ', and padded with names
// no leaf has.  After a successful read the weights and groups are built
// and checked; then the tree is cleared and read again, which must give the
// same result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "trees/guide_tree.h"

namespace veralin::fuzzing {

/// Words between the tree's punctuation: '(' ',' before, ':' ',' ')' after.
inline std::vector<std::string> leaf_like_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_length = false;
    for (char c : text) {
        if (c == '(' || c == ',' || c == ')' || c == ':') {
            if (!word.empty() && !in_length) words.push_back(word);
            word.clear();
            in_length = c == ':';
            continue;
        }
        if (!in_length && !(word.empty() && (c == ' ' || c == '\n' || c == '\t' || c == '\r'))) word += c;
    }
    return words;
}

/// Checks what read_guide_tree, compute_sequence_weights and build_groups
/// left in `tree` for the range start..end.
inline void check_tree(GuideTree& tree, int start, int end) {
    const int count = end - start;
    const int node_count = static_cast<int>(tree.nodes.size());
    if (node_count > 2 * count + 4) invariant_broken("more nodes than the alignment needs");
    if (tree.root < 0 || tree.root >= node_count) invariant_broken("root");
    if (static_cast<int>(tree.sequence_leaves.size()) != count) invariant_broken("sequence leaves");
    std::vector<bool> leaf_taken(static_cast<std::size_t>(node_count), false);
    bool distinct = true;
    for (int leaf : tree.sequence_leaves) {
        if (leaf < 0 || leaf >= node_count || !tree.nodes[static_cast<std::size_t>(leaf)].leaf)
            invariant_broken("a sequence is matched to no leaf");
        if (leaf_taken[static_cast<std::size_t>(leaf)]) distinct = false;
        leaf_taken[static_cast<std::size_t>(leaf)] = true;
        // Every sequence's leaf lies below the root, by a path without loops.
        int steps = 0;
        int v = leaf;
        while (v != tree.root) {
            if (v < 0 || v >= node_count || ++steps > node_count) invariant_broken("leaf not below the root");
            v = tree.nodes[static_cast<std::size_t>(v)].parent;
        }
    }

    const std::vector<int> weights = compute_sequence_weights(tree, start, end);
    if (static_cast<int>(weights.size()) != end) invariant_broken("weights size");
    for (int k = 0; k < end; ++k) {
        const int w = weights[static_cast<std::size_t>(k)];
        if (k < start ? w != 0 : (w < 1 || w > MAX_SEQUENCE_WEIGHT)) invariant_broken("weight out of range");
    }

    build_groups(tree, start, end);
    if (tree.group_width != count + 1) invariant_broken("group width");
    if (tree.group_table.size() != static_cast<std::size_t>(tree.group_count + 1) * tree.group_width)
        invariant_broken("group table size");
    if (tree.group_count > count - 1) invariant_broken("more groups than joins");
    for (int g = 1; g <= tree.group_count; ++g) {
        bool first = false, second = false;
        for (std::uint8_t cell : tree.group(g).subspan(1)) {
            if (cell > 2) invariant_broken("group cell");
            first = first || cell == 1;
            second = second || cell == 2;
        }
        if (distinct && !(first && second)) invariant_broken("a step with an empty side");
    }
    if (distinct) {
        // Distinct leaves: a binary tree over count leaves, whose last step
        // joins every sequence.
        if (tree.group_count != count - 1) invariant_broken("a binary tree gives count - 1 steps");
        for (std::uint8_t cell : tree.group(tree.group_count).subspan(1))
            if (cell == 0) invariant_broken("the last step leaves a sequence out");
    }
}

/// Runs one input; `dir` is a writable directory for the tree file.
inline void run_guide_tree_case(const std::uint8_t* data, std::size_t size, const std::string& dir) {
    if (size < 1) return;
    const unsigned selector = data[0];
    const int count = 2 + static_cast<int>(selector % 11);
    const int start = static_cast<int>((selector / 11) % 3);
    const bool reversed = (selector & 0x40) != 0;
    const bool spaces = (selector & 0x80) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> words = leaf_like_words(text);
    if (reversed) std::reverse(words.begin(), words.end());
    std::vector<std::string> names(static_cast<std::size_t>(start + count + 1));
    for (int i = 1; i <= start + count; ++i) {
        const int w = i - start - 1;
        std::string name = w >= 0 && w < static_cast<int>(words.size()) ? words[static_cast<std::size_t>(w)]
                                                                         : "unnamed" + std::to_string(i);
        if (spaces)
            for (char& c : name)
                if (c == '_') c = ' ';
        names[static_cast<std::size_t>(i)] = name;
    }

    const std::string path = dir + "/case.dnd";
    write_case_file(path, text);
    SilentScope quiet;
    const int end = start + count;
    GuideTree tree;
    const bool ok = read_guide_tree(tree, path, names, start, end);
    if (!ok) {
        if (!tree.nodes.empty() || tree.root != -1) invariant_broken("a refused tree is kept");
        // Without a tree every sequence weighs the same and there are no steps.
        std::vector<int> weights = compute_sequence_weights(tree, start, end);
        for (int k = start; k < end; ++k)
            if (weights[static_cast<std::size_t>(k)] != 100 / count) invariant_broken("weights without a tree");
        build_groups(tree, start, end);
        if (tree.group_count != 0) invariant_broken("groups without a tree");
        return;
    }
    check_tree(tree, start, end);
    const std::vector<std::uint8_t> groups = tree.group_table;
    const std::vector<int> weights = compute_sequence_weights(tree, start, end);
    clear_guide_tree(tree);
    if (tree.group_table != groups) invariant_broken("clearing drops the groups");

    GuideTree again;
    if (!read_guide_tree(again, path, names, start, end)) invariant_broken("a second read fails");
    build_groups(again, start, end);
    if (again.group_table != groups || compute_sequence_weights(again, start, end) != weights)
        invariant_broken("a second read differs");
}

}  // namespace veralin::fuzzing
