// The alignment drivers: progressive alignment along a guide tree with
// delayed divergent sequences, the divergence check, sequence-to-profile and
// profile-to-profile alignment, percent identity and the alignment score.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>

#include "align/progressive.h"
#include "align_fixtures.h"
#include "base/messages.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using align_test::make_store;
using align_test::row_text;
using align_test::ungapped;
using veralin::testing::TempDir;
using veralin::testing::write_file;

// The lines of `text` that begin with one of `prefixes`.
std::vector<std::string> matching_lines(const std::string& text, const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        for (const std::string& p : prefixes)
            if (line.compare(0, p.size(), p) == 0) {
                out.push_back(line);
                break;
            }
        start = end + 1;
    }
    return out;
}

// `line` equals `pattern`, where each '#' of the pattern stands for an
// integer (an optional '-' and one or more digits).
bool matches(const std::string& line, const std::string& pattern) {
    std::size_t i = 0;
    for (char p : pattern) {
        if (p != '#') {
            if (i >= line.size() || line[i] != p) return false;
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '-') ++i;
        const std::size_t digits = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        if (i == digits) return false;
    }
    return i == line.size();
}

void expect_lines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns,
                  const std::string& context) {
    ASSERT_EQ(lines.size(), patterns.size()) << context;
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_TRUE(matches(lines[k], patterns[k])) << lines[k] << "\n" << context;
}

std::vector<int> output_order(const Alignment& store) {
    return std::vector<int>(store.output_order.begin() + 1, store.output_order.end());
}

struct Driver : ::testing::Test {
    TempDir dir;
    Parameters params;
    MatrixSlots matrices;
    std::string tree(const std::string& text) {
        write_file(dir.file("t.dnd"), text);
        return dir.file("t.dnd");
    }
};

const std::vector<std::string> FOUR = {"MKVLAAGIVGLLLA", "MKVLSAGIVGLLLA", "MKVLAAGWVGLLA", "MRVLAAGIVGLLLAQ"};

TEST_F(Driver, SequenceAt37PercentIsDelayedAndAddedAtTheEnd) {
    // s4 is 0.625 from s3 and 0.875 from s1 and s2: closest identity 37.
    Alignment store = make_store(FOUR);
    ScopedCapture cap;
    ASSERT_EQ(progressive_alignment(store, params, matrices,
                                    tree("((s1:0.125,s2:0.125):0.125,(s3:0.125,s4:0.5):0.125);\n")),
              4);
    expect_lines(matching_lines(cap.text, {"Step", "Sequence:", "There are"}),
                 {"There are 3 groups", "Step 1: Sequences:   2      Score:#",
                  "Step 2:                     Delayed", "Step 3: Sequences:   3      Score:#",
                  "Sequence:4     Score:#"},
                 cap.text);
    EXPECT_DOUBLE_EQ(store.distance_matrix(3, 4), 37.5);
    // Tree weights 16, 16, 16, 50; for adding s4 those of the aligned ones
    // become 16 x identity to s4 (200, 200, 600), then x 100 / 1000.
    EXPECT_EQ(store.seq_weights, (std::vector<int>{100, 20, 20, 60, 50}));
    EXPECT_EQ(output_order(store), (std::vector<int>{1, 2, 3, 4}));
    // Group lines of the two steps that ran, then the delayed sequence's.
    EXPECT_EQ(matching_lines(cap.text, {">GROUP"}),
              (std::vector<std::string>{">GROUP1 s1\t0", ">GROUP1 s2\t0", ">GROUP2 s1\t1", ">GROUP2 s2\t1",
                                        ">GROUP2 s3\t0", ">GROUP2 s4\t0", ">GROUP3 s4\t2"}));
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(store.seq_lengths[s], store.seq_lengths[1]);
        EXPECT_EQ(ungapped(row_text(store, s)), FOUR[s - 1]);
    }
}

TEST_F(Driver, MaxdivBelowTheIdentityAlignsEverySequenceInTheTreeSteps) {
    Alignment store = make_store(FOUR);
    params.maxdiv = 30;
    ScopedCapture cap;
    ASSERT_EQ(progressive_alignment(store, params, matrices, tree("((s1:0.1,s2:0.1):0.1,(s3:0.1,s4:0.55):0.1);\n")), 4);
    EXPECT_EQ(matching_lines(cap.text, {"Step 2: Sequences:   2"}).size(), 1u) << cap.text;
    EXPECT_TRUE(matching_lines(cap.text, {"Sequence:"}).empty());
}

