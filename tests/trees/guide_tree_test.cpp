// Reading guide tree files: syntax, refusals, rooting, name matching,
// sequence weights and groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "support/test_support.h"
#include "trees/guide_tree.h"
#include "trees/nj_tree.h"

namespace veralin {
namespace {

using testing::TempDir;
using testing::write_file;

// Store names for sequences 1..n (index 0 unused).
std::vector<std::string> names_of(std::vector<std::string> names) {
    // The names are passed from index 0 for short calls and move up by one, as the reader expects
    // sequence 1 at index 1.
    names.insert(names.begin(), "");
    return names;
}

// These are the names that random_tree and RefTree also use, so sequence k is always leaf "s"
// followed by k, with slot 0 empty.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> names{""};
    for (int i = 1; i <= n; ++i) names.push_back("s" + std::to_string(i));
    return names;
}

struct ReadResult {
    bool ok = false;
    std::string messages;
    GuideTree tree;
};

// Writes the text to a file of its own and reads it back with the messages captured. The range
// counts from 0 and leaves out its end, so 2 and 4 mean sequences 3 and 4. A negative end stands
// for all the names, which are one fewer than the entries because slot 0 is empty.
ReadResult read_text(const std::string& text, const std::vector<std::string>& names, int start = 0,
                     int end = -1) {
    TempDir dir;
    write_file(dir.file("t.dnd"), text);
    ReadResult r;
    ScopedCapture cap;
    r.ok = read_guide_tree(r.tree, dir.file("t.dnd"), names, start,
                           end < 0 ? static_cast<int>(names.size()) - 1 : end);
    r.messages = cap.text;
    // File names in messages are made stable.
    for (std::size_t at; (at = r.messages.find(dir.file("t.dnd"))) != std::string::npos;) {
        // The search starts over after each replacement, and it comes to an end because the short
        // name does not hold the full path.
        r.messages.replace(at, dir.file("t.dnd").size(), "t.dnd");
    }
    return r;
}

std::vector<int> weights_of(const GuideTree& tree, int start, int end) {
    return compute_sequence_weights(tree, start, end);
}

// Builds the groups inside the tree, hence the reference that is not const, and copies them
// without the unused slot 0. In a row, 1 marks the left side, 2 the right side and 0 a sequence
// outside the group.
std::vector<std::vector<int>> groups_of(GuideTree& tree, int start, int end) {
    build_groups(tree, start, end);
    std::vector<std::vector<int>> rows;
    for (int g = 1; g <= tree.group_count; ++g) {
        auto row = tree.group(g);
        rows.emplace_back(row.begin() + 1, row.end());
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Syntax and refusals

TEST(GuideTree, AcceptedForms) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
        bool rooted;
        bool has_distances;
    };
    // The two flags are independent. A tree counts as rooted unless its outermost group holds
    // three subtrees, and it has distances only if every leaf has a length; a missing length on an
    // inner group does not matter.
    const Case cases[] = {
        {"(A:0.1,B:0.2);", {"A", "B"}, true, true},
        {"  \n\t(A:0.1,B:0.2);", {"A", "B"}, true, true},                 // leading white space
        {"(A,B);", {"A", "B"}, true, false},                               // no lengths
        {"( A: 0.1 ,\n B:0.2\n)\n;", {"A", "B"}, true, true},              // white space around parts
        {"(A:0.1,B:0.2)", {"A", "B"}, true, true},                         // no final ";"
        {"(A:0.1,B:0.2);garbage(((", {"A", "B"}, true, true},              // text after is ignored
        {"((A:1,B:1):1,C);", {"A", "B", "C"}, true, false},                 // a leaf without length
        {"((A:1,B:1),C:1);", {"A", "B", "C"}, true, true},                  // groups may lack lengths
        {"(A:1e-1,B:.5,C:+2.5E+00);", {"A", "B", "C"}, false, true},        // float forms, three subtrees
        {"(A:0.1,B:0.2,\n(C:0.3,\nD:0.4)\n:0.5);\n", {"A", "B", "C", "D"}, false, true},
    };
    for (const Case& c : cases) {
        ReadResult r = read_text(c.text, names_of(c.names));
        EXPECT_TRUE(r.ok) << c.text << "\n" << r.messages;
        // An accepted form also gives no warning, so the messages must be empty and not just free
        // of errors.
        EXPECT_EQ(r.messages, "") << c.text;
        EXPECT_EQ(r.tree.rooted, c.rooted) << c.text;
        EXPECT_EQ(r.tree.has_distances, c.has_distances) << c.text;
    }
}

TEST(GuideTree, LengthsAreReadInEveryFloatForm) {
    ReadResult r = read_text("((A:1e-1,B:.5):7,C:+2.5E+00);", names_of({"A", "B", "C"}));
    ASSERT_TRUE(r.ok) << r.messages;
    const auto& t = r.tree;
    EXPECT_FLOAT_EQ(t.nodes[t.leaf_of(0)].dist, 0.1f);
    EXPECT_FLOAT_EQ(t.nodes[t.leaf_of(1)].dist, 0.5f);
    EXPECT_FLOAT_EQ(t.nodes[t.leaf_of(2)].dist, 2.5f);
    // The parent of leaf A is the inner pair, so this reads the 7 that follows the closing
    // parenthesis.
    EXPECT_FLOAT_EQ(t.nodes[t.nodes[t.leaf_of(0)].parent].dist, 7.0f);
}

TEST(GuideTree, Refusals) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
        const char* message;
    };
    // The order of the checks shows in the pair of four-subtree cases. Only three leaves are
    // counted before the fourth comma part, so against three names the count fits and the
    // structure is refused, while against four names the count of 3 is refused first. A name that
    // is not found is reported in small letters with underscores for spaces.
    const Case cases[] = {
        {"x(A:1,B:1);", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd"},
        {"", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd"},
        {"(A,B,C);", {"A", "B", "C"}, "ERROR: input tree is unrooted and has no distances.\nCannot align sequences"},
        {"(A:1,B:1,C);", {"A", "B", "C"}, "ERROR: input tree is unrooted and has no distances.\nCannot align sequences"},
        {"(A:1,(B:1,C:1):1);", {"A", "B"},
         "ERROR: tree not compatible with alignment\n(2 sequences in alignment and 3 in tree"},
        {"(A:1,B:1);", {"A", "B", "C"},
         "ERROR: tree not compatible with alignment\n(3 sequences in alignment and 2 in tree"},
        {"(A:1,B:1);", {"A", "C"}, "ERROR: tree not compatible with alignment:\nc not found"},
        // A leaf that keeps the space does not match a sequence name with one.
        {"(seq one:1,B:1);", {"seq one", "B"}, "ERROR: tree not compatible with alignment:\nseq_one not found"},
        // The reader's own limits on the structure.
        {"((A:1,B:1,C:1):1,D:1);", {"A", "B", "C", "D"},
         "ERROR: Wrong format in tree file t.dnd\n(only the outermost group may hold three subtrees)"},
        {"((A:1):1,B:1);", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd\n(a group holds a single subtree)"},
        {"(A:1,B:1,C:1,D:1);", {"A", "B", "C"},
         "ERROR: Wrong format in tree file t.dnd\n(a group holds more than three subtrees)"},
        {"(A:1,B:1,C:1,D:1);", {"A", "B", "C", "D"},
         "ERROR: tree not compatible with alignment\n(4 sequences in alignment and 3 in tree"},
        {"(A:1,B", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd\n(the file ends inside the tree)"},
        {"(A:1,", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd\n(the file ends inside the tree)"},
        {"(A:nan,B:1);", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd\n(a branch length is not a finite number)"},
        {"(A:1,B:inf);", {"A", "B"}, "ERROR: Wrong format in tree file t.dnd\n(a branch length is not a finite number)"},
    };
    for (const Case& c : cases) {
        ReadResult r = read_text(c.text, names_of(c.names));
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.messages, c.message) << c.text;
        // A refusal leaves no partly read tree behind: the root is -1 and there are no nodes that
        // a caller could go on to use.
        EXPECT_EQ(r.tree.root, -1) << c.text;
        EXPECT_TRUE(r.tree.nodes.empty()) << c.text;
    }
}

TEST(GuideTree, MissingFileIsReported) {
    GuideTree tree;
    ScopedCapture cap;
    EXPECT_FALSE(read_guide_tree(tree, "/nonexistent/dir/x.dnd", names_of({"A", "B"}), 0, 2));
    EXPECT_EQ(cap.text, "ERROR: cannot open /nonexistent/dir/x.dnd");
}

TEST(GuideTree, NamesMatchWithUnderscoresAndCapitals) {
    ReadResult r = read_text("(Seq_ONE:1,(seq_two:1,THREE:1):1);", names_of({"seq one", "Seq Two", "three"}));
    ASSERT_TRUE(r.ok) << r.messages;
    // A leaf that was not found would give a negative index, so this is asserted before the nodes
    // are looked up. The nodes keep the spelling of the file, not that of the sequence name.
    for (int k = 0; k < 3; ++k) ASSERT_GE(r.tree.leaf_of(k), 0);
    EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(0)].name, "Seq_ONE");
    EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(1)].name, "seq_two");
    EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(2)].name, "THREE");
}

