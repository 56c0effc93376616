// The guide tree read back from a tree file: reading, rooting, sequence
// weights and the ordered list of alignment groups.
//
// A GuideTree is owned by its caller and passed to every step; one caller
// uses it as: read_guide_tree -> compute_sequence_weights -> build_groups ->
// clear_guide_tree (the groups stay after clearing).
//
// Sequences are addressed by 0-based position: the range start..end means
// sequences start+1..end of the store, count = end - start.
//
// Contents: GuideTreeNode; GuideTree; read_guide_tree; compute_sequence_weights;
// build_groups; clear_guide_tree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veralin {

/// Largest sequence weight compute_sequence_weights gives (weights above 100
/// come only from trees with negative branch lengths).
inline constexpr int MAX_SEQUENCE_WEIGHT = 1000000;

/// Longest leaf name kept from a tree file; longer names are cut.
inline constexpr int TREE_NAME_LENGTH = 30;

/// One node of a guide tree.  Links are indexes into GuideTree::nodes, -1 for
/// none.
struct GuideTreeNode {
    int left = -1;      ///< first child
    int right = -1;     ///< second child
    int parent = -1;    ///< -1 only at the top
    float dist = 0.0f;  ///< length of the branch to the parent (0 when not given)
    int leaf = 0;       ///< 1 for a leaf (a sequence name), 0 for an internal node
    int order = 0;      ///< leaves at or below this node (1 for a leaf), after rooting
    std::string name;   ///< leaf name as read (at most 30 characters); empty for internal nodes
};

/// The guide tree in use, from read_guide_tree to clear_guide_tree, and the
/// group table derived from it.
struct GuideTree {
    std::vector<GuideTreeNode> nodes;   ///< every node ever created in this read
    std::vector<int> leaves;            ///< leaves in reading order
    std::vector<int> internal_nodes;    ///< internal nodes in reading order
    std::vector<int> all_nodes;         ///< every node in the order its first character was read
    int file_top = -1;                  ///< the node of the outermost group
    int root = -1;                      ///< top of the rooted tree in use
    int start = 0, end = 0;             ///< the range read
    std::vector<int> sequence_leaves;   ///< [k]: leaf carrying the name of position start+k
    bool rooted = true;                 ///< false when the outermost group holds three subtrees
    bool has_distances = true;          ///< false when some leaf lacks a length

    /// Alignment steps in order, rows 1..group_count, cells 1..count
    /// (cell k: sequence start+k): 0 not in the step, 1 first set, 2 second.
    int group_count = 0;
    std::vector<std::uint8_t> group_table;  ///< (group_count+1) rows of group_width cells
    int group_width = 0;                    ///< count + 1

    /// Cells 0..count of group row g, 1 <= g <= group_count (cell 0 unused).
    std::span<const std::uint8_t> group(int g) const {
        return {group_table.data() + static_cast<std::size_t>(g) * group_width,
                static_cast<std::size_t>(group_width)};
    }
    /// The leaf of the sequence at position `position` (start <= position < end),
    /// -1 when no tree is held.
    int leaf_of(int position) const {
        int k = position - start;
        return k >= 0 && k < static_cast<int>(sequence_leaves.size()) ? sequence_leaves[k] : -1;
    }
};

/// Reads the tree file `file_name` for the sequences at positions start..end-1,
/// whose names are seq_names[start+1..end] (the store's 1-based names), roots
/// it (rerooting an unrooted tree that has distances) and matches every
/// sequence to its leaf.  Called when count >= 2.
///
/// Gives true on success.  Gives false after reporting an error: the file
/// cannot be opened, does not start with "(", is not well formed, holds a
/// number of leaves other than count, is unrooted without distances, or a
/// sequence name has no leaf.  Trees of any size are refused without
/// holding more than about 2 * count nodes.
bool read_guide_tree(GuideTree& tree, const std::string& file_name,
                     const std::vector<std::string>& seq_names, int start, int end);

/// Integer weights of positions start..end-1 (percentages of the whole, they
/// sum to about 100): entry k of the result (size end) belongs to position k,
/// that is sequence k+1; entries below start are 0.  Sequences on long,
/// lonely branches weigh more; a tree without distances (or count < 2, or no
/// tree held) gives every sequence 100 / count.
std::vector<int> compute_sequence_weights(const GuideTree& tree, int start, int end);

/// Fills tree.group_table and tree.group_count with the groups of the rooted
/// tree in post-order (a binary tree over count leaves gives count - 1
/// groups; the last joins the two halves at the root).  Fewer than two
/// sequences give no groups.
void build_groups(GuideTree& tree, int start, int end);

/// Drops every node and list of the tree.  The flags and the group table stay
/// until the next read.
void clear_guide_tree(GuideTree& tree);

}  // namespace veralin
