// The guide tree read back from a tree file: see guide_tree.h.
//
// Contents: the tree file parser; rerooting; read_guide_tree (checks, leaf
// counts, name matching); compute_sequence_weights; build_groups;
// clear_guide_tree.
#include "trees/guide_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>

#include "base/messages.h"
#include "base/text_input.h"

namespace veralin {

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string lower_key(const std::string& name, bool spaces_to_underscores) {
    std::string key = name.substr(0, TREE_NAME_LENGTH);
    for (char& ch : key) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (spaces_to_underscores && ch == ' ') ch = '_';
    }
    return key;
}

// ---------------------------------------------------------------------------
// The tree file parser.
//
// It follows the reader's grammar one character at a time with an explicit
// stack of open groups, so nesting depth costs one byte per open group and
// never the call stack.  Nodes are made only while the tree can still fit
// the alignment (at most count leaves and 2 * count + 2 nodes); past that the
// parser only counts leaves, so a tree of any size is refused without
// holding it.

class TreeParser {
public:
    TreeParser(std::FILE* file, GuideTree& tree, int count)
        : file_(file), tree_(tree), count_(count),
          node_cap_(2 * static_cast<std::size_t>(count) + 2) {}

    // Reads the subtree of the outermost group into tree.file_top.  Gives
    // false when the file ends inside the tree.
    bool parse();

    int leaf_total = 0;          // leaves read, also past the node limit
    bool building = true;        // nodes are still being made
    bool one_subtree = false;    // some group holds a single subtree
    bool too_many = false;       // some group holds more than three subtrees
    bool deep_three = false;     // a group below the outermost holds three subtrees
    bool bad_length = false;     // a length is not a finite number

private:
    struct Frame {
        int node;      // the group's node (the inserted one after a third subtree)
        int parent;    // the parent given to the group
        int stage;     // subtrees begun so far
    };

    int next_char() { return std::getc(file_); }
    int skip_space() {
        int c;
        do c = next_char(); while (is_space(c));
        return c;
    }
    int new_node() {
        if (!building) return -1;
        if (tree_.nodes.size() >= node_cap_ || leaf_total > count_) {
            building = false;
            return -1;
        }
        tree_.nodes.emplace_back();
        return static_cast<int>(tree_.nodes.size()) - 1;
    }
    void add_internal(int node) {
        if (node < 0) return;
        tree_.internal_nodes.push_back(node);
        tree_.all_nodes.push_back(node);
    }
    // Reads the length that may follow the current character and sets the
    // node's last fields.
    void finish(int node, int parent, int leaf, std::string name);

    std::size_t depth() const { return frames_.size() + counted_.size(); }
    int& top_stage() { return counted_.empty() ? frames_.back().stage : counted_.back(); }
    void push(int node, int parent) {
        if (counted_.empty() && node >= 0) frames_.push_back({node, parent, 1});
        else counted_.push_back(1);
    }

    std::FILE* file_;
    GuideTree& tree_;
    int count_;
    std::size_t node_cap_;
    int cur_ = 0;                   // the current character
    std::vector<Frame> frames_;     // open groups with nodes
    std::vector<int> counted_;      // open groups above them, counted only
};

void TreeParser::finish(int node, int parent, int leaf, std::string name) {
    float dist = 0.0f;
    if (cur_ == ':') {
        float value = 0.0f;
        if (std::fscanf(file_, "%f", &value) == 1) {
            dist = value;
            if (!std::isfinite(value)) bad_length = true;
        }
        cur_ = skip_space();
    }
    if (node < 0) return;
    GuideTreeNode& n = tree_.nodes[static_cast<std::size_t>(node)];
    n.parent = parent;
    n.leaf = leaf;
    n.dist = dist;
    n.order = 0;
    n.name = std::move(name);
    if (leaf) n.left = n.right = -1;
}