TEST(GuideTree, NamesThatDifferOnlyInCaseKeepTheirOwnLeaves) {
    // Either leaf order: the exact spelling wins over the later lowered match.
    for (const char* text : {"(Abc:1,(abc:1,x1:1):1,x2:1);", "(abc:1,(Abc:1,x1:1):1,x2:1);"}) {
        ReadResult r = read_text(text, names_of({"Abc", "abc", "x1", "x2"}));
        ASSERT_TRUE(r.ok) << r.messages;
        EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(0)].name, "Abc") << text;
        EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(1)].name, "abc") << text;
    }
    // A spaced sequence name still finds its leaf written with an underscore.
    ReadResult spaced = read_text("(A_b:1,(a_B:1,x1:1):1,x2:1);", names_of({"a B", "A b", "x1", "x2"}));
    ASSERT_TRUE(spaced.ok) << spaced.messages;
    EXPECT_EQ(spaced.tree.nodes[spaced.tree.leaf_of(0)].name, "a_B");
    EXPECT_EQ(spaced.tree.nodes[spaced.tree.leaf_of(1)].name, "A_b");
}

TEST(GuideTree, LongNamesAreCutAtThirtyCharacters) {
    // Both names are cut to the same 30 letters and so they match although their tails differ. The
    // warning names the sequence in full, before the cut.
    const std::string long_leaf = std::string(30, 'a') + "tail_dropped";
    const std::string long_seq = std::string(30, 'a') + "other_tail";
    ReadResult r = read_text("(" + long_leaf + ":1,B:1);", names_of({long_seq, "B"}));
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(0)].name, std::string(30, 'a'));
    EXPECT_EQ(r.messages, "WARNING: name " + long_seq + " is too long for PHYLIP tree format (max 30 chars)");
}