TEST_F(Driver, OutputOrderAlignedOrInput) {
    const std::string t = "((s3:0.1,s1:0.1):0.1,(s4:0.1,s2:0.1):0.1);\n";
    struct Case {
        OutputOrder order;
        std::vector<int> rows;
    };
    for (const Case& c : {Case{OutputOrder::aligned, {1, 3, 2, 4}}, Case{OutputOrder::input, {1, 2, 3, 4}}}) {
        Alignment store = make_store(FOUR);
        params.outorder = c.order;
        ScopedCapture cap;
        ASSERT_EQ(progressive_alignment(store, params, matrices, tree(t)), 4);
        EXPECT_EQ(output_order(store), c.rows);
    }
}

TEST_F(Driver, ThreeSequencesTakeTwoSteps) {
    Alignment store = make_store({FOUR[0], FOUR[1], FOUR[2]});
    ScopedCapture cap;
    ASSERT_EQ(progressive_alignment(store, params, matrices, tree("((s1:0.1,s2:0.1):0.05,s3:0.2);\n")), 3);
    EXPECT_EQ(matching_lines(cap.text, {"There are"}).at(0), "There are 2 groups");
    EXPECT_EQ(matching_lines(cap.text, {"Step"}).size(), 2u);
    EXPECT_EQ(matching_lines(cap.text, {"Step 2: Sequences:   3"}).size(), 1u) << cap.text;
    EXPECT_EQ(matching_lines(cap.text, {"Alignment Score"}).size(), 1u);
}

TEST_F(Driver, GuideTreeThatCannotBeReadAlignsNothing) {
    Alignment store = make_store(FOUR);
    ScopedCapture cap;
    EXPECT_EQ(progressive_alignment(store, params, matrices, tree("((s1:0.1,s2:0.1):0.1,(s3:0.1,s9:0.5):0.1);\n")), 0);
    EXPECT_EQ(row_text(store, 4), FOUR[3]);
    EXPECT_NE(cap.text.find("s4 not found"), std::string::npos) << cap.text;
}

TEST_F(Driver, TooDivergentPairInBatchModeIsCountedAsDistanceOne) {
    Alignment store = make_store({FOUR[0], FOUR[1]});
    ScopedCapture cap;
    ASSERT_EQ(progressive_alignment(store, params, matrices, tree("(s1:0.625,s2:0.625);\n")), 2);
    EXPECT_EQ(cap.text.find("divergent"), std::string::npos) << cap.text;
    EXPECT_DOUBLE_EQ(store.distance_matrix(1, 2), 0.0);
    EXPECT_DOUBLE_EQ(store.distance_matrix(2, 1), 0.0);
    EXPECT_EQ(store.seq_lengths[1], store.seq_lengths[2]);
}

TEST_F(Driver, TooDivergentPairInTheEditorIsAsked) {
    const std::string question =
        "The following sequences are too divergent to be aligned:\n"
        "           s2 and s1 (distance 1.250)\n"
        "(All distances should be between 0.0 and 1.0)\n"
        "This may not be fatal but you have been warned!\n"
        "SUGGESTION: Remove one or more problem sequences and try again.\nContinue ?";
    AlignSettings editor;
    editor.interactive = true;
    for (char answer : {'n', 'y'}) {
        Alignment store = make_store({FOUR[0], FOUR[1]});
        ScopedCapture cap;
        cap.answer = answer;
        const int result = progressive_alignment(store, params, matrices, tree("(s1:0.625,s2:0.625);\n"), editor);
        EXPECT_EQ(result, answer == 'n' ? 0 : 2);
        EXPECT_NE(cap.text.find(question), std::string::npos) << cap.text;
        // The editor gets no group lines on standard output.
        EXPECT_EQ(cap.text.find(">GROUP"), std::string::npos);
    }
}