bool TreeParser::parse() {
    int pending = tree_.file_top;   // node of the subtree about to begin
    int pending_parent = -1;
    bool begin = true;
    for (;;) {
        if (begin) {
            int c = skip_space();
            if (c == EOF) return false;
            if (c == '(') {
                add_internal(pending);
                int left = new_node();
                if (pending >= 0 && left >= 0) tree_.nodes[static_cast<std::size_t>(pending)].left = left;
                push(pending, pending_parent);
                pending_parent = pending;
                pending = left;
                continue;
            }
            ++leaf_total;
            if (pending >= 0) {
                tree_.leaves.push_back(pending);
                tree_.all_nodes.push_back(pending);
            }
            std::string name(1, static_cast<char>(c));
            for (;;) {
                cur_ = next_char();
                if (cur_ == ':' || cur_ == ',' || cur_ == ')' || cur_ == EOF) break;
                if (name.size() < static_cast<std::size_t>(TREE_NAME_LENGTH)) name += static_cast<char>(cur_);
            }
            if (cur_ == EOF) return false;
            if (cur_ != ':') tree_.has_distances = false;
            finish(pending, pending_parent, 1, std::move(name));
            begin = false;
        }

        // A subtree has ended; the current character says what follows.
        if (depth() == 0) return true;
        int& stage = top_stage();
        Frame* frame = counted_.empty() ? &frames_.back() : nullptr;
        if (stage == 1 && cur_ == ',') {
            stage = 2;
            int right = new_node();
            if (frame && right >= 0) tree_.nodes[static_cast<std::size_t>(frame->node)].right = right;
            pending_parent = frame ? frame->node : -1;
            pending = right;
            begin = true;
            continue;
        }
        if (stage == 2 && cur_ == ',') {
            // A third subtree: a new node takes the group's place, holding the
            // group (the first two subtrees) and the third.
            stage = 3;
            tree_.rooted = false;
            if (depth() > 1) deep_three = true;
            int x = new_node();
            int x_right = new_node();
            if (frame && x >= 0) {
                GuideTreeNode& xn = tree_.nodes[static_cast<std::size_t>(x)];
                xn.parent = frame->parent;
                xn.left = frame->node;
                xn.right = x_right;
                tree_.nodes[static_cast<std::size_t>(frame->node)].parent = x;
                add_internal(x);
            }
            if (frame) frame->node = x;
            pending_parent = x;
            pending = x_right;
            begin = true;
            continue;
        }
        if (stage == 1) one_subtree = true;
        if (stage == 3 && cur_ == ',') too_many = true;

        // The group ends: its closing character is not checked.
        cur_ = skip_space();
        if (frame) {
            Frame done = *frame;
            frames_.pop_back();
            finish(done.node, done.parent, 0, std::string());
        } else {
            counted_.pop_back();
            finish(-1, -1, 0, std::string());
        }
    }
}

// ---------------------------------------------------------------------------
// Rerooting of an unrooted tree with distances.
//
// For every node p the balance of the leaves inside and outside p's subtree
// is measured by their path lengths, summed in single precision in the order
// the walks from each leaf produce them.  A leaf's partial lengths (its own
// dist, then adding each ancestor's) are kept once per leaf, so each node
// costs one pass over the leaves instead of one walk per leaf.

struct Balance {
    float diff = 0.0f;
    float depth = 0.0f;
};

float mean_of(float sum, int count) {
    return count > 0 ? sum / static_cast<float>(count) : std::numeric_limits<float>::quiet_NaN();
}

void replace_child(GuideTreeNode& node, int from, int to) {
    if (node.left == from) node.left = to;
    else if (node.right == from) node.right = to;
}

// Puts the new root on the branch above p at diff / 2 from p.
int insert_root(GuideTree& tree, int p, float diff) {
    auto& nodes = tree.nodes;
    const int t = nodes[static_cast<std::size_t>(p)].parent;
    float carried = nodes[static_cast<std::size_t>(t)].dist;

    nodes.emplace_back();
    const int r = static_cast<int>(nodes.size()) - 1;
    nodes[static_cast<std::size_t>(r)].left = t;
    nodes[static_cast<std::size_t>(r)].right = p;

    GuideTreeNode& pn = nodes[static_cast<std::size_t>(p)];
    const float old_dist = pn.dist;
    float new_dist = diff / 2.0f;
    if (new_dist < 0.0f) new_dist = 0.0f;
    if (new_dist > old_dist) new_dist = old_dist;
    pn.parent = r;
    pn.dist = new_dist;

    GuideTreeNode& tn = nodes[static_cast<std::size_t>(t)];
    tn.dist = old_dist - new_dist;
    int q = tn.parent;
    replace_child(tn, p, q);
    tn.parent = r;

    int previous = t;
    while (q != -1) {
        GuideTreeNode& qn = nodes[static_cast<std::size_t>(q)];
        const int q_parent = qn.parent;
        replace_child(qn, previous, q_parent);
        qn.parent = previous;
        const float q_dist = qn.dist;
        qn.dist = carried;
        carried = q_dist;
        previous = q;
        q = q_parent;
    }

    // The old top has lost the child that led to the new root: its other
    // child takes its place.
    GuideTreeNode& old_top = nodes[static_cast<std::size_t>(previous)];
    int child = old_top.left != -1 ? old_top.left : old_top.right;
    if (child != -1) {
        GuideTreeNode& cn = nodes[static_cast<std::size_t>(child)];
        cn.dist += old_top.dist;
        cn.parent = old_top.parent;
        replace_child(nodes[static_cast<std::size_t>(old_top.parent)], previous, child);
        if (old_top.left == child) old_top.left = -1;
        else old_top.right = -1;
    }
    return r;
}