TEST(GuideTree, RangeOfASecondProfileUsesItsOwnNames) {
    // Positions 2..3 are sequences 3 and 4.
    ReadResult r = read_text("(D:1,C:3);", names_of({"A", "B", "C", "D"}), 2, 4);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(2)].name, "C");
    EXPECT_EQ(r.tree.nodes[r.tree.leaf_of(3)].name, "D");
    // C has 100 * 3 = 300 and D has 100 * 1 = 100 of a sum of 400, which gives 75 and 25. The
    // weights are indexed by position in the whole store, with zeros before the range, while a
    // group row covers only the range itself.
    std::vector<int> w = weights_of(r.tree, 2, 4);
    EXPECT_EQ(w, (std::vector<int>{0, 0, 75, 25}));
    EXPECT_EQ(groups_of(r.tree, 2, 4), (std::vector<std::vector<int>>{{2, 1}}));
}

TEST(GuideTree, BootstrapLabelledTreesAreRefusedAsGuideTrees) {
    // A real labelled tree: five items, labels on both inner groups.
    Alignment store;
    store.nseqs = 5;
    store.seq_names = {"", "s1", "s2", "s3", "s4", "s5"};
    store.distance_matrix.reset(5);
    const double rows[5][5] = {{0, 0.2, 0.4, 0.6, 0.7}, {0.2, 0, 0.4, 0.6, 0.7}, {0.4, 0.4, 0, 0.6, 0.7},
                               {0.6, 0.6, 0.6, 0, 0.7}, {0.7, 0.7, 0.7, 0.7, 0}};
    for (TreeLabels labels : {TreeLabels::branch, TreeLabels::node}) {
        // The distances are filled in again for each label mode, so both trees are built from the
        // same values. Only the half with i < j is set.
        for (int i = 1; i <= 5; ++i) {
            for (int j = i + 1; j <= 5; ++j) store.distance_matrix(i, j) = rows[i - 1][j - 1];
        }
        NjTree nj;
        std::string text;
        {
            ScopedCapture quiet;
            build_nj_tree(store.distance_matrix, 5, nj);
            TreeSink out(text);
            // Five items have n - 3 = 2 splits, and both get a count above zero because a zero
            // count would leave no label in the tree.
            std::vector<int> totals{0, 90, 80, 0, 0, 0};
            write_tree_text(nj, out, store, 1, labels, totals);
        }
        ReadResult r = read_text(text, store.seq_names);
        EXPECT_FALSE(r.ok) << text;
        // A find from the end limited to position 0 tests the start of the message. The number of
        // leaves is left open, since it depends on where the label stops the reader.
        EXPECT_EQ(r.messages.rfind("ERROR: tree not compatible with alignment\n(5 sequences in alignment and ", 0), 0u)
            << text << "\n" << r.messages;
    }
}

TEST(GuideTree, TreesFarLargerThanTheAlignmentAreRefusedWithoutHoldingThem) {
    // 200000 leaves against three sequences.
    std::string text = "(";
    for (int i = 0; i < 200000; ++i) text += "(x" + std::to_string(i) + ":1,";
    text += "y:1";
    for (int i = 0; i < 200000; ++i) text += "):1";
    text += ",z:1);";
    ReadResult r = read_text(text, names_of({"a", "b", "c"}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, "ERROR: tree not compatible with alignment\n(3 sequences in alignment and 200002 in tree");

    // Deep nesting that never closes.
    ReadResult deep = read_text(std::string(1000000, '('), names_of({"a", "b"}));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.messages, "ERROR: Wrong format in tree file t.dnd\n(the file ends inside the tree)");
}

// ---------------------------------------------------------------------------
// Rooting, weights and groups

TEST(GuideTree, RootedTreeWithoutLengthsGivesEqualWeights) {
    ReadResult r = read_text("((A,B),C);", names_of({"A", "B", "C"}));
    ASSERT_TRUE(r.ok) << r.messages;
    // Without lengths all the sums are 0, so each sequence is given 1 and 1 * 100 / 3 is cut to
    // 33.
    EXPECT_EQ(weights_of(r.tree, 0, 3), (std::vector<int>{33, 33, 33}));
}

TEST(GuideTree, RootedTreeWithLengthsIsUsedAsWritten) {
    // Orders: A 1, B 1, (A,B) 2.  w = 100 * (0.125 + 0.25/2), ... = 25, 50, 50.
    ReadResult r = read_text("((A:0.125,B:0.375):0.25,C:0.5);", names_of({"A", "B", "C"}));
    ASSERT_TRUE(r.ok) << r.messages;
    // A tree with two subtrees at the top keeps that top as its root; no new node is put in.
    EXPECT_EQ(r.tree.root, r.tree.file_top);
    EXPECT_EQ(r.tree.nodes[r.tree.root].order, 3);
    // The sum of 25, 50 and 50 is 125, and 25 * 100 / 125 = 20 while 50 * 100 / 125 = 40.
    EXPECT_EQ(weights_of(r.tree, 0, 3), (std::vector<int>{20, 40, 40}));
}