TEST_F(Driver, DivergenceCheckUsesTreeDistances) {
    Alignment store = make_store(FOUR);
    GuideTree t;
    ScopedCapture cap;
    ASSERT_TRUE(read_guide_tree(t, tree("((s1:0.004,s2:0.002):0.5,(s3:0.3,s4:0.2):0.1);\n"), store.seq_names, 0, 4));
    ASSERT_TRUE(check_divergence(store, t, 4, false));
    EXPECT_NEAR(store.distance_matrix(2, 1), 99.0, 1e-4);  // 0.006 raised to 0.01
    EXPECT_NEAR(store.distance_matrix(3, 1), 100 - 100 * (0.004 + 0.5 + 0.1 + 0.3), 1e-4);
    EXPECT_NEAR(store.distance_matrix(4, 3), 50.0, 1e-4);
    EXPECT_DOUBLE_EQ(store.distance_matrix(3, 3), 0.0);
    EXPECT_EQ(store.distance_matrix(1, 3), store.distance_matrix(3, 1));
}

TEST_F(Driver, SequencesToProfileAddsTheClosestFirst) {
    // Profile 1: s1, s2 (already aligned); s3 is far, s4 close.
    Alignment store = make_store({"MKVL-AGIVGLLLA", "MKVLSAGIVGLLLA", "WWWWMKVLGLL", "MKVLAGIVGLLLA"});
    store.profile1_nseqs = 2;
    ScopedCapture cap;
    ASSERT_EQ(sequences_to_profile(store, params, matrices,
                                   tree("(((s1:0.1,s2:0.1):0.1,s4:0.1):0.1,s3:0.6);\n")),
              4);
    expect_lines(matching_lines(cap.text, {"Sequence:"}), {"Sequence:4     Score:#", "Sequence:3     Score:#"},
                 cap.text);
    EXPECT_EQ(matching_lines(cap.text, {">GROUP"}), (std::vector<std::string>{">GROUP1 s4\t0", ">GROUP2 s3\t0"}));
    EXPECT_EQ(output_order(store), (std::vector<int>{1, 2, 4, 3}));
    // The profile keeps its columns: s1's gap stays against s2's S.
    EXPECT_EQ(row_text(store, 1).find('-'), row_text(store, 2).find('S'));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(store.seq_lengths[s], store.seq_lengths[1]) << s;
    EXPECT_EQ(ungapped(row_text(store, 3)), "WWWWMKVLGLL");
}