// Gives the guide root of an unrooted tree (the top made for the third
// subtree of the outermost group).
int reroot(GuideTree& tree) {
    auto& nodes = tree.nodes;
    const int top = nodes[static_cast<std::size_t>(tree.file_top)].parent;
    const std::size_t node_count = nodes.size();

    // Depths and leaf ranks (depth-first, left before right) with the leaf
    // range [lo, hi) of every subtree.
    std::vector<int> depth(node_count, 0), lo(node_count, 0), hi(node_count, 0);
    std::vector<int> rank(node_count, -1);
    int leaves_seen = 0;
    {
        std::vector<std::pair<int, bool>> stack{{top, false}};
        while (!stack.empty()) {
            auto [v, done] = stack.back();
            stack.pop_back();
            GuideTreeNode& vn = nodes[static_cast<std::size_t>(v)];
            if (done) {
                int first = vn.left != -1 ? vn.left : vn.right;
                int last = vn.right != -1 ? vn.right : vn.left;
                lo[static_cast<std::size_t>(v)] = first != -1 ? lo[static_cast<std::size_t>(first)] : leaves_seen;
                hi[static_cast<std::size_t>(v)] = last != -1 ? hi[static_cast<std::size_t>(last)] : leaves_seen;
                continue;
            }
            if (vn.leaf) {
                rank[static_cast<std::size_t>(v)] = leaves_seen;
                lo[static_cast<std::size_t>(v)] = leaves_seen;
                hi[static_cast<std::size_t>(v)] = ++leaves_seen;
                continue;
            }
            stack.push_back({v, true});
            for (int child : {vn.right, vn.left}) {
                if (child == -1) continue;
                depth[static_cast<std::size_t>(child)] = depth[static_cast<std::size_t>(v)] + 1;
                stack.push_back({child, false});
            }
        }
    }

    const std::size_t leaf_count = tree.leaves.size();
    for (int leaf : tree.leaves) {
        if (rank[static_cast<std::size_t>(leaf)] < 0) return -1;  // not below the top
    }
    if (static_cast<std::size_t>(leaves_seen) != leaf_count) return -1;

    // Partial lengths of every leaf: partial[offset[L] + i] is the sum of
    // dist over the i+1 nodes from L upwards, accumulated from L.
    std::vector<std::size_t> offset(leaf_count + 1, 0);
    for (std::size_t l = 0; l < leaf_count; ++l) {
        offset[l + 1] = offset[l] + static_cast<std::size_t>(depth[static_cast<std::size_t>(tree.leaves[l])]);
    }
    std::vector<float> partial(offset[leaf_count]);
    for (std::size_t l = 0; l < leaf_count; ++l) {
        float sum = 0.0f;
        int v = tree.leaves[l];
        for (std::size_t i = offset[l]; i < offset[l + 1]; ++i) {
            sum += nodes[static_cast<std::size_t>(v)].dist;
            partial[i] = sum;
            v = nodes[static_cast<std::size_t>(v)].parent;
        }
    }
    auto partial_below = [&](std::size_t l, int meet) {
        // Sum from leaf l up to the child of `meet` on its way.
        int steps = depth[static_cast<std::size_t>(tree.leaves[l])] - depth[static_cast<std::size_t>(meet)];
        return steps > 0 ? partial[offset[l] + static_cast<std::size_t>(steps - 1)] : 0.0f;
    };

    std::vector<int> level(static_cast<std::size_t>(leaves_seen), 0);
    std::vector<int> path;
    std::vector<float> up;
    int taken = -1;
    float taken_depth = 0.0f;
    float taken_diff = 0.0f;
    for (int p : tree.all_nodes) {
        const GuideTreeNode& pn = nodes[static_cast<std::size_t>(p)];
        Balance bal;
        bool any = false;
        if (pn.parent == -1) {
            // The top: left side against right side.
            float sum_left = 0.0f, sum_right = 0.0f;
            int n_left = 0, n_right = 0;
            const int left = pn.left;
            for (std::size_t l = 0; l < leaf_count; ++l) {
                const int leaf = tree.leaves[l];
                float length = partial_below(l, p);
                if (left != -1 && rank[static_cast<std::size_t>(leaf)] >= lo[static_cast<std::size_t>(left)] &&
                    rank[static_cast<std::size_t>(leaf)] < hi[static_cast<std::size_t>(left)]) {
                    sum_left += length;
                    ++n_left;
                } else {
                    sum_right += length;
                    ++n_right;
                }
                if (!any || length > bal.depth) bal.depth = length;
                any = true;
            }
            bal.diff = mean_of(sum_left, n_left) - mean_of(sum_right, n_right);
        } else {
            // p's path to the top and the sums up(j) along it.
            path.clear();
            up.clear();
            float sum = 0.0f;
            for (int v = p; v != -1; v = nodes[static_cast<std::size_t>(v)].parent) {
                path.push_back(v);
                sum += nodes[static_cast<std::size_t>(v)].dist;
                up.push_back(sum);
            }
            // level[rank]: the index on p's path of the node where the leaf's
            // walk meets it (0: inside p).
            std::fill(level.begin() + lo[static_cast<std::size_t>(p)], level.begin() + hi[static_cast<std::size_t>(p)], 0);
            for (std::size_t j = 1; j < path.size(); ++j) {
                const auto below = static_cast<std::size_t>(path[j - 1]);
                const auto here = static_cast<std::size_t>(path[j]);
                std::fill(level.begin() + lo[here], level.begin() + lo[below], static_cast<int>(j));
                std::fill(level.begin() + hi[below], level.begin() + hi[here], static_cast<int>(j));
            }
            float sum_in = 0.0f, sum_out = 0.0f;
            int n_in = 0, n_out = 0;
            for (std::size_t l = 0; l < leaf_count; ++l) {
                const int leaf = tree.leaves[l];
                const int j = level[static_cast<std::size_t>(rank[static_cast<std::size_t>(leaf)])];
                float length = leaf == p ? 0.0f : partial_below(l, path[static_cast<std::size_t>(j)]);
                if (j == 0) {
                    sum_in += length;
                    ++n_in;
                } else {
                    sum_out += length + up[static_cast<std::size_t>(j) - 1];
                    ++n_out;
                }
                if (!any || length > bal.depth) bal.depth = length;
                any = true;
            }
            bal.diff = mean_of(sum_out, n_out) - mean_of(sum_in, n_in);
        }
        const bool candidate = bal.diff == 0.0f || (bal.diff > 0.0f && bal.diff < 2.0f * pn.dist);
        if (candidate && (taken == -1 || bal.depth < taken_depth)) {
            taken = p;
            taken_depth = bal.depth;
            taken_diff = bal.diff;
        }
    }

    // A balanced top is already a binary root.
    if (taken == top) return top;
    if (taken == -1 || taken == tree.file_top) {
        const GuideTreeNode& ft = nodes[static_cast<std::size_t>(tree.file_top)];
        taken = ft.right;
        taken_diff = nodes[static_cast<std::size_t>(ft.left)].dist + nodes[static_cast<std::size_t>(ft.right)].dist;
    }
    return insert_root(tree, taken, taken_diff);
}