TEST(GuideTree, IdenticalSequencesGetEqualWeights) {
    ReadResult r = read_text("(A:0.00000,\nB:0.00000,\n(C:0.00000,\nD:0.00000)\n:0.00000);\n",
                             names_of({"A", "B", "C", "D"}));
    ASSERT_TRUE(r.ok) << r.messages;
    // The tree is unrooted, so it is rooted first even though all its lengths are zero. The
    // weights then fall back to 1 each, and 100 / 4 = 25.
    EXPECT_EQ(weights_of(r.tree, 0, 4), (std::vector<int>{25, 25, 25, 25}));
    EXPECT_EQ(groups_of(r.tree, 0, 4).size(), 3u);
}

TEST(GuideTree, NegativeLengthsGiveTheFormulasWeightsHeldInRange) {
    // Negative lengths (neighbour-joining writes them) make some w negative;
    // weights follow w * 100 / sum, at least 1 and at most
    // MAX_SEQUENCE_WEIGHT, even when an int would not hold w * 100 / sum.
    struct Case {
        const char* text;
        std::vector<int> weights;
    };
    // In the first case 0 is lifted to 1, 6200 / 112 is cut to 55 and 5000 / 112 to 44. In the
    // last, 1e9 * 100 / 2 is 5e10, above the largest 32-bit int, so the result has to be limited
    // before it is stored, while C still gets 2 * 100 / 2 = 100.
    const Case cases[] = {
        // w = 0, 62, 50, sum 112: the formula as it stands.
        {"((A:-0.125,B:0.5):0.25,C:0.5);", {1, 55, 44}},
        // w = -700, 400, 400, sum 100.
        {"(A:-7,(B:4,C:4):0);", {1, 400, 400}},
        // w = 1e9, -1e9, 2, sum 2.
        {"(A:1e30,(B:-1e30,C:0.02):0);", {MAX_SEQUENCE_WEIGHT, 1, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadResult r = read_text(c.text, names_of({"A", "B", "C"}));
        ASSERT_TRUE(r.ok) << r.messages;
        EXPECT_EQ(weights_of(r.tree, 0, 3), c.weights);
    }
}

TEST(GuideTree, UnrootedTreeIsRootedAtTheMidpointOfItsLongestPath) {
    // A and B at 0.125 from their node, C at 0.5 from the top: the root goes
    // on C's branch, 0.3125 from C (half of the path A..C).
    ReadResult r = read_text("(A:0.125,B:0.125,C:0.5);", names_of({"A", "B", "C"}));
    ASSERT_TRUE(r.ok) << r.messages;
    const GuideTree& t = r.tree;
    const GuideTreeNode& root = t.nodes[t.root];
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(root.order, 3);
    // The new root lies between C and the rest. C keeps 0.3125 of its 0.5, and the remaining
    // 0.1875 goes to the node that joins A and B, so the path from A to C is still 0.625 long.
    EXPECT_EQ(root.right, t.leaf_of(2));
    EXPECT_FLOAT_EQ(t.nodes[t.leaf_of(2)].dist, 0.3125f);
    EXPECT_EQ(root.left, t.file_top);
    EXPECT_FLOAT_EQ(t.nodes[t.file_top].dist, 0.1875f);
    // w = 21 (0.125 + 0.1875/2), 21, 31; times 100 over 73.
    EXPECT_EQ(weights_of(t, 0, 3), (std::vector<int>{28, 28, 42}));
    // Building the groups changes the tree, and t still refers to the one that was read.
    GuideTree copy = r.tree;
    EXPECT_EQ(groups_of(copy, 0, 3), (std::vector<std::vector<int>>{{1, 2, 0}, {1, 1, 2}}));
}

TEST(GuideTree, GroupsComeInPostOrder) {
    struct Case {
        const char* text;
        int count;
        std::vector<std::vector<int>> groups;
    };
    // In the first case s1 and s3 are joined, so s2 is 0 in that row; in the next row the pair has
    // become one side, both 1, against s2 as 2. The columns follow the sequence numbers, not the
    // order of the leaves in the text.
    const Case cases[] = {
        // Three sequences: the pair below the root first, then it against the third.
        {"((s1:0.1,s3:0.2):0.1,s2:0.3);", 3, {{1, 0, 2}, {1, 2, 1}}},
        // A leaf as the root's right child.
        {"((s1:1,(s2:1,s3:1):1):1,s4:1);", 4, {{0, 1, 2, 0}, {1, 2, 2, 0}, {1, 1, 1, 2}}},
        // Left subtree's groups, then the right subtree's, then the root's.
        {"((s1,s2),(s3,s4));", 4, {{1, 2, 0, 0}, {0, 0, 1, 2}, {1, 1, 2, 2}}},
    };
    for (const Case& c : cases) {
        ReadResult r = read_text(c.text, numbered(c.count));
        ASSERT_TRUE(r.ok) << c.text << r.messages;
        EXPECT_EQ(groups_of(r.tree, 0, c.count), c.groups) << c.text;
        // Clearing drops the nodes but must leave the groups, as a caller can still need them
        // after it is done with the tree.
        clear_guide_tree(r.tree);
        EXPECT_EQ(r.tree.group_count, static_cast<int>(c.groups.size())) << "groups outlive the tree";
    }
}

TEST(GuideTree, WeightsWithoutATreeAreEqual) {
    GuideTree none;
    // Without leaves to weigh, the 100 is shared equally over the range, and positions before the
    // range stay 0. A single sequence has nothing to be joined with, so no group is made.
    EXPECT_EQ(compute_sequence_weights(none, 0, 1), (std::vector<int>{100}));
    EXPECT_EQ(compute_sequence_weights(none, 1, 3), (std::vector<int>{0, 50, 50}));
    build_groups(none, 0, 1);
    EXPECT_EQ(none.group_count, 0);
}

// ---------------------------------------------------------------------------
// The fast rooting against a direct transcription of the method: every leaf
// walked up for every node, one recursive read.

struct RefTree {
    // Links are indexes into n, with -1 for none. The length of the branch to the parent is stored
    // on the child, and order is the number of leaves at or below the node, counted only after the
    // rooting is done.
    struct Node {
        int left = -1, right = -1, parent = -1;
        float dist = 0.0f;
        int leaf = 0, order = 0;
        std::string name;
    };
    std::vector<Node> n;
    // Both lists keep the order in which the text was read. That order matters for all, because
    // reroot takes the first of several equally good nodes.
    std::vector<int> leaves, all;
    int file_top = 0, root = -1;
    bool rooted = true, has_distances = true;
    std::string text;
    std::size_t at = 0;
    // Holds the character that ended the last part read. It is how a finished call of read tells
    // its caller whether another subtree follows.
    int cur = 0;

    // The byte goes through unsigned char so that no character of the text can be taken for EOF.
    int get() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF; }
    int skip() {
        int c;
        do c = get(); while (c == ' ' || c == '\n' || c == '\t' || c == '\r');
        return c;
    }
    int make() {
        n.emplace_back();
        return static_cast<int>(n.size()) - 1;
    }
    // Reads one subtree into the given node and links it to its parent, leaving the character
    // behind it in cur. For "(A:1,B:1,C:1);" node 0 takes A and B as nodes 1 and 2. The second
    // comma then makes node 3 above it, with node 0 on its left and C as node 4 on its right.
    void read(int node, int parent) {
        int c = skip();
        int leaf = 0;
        std::string name;
        if (c == '(') {
            all.push_back(node);
            // Both children are made before the links are set. Adding a node can move the whole
            // vector, so the code holds on to indexes and never to references across a call of
            // make.
            int l = make(), r = make();
            n[node].left = l;
            n[node].right = r;
            read(l, node);
            if (cur == ',') {
                read(r, node);
                // A third subtree is hung beside the first two under a new node, which keeps every
                // inner node at two children. In the texts of random_tree this happens only at the
                // outermost group, where the parent is -1 and no link above has to be changed.
                if (cur == ',') {
                    int x = make();
                    int xr = make();
                    n[x].parent = parent;
                    n[x].right = xr;
                    n[x].left = node;
                    n[node].parent = x;
                    all.push_back(x);
                    read(xr, x);
                    rooted = false;
                    // From here on the fields set at the end belong to the new top. The old node
                    // keeps its default length of 0, so the extra level adds nothing to any path.
                    node = x;
                }
            }
            // cur still holds the closing parenthesis, and this moves on to what follows the
            // group: a colon, a comma, another parenthesis or the final semicolon.
            cur = skip();
        } else {
            leaf = 1;
            leaves.push_back(node);
            all.push_back(node);
            name += static_cast<char>(c);
            while ((cur = get()) != ':' && cur != ',' && cur != ')') name += static_cast<char>(cur);
            if (cur != ':') has_distances = false;
        }
        float dist = 0.0f;
        if (cur == ':') {
            int used = 0;
            // The %n gives the number of characters the number took, so the position moves to just
            // behind it whatever form the float is written in.
            std::sscanf(text.c_str() + at, "%f%n", &dist, &used);
            at += static_cast<std::size_t>(used);
            cur = skip();
        }
        n[node].parent = parent;
        n[node].leaf = leaf;
        n[node].dist = dist;
        n[node].name = name;
    }

    // Tries the branch above every node p as the place for the root. A place fits if the mean
    // distance to the leaves is the same on both sides of it; among those that fit, the one with
    // the smallest depth is taken. The tree is then turned around so that the new root lies on
    // that branch.
    void reroot() {
        int taken = -1;
        float taken_depth = 0.0f, taken_diff = 0.0f;
        for (int p : all) {
            float diff, depth = 0.0f;
            bool first = true;
            auto see = [&](float len) {
                if (first || len > depth) depth = len;
                first = false;
            };
            // The top has no branch above it, so its two sides are compared directly. Its own
            // length is 0 in these texts, which means that it qualifies only if the two means are
            // exactly equal.
            if (n[p].parent == -1) {
                float sl = 0, sr = 0;
                int cl = 0, cr = 0;
                for (int leaf : leaves) {
                    float len = 0.0f;
                    int v = leaf;
                    for (;;) {
                        len += n[v].dist;
                        if (n[v].parent == p) break;
                        v = n[v].parent;
                    }
                    if (v == n[p].left) {
                        sl += len;
                        ++cl;
                    } else {
                        sr += len;
                        ++cr;
                    }
                    see(len);
                }
                diff = sl / cl - sr / cr;
            } else {
                std::vector<int> path;
                std::vector<float> up;
                float s = 0.0f;
                // Lists p and its ancestors, with up[k] the length from p to the far end of the
                // branch above path[k]. For C at 0.5 below the top, path is C and the top, and
                // up[0] is 0.5.
                for (int v = p; v != -1; v = n[v].parent) {
                    path.push_back(v);
                    s += n[v].dist;
                    up.push_back(s);
                }
                float si = 0, so = 0;
                int ci = 0, co = 0;
                for (int leaf : leaves) {
                    // A leaf is on its own inner side at distance 0. Without this its walk would
                    // begin at its parent, which is already on the path, and it would be counted
                    // as an outside leaf.
                    if (leaf == p) {
                        ++ci;
                        see(0.0f);
                        continue;
                    }
                    float len = 0.0f;
                    int v = leaf, j = -1;
                    for (;;) {
                        len += n[v].dist;
                        int par = n[v].parent;
                        auto it = std::find(path.begin(), path.end(), par);
                        if (it != path.end()) {
                            j = static_cast<int>(it - path.begin());
                            break;
                        }
                        v = par;
                    }
                    // An index of 0 means that the leaf meets the path at p itself and so lies
                    // below it. Any other index is at least 1, which keeps j - 1 valid in the
                    // other branch.
                    if (j == 0) {
                        si += len;
                        ++ci;
                    } else {
                        so += len + up[static_cast<std::size_t>(j - 1)];
                        ++co;
                    }
                    // For an outside leaf the depth takes only the way to the meeting node, while
                    // the mean above takes the whole way to p.
                    see(len);
                }
                // With A and B at 0.125 and C at 0.5, taking C as p gives an outside mean of 0.125
                // + 0.5 = 0.625 and an inside mean of 0, so diff is 0.625.
                diff = so / co - si / ci;
            }
            // The balance point lies diff / 2 above p and has to fall on p's own branch, hence the
            // limit of twice its length. For C, 0.625 is below 1.0, so it qualifies and the root
            // will be 0.3125 above it.
            bool candidate = diff == 0.0f || (diff > 0.0f && diff < 2.0f * n[p].dist);
            // The strict comparison lets the first node in reading order win a tie, which the
            // coarse trees below produce often.
            if (candidate && (taken == -1 || depth < taken_depth)) {
                taken = p;
                taken_depth = depth;
                taken_diff = diff;
            }
        }
        int top = n[file_top].parent;
        if (taken == top) {
            root = top;
            return;
        }
        // If no branch fits, or the one above file_top was taken, the root goes midway between the
        // two children of file_top. With lengths 0.2 on the left and 0.5 on the right, it is
        // placed 0.35 above the right one, and the left one is also 0.35 away.
        if (taken == -1 || taken == file_top) {
            taken = n[file_top].right;
            taken_diff = n[n[file_top].left].dist + n[n[file_top].right].dist;
        }
        int p = taken, t = n[p].parent;
        // Saved before the length of t is overwritten below, as the loop needs it for the next
        // branch up.
        float carried = n[t].dist;
        int r = make();
        n[r].left = t;
        n[r].right = p;
        float old = n[p].dist, nd = taken_diff / 2.0f;
        if (nd < 0) nd = 0;
        if (nd > old) nd = old;
        n[p].parent = r;
        n[p].dist = nd;
        // The two parts always add up to the old length, so the distance between any two leaves
        // stays what it was.
        n[t].dist = old - nd;
        int q = n[t].parent;
        (n[t].left == p ? n[t].left : n[t].right) = q;
        n[t].parent = r;
        int prev = t;
        // Goes up to the old top and turns each link around, so that a former parent becomes a
        // child. A length is stored on the lower node of its branch, and as the lower end changes,
        // each length moves on by one node; carried holds the one under way.
        while (q != -1) {
            int qp = n[q].parent;
            (n[q].left == prev ? n[q].left : n[q].right) = qp;
            n[q].parent = prev;
            float qd = n[q].dist;
            n[q].dist = carried;
            carried = qd;
            prev = q;
            q = qp;
        }
        // The old top has lost one link and is left with a single child. It is taken out and its
        // length added to that child, which is how file_top comes to 0 + 0.1875 in the example
        // with A, B and C.
        int child = n[prev].left != -1 ? n[prev].left : n[prev].right;
        n[child].dist += n[prev].dist;
        n[child].parent = n[prev].parent;
        int gp = n[prev].parent;
        (n[gp].left == prev ? n[gp].left : n[gp].right) = child;
        root = r;
    }

    explicit RefTree(std::string t) : text(std::move(t)) {
        make();
        read(0, -1);
        root = 0;
        if (!rooted) reroot();
        for (int leaf : leaves) {
            // Adds one to the leaf and to each node above it, so a leaf has order 1 and the root
            // the number of all leaves. This has to wait for the rooting, which changes who is
            // above whom.
            for (int v = leaf; v != -1; v = n[v].parent) ++n[v].order;
        }
    }

    int leaf_named(const std::string& name) const {
        for (int leaf : leaves) {
            if (n[leaf].name == name) return leaf;
        }
        return -1;
    }

    std::vector<int> weights(int count) const {
        std::vector<int> w(static_cast<std::size_t>(count));
        int sum = 0;
        for (int k = 0; k < count; ++k) {
            float acc = 0.0f;
            // Each branch on the way to the root is shared among the leaves below it. The walk
            // stops before the root, whose own length is not part of any path.
            for (int v = leaf_named("s" + std::to_string(k + 1)); v != root; v = n[v].parent) {
                acc += n[v].dist / n[v].order;
            }
            w[k] = static_cast<int>(100 * acc);
            sum += w[k];
        }
        // If all values are cut to zero there is nothing to divide by, so every sequence counts as
        // 1 and the shares come out equal.
        if (sum == 0) {
            std::fill(w.begin(), w.end(), 1);
            sum = count;
        }
        for (int& x : w) x = std::max(1, x * 100 / sum);
        return w;
    }

    // Returns the row of this node after adding the rows of its left and right subtrees, so the
    // root's group comes last. For ((s1,s2),(s3,s4)) it adds 1200, then 0012, then 1122. A nonzero
    // entry from below only says that a sequence is present; its side is set anew at each level.
    std::vector<int> visit(int node, int count, std::vector<std::vector<int>>& groups) const {
        std::vector<int> v(static_cast<std::size_t>(count), 0);
        auto seqs_of = [&](int leaf) {
            std::vector<int> s(static_cast<std::size_t>(count), 0);
            for (int k = 0; k < count; ++k) s[k] = leaf_named("s" + std::to_string(k + 1)) == leaf;
            return s;
        };
        // A leaf adds no group of its own, so it is marked by seqs_of instead of a further visit.
        if (int l = n[node].left; l != -1) {
            std::vector<int> sub = n[l].leaf ? seqs_of(l) : visit(l, count, groups);
            for (int k = 0; k < count; ++k) v[k] = sub[k] ? 1 : 0;
        }
        if (int r = n[node].right; r != -1) {
            if (n[r].leaf) {
                auto s = seqs_of(r);
                for (int k = 0; k < count; ++k) v[k] = s[k] ? 2 : (v[k] ? 1 : 0);
            } else {
                auto sub = visit(r, count, groups);
                for (int k = 0; k < count; ++k) {
                    if (sub[k]) v[k] = 2;
                }
            }
            groups.push_back(v);
        }
        return v;
    }
};

// Random tree text over s1..sn with an outermost group of three subtrees.
std::string random_tree(std::mt19937& rng, int n, bool coarse, bool caterpillar) {
    std::vector<std::string> parts;
    for (int i = 1; i <= n; ++i) parts.push_back("s" + std::to_string(i));
    // The range starts below zero so that some branches come out negative, which neighbour-joining
    // can also produce.
    std::uniform_real_distribution<float> fine(-0.05f, 1.0f);
    std::uniform_int_distribution<int> few(0, 3);
    auto length = [&] {
        char buf[32];
        // Coarse lengths are 0, 0.25, 0.5 or 0.75. They make equal depths and differences of
        // exactly zero likely, and so test how ties are settled.
        std::snprintf(buf, sizeof buf, ":%7.5f", coarse ? few(rng) * 0.25 : static_cast<double>(fine(rng)));
        return std::string(buf);
    };
    for (auto& p : parts) p += length();
    std::shuffle(parts.begin(), parts.end(), rng);
    // Pairs are replaced by one joined part until three are left, which become the three subtrees
    // of the outermost group and make the tree unrooted.
    while (parts.size() > 3) {
        std::size_t i = caterpillar ? 0 : std::uniform_int_distribution<std::size_t>(0, parts.size() - 1)(rng);
        // The second place is drawn from one fewer and then steps over the first, so the two
        // always differ: with i = 2, a draw of 2 becomes 3.
        std::size_t j = caterpillar ? 1 : std::uniform_int_distribution<std::size_t>(0, parts.size() - 2)(rng);
        if (j >= i) ++j;
        std::string joined = "(" + parts[i] + ",\n" + parts[j] + ")\n" + length();
        // The larger index is erased first, because erasing the smaller one would shift the other
        // part down by one.
        parts.erase(parts.begin() + static_cast<long>(std::max(i, j)));
        parts.erase(parts.begin() + static_cast<long>(std::min(i, j)));
        parts.push_back(joined);
    }
    return "(" + parts[0] + ",\n" + parts[1] + ",\n" + parts[2] + ");\n";
}

TEST(GuideTree, RootingWeightsAndGroupsMatchTheDirectMethod) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 150; ++trial) {
        // The sizes run from 3 to 42, and the fixed seed above repeats the same sequence of draws
        // on each run of one build.
        const int n = 3 + trial % 40;
        std::string text = random_tree(rng, n, trial % 3 == 0, trial % 5 == 1);
        RefTree ref(text);
        ReadResult r = read_text(text, numbered(n));
        ASSERT_TRUE(r.ok) << text << r.messages;
        ASSERT_EQ(weights_of(r.tree, 0, n), ref.weights(n)) << text;
        std::vector<std::vector<int>> ref_groups;
        ref.visit(ref.root, n, ref_groups);
        ASSERT_EQ(groups_of(r.tree, 0, n), ref_groups) << text;
        // Weights are whole numbers and could hide small errors, so the distance from each leaf to
        // the root is compared too. The comparison of the floats is exact, which requires both
        // methods to add and split the lengths in the same order.
        for (int k = 0; k < n; ++k) {
            int mine = r.tree.leaf_of(k), theirs = ref.leaf_named("s" + std::to_string(k + 1));
            float mine_up = 0.0f, theirs_up = 0.0f;
            for (int v = mine; v != r.tree.root; v = r.tree.nodes[v].parent) mine_up += r.tree.nodes[v].dist;
            for (int v = theirs; v != ref.root; v = ref.n[v].parent) theirs_up += ref.n[v].dist;
            ASSERT_EQ(mine_up, theirs_up) << text << " s" << k + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Round trip: every guide tree written is read back and used.

// Distances of a random tree with positive branches (sums of branch lengths
// between leaves), scaled below 1.
void additive_distances(std::mt19937& rng, int n, DistanceMatrix& d) {
    std::uniform_real_distribution<double> branch(0.01, 0.2);
    // Each cluster lists its items with their distance to the cluster's top, starting from one
    // cluster per item at distance 0.
    std::vector<std::vector<std::pair<int, double>>> clusters;
    for (int i = 1; i <= n; ++i) clusters.push_back({{i, 0.0}});
    while (clusters.size() > 1) {
        std::size_t a = std::uniform_int_distribution<std::size_t>(0, clusters.size() - 1)(rng);
        std::size_t b = std::uniform_int_distribution<std::size_t>(0, clusters.size() - 2)(rng);
        if (b >= a) ++b;
        double la = branch(rng), lb = branch(rng);
        for (auto& [i, di] : clusters[a]) {
            for (auto& [j, dj] : clusters[b]) {
                // A path across two clusters adds less than 0.2 for each of the n items at most,
                // so dividing by 4n keeps the result at or below about 0.05.
                double v = (di + la + dj + lb) / (4.0 * n);
                d(std::min(i, j), std::max(i, j)) = v;
            }
        }
        std::vector<std::pair<int, double>> joined;
        // The new branch is added to every item only after all the pairs across the two clusters
        // have been set from the old distances.
        for (auto [i, di] : clusters[a]) joined.push_back({i, di + la});
        for (auto [j, dj] : clusters[b]) joined.push_back({j, dj + lb});
        clusters.erase(clusters.begin() + static_cast<long>(std::max(a, b)));
        clusters.erase(clusters.begin() + static_cast<long>(std::min(a, b)));
        clusters.push_back(joined);
    }
}

TEST(GuideTree, EveryWrittenGuideTreeReadsBack) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> fine(0.0, 1.0);
    for (int n : {2, 3, 4, 5, 8, 13, 30, 64}) {
        for (int variant = 0; variant < 4; ++variant) {
            // 0: tree-like distances; 1: all identical; 2: two values only;
            // 3: uniform noise (branches may come out negative).
            Alignment store;
            store.nseqs = n;
            store.seq_names = numbered(n);
            store.distance_matrix.reset(n);
            if (variant == 0) additive_distances(rng, n, store.distance_matrix);
            for (int i = 1; i <= n; ++i) {
                for (int j = i + 1; j <= n; ++j) {
                    if (variant == 1) store.distance_matrix(i, j) = 0.0;
                    // The remainder is taken before the product, so a pair is at 0 if i and j are
                    // both even or both odd, and at 0.5 if not.
                    if (variant == 2) store.distance_matrix(i, j) = (i + j) % 2 * 0.5;
                    if (variant == 3) store.distance_matrix(i, j) = fine(rng);
                }
            }
            TempDir dir;
            std::FILE* file = std::fopen(dir.file("g.dnd").c_str(), "w");
            ASSERT_NE(file, nullptr);
            {
                ScopedCapture quiet;
                write_guide_tree(file, store, 1, n);
            }
            GuideTree tree;
            ScopedCapture cap;
            ASSERT_TRUE(read_guide_tree(tree, dir.file("g.dnd"), store.seq_names, 0, n))
                << n << " " << variant << "\n" << testing::read_file(dir.file("g.dnd")) << cap.text;
            // Two sequences make a single pair at the top, which reads as rooted. From three on
            // the writer ends with three subtrees.
            EXPECT_EQ(tree.rooted, n == 2) << n;
            std::vector<int> w = compute_sequence_weights(tree, 0, n);
            int sum = std::accumulate(w.begin(), w.end(), 0);
            // Cutting to a whole number takes less than 1 from each weight and the minimum of 1
            // adds at most 1, so the sum stays within n of 100.
            if (variant <= 1) {
                // Without negative branches the weights are shares of 100.
                EXPECT_GE(sum, 100 - n) << n << " " << variant;
                EXPECT_LE(sum, 100 + n) << n << " " << variant;
            }
            for (int x : w) EXPECT_GE(x, 1);
            build_groups(tree, 0, n);
            EXPECT_EQ(tree.group_count, n - 1) << n << " " << variant;
            // The last group is the root's, where each sequence lies on one side or the other and
            // none may be 0.
            auto last = tree.group(tree.group_count);
            for (int k = 1; k <= n; ++k) EXPECT_NE(last[k], 0) << "the last group holds every sequence";
            for (int g = 1; g <= tree.group_count; ++g) {
                auto row = tree.group(g);
                // A group joins two sides, so neither side may be empty.
                EXPECT_NE(std::count(row.begin() + 1, row.end(), 1), 0);
                EXPECT_NE(std::count(row.begin() + 1, row.end(), 2), 0);
            }
            clear_guide_tree(tree);
            EXPECT_EQ(cap.text, "");
        }
    }
}

}  // namespace
}  // namespace veralin