TEST_F(Driver, ProfileToProfile) {
    Alignment store = make_store({"MKVL-AGIVGLL", "MKVLSAGIVGLL", "MKVLAGIVG", "MKVLAGWVG", "MRVLAGIVG"});
    store.profile1_nseqs = 2;
    ScopedCapture cap;
    ASSERT_EQ(initial_profile_alignment(store, params, matrices), 5);
    expect_lines(matching_lines(cap.text, {"Start of", "Sequences:"}),
                 {"Start of Initial Alignment", "Sequences:5      Score:#"}, cap.text);
    // Distances of the result: (100 - identity) / 100.
    EXPECT_NEAR(store.distance_matrix(1, 2), (100.0 - percent_identity(store, 1, 2)) / 100.0, 1e-6);
    EXPECT_NEAR(store.distance_matrix(2, 1), store.distance_matrix(1, 2), 1e-12);
    const std::string p1 = tree("(s1:0.1,s2:0.1);\n");
    write_file(dir.file("p2.dnd"), "((s3:0.1,s4:0.1):0.1,s5:0.1);\n");
    cap.text.clear();
    ASSERT_EQ(profile_to_profile(store, params, matrices, p1, dir.file("p2.dnd")), 5);
    EXPECT_EQ(matching_lines(cap.text, {">GROUP"}),
              (std::vector<std::string>{">GROUP1 s1", ">GROUP1 s2", ">GROUP1 s3", ">GROUP1 s4", ">GROUP1 s5"}));
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(store.seq_lengths[s], store.seq_lengths[1]) << s;
    EXPECT_EQ(ungapped(row_text(store, 1)), "MKVLAGIVGLL");
    EXPECT_EQ(output_order(store), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(Driver, ProfileToProfileWithAMissingTree) {
    Alignment store = make_store({"MKVLAGIVGLL", "MKVLSAGIVGLL", "MKVLAGIVG", "MKVLAGWVG"});
    store.profile1_nseqs = 2;
    ScopedCapture cap;
    EXPECT_EQ(profile_to_profile(store, params, matrices, tree("(s1:0.1,s2:0.1);\n"), dir.file("none.dnd")), 0);
    EXPECT_EQ(row_text(store, 3), "MKVLAGIVG");
}

TEST_F(Driver, InitialProfileAlignmentOfManySequencesKeepsNonZeroWeights) {
    // 150 sequences: 100 / 150 would be a weight of 0 for everyone.
    std::vector<std::string> seqs(150, "MKVLAGIVGLL");
    seqs[149] = "MKVLGIVGLL";
    Alignment store = make_store(seqs);
    store.profile1_nseqs = 149;
    ScopedCapture cap;
    ASSERT_EQ(initial_profile_alignment(store, params, matrices), 150);
    EXPECT_EQ(row_text(store, 150), "MKVL.GIVGLL");
    EXPECT_EQ(store.seq_weights[1], 1);
}

TEST(PercentIdentity, CountsOnlyTheFirstSequencesResidues) {
    Alignment store = make_store({"AC-", "ACD", "AD"});
    EXPECT_FLOAT_EQ(percent_identity(store, 1, 2), 100.0f);
    EXPECT_FLOAT_EQ(percent_identity(store, 2, 1), static_cast<float>(200.0 / 3.0));
    EXPECT_FLOAT_EQ(percent_identity(store, 2, 3), 50.0f);  // over the 2 positions both have
    Alignment gaps = make_store({"---", "ACD"});
    EXPECT_FLOAT_EQ(percent_identity(gaps, 1, 2), 0.0f);
}

TEST(AlignmentScore, IdenticalSequencesAndGapOpenings) {
    struct Case {
        std::vector<std::string> seqs;
        double gapopen;
        int score;
    };
    const Case cases[] = {
        // 10 identical pairs x 1000, / (2 x 100 x 10).
        {{"ACDEFGHIKL", "ACDEFGHIKL"}, 1.0, 5},
        // 8 x 1000 - 100 x 1 gap opening, / (2 x 100 x 10): 3.95.
        {{"ACDEFGHIKL", "AC--FGHIKL"}, 1.0, 3},
        // Openings cost 100 x gapopen each: 8000 - 2 x 1000 (two openings).
        {{"ACDEFGHIKL", "A-DEFGHI-L"}, 10.0, 3},
        // A gap against a gap opens nothing.
        {{"AC-EFGHIKL", "AC-EFGHIKL"}, 50.0, 4},
        {{"ACDEFGHIKL"}, 1.0, 0},
        // A huge charge is held at the lowest score rather than wrapping.
        {{"ACDEFGHIKL", "AC--FGHIKL"}, 1e30, std::numeric_limits<int>::min()},
        {{"ACDEFGHIKL", "ACDEFGHIKL"}, 1e30, 5},
    };
    for (const Case& c : cases) {
        Alignment store = make_store(c.seqs);
        Parameters params;
        params.gapopen = c.gapopen;
        ScopedCapture cap;
        EXPECT_EQ(alignment_score(store, params), c.score) << c.seqs[0];
        EXPECT_EQ(cap.text, "Alignment Score " + std::to_string(c.score) + "\n");
    }
}

// The score's pairs are summed on worker threads a block of rows at a time;
// the result must not depend on how many threads there are.
TEST_F(Driver, AlignmentScoreIsTheSameOnAnyNumberOfThreads) {
    auto balanced = [](auto&& self, int first, int last) -> std::string {
        if (first == last) return "s" + std::to_string(first);
        const int mid = (first + last) / 2;
        return "(" + self(self, first, mid) + ":0.1," + self(self, mid + 1, last) + ":0.15)";
    };
    const std::string t = tree(balanced(balanced, 1, 45) + ";\n");
    Alignment store = make_store(align_test::random_family(21, 45, 120, 0.3, 8, 10));
    params.gapopen = 0.333;  // fractional charges: each pair's truncation counts
    ScopedCapture cap;
    ASSERT_EQ(progressive_alignment(store, params, matrices, t), 45);
    std::vector<int> scores;
    for (int threads : {1, 2, 7}) scores.push_back(alignment_score(store, params, threads));
    EXPECT_EQ(scores[1], scores[0]);
    EXPECT_EQ(scores[2], scores[0]);
}

// Invariants of whole progressive alignments of random families.
TEST_F(Driver, RandomFamiliesAlignWithoutLosingResidues) {
    auto balanced = [](auto&& self, int first, int last) -> std::string {
        if (first == last) return "s" + std::to_string(first);
        const int mid = (first + last) / 2;
        return "(" + self(self, first, mid) + ":0.1," + self(self, mid + 1, last) + ":0.15)";
    };
    const std::string t = tree(balanced(balanced, 1, 30) + ";\n");
    for (unsigned seed : {11u, 12u}) {
        const auto family = align_test::random_family(seed, 30, 200, 0.3, 8, 10);
        Alignment store = make_store(family);
        ScopedCapture cap;
        ASSERT_EQ(progressive_alignment(store, params, matrices, t), 30);
        std::vector<int> rows = output_order(store);
        std::sort(rows.begin(), rows.end());
        for (int s = 1; s <= 30; ++s) {
            EXPECT_EQ(rows[s - 1], s);
            EXPECT_EQ(store.seq_lengths[s], store.seq_lengths[1]) << "seed " << seed << " seq " << s;
            EXPECT_EQ(ungapped(row_text(store, s)), family[s - 1]) << "seed " << seed << " seq " << s;
        }
    }
}

// Steps split their work over threads (profile scores by columns, the halves
// of recursion segments); with the threshold this low nearly every step does,
// and the alignment, the messages and the group lines must be those of one
// thread.  Trees: balanced, and a chain adding one sequence at a time.
TEST_F(Driver, StepsOnSeveralThreadsGiveTheOneThreadResult) {
    auto balanced = [](auto&& self, int first, int last) -> std::string {
        if (first == last) return "s" + std::to_string(first);
        const int mid = (first + last) / 2;
        return "(" + self(self, first, mid) + ":0.1," + self(self, mid + 1, last) + ":0.15)";
    };
    std::string chain = "s1";
    for (int s = 2; s <= 16; ++s) chain = "(" + chain + ":0.05,s" + std::to_string(s) + ":0.2)";
    const auto family = align_test::random_family(31, 16, 120, 0.35, 8, 10);
    for (const std::string& text : {balanced(balanced, 1, 16), chain}) {
        const std::string t = tree(text + ";\n");
        struct Outcome {
            std::string messages;
            std::vector<std::string> rows;
            std::vector<int> order;
        };
        auto run = [&](int threads) {
            Alignment store = make_store(family);
            for (int i = 1; i <= 16; ++i)
                for (int j = 1; j <= 16; ++j) store.distance_matrix(i, j) = i == j ? 0.0 : 0.3 + 0.01 * ((i * j) % 7);
            AlignSettings settings;
            settings.threads = threads;
            settings.parallel_cells = 400;
            ScopedCapture cap;
            EXPECT_EQ(progressive_alignment(store, params, matrices, t, settings), 16);
            Outcome o{cap.text, {}, output_order(store)};
            for (int s = 1; s <= 16; ++s) o.rows.push_back(row_text(store, s));
            return o;
        };
        const Outcome one = run(1);
        for (int threads : {2, 5}) {
            const Outcome many = run(threads);
            EXPECT_EQ(many.messages, one.messages) << threads << " threads";
            EXPECT_EQ(many.rows, one.rows) << threads << " threads";
            EXPECT_EQ(many.order, one.order) << threads << " threads";
        }
    }
}


// Steps of the guide tree whose sequences differ run at the same time when
// there are threads for them; a run must show, log and leave exactly what
// the one-thread run (every step in order) does.  The cases cover held-back
// sequences (steps delayed, group numbers shifted), debug output from inside
// the steps, a step that fails while later ones may already have run, and
// the settings under which steps must stay in order (penalty file switched
// off by the first step, gap penalty masks realigned by every step).
TEST_F(Driver, StepsRunAtTheSameTimeGiveTheInOrderResult) {
    auto balanced = [](auto&& self, int first, int last, const std::vector<double>& leaf) -> std::string {
        if (first == last) return "s" + std::to_string(first) + ":" + std::to_string(leaf[first - 1]);
        const int mid = (first + last) / 2;
        return "(" + self(self, first, mid, leaf) + "," + self(self, mid + 1, last, leaf) + "):0.05";
    };
    auto tree_of = [&](int n, const std::vector<int>& far) {
        std::vector<double> leaf(n, 0.1);
        for (int s : far) leaf[s - 1] = 0.8;  // closest identity below 40: held back
        return balanced(balanced, 1, n, leaf) + ";\n";
    };
    const auto family = align_test::random_family(41, 14, 90, 0.3, 6, 8);
    // Cherries of close sequences score well even with end gaps paid (the
    // later ones open a gap, so their rows change); the second cherry has no
    // residue in common and must open a long gap: its score is negative.
    const std::string close = "MKVLAAGIVGLLLAMKVLAAGIVG";
    const std::string shorter = "MKVLAAGIVGLLMKVLAAGIVG";
    const std::vector<std::string> failing = {close, close, "WWWWWWWWWWWWWWWWWWWW", "CC",
                                              close, shorter, shorter, close};
    struct Case {
        const char* name;
        std::vector<std::string> seqs;
        std::vector<int> far;
        int debug = 0;
        bool fails = false;
        bool user_penalties = false;
        bool mask = false;
    };
    const Case cases[] = {
        {"plain", family, {}},
        {"held back", family, {3, 4, 9}},
        {"debug", family, {5}, 2},
        {"failing step", failing, {}, 0, true},
        {"penalty file off", family, {}, 0, false, true},
        {"mask", family, {}, 0, false, false, true},
    };
    struct Outcome {
        int result = 0;
        std::string messages, log;
        std::vector<std::string> rows;
        std::vector<int> order, weights;
        int max_seq_length = 0;
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.seqs.size());
        const std::string t = tree(tree_of(n, c.far));
        auto run = [&](int threads) {
            Alignment store = make_store(c.seqs);
            Parameters p = params;
            p.debug = c.debug;
            p.save_log = true;
            p.user_penalties = c.user_penalties;
            p.chargapfile = dir.file("missing.par");
            if (c.fails) p.gapopen = 100.0;
            if (c.mask) {
                store.gap_mask1_kind = 2;
                store.gap_mask1.assign(store.seq_lengths[1], static_cast<ResidueCode>('5'));
            }
            AlignSettings settings;
            settings.threads = threads;
            settings.parallel_cells = 400;
            settings.end_gap_penalties = c.fails;
            std::FILE* log = std::tmpfile();
            settings.log = log;
            Outcome o;
            {
                ScopedCapture cap;
                set_info_log(log);
                o.result = progressive_alignment(store, p, matrices, t, settings);
                set_info_log(nullptr);
                o.messages = cap.text;
            }
            std::rewind(log);
            for (int ch = std::fgetc(log); ch != EOF; ch = std::fgetc(log)) o.log += static_cast<char>(ch);
            std::fclose(log);
            for (int s = 1; s <= n; ++s) o.rows.push_back(row_text(store, s));
            o.order = output_order(store);
            o.weights = store.seq_weights;
            o.max_seq_length = store.max_seq_length;
            return o;
        };
        const Outcome one = run(1);
        EXPECT_EQ(one.result, c.fails ? -1 : n) << c.name << "\n" << one.messages;
        if (!c.far.empty()) {
            EXPECT_NE(one.messages.find("Delayed"), std::string::npos) << c.name << "\n" << one.messages;
        }
        for (int threads : {2, 8}) {
            const Outcome many = run(threads);
            const std::string context = std::string(c.name) + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(many.result, one.result) << context;
            EXPECT_EQ(many.messages, one.messages) << context;
            EXPECT_EQ(many.log, one.log) << context;
            EXPECT_EQ(many.rows, one.rows) << context;
            EXPECT_EQ(many.order, one.order) << context;
            EXPECT_EQ(many.weights, one.weights) << context;
            EXPECT_EQ(many.max_seq_length, one.max_seq_length) << context;
        }
    }
}

}  // namespace
}  // namespace veralin