// ---------------------------------------------------------------------------
// Reading

bool refuse(GuideTree& tree) {
    clear_guide_tree(tree);
    return false;
}

}  // namespace

bool read_guide_tree(GuideTree& tree, const std::string& file_name,
                     const std::vector<std::string>& seq_names, int start, int end) {
    clear_guide_tree(tree);
    tree.start = start;
    tree.end = end;
    tree.rooted = true;
    const int count = end - start;

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_input_file(file_name), &std::fclose);
    if (!file) {
        error("cannot open %s", file_name.c_str());
        return false;
    }
    // A leading byte-order mark is skipped; the parser starts after it.
    long start_offset = 0;
    {
        char mark[3] = {};
        if (std::fread(mark, 1, 3, file.get()) == 3 && std::string_view(mark, 3) == BYTE_ORDER_MARK) start_offset = 3;
        std::fseek(file.get(), start_offset, SEEK_SET);
    }
    int c;
    do c = std::getc(file.get()); while (is_space(c));
    if (c != '(') {
        error("Wrong format in tree file %s", file_name.c_str());
        return false;
    }
    std::fseek(file.get(), start_offset, SEEK_SET);
    tree.has_distances = true;
    tree.nodes.emplace_back();
    tree.file_top = 0;
    TreeParser parser(file.get(), tree, count < 0 ? 0 : count);
    const bool complete = parser.parse();
    file.reset();

    auto wrong = [&](const char* why) {
        error("Wrong format in tree file %s\n(%s)", file_name.c_str(), why);
        return refuse(tree);
    };
    if (!complete) return wrong("the file ends inside the tree");
    if (parser.leaf_total != count) {
        error("tree not compatible with alignment\n(%d sequences in alignment and %d in tree",
              count, parser.leaf_total);
        return refuse(tree);
    }
    if (parser.one_subtree || !parser.building) return wrong("a group holds a single subtree");
    if (parser.too_many) return wrong("a group holds more than three subtrees");
    if (parser.deep_three) return wrong("only the outermost group may hold three subtrees");
    if (parser.bad_length) return wrong("a branch length is not a finite number");
    if (!tree.has_distances && !tree.rooted) {
        error("input tree is unrooted and has no distances.\nCannot align sequences");
        return refuse(tree);
    }

    if (tree.rooted) {
        tree.root = tree.file_top;
    } else {
        tree.root = reroot(tree);
        if (tree.root < 0) return wrong("the tree is not connected");
    }

    for (int leaf : tree.leaves) {
        for (int v = leaf; v != -1; v = tree.nodes[static_cast<std::size_t>(v)].parent) {
            ++tree.nodes[static_cast<std::size_t>(v)].order;
        }
    }
    if (tree.leaves.size() <= 1) return true;

    // Sequence names against leaf names: lowered, and for the sequence a
    // space stands for an underscore; the last equal leaf wins.  A leaf
    // spelled exactly as the sequence (case kept) is taken first, so names
    // that differ only in case keep leaves of their own.
    std::unordered_map<std::string, int> leaf_by_key;
    std::unordered_map<std::string, int> leaf_by_name;
    leaf_by_key.reserve(tree.leaves.size());
    leaf_by_name.reserve(tree.leaves.size());
    for (int leaf : tree.leaves) {
        const std::string& leaf_name = tree.nodes[static_cast<std::size_t>(leaf)].name;
        leaf_by_key[lower_key(leaf_name, false)] = leaf;
        leaf_by_name[leaf_name.substr(0, TREE_NAME_LENGTH)] = leaf;
    }
    tree.sequence_leaves.assign(static_cast<std::size_t>(count), -1);
    for (int k = 0; k < count; ++k) {
        const std::string& name = seq_names[static_cast<std::size_t>(start + k + 1)];
        if (name.size() > static_cast<std::size_t>(TREE_NAME_LENGTH)) {
            warning("name %s is too long for PHYLIP tree format (max %d chars)", name.c_str(), TREE_NAME_LENGTH);
        }
        std::string exact = name.substr(0, TREE_NAME_LENGTH);
        std::replace(exact.begin(), exact.end(), ' ', '_');
        if (auto same = leaf_by_name.find(exact); same != leaf_by_name.end()) {
            tree.sequence_leaves[static_cast<std::size_t>(k)] = same->second;
            continue;
        }
        std::string key = lower_key(name, true);
        auto found = leaf_by_key.find(key);
        if (found == leaf_by_key.end()) {
            error("tree not compatible with alignment:\n%s not found", key.c_str());
            return refuse(tree);
        }
        tree.sequence_leaves[static_cast<std::size_t>(k)] = found->second;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Sequence weights

std::vector<int> compute_sequence_weights(const GuideTree& tree, int start, int end) {
    std::vector<int> weights(static_cast<std::size_t>(std::max(end, 0)), 0);
    const int count = end - start;
    if (count <= 0 || start < 0) return weights;
    const bool have_tree = tree.root >= 0 && static_cast<int>(tree.sequence_leaves.size()) == count;
    if (count < 2 || !tree.has_distances || !have_tree) {
        for (int k = start; k < end; ++k) weights[static_cast<std::size_t>(k)] = 100 / count;
        return weights;
    }

    std::vector<std::int64_t> w(static_cast<std::size_t>(count), 0);
    std::int64_t sum = 0;
    for (int k = 0; k < count; ++k) {
        float acc = 0.0f;
        for (int v = tree.sequence_leaves[static_cast<std::size_t>(k)]; v != -1 && v != tree.root;
             v = tree.nodes[static_cast<std::size_t>(v)].parent) {
            const GuideTreeNode& node = tree.nodes[static_cast<std::size_t>(v)];
            acc += node.dist / static_cast<float>(node.order);
        }
        float scaled = 100.0f * acc;
        // Absurd lengths must not make the integer conversion undefined.
        if (std::isnan(scaled)) scaled = 0.0f;
        scaled = std::clamp(scaled, -1.0e9f, 1.0e9f);
        w[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(scaled);
        sum += w[static_cast<std::size_t>(k)];
    }
    if (sum == 0) {
        std::fill(w.begin(), w.end(), 1);
        sum = count;
    }
    for (int k = 0; k < count; ++k) {
        // Negative branch lengths can make the total far smaller than one
        // sequence's share.  The weight is kept as the formula gives it, but
        // held at MAX_SEQUENCE_WEIGHT so that the products the alignment
        // drivers form from it stay within their integers.
        std::int64_t weight = w[static_cast<std::size_t>(k)] * 100 / sum;
        weights[static_cast<std::size_t>(start + k)] =
            static_cast<int>(std::clamp<std::int64_t>(weight, 1, MAX_SEQUENCE_WEIGHT));
    }
    return weights;
}

// ---------------------------------------------------------------------------
// Groups

void build_groups(GuideTree& tree, int start, int end) {
    tree.group_count = 0;
    const int count = end - start;
    tree.group_width = count > 0 ? count + 1 : 1;
    tree.group_table.assign(static_cast<std::size_t>(tree.group_width), 0);  // row 0
    if (count < 2 || tree.root < 0 || static_cast<int>(tree.sequence_leaves.size()) != count) return;

    auto& nodes = tree.nodes;
    // Leaf ranks in depth-first order of the rooted tree and the rank range
    // [lo, hi) of each subtree; a subtree's sequences are those whose leaf
    // rank falls in its range.
    std::vector<int> lo(nodes.size(), 0), hi(nodes.size(), 0), rank(nodes.size(), -1);
    std::vector<int> post;  // internal nodes with both children, in post-order
    int seen = 0;
    std::vector<std::pair<int, bool>> stack{{tree.root, false}};
    while (!stack.empty()) {
        auto [v, done] = stack.back();
        stack.pop_back();
        const GuideTreeNode& vn = nodes[static_cast<std::size_t>(v)];
        if (done) {
            int first = vn.left != -1 ? vn.left : vn.right;
            int last = vn.right != -1 ? vn.right : vn.left;
            lo[static_cast<std::size_t>(v)] = first != -1 ? lo[static_cast<std::size_t>(first)] : seen;
            hi[static_cast<std::size_t>(v)] = last != -1 ? hi[static_cast<std::size_t>(last)] : seen;
            if (vn.left != -1 && vn.right != -1) post.push_back(v);
            continue;
        }
        if (vn.leaf) {
            rank[static_cast<std::size_t>(v)] = seen;
            lo[static_cast<std::size_t>(v)] = seen;
            hi[static_cast<std::size_t>(v)] = ++seen;
            continue;
        }
        stack.push_back({v, true});
        if (vn.right != -1) stack.push_back({vn.right, false});
        if (vn.left != -1) stack.push_back({vn.left, false});
    }

    std::vector<int> seq_rank(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        seq_rank[static_cast<std::size_t>(k)] = rank[static_cast<std::size_t>(tree.sequence_leaves[static_cast<std::size_t>(k)])];
    }
    tree.group_table.assign(static_cast<std::size_t>(post.size() + 1) * static_cast<std::size_t>(tree.group_width), 0);
    for (int v : post) {
        const GuideTreeNode& vn = nodes[static_cast<std::size_t>(v)];
        const int g = ++tree.group_count;
        std::uint8_t* row = tree.group_table.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(tree.group_width);
        const auto left = static_cast<std::size_t>(vn.left);
        const auto right = static_cast<std::size_t>(vn.right);
        for (int k = 0; k < count; ++k) {
            const int r = seq_rank[static_cast<std::size_t>(k)];
            if (r >= lo[left] && r < hi[left]) row[k + 1] = 1;
            else if (r >= lo[right] && r < hi[right]) row[k + 1] = 2;
        }
    }
}

void clear_guide_tree(GuideTree& tree) {
    tree.nodes.clear();
    tree.leaves.clear();
    tree.internal_nodes.clear();
    tree.all_nodes.clear();
    tree.sequence_leaves.clear();
    tree.file_top = -1;
    tree.root = -1;
}

}  // namespace veralin
